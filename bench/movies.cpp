// Movie playback against the bare libraries on the same 10 s movie of 1280 x 720 at 30 fps
// (moving gradients plus noise, VP8 at about 3 Mbit/s, encoded in code):
// - ours: a cursor's VP8 decoder as the decode worker's job plus ConvertPicture into a locked
//   A8R8G8B8 texture, one frame per UpdateToTime at t = (k + 1) / 30; also with jobs inline;
// - peer: libvpx's bare decode loop (as vpxdec runs it) plus libyuv's I420ToARGB.
// The ratio of ours to the peer per frame is the measure; the conversion alone is also timed
// for the tables, the vectorised writer and libyuv on one decoded frame.
#include <benchmark/benchmark.h>

#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/video/movie_job_queue.h"
#include "engine/video/movie_types.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_stream.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/webm_builders.h"

namespace {

// Encodes, muxes and opens a movie once in a shared fixture, then times each way of playing it and
// of converting one picture. The playback runs get the same coded frames: the peer feeds them
// straight to the codec, while ours reads them back from the muxed bytes through a new cursor per
// pass. The conversion runs share one picture, decoded on first use from the fixture's first
// frame. Fixtures are fetched before each timed loop, so building them is not measured.
constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;
constexpr int kFps = 30;
constexpr int kFrames = 10 * kFps;

// Gradients moving with k and a little noise, so the encoder has real work.
void FillPicture(int k, vpx_image_t& picture)
{
    // The seed depends on k alone, so a given frame comes out identical in every run.
    uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(k + 1);
    for (unsigned y = 0; y < kHeight; ++y) {
        uint8_t* row = picture.planes[0] + y * picture.stride[0];
        for (unsigned x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves the top three bits, 0 to 7, so luma stays within 16 to 242 and
            // cannot wrap in a byte. At k = 0, x = 1279, y = 719 the gradient is 255 + 239 = 494,
            // which % 220 turns into 54, so the byte is 70 before noise.
            row[x] = static_cast<uint8_t>(((x + 3 * k) / 5 + (y + 2 * k) / 3) % 220 + 16 + (noise >> 29));
        }
    }
    // The chroma planes have half the width and height, 640 x 360; one varies across and the other
    // down, both between 64 and 191.
    for (int plane = 1; plane < 3; ++plane)
        for (unsigned y = 0; y < kHeight / 2; ++y) {
            uint8_t* row = picture.planes[plane] + y * picture.stride[plane];
            for (unsigned x = 0; x < kWidth / 2; ++x)
                row[x] = static_cast<uint8_t>(plane == 1 ? 64 + (x + k) % 128 : 64 + (y + 2 * k) % 128);
        }
}

struct cMovieFixture {
    cMovieFixture()
    {
        GetLog()->SetStderr(false);
        webm_builder::cVp8Options options;
        options.fps = kFps;
        options.bitrate = 3000;
        options.realtime = true;
        frames = webm_builder::EncodeVp8(kWidth, kHeight, kFrames, FillPicture, options);
        webm_builder::cMovie movie;
        movie.tracks = {webm_builder::VideoTrack(frames, kWidth, kHeight, kFps)};
        const std::string bytes = webm_builder::Mux(movie);
        stream = std::make_unique<cMemoryStream>();
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        RegisterMovieTypes("movie_shader", 0, false);
        segment = WebmSegment::Open(stream.get());
        texture = CreateMovieTexture(kWidth, kHeight, false);
        size_t total = 0;
        for (const auto& frame : frames)
            total += frame.bytes.size();
        // 10.0 is the movie's length in seconds and must follow kFrames / kFps; 3,750,000 coded
        // bytes would give 3,000,000 bits per second.
        bitsPerSecond = static_cast<double>(total) * 8.0 / 10.0;
    }

    cBareGpuDevice device;
    std::vector<webm_builder::cCodedFrame> frames;
    // Members are destroyed in reverse order, so the stream outlives the segment, which was opened
    // on a bare pointer to it.
    std::unique_ptr<cMemoryStream> stream;
    std::shared_ptr<const WebmSegment> segment;
    std::unique_ptr<cDirectXTexture> texture;
    double bitsPerSecond = 0.0;
};

cMovieFixture& Fixture()
{
    static cMovieFixture fixture;
    return fixture;
}

// Averages the time since start over the frames of all iterations, so it has to be called right
// after the timed loop: 1200 ms over 2 iterations is 1200 / 600 = 2 ms.
double MillisecondsPerFrame(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ms / (static_cast<double>(kFrames) * static_cast<double>(state.iterations()));
}

void UseWorker(bool on)
{
    cMovieJobQueue* queue = cMovieJobQueue::GetInstance();
    if (on && queue->GetWorker() == nullptr)
        queue->SetWorker(std::make_unique<cMovieWorkerThread>());
    else if (!on)
        queue->SetWorker(nullptr);
}

void PlayOurs(benchmark::State& state, bool worker)
{
    cMovieFixture& f = Fixture();
    UseWorker(worker);
    cTextureUploadTarget target;
    target.SetTexture(f.texture.get());
    target.SetMode(cTextureUploadTarget::kModeOpaque);
    int shown = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new cursor per iteration matches the new codec in the peer's loop; the opened segment
        // is shared, so opening it is not timed.
        WebmStream cursor(f.segment, f.stream.get());
        cursor.Rewind();
        WebmVideoData* video = cursor.GetVideo();
        for (int k = 0; k < kFrames; ++k) {
            // Steps one frame period at a time, from 1/30 s at k = 0 to 10 s at k = 299. The 1.0
            // makes the division floating-point; integers would give 0 for the first 29 frames.
            double time = (k + 1.0) / kFps;
            // With the worker, an update before the frame is decoded brings nothing.
            while (!video->UpdateToTime(time, target))
                std::this_thread::yield();
            target.Unlock();
            ++shown;
        }
    }
    if (shown != kFrames * static_cast<int>(state.iterations()))
        state.SkipWithError("frames missing");
    state.counters["ms/frame"] = MillisecondsPerFrame(start, state);
    state.counters["Mbit/s"] = f.bitsPerSecond / 1e6;
    // The queue is one shared instance, so the worker is taken away again before another benchmark
    // runs.
    UseWorker(false);
}

