// Presentation through SDL, headless: a software renderer on a memory surface stands in for the
// window's renderer.

#include <SDL.h>

#include "platform/gpu/present_target.h"
#include "tests/platform/gpu/gpu_test_support.h"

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
