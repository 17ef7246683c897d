#include "platform/gpu/present_target.h"

#include <SDL.h>

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

cSdlPresentTarget::cSdlPresentTarget(SDL_Window* window, SDL_Renderer* renderer)
    : m_window(window), m_renderer(renderer), m_ownsRenderer(renderer == nullptr) {}

cSdlPresentTarget::~cSdlPresentTarget() {
  if (m_watching) SDL_DelEventWatch(&WatchWindow, this);
  if (m_texture) SDL_DestroyTexture(m_texture);
  if (m_ownsRenderer && m_renderer) SDL_DestroyRenderer(m_renderer);
}

bool cSdlPresentTarget::Present(const uint32_t* pixels, int width, int height, int pitchBytes) {
  if (!m_renderer && m_mode == kUndecided) {
    if (!m_window) return false;
    // Without the retrace to wait for, a window of the frame's size takes the frame straight into
    // its own surface (no renderer in between); else a renderer shows it stretched.
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    m_mode = !m_vsync && w == width && h == height ? kSurface : kRenderer;
  }
  if (m_mode == kSurface) return PresentToSurface(pixels, width, height, pitchBytes);
  if (!m_renderer) {
    m_renderer = SDL_CreateRenderer(m_window, -1, m_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!m_renderer) return false;
  }
  if (!m_texture || m_textureWidth != width || m_textureHeight != height) {
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!m_texture) return false;
    m_textureWidth = width;
    m_textureHeight = height;
    m_shown.clear();  // everything is uploaded
  }
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  int first = 0, last = height - 1;
  bool changed = height > 0;
  if (m_shown.size() != rowBytes * height) m_shown.resize(rowBytes * height);  // unknown: all of it
  else changed = ChangedRows(pixels, pitchBytes, width, height, m_shown.data(), rowBytes, &first, &last);
  if (changed) {
    const SDL_Rect rect{0, first, width, last - first + 1};
    void* locked = nullptr;
    int lockedPitch = 0;
    if (SDL_LockTexture(m_texture, &rect, &locked, &lockedPitch) != 0) {
      m_shown.clear();
      return false;
    }
    CopyRows(pixels, pitchBytes, first, last, width, static_cast<uint8_t*>(locked), lockedPitch);
    for (int y = first; y <= last; ++y)
      std::memcpy(&m_shown[y * rowBytes], reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes,
                  rowBytes);
    SDL_UnlockTexture(m_texture);
  }
  // The copy covers the whole output, so the renderer's target needs no clear first.
  SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
  SDL_RenderPresent(m_renderer);
  return true;
}

int cSdlPresentTarget::WatchWindow(void* self, SDL_Event* event) {
  auto* target = static_cast<cSdlPresentTarget*>(self);
  if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED &&
      event->window.windowID == SDL_GetWindowID(target->m_window))
    target->m_exposed.store(true, std::memory_order_relaxed);
  return 1;
}

bool cSdlPresentTarget::PresentToSurface(const uint32_t* pixels, int width, int height, int pitchBytes) {
  if (!m_watching) {
    // SDL's own choice for the window's surface on X11 is a renderer on a texture (OpenGL: on
    // llvmpipe without a GPU) that uploads and draws the whole surface at every update, several
    // milliseconds of a 1080p frame; the plain surface sends the server just the rows asked for.
    // An explicit choice (the environment's) stands.
    if (!SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_AddEventWatch(&WatchWindow, this);
    m_watching = true;
  }
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
  const bool fits = windowWidth == width && windowHeight == height;
  if (m_image && (!fits || m_image->Width() != width || m_image->Height() != height)) m_image.reset();
  bool whole = m_exposed.exchange(false, std::memory_order_relaxed);
  if (!m_image && fits && !m_imageRefused) {
    m_image = cX11WindowImage::Open(m_window, width, height);
    m_imageRefused = !m_image;
    whole = true;
  }
  if (m_image) {
    m_surface = nullptr;  // a surface taken again later is sent whole
    m_sentShared = true;
    // The server has read the last frame's rectangles before any of them is written again.
    m_image->WaitShown();
    CopyChangedBlocks(pixels, pitchBytes, width, height, m_image->Pixels(), static_cast<size_t>(m_image->Pitch()),
                      &m_sent);
    if (whole) m_sent.assign(1, cPresentRect{0, 0, width, height});
    m_image->Send(m_sent.data(), static_cast<int>(m_sent.size()));
    return true;
  }
  m_sentShared = false;
  SDL_Surface* surface = SDL_GetWindowSurface(m_window);  // made again after a resize
  if (!surface || surface->format->BytesPerPixel != 4) return false;
  const uint32_t layout = surface->format->format;
  if (surface->w != width || surface->h != height ||
      (layout != SDL_PIXELFORMAT_RGB888 && layout != SDL_PIXELFORMAT_ARGB8888)) {
    // The window changed size or takes another layout: converted and stretched by SDL.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                            pitchBytes, SDL_PIXELFORMAT_ARGB8888);
    if (!frame) return false;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    const bool ok = SDL_BlitScaled(frame, nullptr, surface, nullptr) == 0;
    SDL_FreeSurface(frame);
    m_surface = nullptr;  // its pixels are not the frame's
    m_sent.assign(1, cPresentRect{0, 0, surface->w, surface->h});
    return ok && SDL_UpdateWindowSurface(m_window) == 0;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // The surface holds what was shown: only the blocks that differ from it are written and sent.
  // A new surface (the window made again or resized) and a window uncovered since the last
  // frame (the server keeps no hidden content) are sent whole.
  CopyChangedBlocks(pixels, pitchBytes, width, height, static_cast<uint8_t*>(surface->pixels),
                    static_cast<size_t>(surface->pitch), &m_sent);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole || surface != m_surface) m_sent.assign(1, cPresentRect{0, 0, width, height});
  m_surface = surface;
  if (m_sent.empty()) return true;
  std::vector<SDL_Rect> rects(m_sent.size());
  for (size_t i = 0; i < rects.size(); ++i) rects[i] = SDL_Rect{m_sent[i].x, m_sent[i].y, m_sent[i].width, m_sent[i].height};
  return SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size())) == 0;
}

