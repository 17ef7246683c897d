#pragma once

// Thin calls into the stb code compiled in stb_impl.cpp, so only that file sees stb's headers.

// Decodes to 8-bit RGBA (bytes red, green, blue, alpha); `comp` receives the file's channel
// count. Null on a damaged or unsupported file. Free with GpuStbFree.
unsigned char* GpuStbLoad(const unsigned char* data, int size, int* w, int* h, int* comp);
bool GpuStbInfo(const unsigned char* data, int size, int* w, int* h, int* comp);
void GpuStbFree(unsigned char* pixels);
// 16 RGBA texels (bytes red, green, blue, alpha) into an 8-byte DXT1 colour block, or with
// `alpha` a 16-byte block whose first 8 bytes are the DXT5 alpha block.
void GpuStbCompressDxtBlock(unsigned char* dst, const unsigned char* rgba, bool alpha);
