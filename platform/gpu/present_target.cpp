#include "platform/gpu/present_target.h"

#include <SDL.h>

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
  }
  if (SDL_UpdateTexture(m_texture, nullptr, pixels, pitchBytes) != 0) return false;
  SDL_RenderClear(m_renderer);
  SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
  SDL_RenderPresent(m_renderer);
  return true;
}

void cSdlPresentTarget::SetVSync(bool on) {
  m_vsync = on;
  if (m_renderer) SDL_RenderSetVSync(m_renderer, on ? 1 : 0);
}
