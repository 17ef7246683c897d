// Sound decoding and streaming against bare library loops on the same bytes:
// - cOggFormatReader::Read in one-second blocks against an ov_read loop (60 s of stereo);
// - 64 looped channels (32 Ogg, 32 WAV, each its own resource) streamed by the sound
//   manager for 60 s of loopback-rendered audio, against the same sources fed by a bare
//   vorbisfile / alBufferData loop on a loopback device of its own.
// The ratio of each pair's times is the measure.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/sound/ogg_format_reader.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_resource.h"
#include "tests/support/sound_builders.h"
#include "tests/support/sound_loopback.h"

namespace {

// Pairs each engine path with a library loop that does the same work. Test signals are synthesised
// and encoded once into function-local statics, so both halves of a pair read identical bytes and
// encoding stays outside the timed loops. The bare side reaches those bytes through vorbisfile
// callbacks over an in-memory cursor, while the engine side wraps a copy in a memory stream. In
// the streaming pair, rendering a quarter-second step is what consumes audio and makes refills
// necessary.
constexpr int kRate = 44100;
constexpr int kChannelRate = 22050;
constexpr double kStep = 0.25;
constexpr int kStepsPerRun = 240; // 60 s
constexpr int kChannelsPerKind = 32;

// The sine weights sum to 1.0 (0.5 + 0.3 + 0.2), so samples stay within ±9000 and fit int16_t
// without clipping. The left and right channels differ in pitch and phase, so the encoder gets
// true stereo.
std::vector<int16_t> Music(uint32_t frames, int rate)
{
    return sound_builder::Samples16(frames, 2, [rate](uint32_t frame, int channel) {
        const double t = double(frame) / rate;
        const double voice = std::sin(t * (channel == 0 ? 1381.0 : 2113.0)) * 0.5 + std::sin(t * 311.0) * 0.3 +
                             std::sin(t * 47.0 + channel) * 0.2;
        return static_cast<int16_t>(voice * 9000.0);
    });
}

const std::string& LongOgg()
{
    // Encoded on the first call only, so callers fetch the reference before their timed loop
    // starts.
    static const std::string ogg = sound_builder::EncodeOgg(Music(60 * kRate, kRate), 2, kRate);
    return ogg;
}

const std::string& ClipOgg()
{
    static const std::string ogg = sound_builder::EncodeOgg(Music(5 * kChannelRate, kChannelRate), 2, kChannelRate);
    return ogg;
}

const std::string& ClipPcm()
{
    static const std::string pcm = sound_builder::Bytes(Music(5 * kChannelRate, kChannelRate));
    return pcm;
}

// Copies the bytes into a heap stream and rewinds it, so that reading starts at the first byte.
// The caller must pass the raw pointer on to an owner.
cMemoryStream* MemoryOf(const std::string& bytes)
{
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

// ---- one reader against ov_read ---------------------------------------------------------------

struct cMemoryFile {
    const std::string* bytes;
    // Stays between 0 and bytes->size(): reads clamp to what is left and seeks reject anything
    // outside, so the subtraction in MemoryRead can't wrap.
    size_t position = 0;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* file = static_cast<cMemoryFile*>(source);
    const size_t wanted = std::min(size * count, file->bytes->size() - file->position);
    std::memcpy(out, file->bytes->data() + file->position, wanted);
    file->position += wanted;
    // Returns whole items, as fread does, and 0 at the end of the data. A zero item size would
    // otherwise divide by zero.
    return size == 0 ? 0 : wanted / size;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<cMemoryFile*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(file->position) : int64_t(file->bytes->size());
    // The end itself is a valid target, because vorbisfile seeks there to learn the stream's
    // length. A rejected seek leaves the position unchanged.
    if (base + offset < 0 || base + offset > int64_t(file->bytes->size()))
        return -1;
    file->position = static_cast<size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source)
{
    return static_cast<long>(static_cast<cMemoryFile*>(source)->position);
}

// The close callback is null because the cMemoryFile belongs to the caller, so ov_clear leaves it
// alone. Supplying seek and tell makes the stream seekable, which ov_pcm_seek requires.
const ov_callbacks kMemoryCallbacks{MemoryRead, MemorySeek, nullptr, MemoryTell};

void BM_OggReaderRead(benchmark::State& state)
{
    const std::string& ogg = LongOgg();
    std::unique_ptr<cSoundFormatReader> reader(CreateOggReader(new cSubStream(MemoryOf(ogg), 0, ogg.size()), nullptr));
    // Sized from the reader's own format to hold one second of decoded audio.
    std::vector<uint8_t> block(reader->GetFormat()->nAvgBytesPerSec);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Each iteration starts with a new read state placed at frame 0, so every pass decodes the
        // whole clip.
        cSoundReadState read;
        reader->Rewind(read);
        reader->SeekToFrame(read, 0);
        int got = 0;
        while ((got = reader->Read(read, block.data(), static_cast<int>(block.size()))) > 0)
            bytes += got;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OggReaderRead)->Unit(benchmark::kMillisecond);

void BM_OggBareVorbisfile(benchmark::State& state)
{
    const std::string& ogg = LongOgg();
    // vorbisfile keeps this address as its data source, so the object must outlive the ov_clear
    // call below.
    cMemoryFile file{&ogg};
    OggVorbis_File vorbis;
    ov_open_callbacks(&file, &vorbis, nullptr, 0, kMemoryCallbacks);
    // One second of 16-bit stereo: 44100 frames * 4 bytes = 176400 bytes.
    std::vector<char> block(kRate * 4);
    int64_t bytes = 0;
    for (auto _ : state) {
        ov_pcm_seek(&vorbis, 0);
        for (;;) {
            size_t filled = 0;
            int bitstream = 0;
            long got = 0;
            // ov_read may return far less than was asked for, so the inner loop keeps calling
            // until the block is full or no more data comes.
            while (filled < block.size() &&
                   (got = ov_read(&vorbis, block.data() + filled, int(block.size() - filled), 0, 2, 1, &bitstream)) > 0)
                filled += size_t(got);
            bytes += int64_t(filled);
            // A short block marks the end. The 60 s clip fills 60 blocks, and the next one comes
            // back short and stops the pass.
            if (filled < block.size())
                break;
        }
    }
    ov_clear(&vorbis);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OggBareVorbisfile)->Unit(benchmark::kMillisecond);

// ---- 64 streaming channels against a bare streaming loop -------------------------------------

void BM_SixtyFourChannels(benchmark::State& state)
{
    GetLog()->SetStderr(false);
    // Matches the AL_GAIN of 0.2 that the bare loop sets on its sources.
    GetSettings()->SetValue("sound_volume", "0.2");
    auto device = std::make_unique<cLoopbackSound>();
    cSoundManager* manager = GetSoundManager();
    std::vector<std::unique_ptr<cSoundResource>> resources;
    std::vector<cResourceHandle> handles;
    std::vector<cSoundChannel*> channels;
    sound_builder::cFmt fmt;
    fmt.rate = kChannelRate;
    const std::string wav = sound_builder::Wav(fmt, ClipPcm());
    for (int i = 0; i < 2 * kChannelsPerKind; ++i) {
        const std::string name = "bench_sound_" + std::to_string(i);
        // Even indices play Ogg and odd ones WAV, the same interleaving as in the bare loop.
        const std::string& bytes = i % 2 == 0 ? ClipOgg() : wav;
        resources.push_back(std::make_unique<cSoundResource>(
            name, cResourceLocation(cSharedRef<cStream>(MemoryOf(bytes)), "", "", false)));
        resources.back()->Register();
        handles.emplace_back();
        handles.back().AssignSoundString(name);
        cSoundChannel* channel = manager->CreateChannel(handles.back(), false);
        channel->SetLoop(true);
        channel->Restart(0.0f);
        channels.push_back(channel);
    }
    // Channels aren't restarted between iterations; they loop on, so each iteration renders the
    // next 60 s (240 steps of 0.25 s).
    for (auto _ : state) {
        for (int step = 0; step < kStepsPerRun; ++step)
            benchmark::DoNotOptimize(device->Advance(kStep).data());
    }
    // Teardown runs from users to owners: channels, handles, resources, then the manager. The
    // loopback device goes last, when its unique_ptr leaves scope.
    for (cSoundChannel* channel : channels)
        manager->ReleaseChannel(channel);
    handles.clear();
    for (auto& resource : resources)
        resource->Unregister();
    resources.clear();
    SingletoneBase::Destroy(manager);
    state.SetItemsProcessed(state.iterations() * kStepsPerRun * cLoopbackSound::Frames(kStep));
}
BENCHMARK(BM_SixtyFourChannels)->Unit(benchmark::kMillisecond)->Iterations(2);

// One looping source with three one-second buffers, refilled through a single staging block. An
// Ogg source decodes through its own vorbis state, while a WAV source copies from the shared PCM
// at its own pcmPosition.
struct cBareSource {
    ALuint source = 0;
    ALuint buffers[3] = {};
    std::vector<char> block;
    bool ogg = false;
    // Held by pointer so that the address given to vorbisfile stays fixed.
    std::unique_ptr<cMemoryFile> file;
    OggVorbis_File vorbis{};
    size_t pcmPosition = 0;

    // One second of the looped clip.
    size_t Fill()
    {
        size_t filled = 0;
        while (filled < block.size()) {
            if (ogg) {
                int bitstream = 0;
                const long got = ov_read(&vorbis, block.data() + filled, int(block.size() - filled), 0, 2, 1, &bitstream);
                // At the end of the clip, decoding restarts at sample 0 and goes on filling the
                // same block, so the loop has no gap.
                if (got <= 0)
                    ov_pcm_seek(&vorbis, 0);
                else
                    filled += size_t(got);
            } else {
                const std::string& pcm = ClipPcm();
                const size_t take = std::min(block.size() - filled, pcm.size() - pcmPosition);
                std::memcpy(block.data() + filled, pcm.data() + pcmPosition, take);
                filled += take;
                // The clip is 441000 bytes and a block 88200, so the fifth fill ends exactly at
                // the clip's end and the modulo returns the position to 0.
                pcmPosition = (pcmPosition + take) % pcm.size();
            }
        }
        return filled;
    }
    // The buffer must be new or already unqueued, since OpenAL refuses new data for a queued one.
    // alBufferData copies the block, so it can be reused at once.
    void Queue(ALuint buffer)
    {
        const size_t bytes = Fill();
        alBufferData(buffer, AL_FORMAT_STEREO16, block.data(), ALsizei(bytes), kChannelRate);
        alSourceQueueBuffers(source, 1, &buffer);
    }
};

void BM_SixtyFourChannelsBarePeer(benchmark::State& state)
{
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // A loopback device has no output of its own: it mixes only when render is called, so the loop
    // runs as fast as the CPU allows.
    ALCdevice* device = open(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,            kRate,           0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    // Sized once and never resized, because an opened OggVorbis_File must not move.
    std::vector<cBareSource> sources(2 * kChannelsPerKind);
    for (size_t i = 0; i < sources.size(); ++i) {
        cBareSource& s = sources[i];
        s.ogg = i % 2 == 0;
        s.block.resize(kChannelRate * 4);
        if (s.ogg) {
            s.file = std::make_unique<cMemoryFile>(cMemoryFile{&ClipOgg()});
            ov_open_callbacks(s.file.get(), &s.vorbis, nullptr, 0, kMemoryCallbacks);
        }
        alGenSources(1, &s.source);
        alGenBuffers(3, s.buffers);
        alSourcef(s.source, AL_GAIN, 0.2f);
        alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
        // Queues three seconds before playback starts. Each step consumes only 0.25 s, so a
        // finished buffer is refilled long before the other two run out.
        for (ALuint buffer : s.buffers)
            s.Queue(buffer);
        alSourcePlay(s.source);
    }
    // 0.25 * 44100 = 11025 frames per step.
    const int frames = static_cast<int>(std::lround(kStep * kRate));
    std::vector<int16_t> mix(size_t(frames) * 2);
    for (auto _ : state) {
        for (int step = 0; step < kStepsPerRun; ++step) {
            render(device, mix.data(), frames);
            benchmark::DoNotOptimize(mix.data());
            for (cBareSource& s : sources) {
                // Often 0, since a one-second buffer lasts about four steps.
                ALint processed = 0;
                alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
                for (ALint i = 0; i < processed; ++i) {
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(s.source, 1, &buffer);
                    s.Queue(buffer);
                }
            }
        }
    }
    for (cBareSource& s : sources) {
        alSourceStop(s.source);
        // The source goes before its buffers, because OpenAL won't delete a buffer that is still
        // attached to a source.
        alDeleteSources(1, &s.source);
        alDeleteBuffers(3, s.buffers);
        if (s.ogg)
            ov_clear(&s.vorbis);
    }
    // A context should not be current when destroyed, and the device can close only once its
    // contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    state.SetItemsProcessed(state.iterations() * kStepsPerRun * frames);
}
BENCHMARK(BM_SixtyFourChannelsBarePeer)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
