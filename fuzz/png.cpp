// PNG files through the image stand-in: the header step, the decoder straight into a texture's
// rows and the decoded image that the converting paths start from.
// Flag bits 0-1 pick the asked format (A8R8G8B8 or UNKNOWN decode into the texture, X8R8G8B8
// does for images without alpha, DXT3 converts), bit 2 keeps the image's size instead of
// rounding it up, bit 3 sets a colour key (converts too), bit 4 pads texture rows.
// Images of more than 2^22 pixels stop after the header step: decoding them only takes longer.
#include <cstdlib>
#include <random>

#include "fuzz/fuzz_support.h"
#include "platform/gpu/image_file.h"
#include "tests/support/headless_device.h"
#include "tests/support/image_builders.h"

namespace {

// Made once, kept for the whole run.
cGpuAdapter* g_adapter = nullptr;
cGpuDevice* g_device = nullptr;

// The png with its IDAT data split across two chunks, with a text chunk between them.
image_builders::tBytes SplitImageData(const image_builders::tBytes& png)
{
    using namespace image_builders;
    tBytes out(png.begin(), png.begin() + 8);
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) |
                                (uint32_t(png[at + 2]) << 8) | png[at + 3];
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const tBytes data(png.begin() + at + 8, png.begin() + at + 8 + length);
        if (type == "IDAT") {
            AppendChunk(out, "IDAT", tBytes(data.begin(), data.begin() + data.size() / 2));
            AppendChunk(out, "tEXt", {'a', 0, 'b'});
            AppendChunk(out, "IDAT", tBytes(data.begin() + data.size() / 2, data.end()));
        } else {
            AppendChunk(out, type.c_str(), data);
        }
        at += 12 + length;
    }
    return out;
}

} // namespace

void FuzzSetUp()
{
    cGpuConfig config;
    config.workerThreads = 0;
    config.deferred = false;
    config.textureMemory = 256u << 20;
    if (!OpenHeadlessDevice(config, &g_adapter, &g_device))
        std::abort();
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace image_builders;
    std::mt19937 generator(3);
    tBytes palette;
    for (int i = 0; i < 3 * 16; ++i)
        palette.push_back(uint8_t(generator()));
    struct cKind {
        const char* name;
        uint8_t depth, colourType;
        bool interlaced;
        tBytes transparency;
    };
    const cKind kinds[] = {
        {"grey1", 1, 0, false, {}},           {"grey2_trns", 2, 0, false, {0, 2}},
        {"grey4", 4, 0, true, {}},            {"grey8_trns", 8, 0, false, {0, 9}},
        {"grey16", 16, 0, false, {}},         {"grey_alpha8", 8, 4, false, {}},
        {"grey_alpha16", 16, 4, true, {}},    {"rgb8_trns", 8, 2, false, {0, 1, 0, 2, 0, 3}},
        {"rgb16", 16, 2, false, {}},          {"rgba8", 8, 6, true, {}},
        {"rgba16", 16, 6, false, {}},         {"palette1", 1, 3, false, {}},
        {"palette4_trns", 4, 3, true, {7, 200}}, {"palette8_trns", 8, 3, false, {1, 2, 3}},
    };
    std::vector<cFuzzSeed> seeds;
    uint8_t flags = 0;
    for (const cKind& k : kinds) {
        cPngKind kind;
        kind.width = 7;
        kind.height = 5;
        kind.bitDepth = k.depth;
        kind.colourType = k.colourType;
        kind.interlaced = k.interlaced;
        kind.transparency = k.transparency;
        kind.filters = {0, 1, 2, 3, 4};
        uint32_t limit = k.depth == 16 ? 65536 : 1u << k.depth;
        if (k.colourType == 3) {
            limit = std::min(limit, 16u);
            kind.palette.assign(palette.begin(), palette.begin() + 3 * limit);
        }
        std::vector<uint16_t> samples(size_t(7) * 5 * PngChannels(k.colourType));
        for (uint16_t& s : samples)
            s = uint16_t(generator() % limit);
        seeds.push_back({k.name, WithFuzzFlags(flags++ & 0x1F, AsString(PngOfKind(kind, samples)))});
    }
    std::vector<uint32_t> texels(9 * 6);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0x80000000u | uint32_t(i * 0x050B11);
    seeds.push_back({"compressed", WithFuzzFlags(0, AsString(Png(9, 6, texels)))});
    seeds.push_back({"compressed_split", WithFuzzFlags(5, AsString(SplitImageData(Png(9, 6, texels))))});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kFormats[4] = {GPUFMT_A8R8G8B8, GPUFMT_UNKNOWN, GPUFMT_X8R8G8B8, GPUFMT_DXT3};
    const uint8_t flags = TakeFuzzFlags(data, size);
    cGpuImageInfo info{};
    if (GpuFailed(GpuGetImageInfoFromFileInMemory(data, uint32_t(size), &info)) ||
        uint64_t(info.Width) * info.Height > (1u << 22))
        return 0;
    g_device->SetTexturePitchPadding((flags & 16) ? 12 : 0);
    const uint32_t side = (flags & 4) ? GPUX_DEFAULT_NONPOW2 : GPUX_DEFAULT;
    cGpuTexture* texture = nullptr;
    if (GpuSucceeded(GpuCreateTextureFromFileInMemoryEx(g_device, data, uint32_t(size), side, side, 1, 0,
                                                        kFormats[flags & 3], GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                                        GPUX_FILTER_NONE, (flags & 8) ? 0xFF000000u : 0, &info,
                                                        &texture)) &&
        texture != nullptr)
        texture->Release();
    cGpuDecodedImage image;
    if (GpuSucceeded(GpuDecodeImageFile(data, uint32_t(size), &image)))
        (void)image.Texels();
    return 0;
}
