/*
 * Decodes JPEG streams from memory with libjpeg and offers the result as an image-file kind. A
 * decoder is used in two steps: reading the header attaches the caller's bytes and enables exactly
 * one decode, which then writes rows straight into the caller's buffer. libjpeg reports fatal
 * errors through a callback that must not return, so it jumps back to a setjmp point set by
 * whichever function is currently calling the library. The loader functions at the end wrap a
 * temporary decoder for each call and are registered once per process.
 */
#include "platform/gpu/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

#include "platform/gpu/image_file.h"

namespace {

// `pub` must stay the first member: libjpeg only knows a pointer to it, and ErrorExit casts that
// pointer back to the whole struct.
struct cErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  JDIMENSION decoded;  // rows of the current decode complete, for the fault path
};

// Only valid while the function that last called setjmp on `jump` is still running, so each entry
// into libjpeg that can fail has to set its own point first.
[[noreturn]] void ErrorExit(j_common_ptr info) {
  cErrorManager* err = reinterpret_cast<cErrorManager*>(info->err);
  std::longjmp(err->jump, 1);
}

// Warnings (damaged entropy data, premature end) are not errors here; nothing is printed.
void OutputMessage(j_common_ptr) {}

// JCS_UNKNOWN marks a layout value outside the enum; Decode refuses it before libjpeg sees it.
J_COLOR_SPACE ColourSpace(uint32_t layout) {
  switch (layout) {
    case GPUJPEG_GREY: return JCS_GRAYSCALE;
    case GPUJPEG_BGR: return JCS_EXT_BGR;
    case GPUJPEG_CMYK: return JCS_CMYK;
    case GPUJPEG_BGRA: return JCS_EXT_BGRA;
    default: return JCS_UNKNOWN;
  }
}

}  // namespace

// `created` says the libjpeg object exists and must be destroyed; `header` says a stream is
// attached and its header read, ready for one Decode.
struct cGpuJpegDecoder::cState {
  jpeg_decompress_struct info{};
  cErrorManager err{};
  bool created = false;
  bool header = false;
};

cGpuJpegDecoder::cGpuJpegDecoder() : m_state(std::make_unique<cState>()) {}

cGpuJpegDecoder::~cGpuJpegDecoder() {
  if (m_state->created) jpeg_destroy_decompress(&m_state->info);
}

uint32_t cGpuJpegDecoder::Channels(uint32_t layout) {
  switch (layout) {
    case GPUJPEG_GREY: return 1;
    case GPUJPEG_BGR: return 3;
    case GPUJPEG_CMYK: return 4;
    case GPUJPEG_BGRA: return 4;
    default: return 0;
  }
}

bool cGpuJpegDecoder::ReadHeader(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                                 uint32_t* components) {
  cState& s = *m_state;
  // Cleared first, so that after any failure below Decode refuses to run on a stale or half-read
  // stream.
  s.header = false;
  if (!data || size < 3 || size > 0xFFFFFFFFu || !width || !height || !components) return false;
  if (!s.created) {
    // The error manager has to be in place before the object is created, because creation can
    // already report an error.
    s.info.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = ErrorExit;
    s.err.pub.output_message = OutputMessage;
    // A failure here leaves `created` false, so the destructor skips the object and the next call
    // tries again.
    if (setjmp(s.err.jump)) return false;
    jpeg_create_decompress(&s.info);
    s.created = true;
  }
  // Set anew on every call, as a jump point left by an earlier call belongs to a frame that is
  // gone.
  if (setjmp(s.err.jump)) {
    jpeg_abort_decompress(&s.info);
    return false;
  }
  jpeg_abort_decompress(&s.info);  // a previous stream of this decoder
  jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(&s.info);
    return false;
  }
  // Checked before anything is sized from these values; callers allocate width x height texels on
  // the strength of it.
  if (s.info.image_width == 0 || s.info.image_height == 0 || s.info.image_width > kGpuJpegMaxSize ||
      s.info.image_height > kGpuJpegMaxSize) {
    jpeg_abort_decompress(&s.info);
    return false;
  }
  *width = s.info.image_width;
  *height = s.info.image_height;
  *components = static_cast<uint32_t>(s.info.num_components);
  s.header = true;
  return true;
}

