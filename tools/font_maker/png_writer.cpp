/*
 * Compresses RGBA pixels into a PNG held in memory: stb_image_write passes its output to a
 * callback that appends it to the caller's vector.
 */
#include "tools/font_maker/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& png)
{
    png.clear();
    // The stride is width * 4 because rows carry no padding; an empty result counts as failure
    // too.
    return stbi_write_png_to_func(&Append, &png, width, height, 4, rgba, width * 4) != 0 && !png.empty();
}
