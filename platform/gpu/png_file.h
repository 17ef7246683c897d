#pragma once

// PNG files: the chunk walk that checks a file's structure and sizes before anything is
// allocated for it, and the decoder (one libdeflate inflate of the image data, then per row the
// filter undone and the samples turned into 32-bit texels).

#include <cstddef>
#include <cstdint>

// What the chunk walk found. The pointers point into the file.
struct cGpuPngHeader {
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colourType = 0;
  bool interlaced = false;  // Adam7
  const uint8_t* palette = nullptr;  // PLTE before the image data: RGB triples
  uint32_t paletteEntries = 0;
  const uint8_t* transparency = nullptr;  // tRNS before the image data (may be empty)
  uint32_t transparencySize = 0;
  bool hasTransparency = false;
  const uint8_t* firstData = nullptr;  // the first IDAT chunk's data
  uint32_t firstDataSize = 0;
  uint32_t dataChunks = 0;
  uint64_t dataSize = 0;  // of all IDAT chunks together: the zlib stream
  uint64_t rawSize = 0;   // of the inflated image data: every pass's rows, each behind its filter byte

  bool HasAlpha() const { return colourType == 4 || colourType == 6 || hasTransparency; }
};

// Walks the chunks by their lengths alone, without decoding any. False for a damaged file or a
// kind PNG does not have: a chunk (or a last chunk's length and type) running past the file,
// IHDR not first or twice, an unknown critical chunk, a palette image without its palette
// before its data, a PLTE or tRNS of the wrong size, no image data, or image data too short to
// inflate to the size the header states (deflate codes at most 1032 bytes per byte).
// The size itself is the caller's to check; it is only held below 2^24 a side here.
bool GpuReadPngHeader(const uint8_t* data, size_t size, cGpuPngHeader* header);

// Decodes the png that `header` (GpuReadPngHeader of the same bytes) describes into 0xAARRGGBB
// rows `pitch` bytes apart, at least the image's size, leaving the texels beyond it as they are.
// Allocates the inflated image data (header.rawSize) and a few rows. False when the image data
// is damaged or inflates to less than the header states (rows may then hold partial texels);
// data past the image is dropped, as other decoders do. Checksums are not checked, as other
// decoders of this content never did.
bool GpuDecodePng(const uint8_t* data, size_t size, const cGpuPngHeader& header, uint8_t* rows, uint32_t pitch);
