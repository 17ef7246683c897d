// Fill rate of the software device on the frames the game draws, against SDL2's own renderers
// drawing the same quads.
//
// gpu_1080p_20_layers: 1920x1080, 20 full-screen textured, alpha-blended quads (the engine's
// states: modulate by the texture factor, source-alpha blending with separate alpha, alpha test).
// gpu_768_location: 1024x768, an opaque background, 12 partly transparent full-screen layers and
// 100 small sprites. The sdl_* runs draw the same quads with SDL_RenderCopy; the OpenGL one needs
// a display (e.g. Xvfb, where Mesa's llvmpipe renders) and is skipped without one.
// Each reports frames per second in the "fps" counter.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"

namespace {

struct cVertex {
  float x, y, z, u, v;
};

std::vector<uint32_t> LayerTexels(int w, int h, uint32_t seed) {
  std::vector<uint32_t> t(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = ((x + y + seed) & 255) | 0x20;  // partly transparent everywhere
      uint32_t c = (x * 7 + y * 3 + seed * 11) * 0x010305u;
      t[static_cast<size_t>(y) * w + x] = (a << 24) | (c & 0xFFFFFF);
    }
  return t;
}

class cGpuScene {
 public:
  cGpuScene(int width, int height, int workers) : m_width(width), m_height(height) {
    cGpuConfig config;
    config.workerThreads = workers;
    m_adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
    cGpuPresentParams p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.Windowed = true;
    p.SwapEffect = GPUSWAPEFFECT_DISCARD;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = GPUFMT_D24S8;
    p.PresentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
    m_adapter->CreateDevice(0, GPUDEVTYPE_HAL, nullptr, GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
                            &p, &m_device);
    m_device->CreateIndexBuffer(6 * 256 * 2, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, &m_indices);
    void* data = nullptr;
    m_indices->Lock(0, 0, &data, 0);
    uint16_t* idx = static_cast<uint16_t*>(data);
    for (int q = 0; q < 256; ++q) {
      const uint16_t b = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
      std::memcpy(idx + q * 6, quad, sizeof quad);
    }
    m_indices->Unlock();
    m_device->CreateVertexBuffer(256 * 4 * sizeof(cVertex), GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY,
                                 GPUFVF_XYZ | GPUFVF_TEX1, GPUPOOL_DEFAULT, &m_vertices);
  }
  ~cGpuScene() {
    for (cGpuTexture* t : m_textures) t->Release();
    m_vertices->Release();
    m_indices->Release();
    m_device->Release();
    m_adapter->Release();
  }

  cGpuTexture* AddTexture(int w, int h, const std::vector<uint32_t>& texels) {
    cGpuTexture* t = nullptr;
    m_device->CreateTexture(w, h, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t);
    cGpuLockedRect r{};
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, &texels[y * w], w * 4);
    t->UnlockRect(0);
    m_textures.push_back(t);
    return t;
  }

  // The renderer's frame: clear, the start-up and per-frame states, then the draws.
  void BeginFrame() {
    cGpuDevice* d = m_device;
    d->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    // Screen camera: orthographic with the half-pixel offset.
    cGpuMatrix proj{};
    proj.m[0][0] = 2.0f / m_width;
    proj.m[1][1] = 2.0f / m_height;
    proj.m[2][2] = 1.0f / 1999.0f;
    proj.m[3][0] = (0.5f + 0.5f + m_width) / (0.5f - (0.5f + m_width));
    proj.m[3][1] = (-0.5f + (-0.5f + m_height)) / (-0.5f - (-0.5f + m_height));
    proj.m[3][2] = 1.0f / (1.0f - 2000.0f);
    proj.m[3][3] = 1.0f;
    cGpuMatrix id = cGpuMatrix::Identity();
    d->SetTransform(GPUTS_WORLD, &id);
    d->SetTransform(GPUTS_VIEW, &id);
    d->SetTransform(GPUTS_PROJECTION, &proj);
    d->SetRenderState(GPURS_LIGHTING, 0);
    d->SetRenderState(GPURS_ZENABLE, 0);
    d->SetRenderState(GPURS_ALPHATESTENABLE, 1);
    d->SetRenderState(GPURS_ALPHAREF, 1);
    d->SetRenderState(GPURS_ALPHAFUNC, GPUCMP_GREATEREQUAL);
    d->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    d->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 1);
    d->SetRenderState(GPURS_SRCBLENDALPHA, GPUBLEND_ONE);
    d->SetRenderState(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_TEXTUREFACTOR, 0xFFFFFFFFu);
    d->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    d->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    d->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_TFACTOR);
    d->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG2, GPUTA_TFACTOR);
    d->SetStreamSource(0, m_vertices, 0, sizeof(cVertex));
    d->SetFVF(GPUFVF_XYZ | GPUFVF_TEX1);
    d->SetIndices(m_indices);
    m_used = 0;
  }

  // A quad at screen pixels (x, y, w, h) showing texture region (u0, v0)-(u1, v1).
  void Quad(cGpuTexture* t, float x, float y, float w, float h, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1, uint32_t factor = 0xFFFFFFFFu) {
    if (m_used == 256) m_used = 0;
    const float top = m_height - y, bottom = m_height - y - h;  // the camera's y points up
    const cVertex q[4] = {{x, bottom, 10, u0, v1}, {x, top, 10, u0, v0}, {x + w, top, 10, u1, v0},
                          {x + w, bottom, 10, u1, v1}};
    void* data = nullptr;
    m_vertices->Lock(m_used * sizeof q, sizeof q, &data, m_used == 0 ? GPULOCK_DISCARD : GPULOCK_NOOVERWRITE);
    std::memcpy(data, q, sizeof q);
    m_vertices->Unlock();
    m_device->SetTexture(0, t);
    m_device->SetRenderState(GPURS_TEXTUREFACTOR, factor);
    m_device->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, m_used * 4, 0, 4, 0, 2);
    ++m_used;
  }

  void EndFrame() {
    m_device->EndScene();
    m_device->Present();
  }

  cGpuDevice* Device() const { return m_device; }

 private:
  int m_width, m_height;
  cGpuAdapter* m_adapter = nullptr;
  cGpuDevice* m_device = nullptr;
  cGpuIndexBuffer* m_indices = nullptr;
  cGpuVertexBuffer* m_vertices = nullptr;
  std::vector<cGpuTexture*> m_textures;
  uint32_t m_used = 0;
};

