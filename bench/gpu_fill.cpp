// Fill rate of the software device on the frames the game draws, against SDL2's own renderers
// drawing the same quads.
//
// *_20_layers: 20 full-screen textured, alpha-blended quads over four screen-sized textures (the
// engine's states: modulate by the texture factor, source-alpha blending with separate alpha,
// alpha test), at 1920x1080 and 3840x2160.
// gpu_768_location: 1024x768, an opaque background, 12 partly transparent full-screen layers and
// 100 small sprites.
// *_stretched_bilinear: the game's case: 20 layers over four 1024x768 textures (its design size)
// stretched to the screen with bilinear filtering, at 1920x1080 and 3840x2160.
// The gpu_* runs take `workers` (rasteriser threads beside the caller; -1 all cores, 0 the caller
// alone). The sdl_software_* runs draw the same quads with SDL_RenderCopy on one thread; the
// sdl_opengl_* runs need a display (e.g. Xvfb with a screen of 3840x2160, where Mesa's llvmpipe
// renders; skipped without one) and take `lp_threads`, given to llvmpipe as LP_NUM_THREADS,
// which counts its threads beside the caller the same way.
// Every frame is drawn whole: the device keeps no tile from the frame before (it would otherwise
// skip this unchanged frame's every tile), as the peers draw every frame; its runs say so in
// their label. Counters: "fps" frames per second, "Gpx/s" pixels drawn per second.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/sdl_opengl.h"
#include "platform/gpu/gpu_device.h"

namespace {

constexpr const char* kWholeFrames = "whole frames (tile keeping off)";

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

// A frame as both devices draw it: textures, then quads in order.
struct cFrameTexture {
  int width, height;
  std::vector<uint32_t> texels;  // 0xAARRGGBB
};
struct cFrameQuad {
  int texture;
  float x, y, w, h;                    // screen pixels
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // texture region
  uint8_t alpha = 255;                 // the texture factor's alpha (colour stays white)
};
struct cFrame {
  int width, height;
  std::vector<cFrameTexture> textures;
  std::vector<cFrameQuad> quads;
  bool linear = false;  // bilinear filtering, else point sampling
  double Pixels() const {
    double n = 0;
    for (const cFrameQuad& q : quads) n += static_cast<double>(q.w) * q.h;
    return n;
  }
};

cFrame Layers(int width, int height) {
  cFrame f{width, height, {}, {}};
  for (int i = 0; i < 4; ++i)
    f.textures.push_back({width, height, LayerTexels(width, height, static_cast<uint32_t>(i) * 37)});
  for (int q = 0; q < 20; ++q) f.quads.push_back({q % 4, 0, 0, static_cast<float>(width), static_cast<float>(height)});
  return f;
}

cFrame Stretched(int width, int height) {
  cFrame f{width, height, {}, {}};
  for (int i = 0; i < 4; ++i)
    f.textures.push_back({1024, 768, LayerTexels(1024, 768, static_cast<uint32_t>(i) * 37)});
  for (int q = 0; q < 20; ++q) f.quads.push_back({q % 4, 0, 0, static_cast<float>(width), static_cast<float>(height)});
  f.linear = true;
  return f;
}

cFrame Location() {
  cFrame f{1024, 768, {}, {}};
  std::vector<uint32_t> opaque = LayerTexels(1024, 768, 5);
  for (uint32_t& t : opaque) t |= 0xFF000000u;
  f.textures.push_back({1024, 768, opaque});
  for (int i = 0; i < 3; ++i) f.textures.push_back({1024, 768, LayerTexels(1024, 768, static_cast<uint32_t>(i) * 91)});
  f.textures.push_back({512, 512, LayerTexels(512, 512, 3)});
  f.quads.push_back({0, 0, 0, 1024, 768});
  for (int l = 0; l < 12; ++l) {
    cFrameQuad q{1 + l % 3, 0, 0, 1024, 768};
    q.alpha = static_cast<uint8_t>(255 - l);
    f.quads.push_back(q);
  }
  for (int s = 0; s < 100; ++s) {
    const float x = static_cast<float>((s * 97) % 960), y = static_cast<float>((s * 61) % 704);
    const float u = (s % 8) / 8.0f, v = ((s / 8) % 8) / 8.0f;
    f.quads.push_back({4, x, y, 64, 64, u, v, u + 0.125f, v + 0.125f});
  }
  return f;
}

void Report(benchmark::State& state, const cFrame& frame) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["Gpx/s"] = benchmark::Counter(frames * frame.Pixels() * 1e-9, benchmark::Counter::kIsRate);
}

