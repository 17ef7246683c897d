/*
 * Gives device tests a fixture that goes from an empty device to pixels that can be compared. A
 * test calls Open first, since the other helpers use the device, the size and the quad index
 * buffer it sets up. Camera and stage state are then set, textures or vertices are filled through
 * lock, copy and unlock, and DrawQuads submits them. Pixels and Pixel read the result back as
 * 32-bit values, row by row. The vertex structs, the format constants and the shared indices have
 * to agree on layout and corner order.
 */
#pragma once

// Shared set-up for the device tests: a headless device, small textures and quads built in code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"

// Five packed floats, 20 bytes. The field order is the vertex layout itself and sizeof is used as
// the stream stride, so a field added or moved here also needs a new format constant.
struct cTexVertex {  // GPUFVF_XYZ | GPUFVF_TEX1
  float x, y, z, u, v;
};
// The colour sits between position and texture coordinates: offsets 0, 12 and 16, 24 bytes in all.
struct cColorTexVertex {  // GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kFvfTex = GPUFVF_XYZ | GPUFVF_TEX1;
constexpr uint32_t kFvfColorTex = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1;

// The left-handed off-centre orthographic projection the engine's cameras use.
inline cGpuMatrix OrthoOffCenter(float l, float r, float b, float t, float zn, float zf) {
  cGpuMatrix m{};
  m.m[0][0] = 2.0f / (r - l);
  m.m[1][1] = 2.0f / (t - b);
  m.m[2][2] = 1.0f / (zf - zn);
  // Row 3 holds the translation, as vectors are multiplied from the left. For l=0, r=8, b=8, t=0
  // the x scale is 0.25 and the offset -1, so x=8 lands on 1; y=0 lands on 1 and y=8 on -1.
  m.m[3][0] = (l + r) / (l - r);
  m.m[3][1] = (t + b) / (b - t);
  m.m[3][2] = zn / (zn - zf);
  m.m[3][3] = 1.0f;
  return m;
}

inline cGpuMatrix Perspective(float fovY, float aspect, float zn, float zf) {
  cGpuMatrix m{};
  float c = 1.0f / std::tan(fovY / 2);
  m.m[0][0] = c / aspect;
  m.m[1][1] = c;
  m.m[2][2] = zf / (zf - zn);
  // Copies view z into w, which makes the later divide shrink distant points. With the two depth
  // terms, z=zn gives 0 and z=zf gives zf/zf = 1.
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

class cGpuTest : public ::testing::Test {
 protected:
  // Releases in reverse order of creation: the buffer before its device, the device before its
  // adapter.
  void TearDown() override {
    m_quadIndices.Reset();
    m_device.Reset();
    m_adapter.Reset();
  }

  void Open(uint32_t width, uint32_t height, bool depth = true, int workers = 2, bool deferred = true,
            uint32_t format = GPUFMT_A8R8G8B8) {
    cGpuConfig config;
    config.workerThreads = workers;
    config.deferred = deferred;
    config.textureMemory = 64u << 20;
    m_adapter = cGpuRef<cGpuAdapter>(cGpuAdapter::Create(GPU_SDK_VERSION, config));
    cGpuPresentParams p = Params(width, height, depth, format);
    ASSERT_EQ(m_adapter->CreateDevice(0, GPUDEVTYPE_HAL, nullptr,
                                      GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED, &p,
                                      m_device.Out()),
              GPU_OK);
    m_width = width;
    m_height = height;
    // What the game sets once at start-up and the renderer on every draw.
    Dev()->SetRenderState(GPURS_LIGHTING, 0);
    // Room for 64 quads of six 2-byte indices, 768 bytes. This caps one DrawQuads call at 64
    // quads, or 256 vertices.
    ASSERT_EQ(Dev()->CreateIndexBuffer(6 * 64 * 2, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, m_quadIndices.Out()), GPU_OK);
    void* p16 = nullptr;
    ASSERT_EQ(m_quadIndices->Lock(0, 0, &p16, 0), GPU_OK);
    uint16_t* idx = static_cast<uint16_t*>(p16);
    for (uint16_t q = 0; q < 64; ++q) {
      const uint16_t b = static_cast<uint16_t>(q * 4);
      // Two triangles share the diagonal from corner 2 to corner 0. Quad 1 starts at vertex 4 and
      // becomes 4, 5, 6, 6, 7, 4.
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
      std::memcpy(idx + q * 6, quad, sizeof quad);
    }
    m_quadIndices->Unlock();
  }

  static cGpuPresentParams Params(uint32_t width, uint32_t height, bool depth, uint32_t format = GPUFMT_A8R8G8B8) {
    cGpuPresentParams p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.SwapEffect = GPUSWAPEFFECT_DISCARD;
    p.Windowed = true;
    p.EnableAutoDepthStencil = depth;
    p.AutoDepthStencilFormat = GPUFMT_D24S8;
    p.PresentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
    return p;
  }

  cGpuDevice* Dev() const { return m_device.Get(); }

  // Projection mapping world (x, y) straight to screen pixels, y down; quads given top-left,
  // top-right, bottom-right, bottom-left are clockwise on screen.
  void PixelCamera() {
    // Bottom is the height and top is 0, which turns y downwards.
    cGpuMatrix proj = OrthoOffCenter(0, static_cast<float>(m_width), static_cast<float>(m_height), 0, 0, 1);
    cGpuMatrix id = cGpuMatrix::Identity();
    Dev()->SetTransform(GPUTS_WORLD, &id);
    Dev()->SetTransform(GPUTS_VIEW, &id);
    Dev()->SetTransform(GPUTS_PROJECTION, &proj);
  }

  // `format` is one of 32 bits a texel (A8R8G8B8, X8R8G8B8).
  cGpuRef<cGpuTexture> MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb,
                                   uint32_t pool = GPUPOOL_MANAGED, uint32_t format = GPUFMT_A8R8G8B8) {
    cGpuRef<cGpuTexture> t;
    EXPECT_EQ(Dev()->CreateTexture(w, h, 1, 0, format, pool, t.Out()), GPU_OK);
    if (!t) return t;
    cGpuLockedRect r{};
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), GPU_OK);
    // Copied row by row because Pitch may exceed w * 4. The vector must hold at least w * h
    // texels.
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, &argb[y * w], w * 4);
    t->UnlockRect(0);
    return t;
  }

  template <class V>
  cGpuRef<cGpuVertexBuffer> MakeVertices(const std::vector<V>& v, uint32_t fvf, uint32_t usage = 0,
                                         uint32_t pool = GPUPOOL_MANAGED) {
    cGpuRef<cGpuVertexBuffer> b;
    EXPECT_EQ(Dev()->CreateVertexBuffer(static_cast<uint32_t>(v.size() * sizeof(V)), usage, fvf, pool, b.Out()),
              GPU_OK);
    void* p = nullptr;
    EXPECT_EQ(b->Lock(0, 0, &p, 0), GPU_OK);
    std::memcpy(p, v.data(), v.size() * sizeof(V));
    b->Unlock();
    return b;
  }

  // Draws quads (four vertices each, clockwise on screen) through the shared quad indices.
  template <class V>
  cGpuResult DrawQuads(const std::vector<V>& v, uint32_t fvf) {
    cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, fvf);
    Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(V));
    Dev()->SetFVF(fvf);
    Dev()->SetIndices(m_quadIndices.Get());
    // Half as many triangles as vertices: 4 vertices give 2, 8 give 4.
    return Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, static_cast<uint32_t>(v.size()), 0,
                                       static_cast<uint32_t>(v.size() / 2));
  }

  // A screen-space rectangle [x0, x1) x [y0, y1) with the whole texture on it.
  static std::vector<cColorTexVertex> Rect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
    return {{x0, y0, z, color, 0, 0}, {x1, y0, z, color, 1, 0}, {x1, y1, z, color, 1, 1}, {x0, y1, z, color, 0, 1}};
  }

  std::vector<uint32_t> Pixels(cGpuSurface* surface = nullptr) {
    std::vector<uint32_t> px;
    EXPECT_TRUE(Dev()->ReadPixels(surface, &px, nullptr, nullptr));
    return px;
  }
  // Reads the whole target back for one texel and indexes it by the width given to Open.
  uint32_t Pixel(uint32_t x, uint32_t y) { return Pixels()[y * m_width + x]; }

  // Stage 0 passes the vertex colour straight through, blending off.
  void PlainColour() {
    // Colour and alpha have separate operations, so both are set.
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_DIFFUSE);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_DIFFUSE);
  }

  cGpuRef<cGpuAdapter> m_adapter;
  cGpuRef<cGpuDevice> m_device;
  cGpuRef<cGpuIndexBuffer> m_quadIndices;
  uint32_t m_width = 0, m_height = 0;
};