namespace {

// Copies `bytes` (a multiple of 4) from `from` to `to` when they differ; true then.
inline bool CopyIfDifferent(const uint8_t* from, uint8_t* to, size_t bytes) {
  // A whole block's row, the common case: compared and copied in registers, without a call.
  if (bytes == cSdlPresentTarget::kBlockColumns * 4) {
    constexpr int kVectors = cSdlPresentTarget::kBlockColumns * 4 / 16;
    __m128i differ = _mm_setzero_si128();
    for (int k = 0; k < kVectors; ++k)
      differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from) + k),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(to) + k)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF) return false;
    for (int k = 0; k < kVectors; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to) + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from) + k));
    return true;
  }
  __m128i differ = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16)
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i))));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF &&
      (i == bytes || std::memcmp(from + i, to + i, bytes - i) == 0))
    return false;
  std::memcpy(to, from, bytes);
  return true;
}

}  // namespace

void cSdlPresentTarget::CopyChangedBlocks(const uint32_t* pixels, int pitchBytes, int width, int height,
                                          uint8_t* shown, size_t shownPitch, std::vector<cPresentRect>* rects) {
  static_assert(kBlockRows <= 8, "a block's changed rows are bits of a byte");
  rects->clear();
  const auto* frame = reinterpret_cast<const uint8_t*>(pixels);
  const int blocks = (width + kBlockColumns - 1) / kBlockColumns;
  std::vector<uint8_t> changedRows(static_cast<size_t>(blocks));  // bit r: the block's row r differs
  // The rectangles that reach the bottom of the last row of blocks, left to right: those a run
  // of the same columns changed from the top of the next row of blocks lengthens.
  std::vector<size_t> above, below;
  for (int top = 0; top < height; top += kBlockRows) {
    const int bottom = std::min(height, top + kBlockRows);
    std::fill(changedRows.begin(), changedRows.end(), 0);
    for (int y = top; y < bottom; ++y) {
      const uint8_t* from = frame + static_cast<size_t>(y) * pitchBytes;
      uint8_t* to = shown + y * shownPitch;
      const uint8_t bit = static_cast<uint8_t>(1u << (y - top));
      for (int b = 0; b < blocks; ++b) {
        const size_t at = static_cast<size_t>(b) * kBlockColumns * 4;
        const size_t bytes = static_cast<size_t>(std::min(kBlockColumns, width - b * kBlockColumns)) * 4;
        if (CopyIfDifferent(from + at, to + at, bytes)) changedRows[b] |= bit;
      }
    }
    size_t next = 0;  // the first of `above` not left of the run
    auto addRun = [&](int left, int right, int first, int last) {
      while (next < above.size() && (*rects)[above[next]].x < left) ++next;
      if (next < above.size()) {
        cPresentRect& r = (*rects)[above[next]];
        if (r.x == left && r.width == right - left && r.y + r.height == first) {
          r.height += last + 1 - first;
          if (last == bottom - 1) below.push_back(above[next]);
          return;
        }
      }
      rects->push_back(cPresentRect{left, first, right - left, last + 1 - first});
      if (last == bottom - 1) below.push_back(rects->size() - 1);
    };
    // A run goes on over fewer than kGapBlocks unchanged blocks: the server takes longer for
    // one more rectangle than for copying their pixels.
    int runFirst = -1, runLast = -1;  // blocks
    uint8_t runRows = 0;
    for (int b = 0; b <= blocks; ++b) {
      const uint8_t rows = b < blocks ? changedRows[b] : 0;
      if (rows != 0) {
        if (runFirst < 0) runFirst = b;
        runLast = b;
        runRows |= rows;
      } else if (runFirst >= 0 && (b == blocks || b - runLast >= kGapBlocks)) {
        addRun(runFirst * kBlockColumns, std::min(width, (runLast + 1) * kBlockColumns),
               top + std::countr_zero(runRows), top + 7 - std::countl_zero(runRows));
        runFirst = -1;
        runRows = 0;
      }
    }
    above.swap(below);
    below.clear();
  }
}

bool cSdlPresentTarget::ChangedRows(const uint32_t* pixels, int pitchBytes, int width, int height,
                                    const uint8_t* shown, size_t shownPitch, int* first, int* last) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto same = [&](int y) {
    return std::memcmp(reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes,
                       shown + static_cast<size_t>(y) * shownPitch, rowBytes) == 0;
  };
  *first = 0;
  while (*first < height && same(*first)) ++*first;
  if (*first == height) return false;
  *last = height - 1;
  while (same(*last)) --*last;
  return true;
}

void cSdlPresentTarget::CopyRows(const uint32_t* pixels, int pitchBytes, int first, int last, int width, uint8_t* to,
                                 int toPitch) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = first; y <= last; ++y)
    std::memcpy(to + static_cast<size_t>(y - first) * toPitch,
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes, rowBytes);
}

void cSdlPresentTarget::SetVSync(bool on) {
  m_vsync = on;
  if (m_renderer) SDL_RenderSetVSync(m_renderer, on ? 1 : 0);
}
