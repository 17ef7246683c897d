#pragma once

// A frame-sized image in memory shared with the X server, shown on an SDL window of the X11
// driver. Sending rectangles of it does not wait for the server: the wait comes at the next
// WaitShown, so the server copies while the game goes on to its next frame. Only the present
// target uses it, on the thread that presents.

#include <cstdint>
#include <memory>

struct SDL_Window;

struct cPresentRect {
  int x, y, width, height;
};

class cX11WindowImage {
 public:
  // Null when the window is not an X11 one, the server cannot share memory with this process
  // (a display on another machine), or its pixels are not 32-bit 0x00RRGGBB.
  static std::unique_ptr<cX11WindowImage> Open(SDL_Window* window, int width, int height);
  ~cX11WindowImage();
  cX11WindowImage(const cX11WindowImage&) = delete;
  cX11WindowImage& operator=(const cX11WindowImage&) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Rows of 32-bit pixels Pitch() bytes apart: write only between WaitShown and Send.
  uint8_t* Pixels() const { return m_pixels; }
  int Pitch() const { return m_pitch; }
  // Returns once the server has read everything sent so far.
  void WaitShown();
  // Asks the server to copy these rectangles to the window; returns without waiting.
  void Send(const cPresentRect* rects, int count);

 private:
  struct cX11;
  cX11WindowImage() = default;

  std::unique_ptr<cX11> m_x11;
  SDL_Window* m_window = nullptr;
  uint32_t m_windowId = 0;
  uint8_t* m_pixels = nullptr;
  int m_width = 0, m_height = 0, m_pitch = 0;
  bool m_sent = false;  // something was sent since the last wait
};
