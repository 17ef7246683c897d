// "texture" resources through the texture object's generic loader: every image-file kind, then
// PVR, then GIM. Flag bit 0 makes the compressed format (DXT3) the default texture format.
#include "engine/render/render_globals.h"
#include "engine/render/directx_texture.h"
#include "engine/render/texture_resource.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"
#include "tests/engine/render/texture_test_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace texture_files;
    using namespace image_builders;
    std::vector<cFuzzSeed> seeds;
    cGimSpec rgba;
    rgba.width = 3;
    rgba.height = 2;
    rgba.pixels = Rgba({0xFF112233u, 0x80445566u, 0x00778899u, 0xFFFFFFFFu, 0x7F000000u, 0x01020304u});
    seeds.push_back({"gim_rgba", WithFuzzFlags(0, AsString(Gim(rgba)))});
    cGimSpec indexed;
    indexed.format = 5; // 8-bit indices
    indexed.bpp = 8;
    indexed.width = 4;
    indexed.height = 2;
    // One byte per pixel, 4 * 2 = 8 in all; the values stay at 0 and 1 because the palette below
    // has two entries.
    indexed.pixels = {0, 1, 1, 0, 1, 0, 0, 1};
    cGimSpec palette;
    palette.width = 2;
    palette.pixels = Rgba({0xFFFF0000u, 0xFF00FF00u});
    seeds.push_back({"gim_indexed", WithFuzzFlags(0, AsString(Gim(indexed, &palette)))});
    // The copy keeps the format and bit depth of the RGBA seed, but its size changes, so the
    // pixels are replaced too: 8 * 8 * 4 = 256 bytes.
    cGimSpec swizzled = rgba;
    swizzled.order = 1;
    swizzled.width = 8;
    swizzled.height = 8;
    swizzled.pixels = Solid(8 * 8 * 4, 0x3C);
    seeds.push_back({"gim_swizzled", WithFuzzFlags(1, AsString(Gim(swizzled)))});
    seeds.push_back({"pvr_argb", WithFuzzFlags(0, AsString(Pvr(44, 2, 2, 0x12, 32, Solid(16, 0x44))))});
    // 16 * 16 pixels at 4 bits make 128 bytes, while the 32-bit image above needs 2 * 2 * 4 = 16.
    seeds.push_back({"pvrtc", WithFuzzFlags(0, AsString(Pvr(52, 16, 16, 0x19, 4, Solid(128, 0x96))))});
    seeds.push_back({"png", WithFuzzFlags(1, AsString(Png(2, 2, {0xFF0000FFu, 0x8000FF00u, 0x7FFF0000u, 0u})))});
    seeds.push_back({"dds", WithFuzzFlags(0, AsString(Dds(4, 4, kDdsDxt3, Solid(16, 0x5A))))});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    // Set again for each input: the global outlives the call, so a value left from the previous
    // input would otherwise make a result depend on the order of inputs.
    GetRenderGlobals().defaultTextureFormat = (flags & 1) ? 14 : 2;
    cResourceTexture texture("fuzz", FuzzMemoryLocation(data, size));
    LoadAndRelease(texture);
    return 0;
}
