#pragma once
// SDL2's OpenGL renderer in a hidden window, the benchmarks' second peer: under Mesa without a
// GPU it is llvmpipe, with `lpThreads` rasteriser threads beside the caller (< 0: one per further
// core), given as LP_NUM_THREADS. It needs a display (e.g. xvfb-run -s "-screen 0 3840x2160x24").

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

class cSdlOpenGl {
 public:
  // False, with the benchmark skipped and the reason given, without a display or the renderer;
  // else labels the benchmark with the driver and the OpenGL implementation.
  bool Open(benchmark::State& state, int width, int height, int lpThreads) {
    if (lpThreads < 0) lpThreads = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    // Read when llvmpipe's screen is made, which SDL_Init's display connection does afresh.
    setenv("LP_NUM_THREADS", std::to_string(std::max(lpThreads, 0)).c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError("no display for SDL's OpenGL renderer");
      return false;
    }
    m_initialised = true;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    m_window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_renderer = m_window ? SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!m_renderer) {
      state.SkipWithError("SDL's OpenGL renderer is not available");
      return false;
    }
    m_finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    auto getString = reinterpret_cast<const unsigned char* (*)(unsigned)>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ": " +
                   (name ? reinterpret_cast<const char*>(name) : "unknown"));
    return true;
  }
  // Waits until the renderer has drawn everything it was given.
  void Finish() const {
    if (m_finish) m_finish();
  }
  SDL_Renderer* Renderer() const { return m_renderer; }

  ~cSdlOpenGl() {
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_initialised) SDL_Quit();
  }

 private:
  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  void (*m_finish)() = nullptr;
  bool m_initialised = false;
};
