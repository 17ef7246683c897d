// The image stand-in's file kinds (png, tga, bmp, dds) decoded into a texture on the device.
// Flag bits 0-1 pick the asked format (the file's, A8R8G8B8, X8R8G8B8, DXT3), bit 2 keeps the
// image's size instead of rounding it up, bit 3 sets a colour key.
#include "fuzz/fuzz_support.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"
#include "tests/support/image_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace image_builders;
    std::vector<uint32_t> texels(6 * 5);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0x80000000u | uint32_t(i * 0x050B11);
    const tBytes dxt1Blocks(8 * 4, 0x5A);
    return {
        {"png", WithFuzzFlags(0, AsString(Png(6, 5, texels)))},
        {"png_dxt3", WithFuzzFlags(3, AsString(Png(6, 5, texels)))},
        {"tga", WithFuzzFlags(4, AsString(Tga(6, 5, texels)))},
        {"tga_top_left", WithFuzzFlags(1, AsString(TgaTopLeft(6, 5, texels)))},
        {"bmp", WithFuzzFlags(8, AsString(Bmp(6, 5, texels)))},
        {"dds_argb", WithFuzzFlags(0, AsString(Dds(2, 2, kDdsA8R8G8B8, Solid(16, 0x7F))))},
        {"dds_xrgb", WithFuzzFlags(2, AsString(Dds(2, 2, kDdsX8R8G8B8, Solid(16, 0x33))))},
        {"dds_dxt1", WithFuzzFlags(0, AsString(Dds(8, 8, kDdsDxt1, dxt1Blocks)))},
        {"dds_dxt5", WithFuzzFlags(1, AsString(Dds(4, 4, kDdsDxt5, Solid(16, 0xA5))))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kFormats[4] = {GPUFMT_UNKNOWN, GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_DXT3};
    const uint8_t flags = TakeFuzzFlags(data, size);
    const uint32_t side = (flags & 4) ? GPUX_DEFAULT_NONPOW2 : GPUX_DEFAULT;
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
