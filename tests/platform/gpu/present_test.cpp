// Presentation through SDL, headless: a software renderer on a memory surface stands in for the
// window's renderer.

#include <SDL.h>

#include <string>

#include "platform/gpu/present_target.h"
#include "tests/platform/gpu/gpu_test_support.h"

namespace {

// A 16 x 8 window on SDL's dummy display (which keeps the window's surface in memory), the
// video driver chosen before as it was once the window is gone.
struct cDummyWindow {
  std::string previous;
  bool video = false;
  SDL_Window* window = nullptr;
  cDummyWindow() {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    previous = driver ? driver : "";
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (video) window = SDL_CreateWindow("present", 0, 0, 16, 8, 0);
  }
  ~cDummyWindow() {
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
  }
};

}  // namespace

TEST_F(cGpuTest, PresentCopiesTheBackBufferThroughSdl) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(screen, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(renderer, nullptr);
  {
    cSdlPresentTarget target(nullptr, renderer);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1, 0);
    DrawQuads(Rect(4, 2, 12, 6, 0xFFFF8000u), kFvfColorTex);
    ASSERT_EQ(Dev()->Present(&target), GPU_OK);
    std::vector<uint32_t> back = Pixels();
    SDL_LockSurface(screen);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t shown = static_cast<uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x];
        EXPECT_EQ(shown | 0xFF000000u, back[y * 16 + x]) << x << "," << y;
      }
    SDL_UnlockSurface(screen);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

// Only changed rows go up to the texture: frames that differ in a few rows, then none, then all,
// each show whole.
TEST_F(cGpuTest, PresentShowsEachFrameWholeWhenFewRowsChange) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(screen, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(renderer, nullptr);
  {
    cSdlPresentTarget target(nullptr, renderer);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    const struct {
      float y0, y1;
      uint32_t color;
    } frames[] = {{0, 8, 0xFF405060u}, {3, 5, 0xFFFF8000u}, {3, 5, 0xFFFF8000u}, {6, 7, 0xFF00FF00u}, {0, 8, 0xFF102030u}};
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    for (const auto& f : frames) {
      DrawQuads(Rect(2, f.y0, 14, f.y1, f.color), kFvfColorTex);
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      std::vector<uint32_t> back = Pixels();
      SDL_LockSurface(screen);
      int wrong = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += (static_cast<uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x] | 0xFF000000u) != back[y * 16 + x];
      SDL_UnlockSurface(screen);
      EXPECT_EQ(wrong, 0) << "the frame with rows " << f.y0 << " to " << f.y1;
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

// A window of the frame's size without the retrace to wait for takes frames into its own surface
// (SDL's dummy display keeps one in memory): each shows whole, changed in few rows or in none.
TEST_F(cGpuTest, PresentWritesStraightIntoAWindowOfTheFramesSize) {
  cDummyWindow dummy;
  ASSERT_TRUE(dummy.video) << SDL_GetError();
  SDL_Window* window = dummy.window;
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    cSdlPresentTarget target(window);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    const float frames[][2] = {{0, 8}, {3, 5}, {3, 5}, {6, 7}};
    uint32_t color = 0xFF405060u;
    for (const auto& rows : frames) {
      DrawQuads(Rect(2, rows[0], 14, rows[1], color), kFvfColorTex);
      color += 0x00203040u;
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      const std::vector<uint32_t> back = Pixels();
      SDL_Surface* shown = SDL_GetWindowSurface(window);
      ASSERT_NE(shown, nullptr);
      int wrong = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += ((static_cast<uint32_t*>(shown->pixels)[y * (shown->pitch / 4) + x] ^ back[y * 16 + x]) & 0xFFFFFFu) != 0;
      EXPECT_EQ(wrong, 0) << "the frame with rows " << rows[0] << " to " << rows[1];
    }
  }
}

// The window's surface sends the window only the rows that changed, none for an unchanged frame,
// and all of them for the first frame and after the window was uncovered (the server keeps
// nothing of a covered window).
TEST_F(cGpuTest, PresentSendsTheWindowTheChangedRowsAndAllOnceUncovered) {
  cDummyWindow dummy;
  ASSERT_TRUE(dummy.video) << SDL_GetError();
  SDL_Window* window = dummy.window;
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    cSdlPresentTarget target(window);
    Open(16, 8);
    PixelCamera();
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
    const struct {
      float y0, y1;  // the quad drawn, none when equal
      uint32_t color;
      bool uncover;  // the window is uncovered before the present
      int first, count;
    } frames[] = {{0, 0, 0, false, 0, 8},          {0, 0, 0, false, 0, 0}, {3, 5, 0xFF405060u, false, 3, 2},
                  {3, 5, 0xFF405060u, false, 0, 0}, {0, 0, 0, true, 0, 8},  {6, 7, 0xFF60A0F0u, false, 6, 1},
                  {0, 0, 0, false, 0, 0}};
    int frame = 0;
    for (const auto& f : frames) {
      if (f.y1 > f.y0) DrawQuads(Rect(2, f.y0, 14, f.y1, f.color), kFvfColorTex);
      if (f.uncover) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
      }
      ASSERT_EQ(Dev()->Present(&target), GPU_OK);
      int first = -1, count = -1;
      target.LastSentRows(&first, &count);
      EXPECT_EQ(count, f.count) << "frame " << frame;
      if (f.count > 0) {
        EXPECT_EQ(first, f.first) << "frame " << frame;
      }
      ++frame;
    }
  }
}