namespace {

// Clears the rows from `first` on: what a fault left undecoded reads as black.
void ClearRows(uint8_t* out, size_t pitch, JDIMENSION first, JDIMENSION height, size_t rowBytes) {
  for (JDIMENSION y = first; y < height; ++y) std::memset(out + static_cast<size_t>(y) * pitch, 0, rowBytes);
}

// The part that runs under setjmp: no objects with destructors live in this frame.
bool DecodeRows(jpeg_decompress_struct* info, cErrorManager* err, uint8_t* out, size_t pitch, J_COLOR_SPACE space,
                int channels) {
  const JDIMENSION height = info->image_height;
  const size_t rowBytes = static_cast<size_t>(info->image_width) * channels;
  // Progress is kept in the error manager, not in a local: a local changed after setjmp has no
  // reliable value once longjmp returns here. `height` and `rowBytes` are set before it and never
  // change, so they can be used.
  err->decoded = 0;
  if (setjmp(err->jump)) {
    ClearRows(out, pitch, err->decoded, height, rowBytes);
    jpeg_abort_decompress(info);
    return false;
  }
  // Must come after the header was read, which sets defaults for these fields, and before
  // decompression starts, which fixes them.
  info->out_color_space = space;
  info->scale_num = 1;
  info->scale_denom = 1;
  jpeg_start_decompress(info);
  // The caller's pitch was checked against `channels`; more samples per pixel would overrun its
  // rows.
  if (info->output_components != channels) {
    jpeg_abort_decompress(info);
    ClearRows(out, pitch, 0, height, rowBytes);
    return false;
  }
  JSAMPROW rows[16];
  // libjpeg may deliver fewer rows than asked for, so each round starts again from
  // output_scanline. 20 rows take at least two rounds, of at most 16 and 4.
  while (info->output_scanline < info->output_height) {
    const JDIMENSION first = info->output_scanline;
    JDIMENSION count = info->output_height - first;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = out + static_cast<size_t>(first + i) * pitch;
    if (jpeg_read_scanlines(info, rows, count) == 0) break;
    err->decoded = info->output_scanline;
  }
  // Rows that a fault left undecoded make the call fail; libjpeg has filled what it could.
  const bool complete = info->output_scanline == info->output_height;
  ClearRows(out, pitch, info->output_scanline, height, rowBytes);
  // Abort rather than finish: it releases the image's working memory but keeps the object usable
  // for the next stream.
  jpeg_abort_decompress(info);
  return complete;
}

}  // namespace

bool cGpuJpegDecoder::Decode(uint8_t* out, size_t pitch, uint32_t layout) {
  cState& s = *m_state;
  const J_COLOR_SPACE space = ColourSpace(layout);
  // A refusal here keeps the header, so the call can be repeated with proper arguments. For a 100
  // pixel wide image, GPUJPEG_BGRA needs a pitch of at least 400.
  if (!s.header || !out || space == JCS_UNKNOWN || pitch < static_cast<size_t>(s.info.image_width) * Channels(layout))
    return false;
  // The stream is used up by the attempt, successful or not; another Decode needs a new
  // ReadHeader.
  s.header = false;
  return DecodeRows(&s.info, &s.err, out, pitch, space, static_cast<int>(Channels(layout)));
}

// --- jpg as an image-file kind -----------------------------------------------------------------

namespace {

// The start-of-image marker FF D8, followed by the FF that opens the next marker.
bool JpegProbe(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Reads the header only. The format is reported as R8G8B8 whatever the number of components in the
// file.
bool JpegInfo(const uint8_t* data, size_t size, cGpuImageInfo* info) {
  cGpuJpegDecoder decoder;
  uint32_t w = 0, h = 0, n = 0;
  if (!decoder.ReadHeader(data, size, &w, &h, &n)) return false;
  *info = {w, h, 1, 1, GPUFMT_R8G8B8, GPURTYPE_TEXTURE, GPUIFF_JPG};
  return true;
}

bool JpegDecode(const uint8_t* data, size_t size, cGpuDecodedImage* image) {
  cGpuJpegDecoder decoder;
  uint32_t w = 0, h = 0, n = 0;
  if (!decoder.ReadHeader(data, size, &w, &h, &n)) return false;
  image->info = {w, h, 1, 1, GPUFMT_R8G8B8, GPURTYPE_TEXTURE, GPUIFF_JPG};
  // Allocated only after ReadHeader has bounded both sides. Four bytes per texel give the pitch
  // passed below.
  image->texels.assign(static_cast<size_t>(w) * h, 0u);
  image->hasAlpha = false;
  // Straight into the 0xAARRGGBB texels.
  return decoder.Decode(reinterpret_cast<uint8_t*>(image->texels.data()), static_cast<size_t>(w) * 4, GPUJPEG_BGRA);
}

}  // namespace

void GpuRegisterJpegImageLoader() {
  static std::once_flag once;
  // No `decodeInto` is given, so that optional entry stays null.
  std::call_once(once, [] { GpuRegisterImageLoader({GPUIFF_JPG, JpegProbe, JpegInfo, JpegDecode}); });
}
