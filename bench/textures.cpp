// Loading a 2048 x 2048 JPEG and PNG as texture resources (file read, decode, texture made and
// filled, unload) against libjpeg-turbo's and stb_image's own decode of the same bytes already
// in memory (stb through the copy the image loader links, so code placement is not measured).
// Each iteration times both; the "ratio" counter is peer time over resource time, so 1 means
// the wrapping costs nothing and the goal is at least 0.9.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/render/directx_texture.h"
#include "engine/render/jpeg_texture.h"
#include "engine/render/render_globals.h"
#include "engine/render/texture_resource.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/stb_bridge.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/image_builders.h"

namespace {

constexpr uint32_t kSize = 2048;

// Photograph-like content: smooth gradients with some grain, so both codecs work as on art
// (0xAARRGGBB; the alpha only reaches the PNG).
std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> argb(size_t(kSize) * kSize);
    std::mt19937 generator(7);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const size_t i = size_t(y) * kSize + x;
            const uint32_t grain = generator() % 24;
            const uint32_t r = (x / 8 + grain) & 255;
            const uint32_t g = (y / 8 + (x * y) / 65536 + grain) & 255;
            const uint32_t b = ((x + y) / 16 + grain) & 255;
            argb[i] = (uint32_t(255 - i % 7) << 24) | (r << 16) | (g << 8) | b;
        }
    return argb;
}

// The device, the texture kinds and the mounted folder with both pictures.
struct cTextureFixture {
    std::string folder;
    std::string mount;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> png;
    cBareGpuDevice device{512u << 20};

    cTextureFixture()
    {
        GetLog()->SetStderr(false);
        cImageCodecInit::GetInstance();
        cResourceTexture::RegisterType();
        cResourceJpgTexture::RegisterType();

        const std::vector<uint32_t> argb = Picture();
        jpeg = image_builders::Jpeg(kSize, kSize, argb, 3, 90, true);
        png = image_builders::Png(kSize, kSize, argb);
        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-textures-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        std::ofstream(folder + "/big_jpg.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        std::ofstream(folder + "/big_png.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        mount = FromSystemPath(folder);
        GetResourceManager()->AddResourceFile(mount);
    }
    ~cTextureFixture()
    {
        GetResourceManager()->RemoveResourceFile(mount);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

cTextureFixture& Fixture()
{
    static cTextureFixture fixture;
    return fixture;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One load and unload through the resource path; aborts when no texture was made.
void LoadResource(const char* name)
{
    cResource* resource = FindTextureResource(name);
    cTextureResource* texture = dynamic_cast<cTextureResource*>(resource);
    if (texture == nullptr || texture->GetTexture() == nullptr || texture->GetTexture()->IsEmpty())
        std::abort();
    benchmark::DoNotOptimize(texture->GetTexture()->GetTexture());
    ReleaseResource(resource);
}

// A fresh image each time, as a decoder that returns one makes it.
std::unique_ptr<uint8_t[]> DecodeJpegPeer(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;  // the texture's 4-byte texels
    jpeg_start_decompress(&info);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(info.output_width) * info.output_height * 4]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = &out[size_t(info.output_scanline + i) * info.output_width * 4];
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

void Report(benchmark::State& state, double ours, double peer)
{
    const double n = double(state.iterations());
    state.counters["resource_ms"] = ours / n * 1e3;
    state.counters["peer_ms"] = peer / n * 1e3;
    state.counters["ratio"] = ours > 0 ? peer / ours : 0;
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}

// Times the resource load of `resource` against `peer`, alternating which runs first, so neither
// side always finds the heap as the other left it.
template <typename tPeer>
void CompareWithPeer(benchmark::State& state, const char* resource, tPeer peer)
{
    double ours = 0, peerSeconds = 0;
    auto runPeer = [&] {
        const auto start = std::chrono::steady_clock::now();
        peer();
        peerSeconds += Seconds(start);
    };
    bool peerFirst = false;
    for (auto _ : state) {
        if (peerFirst)
            runPeer();
        const auto start = std::chrono::steady_clock::now();
        LoadResource(resource);
        ours += Seconds(start);
        if (!peerFirst)
            runPeer();
        peerFirst = !peerFirst;
    }
    Report(state, ours, peerSeconds);
}

void BM_JpegTexture(benchmark::State& state)
{
    cTextureFixture& fixture = Fixture();
    CompareWithPeer(state, "big_jpg", [&] {
        std::unique_ptr<uint8_t[]> out = DecodeJpegPeer(fixture.jpeg);
        benchmark::DoNotOptimize(out.get());
    });
}

void BM_PngTexture(benchmark::State& state)
{
    cTextureFixture& fixture = Fixture();
    CompareWithPeer(state, "big_png", [&] {
        // The very stb_image code the image loader runs, so only the wrapping differs.
        int w = 0, h = 0, comp = 0;
        unsigned char* pixels = GpuStbLoad(fixture.png.data(), int(fixture.png.size()), &w, &h, &comp);
        benchmark::DoNotOptimize(pixels);
        GpuStbFree(pixels);
    });
}

} // namespace

BENCHMARK(BM_JpegTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngTexture)->Unit(benchmark::kMillisecond);
