#pragma once

// Baseline and progressive JPEG decoding from memory through libjpeg-turbo. libjpeg's own error
// handler ends the process; this one returns through setjmp, so a damaged file only fails the call.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/gpu_types.h"

// Output layouts, 8 bits a sample, the samples of a pixel side by side.
enum cGpuJpegLayout : uint32_t {
  GPUJPEG_GREY = 1,  // one grey sample
  GPUJPEG_BGR = 3,   // blue, green, red
  GPUJPEG_CMYK = 5,  // four samples as the file stores them (Adobe CMYK/YCCK files)
  GPUJPEG_BGRA = 6,  // blue, green, red, alpha 255: 32-bit A8R8G8B8 texels
};

// Images above this many pixels in either direction are refused: they would not fit a texture.
constexpr uint32_t kGpuJpegMaxSize = GPU_MAX_TEXTURE_SIZE;

// One decoder, reusable for several streams in turn (a jimg's colour and alpha images).
class cGpuJpegDecoder {
 public:
  cGpuJpegDecoder();
  ~cGpuJpegDecoder();
  cGpuJpegDecoder(const cGpuJpegDecoder&) = delete;
  cGpuJpegDecoder& operator=(const cGpuJpegDecoder&) = delete;

  // Attaches the bytes (not copied; they must outlive Decode) and reads the header. False for
  // bytes that are not a JPEG, a truncated header or a size of 0 or above kGpuJpegMaxSize.
  bool ReadHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint32_t* components);
  // Decodes the image of the last successful ReadHeader into `height` rows `pitch` bytes apart,
  // each of width x channels(layout) bytes, all of which it writes. False when the layout cannot
  // be made from the file's colour space or the data are damaged beyond what libjpeg recovers
  // from (rows decoded before the fault stay written, the rest are cleared). Damaged entropy data
  // that libjpeg only warns about decode as true.
  bool Decode(uint8_t* out, size_t pitch, uint32_t layout);

  static uint32_t Channels(uint32_t layout);

 private:
  struct cState;
  std::unique_ptr<cState> m_state;
};

// Makes jpg files readable by the image-file functions (GpuCreateTextureFromFileInMemoryEx and
// friends). Safe to call any number of times; only the first registers.
void GpuRegisterJpegImageLoader();