struct cVertex {
  float x, y, z, u, v;
};

class cGpuScene {
 public:
  cGpuScene(const cFrame& frame, int workers) : m_width(frame.width), m_height(frame.height) {
    cGpuConfig config;
    config.workerThreads = workers;
    m_adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
    cGpuPresentParams p{};
    p.BackBufferWidth = m_width;
    p.BackBufferHeight = m_height;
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
    for (const cFrameTexture& t : frame.textures) AddTexture(t.width, t.height, t.texels);
    m_device->SetTileReuse(false);
  }
  ~cGpuScene() {
    for (cGpuTexture* t : m_textures) t->Release();
    m_vertices->Release();
    m_indices->Release();
    m_device->Release();
    m_adapter->Release();
  }

  void Draw(const cFrame& frame) {
    BeginFrame();
    const uint32_t filter = frame.linear ? GPUTEXF_LINEAR : GPUTEXF_POINT;
    m_device->SetSamplerState(0, GPUSAMP_MINFILTER, filter);
    m_device->SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
    for (const cFrameQuad& q : frame.quads)
      Quad(m_textures[q.texture], q.x, q.y, q.w, q.h, q.u0, q.v0, q.u1, q.v1, (uint32_t{q.alpha} << 24) | 0xFFFFFFu);
    m_device->EndScene();
    m_device->Present();
  }

  cGpuDevice* Device() const { return m_device; }

