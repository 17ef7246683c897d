#include "platform/audio/audio_converter.h"

#include <SDL2/SDL_audio.h>
#include <samplerate.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxRate = 384000;
// Frames handed to the resampler at a time, and the room it writes into per call.
constexpr long kChunkFrames = 1024;
constexpr long kOutputFrames = 4096;

} // namespace

// The resampler runs first, on the input's channels (it keeps its filter's phase from one put to
// the next); SDL then turns the channels, at the output rate, and queues the result.
struct cAudioConverter::cStream {
    SDL_AudioStream* stream = nullptr;
    SRC_STATE* resampler = nullptr;
    int channels = 0;
    double ratio = 1.0;
    std::vector<float> in;
    std::vector<float> out;
    std::vector<int16_t> pcm;

    ~cStream()
    {
        if (resampler != nullptr)
            src_delete(resampler);
        if (stream != nullptr)
            SDL_FreeAudioStream(stream);
    }

    // Resamples `frames` frames of `in` (none at the end of the input) into the SDL stream.
    bool Resample(long frames, bool end)
    {
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = frames;
        data.src_ratio = ratio;
        data.end_of_input = end ? 1 : 0;
        for (;;) {
            data.data_out = out.data();
            data.output_frames = static_cast<long>(out.size()) / channels;
            if (src_process(resampler, &data) != 0)
                return false;
            const long made = data.output_frames_gen;
            const long used = data.input_frames_used;
            if (made > 0) {
                pcm.resize(static_cast<size_t>(made) * channels);
                src_float_to_short_array(out.data(), pcm.data(), static_cast<int>(pcm.size()));
                if (SDL_AudioStreamPut(stream, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t))) != 0)
                    return false;
            }
            data.data_in += used * channels;
            data.input_frames -= used;
            // Done once the input is taken and, at the end, nothing more comes out.
            if (data.input_frames == 0 && (!end || made == 0))
                return true;
            // A call that neither takes nor gives would come back forever.
            if (made == 0 && used == 0)
                return false;
        }
    }
};

cAudioConverter::cAudioConverter() = default;

cAudioConverter::~cAudioConverter() = default;

bool cAudioConverter::Open(int channels, int rate, int outChannels, int outRate)
{
    m_stream.reset();
    // SDL refuses channel counts past 8 and rates of 0 itself; the resampler rates more than 256
    // times apart.
    if (channels < 1 || channels > 8 || outChannels < 1 || outChannels > 8 || rate <= 0 || outRate <= 0 ||
        rate > kMaxRate || outRate > kMaxRate || src_is_valid_ratio(static_cast<double>(outRate) / rate) == 0)
        return false;
    auto stream = std::make_unique<cStream>();
    stream->channels = channels;
    stream->stream = SDL_NewAudioStream(AUDIO_S16LSB, static_cast<Uint8>(channels), outRate, AUDIO_S16LSB,
                                        static_cast<Uint8>(outChannels), outRate);
    if (stream->stream == nullptr)
        return false;
    if (rate != outRate) {
        int error = 0;
        stream->resampler = src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error);
        if (stream->resampler == nullptr)
            return false;
        stream->ratio = static_cast<double>(outRate) / rate;
        stream->in.resize(static_cast<size_t>(kChunkFrames) * channels);
        stream->out.resize(static_cast<size_t>(kOutputFrames) * channels);
    }
    m_stream = std::move(stream);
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
    const int frameBytes = m_stream->channels * static_cast<int>(sizeof(int16_t));
    if (bytes % frameBytes != 0)
        return false;
    if (bytes == 0)
        return true;
    if (m_stream->resampler == nullptr)
        return SDL_AudioStreamPut(m_stream->stream, samples, bytes) == 0;
    const int channels = m_stream->channels;
    for (long frames = bytes / frameBytes; frames > 0;) {
        const long take = std::min(frames, kChunkFrames);
        src_short_to_float_array(samples, m_stream->in.data(), static_cast<int>(take * channels));
        if (!m_stream->Resample(take, false))
            return false;
        samples += take * channels;
        frames -= take;
    }
    return true;
}

void cAudioConverter::Flush()
{
    if (m_stream == nullptr)
        return;
    if (m_stream->resampler != nullptr) {
        m_stream->Resample(0, true);
        // Input after the end starts afresh.
        src_reset(m_stream->resampler);
    }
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
