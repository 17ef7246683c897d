// aimg files ("alpha_texture": a colour image and an alpha image behind their lengths) through
// the builder the resource's load calls. The load itself ends the process when no texture comes
// out, as it is meant to; the builder is what reads the bytes. Flag bit 0 makes the compressed
// format (DXT3) the default texture format, which routes the colour image through a DDS file.
#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "engine/render/render_globals.h"
#include "engine/render/texture_resource.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/image_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace image_builders;
    std::vector<uint32_t> colour(5 * 3, 0xFF336699u), alpha(5 * 3, 0xFF808080u);
    return {
        {"png_png", WithFuzzFlags(0, AsString(Container(Png(5, 3, colour), Png(5, 3, alpha))))},
        {"png_png_dxt3", WithFuzzFlags(1, AsString(Container(Png(5, 3, colour), Png(5, 3, alpha))))},
        {"tga_bmp", WithFuzzFlags(0, AsString(Container(Tga(5, 3, colour), Bmp(4, 2, alpha))))},
        {"jpeg_alpha", WithFuzzFlags(0, AsString(Container(Jpeg(5, 3, colour), Png(5, 3, alpha))))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    GetRenderGlobals().defaultTextureFormat = (flags & 1) ? 14 : 2;
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    CreateAlphaTexture(stream);
    return 0;
}
