// The image stand-in's file kinds (png, tga, bmp, dds) decoded into a texture on the device.
// Flag bits 0-1 pick the asked format (the file's, A8R8G8B8, X8R8G8B8, DXT3), bit 2 keeps the
// image's size instead of rounding it up, bit 3 sets a colour key, bit 4 pads texture rows.
// PNG decodes into the texture's rows for the file's format, A8R8G8B8 and (without alpha)
// X8R8G8B8; DXT3 and the colour key take the decoded image.
#include <random>

#include "fuzz/fuzz_support.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"
#include "tests/support/image_builders.h"

namespace {

using namespace image_builders;

// The png with its IDAT data split across two chunks, a text chunk between them.
tBytes SplitImageData(const tBytes& png)
{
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

// A small PNG of every kind, its rows taking each filter in turn.
std::vector<cFuzzSeed> PngKindSeeds()
{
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
        {"png_grey1", 1, 0, false, {}},           {"png_grey2_trns", 2, 0, false, {0, 2}},
        {"png_grey4", 4, 0, true, {}},            {"png_grey8_trns", 8, 0, false, {0, 9}},
        {"png_grey16", 16, 0, false, {}},         {"png_grey_alpha8", 8, 4, false, {}},
        {"png_grey_alpha16", 16, 4, true, {}},    {"png_rgb8_trns", 8, 2, false, {0, 1, 0, 2, 0, 3}},
        {"png_rgb16", 16, 2, false, {}},          {"png_rgba8", 8, 6, true, {}},
        {"png_rgba16", 16, 6, false, {}},         {"png_palette1", 1, 3, false, {}},
        {"png_palette4_trns", 4, 3, true, {7, 200}}, {"png_palette8_trns", 8, 3, false, {1, 2, 3}},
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
        for (uint16_t& sample : samples)
            sample = uint16_t(generator() % limit);
        seeds.push_back({k.name, WithFuzzFlags(flags++ & 0x1F, AsString(PngOfKind(kind, samples)))});
    }
    return seeds;
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    std::vector<uint32_t> texels(6 * 5);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0x80000000u | uint32_t(i * 0x050B11);
    const tBytes dxt1Blocks(8 * 4, 0x5A);
    std::vector<cFuzzSeed> seeds = {
        {"png", WithFuzzFlags(0, AsString(Png(6, 5, texels)))},
        {"png_split", WithFuzzFlags(20, AsString(SplitImageData(Png(6, 5, texels))))},
        {"png_dxt3", WithFuzzFlags(3, AsString(Png(6, 5, texels)))},
        {"tga", WithFuzzFlags(4, AsString(Tga(6, 5, texels)))},
        {"tga_top_left", WithFuzzFlags(1, AsString(TgaTopLeft(6, 5, texels)))},
        {"bmp", WithFuzzFlags(8, AsString(Bmp(6, 5, texels)))},
        {"dds_argb", WithFuzzFlags(0, AsString(Dds(2, 2, kDdsA8R8G8B8, Solid(16, 0x7F))))},
        {"dds_xrgb", WithFuzzFlags(2, AsString(Dds(2, 2, kDdsX8R8G8B8, Solid(16, 0x33))))},
        {"dds_dxt1", WithFuzzFlags(0, AsString(Dds(8, 8, kDdsDxt1, dxt1Blocks)))},
        {"dds_dxt5", WithFuzzFlags(1, AsString(Dds(4, 4, kDdsDxt5, Solid(16, 0xA5))))},
    };
    for (cFuzzSeed& seed : PngKindSeeds())
        seeds.push_back(std::move(seed));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kFormats[4] = {GPUFMT_UNKNOWN, GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_DXT3};
    const uint8_t flags = TakeFuzzFlags(data, size);
    const uint32_t side = (flags & 4) ? GPUX_DEFAULT_NONPOW2 : GPUX_DEFAULT;
    GetGpuDevice()->SetTexturePitchPadding((flags & 16) ? 12 : 0);
    cGpuImageInfo info{};
    GpuGetImageInfoFromFileInMemory(data, uint32_t(size), &info);
    cGpuTexture* texture = nullptr;
    if (GpuSucceeded(GpuCreateTextureFromFileInMemoryEx(GetGpuDevice(), data, uint32_t(size), side, side, 1, 0,
                                                        kFormats[flags & 3], GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                                        GPUX_FILTER_NONE, (flags & 8) ? 0xFF000000u : 0, &info,
                                                        &texture)) &&
        texture != nullptr)
        texture->Release();
    return 0;
}
