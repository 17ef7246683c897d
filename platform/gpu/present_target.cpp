#include "platform/gpu/present_target.h"

#include <SDL.h>

#include <cstring>

cSdlPresentTarget::cSdlPresentTarget(SDL_Window* window, SDL_Renderer* renderer)
    : m_window(window), m_renderer(renderer), m_ownsRenderer(renderer == nullptr) {}

cSdlPresentTarget::~cSdlPresentTarget() {
  if (m_texture) SDL_DestroyTexture(m_texture);
  if (m_ownsRenderer && m_renderer) SDL_DestroyRenderer(m_renderer);
}

bool cSdlPresentTarget::Present(const uint32_t* pixels, int width, int height, int pitchBytes) {
  if (!m_renderer) {
    if (!m_window) return false;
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
  if (!Upload(pixels, width, height, pitchBytes)) return false;
  // The copy covers the whole output, so the renderer's target needs no clear first.
  SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
  SDL_RenderPresent(m_renderer);
  return true;
}

bool cSdlPresentTarget::Upload(const uint32_t* pixels, int width, int height, int pitchBytes) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto row = [&](int y) { return reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes; };
  // Only the rows from the first to the last that differ from the frame shown last go up.
  int first = 0, last = height - 1;
  const bool known = m_shown.size() == rowBytes * height;
  if (known) {
    while (first < height && std::memcmp(row(first), &m_shown[first * rowBytes], rowBytes) == 0) ++first;
    if (first == height) return true;  // the frame shown last: the texture holds it already
    while (std::memcmp(row(last), &m_shown[last * rowBytes], rowBytes) == 0) --last;
  } else {
    m_shown.resize(rowBytes * height);
  }
  const SDL_Rect rect{0, first, width, last - first + 1};
  void* locked = nullptr;
  int lockedPitch = 0;
  if (SDL_LockTexture(m_texture, &rect, &locked, &lockedPitch) != 0) {
    m_shown.clear();
    return false;
  }
  for (int y = first; y <= last; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked) + static_cast<size_t>(y - first) * lockedPitch, row(y), rowBytes);
    std::memcpy(&m_shown[y * rowBytes], row(y), rowBytes);
  }
  SDL_UnlockTexture(m_texture);
  return true;
}

void cSdlPresentTarget::SetVSync(bool on) {
  m_vsync = on;
  if (m_renderer) SDL_RenderSetVSync(m_renderer, on ? 1 : 0);
}
