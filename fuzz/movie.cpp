// Movies: the bytes of a "webm" resource are loaded through the resource (one container parse),
// then one cursor shows every video frame in a texture, one frame per update, and reads all of
// the sound.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/stream.h"
#include "engine/video/movie_types.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_resource.h"
#include "engine/video/webm_stream.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/webm_builders.h"

namespace {

constexpr int kAudioBlock = 16384;
// More than any input of the size limit holds, as a bound on a cursor that never ends.
constexpr int kMaxReads = 4096;
constexpr uint64_t kMaxPixels = 1024 * 1024;

} // namespace

void FuzzSetUp()
{
    static cBareGpuDevice device;
    RegisterMovieTypes("movie_shader", 0, false);
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace webm_builder;
    cVp8Options options;
    options.keyEvery = 3;
    options.bitrate = 50;
    const auto frames = EncodeVp8(32, 16, 5, FlatPictures([](int k) { return 30 + 40 * k; }), options);
    const cVorbisCoded sound = EncodeVorbis(Tone(0.2, 1, 8000), 1, 8000, 0.0f);
    cMovie av;
    av.tracks = {VideoTrack(frames, 32, 16, 10.0), AudioTrack(sound, 1, 8000)};
    cMovie groups;
    groups.tracks = {VideoTrack(frames, 32, 16, 10.0)};
    groups.tracks[0].blockGroups = true;
    groups.tracks[0].frameRate.reset();
    groups.tracks[0].defaultDuration = 100000000;
    cMovie laced;
    laced.tracks = {AudioTrack(sound, 1, 8000)};
    laced.tracks[0].blocks = {{0, {sound.packets[0], sound.packets[1], sound.packets[2]}, true}};
    for (size_t i = 3; i < sound.packets.size(); ++i)
        laced.tracks[0].blocks.push_back({static_cast<int64_t>(i) * 1000000, {sound.packets[i]}, true});
    return {
        {"av.webm", Mux(av)},
        {"block_groups.webm", Mux(groups)},
        {"laced_audio.webm", Mux(laced)},
        {"header.webm", EbmlHeader()},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* bytes = new cMemoryStream();
    FillFuzzStream(*bytes, data, size);
    cWebmResource movie("fuzz", cResourceLocation(cSharedRef<cStream>(bytes), "", "", false));
    movie.Acquire();
    WebmMovieData* movieData = movie.GetMovieData();
    {
        cSoundReadState state;
        movieData->Rewind(state);
        movieData->RewindVideo(state);
        WebmStream* cursor = WebmMovieData::CursorOf(state);
        WebmVideoData* video = cursor->GetVideo();
        // Pictures (the texture and the decoder's buffers) are as large as the track says: the
        // fuzzer's memory limit leaves out tracks of more than a megapixel.
        if (video != nullptr && uint64_t(video->GetWidth()) * video->GetHeight() <= kMaxPixels) {
            std::unique_ptr<cDirectXTexture> texture = movieData->CreateTexture(false);
            cTextureUploadTarget target;
            target.SetTexture(texture.get());
            for (int i = 0; i < kMaxReads && video->IsActive(); ++i) {
                // Just past the next frame's time: every frame, no key-frame skip.
                double time = (video->GetFrameCounter() + 0.5) / video->GetRate();
                video->UpdateToTime(time, target);
                target.Unlock();
            }
        }
        std::vector<uint8_t> block(kAudioBlock);
        for (int i = 0; i < kMaxReads && movieData->Read(state, block.data(), kAudioBlock) > 0; ++i) {
        }
    }
    movie.Release();
    return 0;
}