 private:
  void AddTexture(int w, int h, const std::vector<uint32_t>& texels) {
    cGpuTexture* t = nullptr;
    m_device->CreateTexture(w, h, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t);
    cGpuLockedRect r{};
    t->LockRect(0, &r, nullptr, 0);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch,
                  &texels[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
    t->UnlockRect(0);
    m_textures.push_back(t);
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
  void Quad(cGpuTexture* t, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
            uint32_t factor) {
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

  int m_width, m_height;
  cGpuAdapter* m_adapter = nullptr;
  cGpuDevice* m_device = nullptr;
  cGpuIndexBuffer* m_indices = nullptr;
  cGpuVertexBuffer* m_vertices = nullptr;
  std::vector<cGpuTexture*> m_textures;
  uint32_t m_used = 0;
};

void RunGpu(benchmark::State& state, const cFrame& frame) {
  cGpuScene scene(frame, static_cast<int>(state.range(0)));
  for (auto _ : state) scene.Draw(frame);
  Report(state, frame);
  state.counters["threads"] = scene.Device()->WorkerThreadCount() + 1;
  state.SetLabel(kWholeFrames);
}

// SDL2's renderers on the same quads: the software renderer on a memory surface, or (`opengl`)
// the OpenGL renderer with `lpThreads` threads (see cSdlOpenGl).
void RunSdl(benchmark::State& state, const cFrame& frame, bool opengl, int lpThreads) {
  cSdlOpenGl gl;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (opengl) {
    if (!gl.Open(state, frame.width, frame.height, lpThreads)) return;
    renderer = gl.Renderer();
  } else {
    surface = SDL_CreateRGBSurfaceWithFormat(0, frame.width, frame.height, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
  }
  std::vector<SDL_Texture*> textures;
  for (const cFrameTexture& ft : frame.textures) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ft.width, ft.height);
    SDL_UpdateTexture(t, nullptr, ft.texels.data(), ft.width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, frame.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    textures.push_back(t);
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const cFrameQuad& q : frame.quads) {
      const cFrameTexture& ft = frame.textures[q.texture];
      const SDL_Rect src{static_cast<int>(q.u0 * ft.width), static_cast<int>(q.v0 * ft.height),
                         static_cast<int>((q.u1 - q.u0) * ft.width), static_cast<int>((q.v1 - q.v0) * ft.height)};
      const SDL_Rect dst{static_cast<int>(q.x), static_cast<int>(q.y), static_cast<int>(q.w), static_cast<int>(q.h)};
      SDL_SetTextureAlphaMod(textures[q.texture], q.alpha);
      SDL_RenderCopy(renderer, textures[q.texture], &src, &dst);
    }
    SDL_RenderFlush(renderer);
    gl.Finish();
  }
  Report(state, frame);
  for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
  if (surface) {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
}

const cFrame& Frame1080() {
  static const cFrame f = Layers(1920, 1080);
  return f;
}
const cFrame& Frame2160() {
  static const cFrame f = Layers(3840, 2160);
  return f;
}
const cFrame& Stretched1080() {
  static const cFrame f = Stretched(1920, 1080);
  return f;
}
const cFrame& Stretched2160() {
  static const cFrame f = Stretched(3840, 2160);
  return f;
}
const cFrame& Frame768() {
  static const cFrame f = Location();
  return f;
}

void Gpu1080(benchmark::State& state) { RunGpu(state, Frame1080()); }
void Gpu2160(benchmark::State& state) { RunGpu(state, Frame2160()); }
void Gpu768(benchmark::State& state) { RunGpu(state, Frame768()); }
void GpuStretched1080(benchmark::State& state) { RunGpu(state, Stretched1080()); }
void GpuStretched2160(benchmark::State& state) { RunGpu(state, Stretched2160()); }
void SdlSoftwareStretched1080(benchmark::State& state) { RunSdl(state, Stretched1080(), false, 0); }
void SdlOpenGlStretched1080(benchmark::State& state) {
  RunSdl(state, Stretched1080(), true, static_cast<int>(state.range(0)));
}
void SdlOpenGlStretched2160(benchmark::State& state) {
  RunSdl(state, Stretched2160(), true, static_cast<int>(state.range(0)));
}
void SdlSoftware1080(benchmark::State& state) { RunSdl(state, Frame1080(), false, 0); }
void SdlSoftware2160(benchmark::State& state) { RunSdl(state, Frame2160(), false, 0); }
void SdlSoftware768(benchmark::State& state) { RunSdl(state, Frame768(), false, 0); }
void SdlOpenGl1080(benchmark::State& state) { RunSdl(state, Frame1080(), true, static_cast<int>(state.range(0))); }
void SdlOpenGl2160(benchmark::State& state) { RunSdl(state, Frame2160(), true, static_cast<int>(state.range(0))); }
void SdlOpenGl768(benchmark::State& state) { RunSdl(state, Frame768(), true, static_cast<int>(state.range(0))); }

// 8 workers, every core, the caller alone.
void Threads(benchmark::internal::Benchmark* b, const char* name) {
  b->Arg(8)->Arg(-1)->Arg(0)->ArgName(name)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void Workers(benchmark::internal::Benchmark* b) { Threads(b, "workers"); }
void LpThreads(benchmark::internal::Benchmark* b) { Threads(b, "lp_threads"); }

}  // namespace

BENCHMARK(Gpu1080)->Name("gpu_1080p_20_layers")->Apply(Workers);
BENCHMARK(Gpu2160)->Name("gpu_2160p_20_layers")->Apply(Workers);
BENCHMARK(Gpu768)->Name("gpu_768_location")->Apply(Workers);
BENCHMARK(GpuStretched1080)->Name("gpu_1080p_stretched_bilinear")->Apply(Workers);
BENCHMARK(GpuStretched2160)->Name("gpu_2160p_stretched_bilinear")->Apply(Workers);
BENCHMARK(SdlSoftware1080)->Name("sdl_software_1080p_20_layers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlSoftware2160)->Name("sdl_software_2160p_20_layers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlSoftware768)->Name("sdl_software_768_location")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlSoftwareStretched1080)
    ->Name("sdl_software_1080p_stretched_bilinear")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SdlOpenGl1080)->Name("sdl_opengl_1080p_20_layers")->Apply(LpThreads);
BENCHMARK(SdlOpenGl2160)->Name("sdl_opengl_2160p_20_layers")->Apply(LpThreads);
BENCHMARK(SdlOpenGl768)->Name("sdl_opengl_768_location")->Apply(LpThreads);
BENCHMARK(SdlOpenGlStretched1080)->Name("sdl_opengl_1080p_stretched_bilinear")->Apply(LpThreads);
BENCHMARK(SdlOpenGlStretched2160)->Name("sdl_opengl_2160p_stretched_bilinear")->Apply(LpThreads);
