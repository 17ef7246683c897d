#include "platform/audio/audio_converter.h"

#include <SDL2/SDL_audio.h>

namespace {

constexpr int kMaxRate = 384000;

} // namespace

struct cAudioConverter::cStream {
    SDL_AudioStream* stream = nullptr;
    ~cStream()
    {
        if (stream != nullptr)
            SDL_FreeAudioStream(stream);
    }
};

cAudioConverter::cAudioConverter() = default;

cAudioConverter::~cAudioConverter() = default;

bool cAudioConverter::Open(int channels, int rate, int outChannels, int outRate)
{
    m_stream.reset();
    // SDL refuses channel counts past 8 and rates of 0 itself; far higher rates than any audio
    // has overflow the buffers its resampler sizes by them.
    if (channels < 1 || channels > 8 || outChannels < 1 || outChannels > 8 || rate <= 0 || outRate <= 0 ||
        rate > kMaxRate || outRate > kMaxRate)
        return false;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16LSB, static_cast<Uint8>(channels), rate, AUDIO_S16LSB,
                                                 static_cast<Uint8>(outChannels), outRate);
    if (stream == nullptr)
        return false;
    m_stream = std::make_unique<cStream>();
    m_stream->stream = stream;
    return true;
}

bool cAudioConverter::IsOpen() const
{
    return m_stream != nullptr;
}

bool cAudioConverter::Put(const int16_t* samples, int bytes)
{
    if (m_stream == nullptr || bytes < 0)
        return false;
    if (bytes == 0)
        return true;
    return SDL_AudioStreamPut(m_stream->stream, samples, bytes) == 0;
}

void cAudioConverter::Flush()
{
    if (m_stream != nullptr)
        SDL_AudioStreamFlush(m_stream->stream);
}

int cAudioConverter::Available()
{
    return m_stream != nullptr ? SDL_AudioStreamAvailable(m_stream->stream) : 0;
}

int cAudioConverter::Get(void* destination, int bytes)
{
    if (m_stream == nullptr || bytes <= 0)
        return 0;
    const int got = SDL_AudioStreamGet(m_stream->stream, destination, bytes);
    return got > 0 ? got : 0;
}
