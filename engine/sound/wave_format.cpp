/*
 * Validates channel count, sample size and rate, then fills in a PCM record; a refusal leaves the
 * record untouched and points the reason at a string literal.
 */
#include "engine/sound/wave_format.h"

bool MakePcmFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t samplesPerSecond, WAVEFORMATEX& format,
                   const char*& reason)
{
    // Anything else would reach OpenAL as 8-bit or mono noise.
    if (channels != 1 && channels != 2) {
        reason = "only 1 or 2 channels are played";
        return false;
    }
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        reason = "only 8 or 16 bits per sample are played";
        return false;
    }
    // A zero rate would also become a divisor when a reader computes its length.
    if (samplesPerSecond == 0 || samplesPerSecond > kMaxSoundFrequency) {
        reason = "the sample rate is 0 or above 192 kHz";
        return false;
    }
    format = WAVEFORMATEX();
    format.wFormatTag = kWaveFormatPcm;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = samplesPerSecond;
    format.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // Two channels of 16 bits give 4 bytes per frame, and at 44100 Hz 176400 bytes per second.
    format.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * samplesPerSecond;
    format.cbSize = 0;
    return true;
}
