// "jpg_texture" and "jimg_texture" resources (a JPEG; a colour JPEG and an alpha JPEG behind
// their lengths). Flag bit 0 picks the jimg kind.
#include "engine/render/directx_texture.h"
#include "engine/render/texture_resource.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"
#include "tests/support/image_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace image_builders;
    std::vector<uint32_t> pattern(16 * 8);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint32_t(i * 0x030507);
    const tBytes colour = Jpeg(16, 8, pattern);
    const tBytes grey = Jpeg(16, 8, pattern, 1);
    return {
        {"jpg", WithFuzzFlags(0, AsString(colour))},
        {"jpg_grey", WithFuzzFlags(0, AsString(grey))},
        {"jpg_subsampled", WithFuzzFlags(0, AsString(Jpeg(9, 7, std::vector<uint32_t>(63, 0x406080u), 3, 75, true)))},
        {"jimg", WithFuzzFlags(1, AsString(Container(colour, grey)))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    const cResourceLocation location = FuzzMemoryLocation(data, size);
    if (flags & 1) {
        cResourceJIMGTexture texture("fuzz", location);
        LoadAndRelease(texture);
    } else {
        cResourceJpgTexture texture("fuzz", location);
        LoadAndRelease(texture);
    }
    return 0;
}
