// The single place stb's implementations are compiled; static so they never clash with another
// copy linked into the process.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
// Has to stand before the stb_image include, which otherwise sets its own limit. A file whose
// header claims a width or height above this is refused before its pixels are decoded.
#define STBI_MAX_DIMENSIONS 16384
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC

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
#include <stb/stb_image.h>
#include <stb/stb_dxt.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/gpu/stb_bridge.h"

unsigned char* GpuStbLoad(const unsigned char* data, int size, int* w, int* h, int* comp) {
  // The final 4 forces four output channels, while `comp` still receives the file's own count: a
  // 24-bit file reports 3 yet yields w * h * 4 bytes.
  return stbi_load_from_memory(data, size, w, h, comp, 4);
}

bool GpuStbInfo(const unsigned char* data, int size, int* w, int* h, int* comp) {
  return stbi_info_from_memory(data, size, w, h, comp) != 0;
}

void GpuStbFree(unsigned char* pixels) { stbi_image_free(pixels); }

void GpuStbCompressDxtBlock(unsigned char* dst, const unsigned char* rgba, bool alpha) {
  // The flag picks the output size, so `dst` needs 16 bytes with alpha and 8 without.
  stb_compress_dxt_block(dst, rgba, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
}
