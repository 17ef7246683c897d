#pragma once

// Where Present sends the finished back buffer. The window layer owns the SDL window; the device
// only sees this interface. A device created without a target is headless: Present does nothing
// and the back buffer stays readable through cGpuDevice::ReadPixels.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/x11_window_image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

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

// Shows frames on an SDL window: without the vertical retrace to wait for and on a window of the
// frame's size, written straight into an image the window shows (on X11 one shared with the
// server, whose copy to the window overlaps the next frame; else the window's own surface);
// else written into a locked streaming texture of an SDL renderer and shown stretched over the
// window. The image holds what was shown: only the blocks of it that differ from the frame are
// written, and only their rectangles are sent to the window, or all of it once the window was
// uncovered; the texture takes the rows from the first to the last that changed. The renderer is
// created on the window at first use unless one is given (then it is not owned, and always
// used). Never occluded by itself: the owner of the window knows its state.
class cSdlPresentTarget : public cPresentTarget {
 public:
  explicit cSdlPresentTarget(SDL_Window* window, SDL_Renderer* renderer = nullptr);
  ~cSdlPresentTarget() override;
  cSdlPresentTarget(const cSdlPresentTarget&) = delete;
  cSdlPresentTarget& operator=(const cSdlPresentTarget&) = delete;

  bool Present(const uint32_t* pixels, int width, int height, int pitchBytes) override;
  void SetVSync(bool on) override;
  // The rectangles the last present through the window's image sent to the window (none when
  // nothing changed), and whether that image was one shared with the X server.
  const std::vector<cPresentRect>& LastSentRects() const { return m_sent; }
  bool SentThroughSharedImage() const { return m_sentShared; }
  // The image is compared with the frame in blocks this many columns wide and eight rows high.
  static constexpr int kBlockColumns = 64, kBlockRows = 8;
  // Changed blocks of a row of blocks with fewer unchanged ones between them go in one rectangle.
  static constexpr int kGapBlocks = 4;

 private:
  bool PresentToSurface(const uint32_t* pixels, int width, int height, int pitchBytes);
  // SDL's event watch: notes the window's being uncovered (any thread that pumps events).
  static int WatchWindow(void* self, SDL_Event* event);
  // The rows first .. last of the frame hold every difference from `shown` (rows `shownPitch`
  // bytes apart); false when there is none.
  static bool ChangedRows(const uint32_t* pixels, int pitchBytes, int width, int height, const uint8_t* shown,
                          size_t shownPitch, int* first, int* last);
  // Copies those rows to `to` (row `first` there).
  static void CopyRows(const uint32_t* pixels, int pitchBytes, int first, int last, int width, uint8_t* to,
                       int toPitch);
  // Copies into `shown` every block that differs from the frame (its rows from the first to the
  // last that differ) and gives the copied area as rectangles, neighbours merged: changed blocks
  // of a row of blocks fewer than kGapBlocks apart, then rectangles of the same columns one under
  // the other.
  static void CopyChangedBlocks(const uint32_t* pixels, int pitchBytes, int width, int height, uint8_t* shown,
                                size_t shownPitch, std::vector<cPresentRect>* rects);

  SDL_Window* m_window;
  SDL_Renderer* m_renderer;
  bool m_ownsRenderer;
  SDL_Texture* m_texture = nullptr;
  int m_textureWidth = 0, m_textureHeight = 0;
  bool m_vsync = false;
  std::vector<uint8_t> m_shown;  // the frame in the texture, tightly packed; empty: unknown
  SDL_Surface* m_surface = nullptr;  // the window surface the last frame went to
  std::unique_ptr<cX11WindowImage> m_image;  // the shared image the last frame went to
  bool m_imageRefused = false;               // the window cannot take one
  bool m_watching = false;           // the event watch is installed
  std::atomic<bool> m_exposed{false};
  std::vector<cPresentRect> m_sent;
  bool m_sentShared = false;
  // How frames go to the window, decided at the first present; fixed from then on (a window
  // does not take both its surface and a renderer).
  enum { kUndecided, kSurface, kRenderer } m_mode = kUndecided;
};