void GpuLayers(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  cGpuScene scene(1920, 1080, workers);
  std::vector<cGpuTexture*> layers;
  for (int i = 0; i < 4; ++i) layers.push_back(scene.AddTexture(1920, 1080, LayerTexels(1920, 1080, i * 37)));
  for (auto _ : state) {
    scene.BeginFrame();
    for (int q = 0; q < 20; ++q) scene.Quad(layers[q % 4], 0, 0, 1920, 1080);
    scene.EndFrame();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = scene.Device()->WorkerThreadCount() + 1;
}

void GpuLocation(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  cGpuScene scene(1024, 768, workers);
  std::vector<uint32_t> opaque = LayerTexels(1024, 768, 5);
  for (uint32_t& t : opaque) t |= 0xFF000000u;
  cGpuTexture* background = scene.AddTexture(1024, 768, opaque);
  std::vector<cGpuTexture*> layers;
  for (int i = 0; i < 3; ++i) layers.push_back(scene.AddTexture(1024, 768, LayerTexels(1024, 768, i * 91)));
  cGpuTexture* atlas = scene.AddTexture(512, 512, LayerTexels(512, 512, 3));
  for (auto _ : state) {
    scene.BeginFrame();
    scene.Quad(background, 0, 0, 1024, 768);
    for (int l = 0; l < 12; ++l) scene.Quad(layers[l % 3], 0, 0, 1024, 768, 0, 0, 1, 1, 0xFFFFFFFFu - (l << 24));
    for (int s = 0; s < 100; ++s) {
      const float x = static_cast<float>((s * 97) % 960), y = static_cast<float>((s * 61) % 704);
      const float u = (s % 8) / 8.0f, v = ((s / 8) % 8) / 8.0f;
      scene.Quad(atlas, x, y, 64, 64, u, v, u + 0.125f, v + 0.125f);
    }
    scene.EndFrame();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// SDL2's renderers on the same 20 layers.
void SdlLayers(benchmark::State& state, bool opengl) {
  const int w = 1920, h = 1080;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  void (*finish)() = nullptr;
  if (opengl) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError("no display for SDL's OpenGL renderer");
      return;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
      if (window) SDL_DestroyWindow(window);
      SDL_Quit();
      state.SkipWithError("SDL's OpenGL renderer is not available");
      return;
    }
    finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    // Name the OpenGL implementation (llvmpipe when Mesa renders on the processor).
    auto getString = reinterpret_cast<const unsigned char* (*)(unsigned)>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ": " +
                   (name ? reinterpret_cast<const char*>(name) : "unknown"));
  } else {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
  }
  std::vector<SDL_Texture*> layers;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint32_t> texels = LayerTexels(w, h, i * 37);
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    layers.push_back(t);
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int q = 0; q < 20; ++q) SDL_RenderCopy(renderer, layers[q % 4], nullptr, nullptr);
    SDL_RenderFlush(renderer);
    if (finish) finish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  for (SDL_Texture* t : layers) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
  if (window) {
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
}

void SdlSoftwareLayers(benchmark::State& state) { SdlLayers(state, false); }
void SdlOpenGlLayers(benchmark::State& state) { SdlLayers(state, true); }

}  // namespace

BENCHMARK(GpuLayers)->Name("gpu_1080p_20_layers")->Arg(-1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GpuLocation)->Name("gpu_768_location")->Arg(-1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlSoftwareLayers)->Name("sdl_software_1080p_20_layers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlOpenGlLayers)->Name("sdl_opengl_1080p_20_layers")->Unit(benchmark::kMillisecond)->UseRealTime();
