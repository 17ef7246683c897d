#include "platform/gpu/present_target.h"

#include <SDL.h>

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
    m_sentFirst = 0;
    m_sentCount = surface->h;
    return ok && SDL_UpdateWindowSurface(m_window) == 0;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // The surface holds what was shown: only the rows that differ from it are written and sent.
  // A new surface (the window made again or resized) and a window uncovered since the last
  // frame (the server keeps no hidden content) are sent whole.
  uint8_t* shown = static_cast<uint8_t*>(surface->pixels);
  int first = 0, last = -1;
  if (ChangedRows(pixels, pitchBytes, width, height, shown, surface->pitch, &first, &last))
    CopyRows(pixels, pitchBytes, first, last, width, shown + static_cast<size_t>(first) * surface->pitch,
             surface->pitch);
  else
    first = 0, last = -1;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const bool whole = m_exposed.exchange(false, std::memory_order_relaxed) || surface != m_surface;
  m_surface = surface;
  if (whole) {
    first = 0;
    last = height - 1;
  }
  m_sentFirst = first;
  m_sentCount = last - first + 1;
  if (m_sentCount <= 0) return true;
  const SDL_Rect rows{0, first, width, m_sentCount};
  return SDL_UpdateWindowSurfaceRects(m_window, &rows, 1) == 0;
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
