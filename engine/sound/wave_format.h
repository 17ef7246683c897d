#pragma once
// The PCM format record every sound reader describes its data with: the 18-byte layout of
// a RIFF "fmt " chunk followed by its extra-size word.

#include <cstdint>

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr uint16_t kWaveFormatPcm = 1;
// Sample rates above this are refused: one second of them would not fit a streaming block.
inline constexpr uint32_t kMaxSoundFrequency = 192000;

// A PCM format of 1 or 2 channels of 8 or 16 bits at 1..kMaxSoundFrequency Hz, with the
// block align and bytes per second derived from them rather than taken from a file.
// False, with a reason, for anything else.
bool MakePcmFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t samplesPerSecond, WAVEFORMATEX& format,
                   const char*& reason);
