#pragma once
// Converts interleaved 16-bit signed little-endian PCM between channel counts and sample
// rates, buffering what it has converted until it is taken. The resampler keeps its phase from
// one put to the next, so however the input is cut, N input frames give N x outRate / rate
// output frames (within one) once flushed. One thread at a time uses a converter; different
// converters are independent.

#include <cstdint>
#include <memory>

class cAudioConverter {
public:
    cAudioConverter();
    ~cAudioConverter();
    cAudioConverter(const cAudioConverter&) = delete;
    cAudioConverter& operator=(const cAudioConverter&) = delete;

    // From (channels, rate) to (outChannels, outRate). False, leaving the converter closed,
    // for 0 or more than 8 channels, rates of 0 or above 384000 Hz, and rates more than 256
    // times apart.
    bool Open(int channels, int rate, int outChannels, int outRate);
    bool IsOpen() const;
    // Whole input frames only: false for a part frame, when closed or when the back end fails.
    bool Put(const int16_t* samples, int bytes);
    // The end of the input: what the resampler still holds becomes available. Input put after
    // it starts a new stream.
    void Flush();
    // Converted bytes ready to be taken (whole output frames).
    int Available();
    // Moves up to `bytes` converted bytes to `destination`; returns how many.
    int Get(void* destination, int bytes);

private:
    struct cStream;
    std::unique_ptr<cStream> m_stream;
};
