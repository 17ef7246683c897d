#pragma once
// stb_image's PNG decoder, the reference the engine's own PNG decoder is held to. Static, as the
// writers of image_builders.h: include it in one file of a test or benchmark program.

#include <cstdint>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace png_reference {

// 8-bit RGBA (bytes red, green, blue, alpha), as stb_image makes it; null for a file it refuses.
// Free with stbi_image_free.
inline unsigned char* DecodeRgba(const std::vector<uint8_t>& png, int* width, int* height)
{
    int components = 0;
    return stbi_load_from_memory(png.data(), int(png.size()), width, height, &components, 4);
}

// The same as 0xAARRGGBB texels; empty for a file stb_image refuses.
inline std::vector<uint32_t> DecodeArgb(const std::vector<uint8_t>& png, int* width, int* height)
{
    std::vector<uint32_t> argb;
    unsigned char* rgba = DecodeRgba(png, width, height);
    if (rgba == nullptr)
        return argb;
    argb.resize(size_t(*width) * *height);
    for (size_t i = 0; i < argb.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        argb[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return argb;
}

} // namespace png_reference