void BM_OursWorkerAndConvertPicture(benchmark::State& state)
{
    PlayOurs(state, true);
}
// Wall-clock time, because decoding happens on the worker's thread and the calling thread's CPU
// time would leave it out.
BENCHMARK(BM_OursWorkerAndConvertPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OursInline(benchmark::State& state)
{
    PlayOurs(state, false);
}
BENCHMARK(BM_OursInline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerVpxAndLibyuv(benchmark::State& state)
{
    cMovieFixture& f = Fixture();
    std::vector<uint8_t> argb(size_t(kWidth) * kHeight * 4);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // VP8 frames build on earlier ones, so each pass needs a codec without history, fed in
        // order from frame 0.
        vpx_codec_ctx_t codec;
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
        for (const auto& frame : f.frames) {
            vpx_codec_decode(&codec, reinterpret_cast<const uint8_t*>(frame.bytes.data()),
                             static_cast<unsigned>(frame.bytes.size()), nullptr, 0);
            vpx_codec_iter_t iter = nullptr;
            while (const vpx_image_t* image = vpx_codec_get_frame(&codec, &iter))
                libyuv::I420ToARGB(image->planes[0], image->stride[0], image->planes[1], image->stride[1],
                                   image->planes[2], image->stride[2], argb.data(), kWidth * 4,
                                   static_cast<int>(image->d_w), static_cast<int>(image->d_h));
        }
        vpx_codec_destroy(&codec);
        benchmark::DoNotOptimize(argb.data());
    }
    state.counters["ms/frame"] = MillisecondsPerFrame(start, state);
}
BENCHMARK(BM_PeerVpxAndLibyuv)->Unit(benchmark::kMillisecond)->UseRealTime();

// One decoded frame, kept for the conversion-only runs.
struct cDecodedFrame {
    cDecodedFrame()
    {
        cMovieFixture& f = Fixture();
        vpx_codec_ctx_t codec;
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
        // A VP8 stream opens with a key frame, which decodes without any other, so frame 0 is
        // enough.
        vpx_codec_decode(&codec, reinterpret_cast<const uint8_t*>(f.frames[0].bytes.data()),
                         static_cast<unsigned>(f.frames[0].bytes.size()), nullptr, 0);
        vpx_codec_iter_t iter = nullptr;
        const vpx_image_t* image = vpx_codec_get_frame(&codec, &iter);
        for (int p = 0; p < 3; ++p) {
            const unsigned rows = p == 0 ? kHeight : kHeight / 2;
            // The image belongs to the codec and goes with vpx_codec_destroy, so the planes are
            // copied first. Whole rows are taken with their padding, which keeps the codec's
            // strides valid for the copy.
            planes[p].assign(image->planes[p], image->planes[p] + size_t(image->stride[p]) * rows);
            picture.planes[p] = planes[p].data();
            picture.strides[p] = image->stride[p];
        }
        picture.width = kWidth;
        picture.height = kHeight;
        vpx_codec_destroy(&codec);
    }
    std::vector<uint8_t> planes[3];
    // Its plane pointers lead into the vectors above, so a copied cDecodedFrame would still point
    // at the original's.
    cYuvPicture picture;
};

const cYuvPicture& DecodedPicture()
{
    static cDecodedFrame frame;
    return frame.picture;
}

void BM_ConvertVectorised(benchmark::State& state)
{
    const cYuvPicture& picture = DecodedPicture();
    // The three conversion runs write to buffers of the same size and layout, rows of 5120 bytes
    // without gaps, so their times compare directly.
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        WriteRgbPicture(picture, texels.data(), kWidth * 4, false);
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_ConvertVectorised)->Unit(benchmark::kMicrosecond);

void BM_ConvertTables(benchmark::State& state)
{
    const cYuvPicture& picture = DecodedPicture();
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        WriteRgbPictureByTables(picture, texels.data(), kWidth * 4, false);
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_ConvertTables)->Unit(benchmark::kMicrosecond);

void BM_ConvertLibyuv(benchmark::State& state)
{
    const cYuvPicture& picture = DecodedPicture();
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        libyuv::I420ToARGB(picture.planes[0], picture.strides[0], picture.planes[1], picture.strides[1],
                           picture.planes[2], picture.strides[2], texels.data(), kWidth * 4, kWidth, kHeight);
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_ConvertLibyuv)->Unit(benchmark::kMicrosecond);

} // namespace
