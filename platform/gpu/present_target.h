#pragma once

// Where Present sends the finished back buffer. The window layer owns the SDL window; the device
// only sees this interface. A device created without a target is headless: Present does nothing
// and the back buffer stays readable through cGpuDevice::ReadPixels.

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class cPresentTarget {
 public:
  virtual ~cPresentTarget() = default;
  // `pixels` are 32-bit 0xAARRGGBB rows `pitchBytes` apart; valid only during the call.
  // False when the frame could not be shown (the device still reports success).
  virtual bool Present(const uint32_t* pixels, int width, int height, int pitchBytes) = 0;
  // True while the device must count as lost (the window layer's rule: a fullscreen window
  // minimised or after losing its focus).
  virtual bool IsOccluded() const { return false; }
  // Presentation interval: wait for the vertical retrace or not.
  virtual void SetVSync(bool) {}
};

// Writes frames into a locked streaming texture of an SDL renderer, the rows that changed since
// the last frame only, and shows it stretched over the window. The renderer is created on the
// window at first use unless one is given (then it is not owned). Never occluded by itself: the
// owner of the window knows its state.
class cSdlPresentTarget : public cPresentTarget {
 public:
  explicit cSdlPresentTarget(SDL_Window* window, SDL_Renderer* renderer = nullptr);
  ~cSdlPresentTarget() override;
  cSdlPresentTarget(const cSdlPresentTarget&) = delete;
  cSdlPresentTarget& operator=(const cSdlPresentTarget&) = delete;

  bool Present(const uint32_t* pixels, int width, int height, int pitchBytes) override;
  void SetVSync(bool on) override;

 private:
  bool Upload(const uint32_t* pixels, int width, int height, int pitchBytes);

  SDL_Window* m_window;
  SDL_Renderer* m_renderer;
  bool m_ownsRenderer;
  SDL_Texture* m_texture = nullptr;
  int m_textureWidth = 0, m_textureHeight = 0;
  bool m_vsync = false;
  std::vector<uint8_t> m_shown;  // the frame in the texture, tightly packed; empty: unknown
};
