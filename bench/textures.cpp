// Loading a 2048 x 2048 JPEG and two PNGs (a grainy photograph-like picture, and smooth painted
// shapes on which PNG writers pick mostly the Paeth and average filters) as texture resources (file read, decode, texture made and
// filled, unload) against the decoders' own decode of the same bytes already in memory:
// libjpeg-turbo for the JPEG; for the PNG stb_image (the peer) and our own decoder alone into an
// image in memory (no file, no texture: the ceiling). Each iteration times every side, rotating
// the order; "ratio" is peer time over resource time, so above 1 the resource path is faster,
// and "ceiling" is the decoder's own time over the resource time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "platform/gpu/image_file.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/image_builders.h"
#include "tests/support/png_reference.h"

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

// Painting-like content: smooth waves of colour with faint grain.
std::vector<uint32_t> Painting()
{
    std::vector<uint32_t> argb(size_t(kSize) * kSize);
    std::mt19937 generator(7);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const double v = 128 + 60 * std::sin(x / 37.0) * std::cos(y / 53.0) + 30 * std::sin((x + y) / 11.0);
            const uint32_t grain = generator() % 6;
            const uint32_t r = uint32_t(v + grain) & 255;
            const uint32_t g = uint32_t(v * 0.8 + grain) & 255;
            const uint32_t b = uint32_t(255 - v + grain) & 255;
            argb[size_t(y) * kSize + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return argb;
}

// The device, the texture kinds and the mounted folder with both pictures.
struct cTextureFixture {
    std::string folder;
    std::string mount;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> png;
    std::vector<uint8_t> paintedPng;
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
        paintedPng = image_builders::Png(kSize, kSize, Painting());
        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-textures-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        std::ofstream(folder + "/big_jpg.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        std::ofstream(folder + "/big_png.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::ofstream(folder + "/painted_png.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(paintedPng.data()), std::streamsize(paintedPng.size()));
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

// Times the resource load of `resource` against `peer` (and `ceiling` when given), rotating
// which runs first, so no side always finds the heap as another left it.
template <typename tPeer, typename tCeiling>
void CompareWithPeer(benchmark::State& state, const char* resource, tPeer peer, tCeiling* ceiling)
{
    double seconds[3] = {};
    const int sides = ceiling != nullptr ? 3 : 2;
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < sides; ++k) {
            const int which = (first + k) % sides;
            const auto start = std::chrono::steady_clock::now();
            if (which == 0)
                LoadResource(resource);
            else if (which == 1)
                peer();
            else
                (*ceiling)();
            seconds[which] += Seconds(start);
        }
        first = (first + 1) % sides;
    }
    const double n = double(state.iterations());
    state.counters["resource_ms"] = seconds[0] / n * 1e3;
    state.counters["peer_ms"] = seconds[1] / n * 1e3;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    if (ceiling != nullptr) {
        state.counters["ceiling_ms"] = seconds[2] / n * 1e3;
        state.counters["ceiling"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}

void BM_JpegTexture(benchmark::State& state)
{
    cTextureFixture& fixture = Fixture();
    auto peer = [&] {
        std::unique_ptr<uint8_t[]> out = DecodeJpegPeer(fixture.jpeg);
        benchmark::DoNotOptimize(out.get());
    };
    CompareWithPeer(state, "big_jpg", peer, static_cast<decltype(peer)*>(nullptr));
}

void ComparePng(benchmark::State& state, const char* resource, const std::vector<uint8_t>& png)
{
    auto peer = [&] {
        int w = 0, h = 0;
        unsigned char* pixels = png_reference::DecodeRgba(png, &w, &h);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    };
    auto ceiling = [&] {
        cGpuDecodedImage image;
        if (GpuFailed(GpuDecodeImageFile(png.data(), uint32_t(png.size()), &image)))
            std::abort();
        benchmark::DoNotOptimize(image.Texels());
    };
    CompareWithPeer(state, resource, peer, &ceiling);
}

void BM_PngTexture(benchmark::State& state) { ComparePng(state, "big_png", Fixture().png); }
void BM_PngPaintingTexture(benchmark::State& state) { ComparePng(state, "painted_png", Fixture().paintedPng); }

} // namespace

BENCHMARK(BM_JpegTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPaintingTexture)->Unit(benchmark::kMillisecond);
