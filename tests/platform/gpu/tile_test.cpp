// Tile-major drawing: queued draws run tile by tile across the workers, and must give exactly
// what one thread drawing every call at once gives, over tile edges and at every target size.

#include <cmath>
#include <functional>
#include <string>

#include "platform/gpu/rasteriser.h"
#include "tests/platform/gpu/gpu_test_support.h"

namespace {

// Fixed recurrence, so every run and every library draws the same scene.
class cSceneRandom {
 public:
  explicit cSceneRandom(uint32_t seed) : m_state(seed) {}
  uint32_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  float Range(float a, float b) { return a + (b - a) * static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
  uint32_t Colour() { return (Next() << 8) ^ Next(); }

 private:
  uint32_t m_state;
};

class cTileTest : public cGpuTest {
 protected:
  // The device's own tiles, small ones and odd ones (whose edges fall between whole vectors).
  struct cTiling {
    int width, height;
  };
  static constexpr cTiling kTilings[] = {{kGpuTileWidth, kGpuTileHeight}, {64, 16}, {17, 9}};

  // The images a scene leaves: the back buffer, its depth-stencil values and any target the
  // scene read back itself.
  using cImages = std::vector<std::vector<uint32_t>>;
  using cScene = std::function<void(cImages*)>;

  cImages Run(uint32_t width, uint32_t height, int workers, bool deferred, int tileWidth, int tileHeight,
              const cScene& scene, bool small = true, bool reuse = true, bool hiding = true) {
    Open(width, height, true, workers, deferred);
    cImages images;
    if (HasFatalFailure()) return images;
    Dev()->SetTileSize(tileWidth, tileHeight);
    Dev()->SetSmallPrimitives(small);
    Dev()->SetTileReuse(reuse);
    Dev()->SetHiding(hiding);
    PixelCamera();
    scene(&images);
    images.push_back(Pixels());
    cGpuRef<cGpuSurface> depth;
    EXPECT_EQ(Dev()->GetDepthStencilSurface(depth.Out()), GPU_OK);
    images.push_back(Pixels(depth.Get()));
    depth.Reset();
    m_textures.clear();
    TearDown();
    return images;
  }

  // Tile-major with three workers, on the device's own tiles, on small ones and on odd ones
  // (whose edges fall between whole vectors), against one thread drawing each call as it comes
  // on a single tile over the whole target (so nothing is binned or cut at all).
  void ExpectSameAsImmediate(uint32_t width, uint32_t height, const cScene& scene) {
    const cImages reference = Run(width, height, 0, false, kGpuMaxTargetSize, kGpuMaxTargetSize, scene, false);
    for (const cTiling& tiling : kTilings) {
      const cImages tiled = Run(width, height, 3, true, tiling.width, tiling.height, scene);
      ASSERT_EQ(tiled.size(), reference.size());
      for (size_t i = 0; i < tiled.size(); ++i) {
        ASSERT_EQ(tiled[i].size(), reference[i].size()) << "image " << i;
        size_t differing = 0, first = 0;
        for (size_t k = 0; k < tiled[i].size(); ++k)
          if (tiled[i][k] != reference[i][k] && differing++ == 0) first = k;
        EXPECT_EQ(differing, 0u) << tiling.width << " x " << tiling.height << " tiles, image " << i
                                 << ": first difference at pixel " << first << ", tiled 0x" << std::hex
                                 << tiled[i][first] << " immediate 0x" << reference[i][first];
      }
    }
  }

  // Frames drawn on from the last (colour, then depth, frame by frame) as the same frames drawn
  // whole, pixel for pixel.
  static void ExpectSameFrames(const cImages& kept, const cImages& whole) {
    ASSERT_EQ(kept.size(), whole.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      size_t differing = 0, first = 0;
      for (size_t k = 0; k < kept[i].size() && k < whole[i].size(); ++k)
        if (kept[i][k] != whole[i][k] && differing++ == 0) first = k;
      EXPECT_EQ(differing, 0u) << "frame " << i / 2 << (i % 2 ? " depth" : " colour") << ": first difference at pixel "
                               << first << ", kept 0x" << std::hex << kept[i][first] << " whole 0x" << whole[i][first];
    }
  }

  void MakeTextures(cSceneRandom& r) {
    const uint32_t sizes[3][2] = {{37, 23}, {64, 64}, {300, 200}};
    for (int t = 0; t < 3; ++t) {
      const uint32_t w = sizes[t][0], h = sizes[t][1];
      std::vector<uint32_t> texels(w * h);
      for (uint32_t& c : texels) c = r.Colour();
      if (t == 1)  // alpha 0 patches for the alpha test
        for (uint32_t k = 0; k < texels.size(); ++k)
          if ((k / 7) % 3 == 0) texels[k] &= 0x00FFFFFFu;
      m_textures.push_back(MakeTexture(w, h, texels));
    }
    // No alpha stored: sampled as opaque.
    std::vector<uint32_t> rgb(40 * 40);
    for (uint32_t& c : rgb) c = r.Colour() & 0x00FFFFFFu;
    m_textures.push_back(MakeTexture(40, 40, rgb, GPUPOOL_MANAGED, GPUFMT_X8R8G8B8));
    // Particle sizes, at most 16 texels wide (their rows are filtered from registers), one
    // without alpha stored.
    const uint32_t small[3][2] = {{16, 16}, {5, 3}, {9, 12}};
    for (int t = 0; t < 3; ++t) {
      std::vector<uint32_t> texels(small[t][0] * small[t][1]);
      for (uint32_t& c : texels) c = t == 2 ? r.Colour() & 0x00FFFFFFu : r.Colour();
      m_textures.push_back(MakeTexture(small[t][0], small[t][1], texels, GPUPOOL_MANAGED,
                                       t == 2 ? GPUFMT_X8R8G8B8 : GPUFMT_A8R8G8B8));
    }
  }

  // Random render, stage and sampler states, as the renderer and game set them and beyond.
  void RandomStates(cSceneRandom& r, uint32_t width, uint32_t height) {
    cGpuDevice* d = Dev();
    struct cBlend {
      uint32_t op, src, dst;
    };
    static const cBlend blends[] = {{GPUBLENDOP_ADD, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},
                                    {GPUBLENDOP_ADD, GPUBLEND_SRCALPHA, GPUBLEND_ONE},
                                    {GPUBLENDOP_ADD, GPUBLEND_DESTCOLOR, GPUBLEND_ZERO},
                                    {GPUBLENDOP_ADD, GPUBLEND_INVDESTALPHA, GPUBLEND_SRCCOLOR},
                                    {GPUBLENDOP_SUBTRACT, GPUBLEND_ONE, GPUBLEND_SRCALPHA},
                                    {GPUBLENDOP_MAX, GPUBLEND_ONE, GPUBLEND_ONE},
                                    {GPUBLENDOP_ADD, GPUBLEND_SRCALPHASAT, GPUBLEND_INVSRCALPHA}};
    const bool blend = r.Chance(75);
    d->SetRenderState(GPURS_ALPHABLENDENABLE, blend);
    const cBlend& b = blends[r.Below(7)];
    d->SetRenderState(GPURS_BLENDOP, b.op);
    d->SetRenderState(GPURS_SRCBLEND, b.src);
    d->SetRenderState(GPURS_DESTBLEND, b.dst);
    const bool separate = r.Chance(70);
    d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, separate);
    d->SetRenderState(GPURS_BLENDOPALPHA, GPUBLENDOP_ADD);
    d->SetRenderState(GPURS_SRCBLENDALPHA, GPUBLEND_ONE);
    d->SetRenderState(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_ALPHATESTENABLE, r.Chance(50));
    d->SetRenderState(GPURS_ALPHAREF, r.Chance(50) ? 1 : r.Below(256));
    d->SetRenderState(GPURS_ALPHAFUNC, r.Chance(70) ? GPUCMP_GREATEREQUAL : GPUCMP_LESS);
    d->SetRenderState(GPURS_ZENABLE, r.Chance(50));
    d->SetRenderState(GPURS_ZWRITEENABLE, r.Chance(60));
    d->SetRenderState(GPURS_ZFUNC, r.Chance(80) ? GPUCMP_LESSEQUAL : GPUCMP_GREATER);
    d->SetRenderState(GPURS_COLORWRITEENABLE, r.Chance(85) ? 0xF : 0x7);
    d->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    d->SetRenderState(GPURS_TEXTUREFACTOR, r.Chance(50) ? 0xFFFFFFFFu : r.Colour());
    const bool scissor = r.Chance(30);
    d->SetRenderState(GPURS_SCISSORTESTENABLE, scissor);
    if (scissor) {
      const int32_t x0 = static_cast<int32_t>(r.Below(width)), y0 = static_cast<int32_t>(r.Below(height));
      cGpuRect rect{x0, y0, x0 + static_cast<int32_t>(r.Below(width)), y0 + static_cast<int32_t>(r.Below(height))};
      d->SetScissorRect(&rect);
    }
    static const uint32_t args[] = {GPUTA_DIFFUSE, GPUTA_TFACTOR};
    const uint32_t arg2 = args[r.Below(2)];
    const uint32_t op = r.Chance(80) ? GPUTOP_MODULATE : GPUTOP_SELECTARG1;
    d->SetTextureStageState(0, GPUTSS_COLOROP, op);
    d->SetTextureStageState(0, GPUTSS_COLORARG1, r.Chance(85) ? GPUTA_TEXTURE : GPUTA_DIFFUSE);
    d->SetTextureStageState(0, GPUTSS_COLORARG2, arg2);
    d->SetTextureStageState(0, GPUTSS_ALPHAOP, op);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG2, arg2);
    d->SetTexture(0, r.Chance(85) ? m_textures[r.Below(static_cast<uint32_t>(m_textures.size()))].Get() : nullptr);
    const uint32_t filter = r.Chance(50) ? GPUTEXF_POINT : GPUTEXF_LINEAR;
    d->SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, GPUSAMP_MINFILTER, filter);
    const uint32_t address = r.Chance(50) ? GPUTADDRESS_WRAP : GPUTADDRESS_CLAMP;
    d->SetSamplerState(0, GPUSAMP_ADDRESSU, address);
    d->SetSamplerState(0, GPUSAMP_ADDRESSV, address);
  }

  // Draws `count` random quads, triangles, lines and clears over a width x height target.
  void RandomDraws(cSceneRandom& r, uint32_t width, uint32_t height, int count) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    cGpuRef<cGpuIndexBuffer> list;
    ASSERT_EQ(Dev()->CreateIndexBuffer(6, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, list.Out()), GPU_OK);
    void* p = nullptr;
    ASSERT_EQ(list->Lock(0, 0, &p, 0), GPU_OK);
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(p, idx, sizeof idx);
    list->Unlock();
    for (int i = 0; i < count; ++i) {
      RandomStates(r, width, height);
      const uint32_t kind = r.Below(10);
      if (kind == 0) {
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | (r.Chance(50) ? GPUCLEAR_ZBUFFER : 0u), r.Colour(),
                     r.Range(0, 1), 0);
        continue;
      }
      const uint32_t c = r.Chance(50) ? r.Colour() : 0xFFFFFFFFu;
      if (kind <= 5) {
        // A rectangle; one in two with texels on pixels one to one (on texel centres).
        const float x0 = std::floor(r.Range(-0.2f * w, w)), y0 = std::floor(r.Range(-0.2f * h, h));
        const float x1 = x0 + std::floor(r.Range(1, 0.8f * w)), y1 = y0 + std::floor(r.Range(1, 0.8f * h));
        std::vector<cColorTexVertex> q = Rect(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, c, r.Range(0, 1));
        cGpuRef<cGpuTexture> bound;
        Dev()->GetTexture(0, bound.Out());
        if (bound && r.Chance(50)) {
          cGpuSurfaceDesc desc{};
          bound->GetLevelDesc(0, &desc);
          const float u0 = std::floor(r.Range(0, 0.5f * desc.Width)), v0 = std::floor(r.Range(0, 0.5f * desc.Height));
          for (cColorTexVertex& v : q) {
            v.u = (u0 + (v.x - q[0].x)) / static_cast<float>(desc.Width);
            v.v = (v0 + (v.y - q[0].y)) / static_cast<float>(desc.Height);
          }
        } else {
          for (cColorTexVertex& v : q) {
            v.u = r.Range(-0.5f, 1.5f);
            v.v = r.Range(-0.5f, 1.5f);
          }
        }
        if (r.Chance(30))
          for (cColorTexVertex& v : q) v.color = r.Colour();
        ASSERT_EQ(DrawQuads(q, kFvfColorTex), GPU_OK);
        continue;
      }
      const bool line = kind == 9;
      std::vector<cColorTexVertex> v(line ? 2 : 3);
      for (cColorTexVertex& p : v)
        p = {r.Range(-0.3f * w, 1.3f * w), r.Range(-0.3f * h, 1.3f * h), r.Range(-0.1f, 1.1f), r.Colour(),
             r.Range(-1, 2), r.Range(-1, 2)};
      cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, kFvfColorTex);
      Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
      Dev()->SetFVF(kFvfColorTex);
      Dev()->SetIndices(list.Get());
      ASSERT_EQ(Dev()->DrawIndexedPrimitive(line ? GPUPT_LINELIST : GPUPT_TRIANGLELIST, 0, 0, line ? 2 : 3, 0, 1),
                GPU_OK);
    }
    Dev()->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
    Dev()->SetTexture(0, nullptr);
  }

  // States for draw `i` of small quads: together the draws go through every blend operation with
  // every pair of source and destination factors, and every pair of address modes with point and
  // bilinear sampling; the rest (separate alpha, stage operations, tests, masks, culling) at random.
  void SmallQuadStates(cSceneRandom& r, int i) {
    cGpuDevice* d = Dev();
    static const uint32_t ops[] = {GPUBLENDOP_ADD, GPUBLENDOP_SUBTRACT, GPUBLENDOP_REVSUBTRACT, GPUBLENDOP_MIN,
                                   GPUBLENDOP_MAX};
    static const uint32_t factors[] = {GPUBLEND_ZERO,        GPUBLEND_ONE,          GPUBLEND_SRCCOLOR,
                                       GPUBLEND_INVSRCCOLOR, GPUBLEND_SRCALPHA,     GPUBLEND_INVSRCALPHA,
                                       GPUBLEND_DESTALPHA,   GPUBLEND_INVDESTALPHA, GPUBLEND_DESTCOLOR,
                                       GPUBLEND_INVDESTCOLOR, GPUBLEND_SRCALPHASAT, GPUBLEND_BOTHSRCALPHA,
                                       GPUBLEND_BOTHINVSRCALPHA, GPUBLEND_BLENDFACTOR, GPUBLEND_INVBLENDFACTOR};
    constexpr int kOps = 5, kFactors = 15;
    static const uint32_t addresses[] = {GPUTADDRESS_WRAP, GPUTADDRESS_MIRROR, GPUTADDRESS_CLAMP, GPUTADDRESS_BORDER,
                                         GPUTADDRESS_MIRRORONCE};
    d->SetRenderState(GPURS_ALPHABLENDENABLE, i % 9 != 0);
    d->SetRenderState(GPURS_BLENDOP, ops[i % kOps]);
    d->SetRenderState(GPURS_SRCBLEND, factors[(i / kOps) % kFactors]);
    d->SetRenderState(GPURS_DESTBLEND, factors[(i / (kOps * kFactors)) % kFactors]);
    d->SetRenderState(GPURS_BLENDFACTOR, r.Colour());
    d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, r.Chance(60));
    d->SetRenderState(GPURS_BLENDOPALPHA, ops[r.Below(kOps)]);
    d->SetRenderState(GPURS_SRCBLENDALPHA, factors[r.Below(kFactors)]);
    d->SetRenderState(GPURS_DESTBLENDALPHA, factors[r.Below(kFactors)]);
    d->SetSamplerState(0, GPUSAMP_ADDRESSU, addresses[i % 5]);
    d->SetSamplerState(0, GPUSAMP_ADDRESSV, addresses[(i / 5) % 5]);
    const uint32_t filter = (i / 25) % 2 ? GPUTEXF_LINEAR : GPUTEXF_POINT;
    d->SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, GPUSAMP_MINFILTER, filter);
    d->SetSamplerState(0, GPUSAMP_BORDERCOLOR, r.Colour());
    d->SetTexture(0, r.Chance(90) ? m_textures[r.Below(static_cast<uint32_t>(m_textures.size()))].Get() : nullptr);
    static const uint32_t stageOps[] = {GPUTOP_MODULATE, GPUTOP_SELECTARG1, GPUTOP_SELECTARG2, GPUTOP_MODULATE2X,
                                        GPUTOP_MODULATE4X, GPUTOP_ADD};
    static const uint32_t args[] = {GPUTA_TEXTURE, GPUTA_DIFFUSE, GPUTA_TFACTOR};
    const uint32_t op = r.Chance(50) ? GPUTOP_MODULATE : stageOps[r.Below(6)];
    d->SetTextureStageState(0, GPUTSS_COLOROP, op);
    d->SetTextureStageState(0, GPUTSS_COLORARG1, r.Chance(80) ? GPUTA_TEXTURE : args[r.Below(3)]);
    d->SetTextureStageState(0, GPUTSS_COLORARG2, args[1 + r.Below(2)]);
    d->SetTextureStageState(0, GPUTSS_ALPHAOP, r.Chance(70) ? op : stageOps[r.Below(6)]);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    d->SetTextureStageState(0, GPUTSS_ALPHAARG2, args[1 + r.Below(2)]);
    d->SetRenderState(GPURS_TEXTUREFACTOR, r.Chance(50) ? 0xFFFFFFFFu : r.Colour());
    d->SetRenderState(GPURS_ALPHATESTENABLE, r.Chance(50));
    d->SetRenderState(GPURS_ALPHAREF, r.Chance(50) ? 1 : r.Below(256));
    d->SetRenderState(GPURS_ALPHAFUNC, r.Chance(70) ? GPUCMP_GREATEREQUAL : GPUCMP_NOTEQUAL);
    d->SetRenderState(GPURS_ZENABLE, r.Chance(40));
    d->SetRenderState(GPURS_ZWRITEENABLE, r.Chance(60));
    d->SetRenderState(GPURS_ZFUNC, r.Chance(80) ? GPUCMP_LESSEQUAL : GPUCMP_GREATER);
    d->SetRenderState(GPURS_COLORWRITEENABLE, r.Chance(85) ? 0xF : 0xB);
    static const uint32_t culls[] = {GPUCULL_NONE, GPUCULL_CW, GPUCULL_CCW};
    d->SetRenderState(GPURS_CULLMODE, culls[r.Below(3)]);
  }

  // `draws` draws of small quads, axis-aligned or rotated, 1 to `maxSize` pixels across, many of
  // them over tile edges and past the screen edges.
  void SmallQuads(cSceneRandom& r, uint32_t width, uint32_t height, int draws, float maxSize) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int i = 0; i < draws; ++i) {
      SmallQuadStates(r, i);
      cGpuRef<cGpuTexture> bound;
      Dev()->GetTexture(0, bound.Out());
      cGpuSurfaceDesc desc{};
      if (bound) bound->GetLevelDesc(0, &desc);
      std::vector<cColorTexVertex> v;
      const int quads = 1 + static_cast<int>(r.Below(12));
      for (int q = 0; q < quads; ++q) {
        const float size = std::floor(r.Range(1, maxSize)) + (r.Chance(50) ? 0.0f : r.Range(0, 1));
        const float sx = r.Chance(80) ? size : std::floor(r.Range(1, maxSize));
        const float cx = r.Range(-0.1f * w, 1.1f * w), cy = r.Range(-0.1f * h, 1.1f * h);
        const bool rotated = r.Chance(35);
        const float angle = rotated ? r.Range(0, 6.2831853f) : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        // Corners clockwise on screen (top-left first), or mirrored so both windings occur.
        const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        const bool mirrored = r.Chance(20);
        // Texels one to one on texel centres, or a random window that goes past the texture.
        const bool oneToOne = bound && !rotated && r.Chance(40);
        const float u0 = oneToOne ? std::floor(r.Range(0, static_cast<float>(desc.Width))) : r.Range(-1.5f, 1.0f);
        const float v0 = oneToOne ? std::floor(r.Range(0, static_cast<float>(desc.Height))) : r.Range(-1.5f, 1.0f);
        const float du = oneToOne ? sx / static_cast<float>(desc.Width) : r.Range(0.05f, 2.0f);
        const float dv = oneToOne ? size / static_cast<float>(desc.Height) : r.Range(0.05f, 2.0f);
        const float ox = oneToOne ? std::floor(cx) - 0.5f : cx, oy = oneToOne ? std::floor(cy) - 0.5f : cy;
        const uint32_t flat = r.Chance(70) ? r.Colour() : 0;
        const float z = r.Range(-0.1f, 1.1f);
        for (int k = 0; k < 4; ++k) {
          const int m = mirrored ? 3 - k : k;
          const float px = corner[m][0] * sx, py = corner[m][1] * size;
          cColorTexVertex vertex;
          vertex.x = oneToOne ? ox + (corner[m][0] + 0.5f) * sx : cx + c * px - s * py;
          vertex.y = oneToOne ? oy + (corner[m][1] + 0.5f) * size : cy + s * px + c * py;
          vertex.z = r.Chance(80) ? z : r.Range(-0.1f, 1.1f);
          vertex.color = flat ? flat : r.Colour();
          vertex.u = oneToOne ? (u0 + (corner[m][0] + 0.5f) * sx) / static_cast<float>(desc.Width)
                              : u0 + (corner[m][0] + 0.5f) * du;
          vertex.v = oneToOne ? (v0 + (corner[m][1] + 0.5f) * size) / static_cast<float>(desc.Height)
                              : v0 + (corner[m][1] + 0.5f) * dv;
          v.push_back(vertex);
        }
      }
      ASSERT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
    }
    Dev()->SetTexture(0, nullptr);
  }

  // `draws` draws of particles: axis-aligned rectangles of one colour, 1 to `maxSize` pixels
  // across, with a texture (small ones most often) filtered bilinearly and modulated by that
  // colour, blended or not, alpha-tested or not, without a depth test; their texel windows run
  // either way, within the texture, one texel past its edges or far past them.
  void Particles(cSceneRandom& r, uint32_t width, uint32_t height, int draws, float maxSize) {
    cGpuDevice* d = Dev();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    struct cBlend {
      uint32_t op, src, dst;
    };
    static const cBlend blends[] = {{GPUBLENDOP_ADD, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},
                                    {GPUBLENDOP_ADD, GPUBLEND_SRCALPHA, GPUBLEND_ONE},
                                    {GPUBLENDOP_ADD, GPUBLEND_ONE, GPUBLEND_ZERO},
                                    {GPUBLENDOP_ADD, GPUBLEND_DESTCOLOR, GPUBLEND_INVDESTALPHA},
                                    {GPUBLENDOP_ADD, GPUBLEND_BLENDFACTOR, GPUBLEND_INVSRCCOLOR},
                                    {GPUBLENDOP_SUBTRACT, GPUBLEND_ONE, GPUBLEND_SRCALPHA}};
    static const uint32_t addresses[] = {GPUTADDRESS_WRAP, GPUTADDRESS_MIRROR, GPUTADDRESS_CLAMP, GPUTADDRESS_BORDER,
                                         GPUTADDRESS_MIRRORONCE};
    static const uint32_t alphaFuncs[] = {GPUCMP_GREATEREQUAL, GPUCMP_NOTEQUAL, GPUCMP_LESS, GPUCMP_EQUAL};
    for (int i = 0; i < draws; ++i) {
      const cBlend& b = blends[r.Below(6)];
      d->SetRenderState(GPURS_ALPHABLENDENABLE, r.Chance(85));
      d->SetRenderState(GPURS_BLENDOP, b.op);
      d->SetRenderState(GPURS_SRCBLEND, b.src);
      d->SetRenderState(GPURS_DESTBLEND, b.dst);
      d->SetRenderState(GPURS_BLENDFACTOR, r.Colour());
      d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, r.Chance(20));
      d->SetRenderState(GPURS_BLENDOPALPHA, GPUBLENDOP_ADD);
      d->SetRenderState(GPURS_SRCBLENDALPHA, GPUBLEND_ONE);
      d->SetRenderState(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA);
      d->SetRenderState(GPURS_ALPHATESTENABLE, r.Chance(60));
      d->SetRenderState(GPURS_ALPHAREF, r.Chance(50) ? 1 : r.Below(256));
      d->SetRenderState(GPURS_ALPHAFUNC, alphaFuncs[r.Below(4)]);
      d->SetRenderState(GPURS_ZENABLE, 0);
      d->SetRenderState(GPURS_COLORWRITEENABLE, r.Chance(85) ? 0xF : 0x7);
      d->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
      d->SetSamplerState(0, GPUSAMP_ADDRESSU, addresses[r.Below(5)]);
      d->SetSamplerState(0, GPUSAMP_ADDRESSV, r.Chance(60) ? addresses[r.Below(5)] : GPUTADDRESS_WRAP);
      d->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
      d->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
      d->SetSamplerState(0, GPUSAMP_BORDERCOLOR, r.Colour());
      const uint32_t texture = r.Chance(70) ? 4 + r.Below(3) : r.Below(4);
      d->SetTexture(0, m_textures[texture].Get());
      const bool swapped = r.Chance(30);
      d->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
      d->SetTextureStageState(0, GPUTSS_COLORARG1, swapped ? GPUTA_DIFFUSE : GPUTA_TEXTURE);
      d->SetTextureStageState(0, GPUTSS_COLORARG2, swapped ? GPUTA_TEXTURE : GPUTA_DIFFUSE);
      d->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
      d->SetTextureStageState(0, GPUTSS_ALPHAARG1, swapped ? GPUTA_DIFFUSE : GPUTA_TEXTURE);
      d->SetTextureStageState(0, GPUTSS_ALPHAARG2, swapped ? GPUTA_TEXTURE : GPUTA_DIFFUSE);
      std::vector<cColorTexVertex> v;
      const int quads = 1 + static_cast<int>(r.Below(40));
      for (int q = 0; q < quads; ++q) {
        const float sx = r.Range(0.3f, maxSize), sy = r.Chance(70) ? sx : r.Range(0.3f, maxSize);
        const float x = r.Range(-0.1f * w, 1.05f * w), y = r.Range(-0.1f * h, 1.05f * h);
        // The whole texture one way or the other (a particle's), or a window past its edges.
        const bool whole = r.Chance(60);
        float u0 = whole ? 0.0f : r.Range(-1.5f, 1.0f), u1 = whole ? 1.0f : u0 + r.Range(0.05f, 2.0f);
        float v0 = whole ? 0.0f : r.Range(-1.5f, 1.0f), v1 = whole ? 1.0f : v0 + r.Range(0.05f, 2.0f);
        if (r.Chance(50)) std::swap(u0, u1);
        if (r.Chance(20)) std::swap(v0, v1);
        std::vector<cColorTexVertex> quad = Rect(x, y, x + sx, y + sy, r.Chance(20) ? 0xFFFFFFFFu : r.Colour());
        for (cColorTexVertex& p : quad) {
          p.u = p.x == x ? u0 : u1;
          p.v = p.y == y ? v0 : v1;
        }
        v.insert(v.end(), quad.begin(), quad.end());
      }
      ASSERT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
    }
    Dev()->SetTexture(0, nullptr);
  }

  // Each case's scene (the textures, a clear, then the quads `quads` draws for it) drawn
  // tile-major as drawn at once.
  struct cQuadCase {
    uint32_t seed, width, height;
    int draws;
    float maxSize;
  };
  using cQuads = std::function<void(cSceneRandom&, const cQuadCase&)>;
  void ExpectQuadCases(std::initializer_list<cQuadCase> cases, const cQuads& quads) {
    for (const cQuadCase& c : cases) {
      SCOPED_TRACE("seed " + std::to_string(c.seed));
      ExpectSameAsImmediate(c.width, c.height, [&](cImages*) {
        cSceneRandom r(c.seed);
        MakeTextures(r);
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0x80102030u, 0.5f, 0);
        quads(r, c);
      });
    }
  }

  std::vector<cGpuRef<cGpuTexture>> m_textures;
};

}  // namespace

// Random mixes of blended, alpha-tested, depth-tested and scissored rectangles, triangles and
// lines, most of them cut by tile edges.
TEST_F(cTileTest, RandomScenesMatchImmediateDrawing) {
  struct cCase {
    uint32_t seed, width, height;
    int draws;
  };
  const cCase cases[] = {{1, 300, 200, 120}, {2, 600, 100, 120}, {3, 257, 129, 160}, {4, 300, 200, 60}};
  for (const cCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    ExpectSameAsImmediate(c.width, c.height, [&](cImages*) {
      cSceneRandom r(c.seed);
      MakeTextures(r);
      Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF102030u, 1, 0);
      RandomDraws(r, c.width, c.height, c.draws);
    });
  }
}

// Random mixes of small quads, axis-aligned and rotated, 1 to 64 pixels, in every blend and
// texture-address state, over tile edges and the screen's: drawn in lanes, quad by quad, on the
// workers, they give exactly what one thread drawing each call at once, row by row, gives.
TEST_F(cTileTest, SmallQuadsMatchImmediateDrawing) {
  // 5 x 15 x 15 draws cover every operation and pair of factors.
  ExpectQuadCases({{21, 320, 200, 1125, 64}, {22, 257, 129, 400, 12}, {23, 96, 40, 300, 5}, {24, 640, 90, 300, 64}},
                  [&](cSceneRandom& r, const cQuadCase& c) { SmallQuads(r, c.width, c.height, c.draws, c.maxSize); });
}

// Particles (small rectangles of one colour modulating a bilinear texture, many of them small),
// overlapping, over tile edges and the screen's, in the address modes, blends and alpha tests
// they meet: shaded straight in the target, they give what drawing row by row gives.
TEST_F(cTileTest, ParticlesMatchImmediateDrawing) {
  ExpectQuadCases({{31, 320, 200, 300, 12}, {32, 257, 129, 200, 40}, {33, 96, 40, 200, 5}, {34, 640, 90, 100, 70}},
                  [&](cSceneRandom& r, const cQuadCase& c) { Particles(r, c.width, c.height, c.draws, c.maxSize); });
}

// One perspective draw over every tile of a large target, clipped at the near plane, sampled
// bilinearly and blended over random layers.
TEST_F(cTileTest, DrawOverEveryTile) {
  ExpectSameAsImmediate(1000, 600, [&](cImages*) {
    cSceneRandom r(7);
    MakeTextures(r);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
    RandomDraws(r, 1000, 600, 20);
    cGpuMatrix proj = Perspective(1.2f, 1000.0f / 600.0f, 0.5f, 50), id = cGpuMatrix::Identity();
    Dev()->SetTransform(GPUTS_PROJECTION, &proj);
    Dev()->SetTransform(GPUTS_VIEW, &id);
    Dev()->SetTransform(GPUTS_WORLD, &id);
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Dev()->SetRenderState(GPURS_ZENABLE, 1);
    Dev()->SetRenderState(GPURS_ALPHATESTENABLE, 1);
    Dev()->SetRenderState(GPURS_ALPHAREF, 1);
    Dev()->SetRenderState(GPURS_ALPHAFUNC, GPUCMP_GREATEREQUAL);
    Dev()->SetTexture(0, m_textures[1].Get());
    Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
    // A floor from behind the camera to far ahead, wider than the view.
    std::vector<cColorTexVertex> floor = {{-40, -2, -5, 0xFFFF8040u, 0, 0},
                                          {40, -2, -5, 0x80FFFFFFu, 8, 0},
                                          {40, 3, 45, 0xFF4080FFu, 8, 8},
                                          {-40, 3, 45, 0xC0FFFFFFu, 0, 8}};
    ASSERT_EQ(DrawQuads(floor, kFvfColorTex), GPU_OK);
    Dev()->SetTexture(0, nullptr);
  });
}

// Thousands of small overlapping sprites inside one tile, in several draws: their order is all
// that decides the result.
TEST_F(cTileTest, ThousandsOfSpritesInOneTile) {
  ExpectSameAsImmediate(300, 200, [&](cImages*) {
    constexpr int kSprites = 4000, kPerDraw = 500;
    cGpuRef<cGpuIndexBuffer> ib;
    ASSERT_EQ(Dev()->CreateIndexBuffer(kPerDraw * 6 * 2, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, ib.Out()), GPU_OK);
    void* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), GPU_OK);
    uint16_t* idx = static_cast<uint16_t*>(p);
    for (int q = 0; q < kPerDraw; ++q) {
      const uint16_t b = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
      std::memcpy(idx + q * 6, quad, sizeof quad);
    }
    ib->Unlock();
    cSceneRandom r(11);
    PlainColour();
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Dev()->SetRenderState(GPURS_ZENABLE, 0);
    for (int first = 0; first < kSprites; first += kPerDraw) {
      std::vector<cColorTexVertex> v;
      for (int s = 0; s < kPerDraw; ++s) {
        // Inside the device's second tile row, 1 to 6 pixels wide.
        const float x = r.Range(20, 290), y = r.Range(kGpuTileHeight, 2 * kGpuTileHeight - 6);
        std::vector<cColorTexVertex> q = Rect(x, y, x + r.Range(0.5f, 6), y + r.Range(0.5f, 6), r.Colour());
        v.insert(v.end(), q.begin(), q.end());
      }
      cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, kFvfColorTex);
      Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
      Dev()->SetFVF(kFvfColorTex);
      Dev()->SetIndices(ib.Get());
      ASSERT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, kPerDraw * 4, 0, kPerDraw * 2), GPU_OK);
    }
  });
}

// Targets smaller than one tile: a small back buffer, and a small render target drawn into,
// then sampled onto the back buffer.
TEST_F(cTileTest, TargetsSmallerThanATile) {
  static_assert(kGpuTileWidth > 50 && kGpuTileHeight > 6);
  ExpectSameAsImmediate(50, 6, [&](cImages*) {
    cSceneRandom r(5);
    MakeTextures(r);
    RandomDraws(r, 50, 6, 80);
  });
  ExpectSameAsImmediate(300, 200, [&](cImages* images) {
    cSceneRandom r(6);
    MakeTextures(r);
    cGpuRef<cGpuTexture> target;
    ASSERT_EQ(Dev()->CreateTexture(40, 5, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
              GPU_OK);
    cGpuRef<cGpuSurface> back, surface;
    Dev()->GetRenderTarget(0, back.Out());
    target->GetSurfaceLevel(0, surface.Out());
    auto drawTo = [&](cGpuSurface* to, uint32_t width, uint32_t height, uint32_t clear, int draws) {
      Dev()->SetRenderTarget(0, to);
      m_width = width;
      m_height = height;
      PixelCamera();
      Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, clear, 1, 0);
      RandomDraws(r, width, height, draws);
    };
    drawTo(surface.Get(), 40, 5, 0x80402010u, 60);
    images->push_back(Pixels(surface.Get()));
    drawTo(back.Get(), 300, 200, 0xFF000000u, 10);
    PlainColour();
    Dev()->SetRenderState(GPURS_ZENABLE, 0);
    Dev()->SetRenderState(GPURS_ALPHATESTENABLE, 0);
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_BLENDOP, GPUBLENDOP_ADD);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Dev()->SetRenderState(GPURS_COLORWRITEENABLE, 0xF);
    Dev()->SetTexture(0, target.Get());
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    ASSERT_EQ(DrawQuads(Rect(100.5f, 40.5f, 260.5f, 160.5f, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
    Dev()->SetTexture(0, nullptr);
  });
}

// Texels drawn one to one come out unchanged with point and with bilinear sampling (every
// pixel centre on a texel centre), with and without stored alpha, on the device's tiles and
// across the edges of small ones.
TEST_F(cTileTest, OneToOneTexelsAreExact) {
  constexpr uint32_t kW = 256, kH = 4;  // coordinates exact in float
  Open(300, 8);
  PixelCamera();
  std::vector<uint32_t> texels(kW * kH);
  for (uint32_t k = 0; k < texels.size(); ++k) texels[k] = k * 2654435761u;
  for (uint32_t format : {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8}) {
    cGpuRef<cGpuTexture> tex;
    ASSERT_EQ(Dev()->CreateTexture(kW, kH, 1, 0, format, GPUPOOL_MANAGED, tex.Out()), GPU_OK);
    cGpuLockedRect locked{};
    ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), GPU_OK);
    for (uint32_t y = 0; y < kH; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kW], kW * 4);
    tex->UnlockRect(0);
    Dev()->SetTexture(0, tex.Get());
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
    for (uint32_t filter : {GPUTEXF_POINT, GPUTEXF_LINEAR}) {
      for (const int tileWidth : {kGpuTileWidth, 64}) {
        Dev()->SetTileSize(tileWidth, tileWidth == 64 ? 4 : kGpuTileHeight);
        Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1, 0);
        // Texel (0, 0) on pixel (10, 2): the quad's corners sit half a pixel out.
        ASSERT_EQ(DrawQuads(Rect(9.5f, 1.5f, 9.5f + kW, 1.5f + kH, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
        const std::vector<uint32_t> px = Pixels();
        const uint32_t alphaOr = format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        int wrong = 0;
        for (uint32_t y = 0; y < kH; ++y)
          for (uint32_t x = 0; x < kW; ++x) wrong += px[(y + 2) * 300 + x + 10] != (texels[y * kW + x] | alphaOr);
        EXPECT_EQ(wrong, 0) << "format " << format << " filter " << filter << " tile width " << tileWidth;
        EXPECT_EQ(px[2 * 300 + 9], 0u);
        EXPECT_EQ(px[2 * 300 + 10 + kW], 0u);
      }
    }
    Dev()->SetTexture(0, nullptr);
  }
}

// Frames drawn on from what the last frame left (tiles not drawn again, or drawn on from a kept
// copy) are the frames drawn whole: the same frame again, one draw in the middle moved, a
// texture rewritten in place, a frame drawn over the last without a clear, a texture rendered to
// and sampled, a draw added, and the same frame after a reset.
TEST_F(cTileTest, FramesDrawnOnFromTheLastAreTheFramesDrawnWhole) {
  constexpr uint32_t kWidth = 333, kHeight = 211;
  uint64_t skipped = 0, resumed = 0;
  cGpuRef<cGpuTexture> target;
  // Depth-tested, blended and bilinear, as the game draws its rooms and sprites (every state the
  // small quads change set again).
  auto Sprites = [&](cGpuTexture* texture) {
    cGpuDevice* d = Dev();
    PlainColour();
    d->SetRenderState(GPURS_ZENABLE, 1);
    d->SetRenderState(GPURS_ZWRITEENABLE, 1);
    d->SetRenderState(GPURS_ZFUNC, GPUCMP_LESSEQUAL);
    d->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GPURS_BLENDOP, GPUBLENDOP_ADD);
    d->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    d->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 0);
    d->SetRenderState(GPURS_ALPHATESTENABLE, 0);
    d->SetRenderState(GPURS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    d->SetRenderState(GPURS_TEXTUREFACTOR, 0xFFFFFFFFu);
    d->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    d->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    d->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
    d->SetTexture(0, texture);
    d->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    d->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
    d->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    d->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
  };
  auto frames = [&](cImages* images) {
    cSceneRandom setup(31);
    MakeTextures(setup);
    ASSERT_EQ(Dev()->CreateTexture(64, 64, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
              GPU_OK);
    for (int f = 0; f < 13; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      if (f == 5) {  // texels rewritten in place, under the same texture
        cGpuLockedRect locked{};
        ASSERT_EQ(m_textures[2]->LockRect(0, &locked, nullptr, 0), GPU_OK);
        for (uint32_t y = 0; y < 200; ++y)
          for (uint32_t i = 0; i < 300; ++i)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[i] ^= 0x00FFFFFFu;
        m_textures[2]->UnlockRect(0);
      }
      // The background from a texture drawn into: twice the same, then twice another colour.
      const bool rendered = f >= 7 && f <= 10;
      if (rendered) {
        cGpuRef<cGpuSurface> back, surface;
        ASSERT_EQ(Dev()->GetRenderTarget(0, back.Out()), GPU_OK);
        ASSERT_EQ(target->GetSurfaceLevel(0, surface.Out()), GPU_OK);
        ASSERT_EQ(Dev()->SetRenderTarget(0, surface.Get()), GPU_OK);
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, f >= 9 ? 0xFF20A040u : 0xC0406080u, 1, 0);
        ASSERT_EQ(Dev()->SetRenderTarget(0, back.Get()), GPU_OK);
        PixelCamera();
      }
      if (f == 12) {  // a reset (the back buffer is made again), then the frame before it again
        target.Reset();
        cGpuPresentParams p = Params(kWidth, kHeight, true);
        ASSERT_EQ(Dev()->Reset(&p), GPU_OK);
        Dev()->SetRenderState(GPURS_LIGHTING, 0);
        PixelCamera();
      }
      if (f != 6) Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0xFF102030u, 1, 0);
      // A stretched background, as a room's, sprites of every kind, and a clear of part of it.
      Sprites(rendered ? target.Get() : m_textures[2].Get());
      ASSERT_EQ(DrawQuads(Rect(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0xFFFFFFFFu, 0.5f), kFvfColorTex), GPU_OK);
      cSceneRandom before(41), after(42);
      SmallQuads(before, kWidth, kHeight, 6, 64);
      const cGpuRect part{250, 20, 300, 150};
      Dev()->SetRenderState(GPURS_SCISSORTESTENABLE, 1);
      Dev()->SetScissorRect(&part);
      Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF808000u, 0.6f, 0);
      Dev()->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
      // The draw in the middle: a sprite that moves in frames 3 and 4, and one more from frame
      // 10 on.
      Sprites(m_textures[1].Get());
      const float x = f == 3 ? 61.0f : (f == 4 ? 140.3f : 20.0f);
      ASSERT_EQ(DrawQuads(Rect(x, 30.5f, x + 150.0f, 190.0f, 0xE0FFFFFFu, 0.25f), kFvfColorTex), GPU_OK);
      if (f >= 10) {
        ASSERT_EQ(DrawQuads(Rect(200, 100, 320, 130, 0x80FFFFFFu, 0.75f), kFvfColorTex), GPU_OK);
      }
      Dev()->SetTexture(0, nullptr);
      SmallQuads(after, kWidth, kHeight, 4, 12);
      images->push_back(Pixels());
      cGpuRef<cGpuSurface> depth;
      ASSERT_EQ(Dev()->GetDepthStencilSurface(depth.Out()), GPU_OK);
      images->push_back(Pixels(depth.Get()));
    }
    target.Reset();
    uint64_t drawn = 0, bytes = 0;
    Dev()->TileReuseStats(&drawn, &resumed, &skipped, &bytes);
  };
  for (const cTiling& tiling : kTilings) {
    SCOPED_TRACE(std::to_string(tiling.width) + " x " + std::to_string(tiling.height) + " tiles");
    // Drawn whole with nothing left out under a cover either.
    const cImages whole = Run(kWidth, kHeight, 3, true, tiling.width, tiling.height, frames, true, false, false);
    EXPECT_EQ(skipped + resumed, 0u);
    const cImages kept = Run(kWidth, kHeight, 3, true, tiling.width, tiling.height, frames, true, true);
    // The reuse ran: whole tiles not drawn, and tiles drawn on from their copies.
    EXPECT_GT(skipped, 0u);
    EXPECT_GT(resumed, 0u);
    ExpectSameFrames(kept, whole);
  }
}

// Frames of many small quads that move every frame over a background that stays, then a panel
// drawn after them, as a room with four snowfalls and the game's panel: more primitives than
// the queue took at once before (three draws of 12,000 quads), and still one run of the queue a
// frame, so that the kept frames are drawn on from the tiles' copies, none from its first record,
// and are the frames drawn whole.
TEST_F(cTileTest, FramesOfManyMovingQuadsAreDrawnOnFromTheirCopies) {
  constexpr uint32_t kWidth = 320, kHeight = 48;
  constexpr int kQuads = 12000, kDraws = 3, kFrames = 4;
  uint64_t drawnLater = 0, resumedLater = 0;
  auto frames = [&](cImages* images) {
    cGpuRef<cGpuIndexBuffer> indices;
    ASSERT_EQ(Dev()->CreateIndexBuffer(kQuads * 6 * 2, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, indices.Out()), GPU_OK);
    void* locked = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &locked, 0), GPU_OK);
    for (int q = 0; q < kQuads; ++q) {
      const uint16_t b = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
      std::memcpy(static_cast<uint16_t*>(locked) + q * 6, quad, sizeof quad);
    }
    indices->Unlock();
    uint64_t drawn = 0, resumed = 0, skipped = 0, bytes = 0;
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      if (f == 2) Dev()->TileReuseStats(&drawn, &resumed, &skipped, &bytes);
      Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0xFF102030u, 1, 0);
      PlainColour();
      Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
      ASSERT_EQ(DrawQuads(Rect(0, 0, kWidth, kHeight, 0xFF405060u), kFvfColorTex), GPU_OK);
      Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
      Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
      Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
      for (int d = 0; d < kDraws; ++d) {
        cSceneRandom r(static_cast<uint32_t>(1000 * f + d));
        std::vector<cColorTexVertex> v;
        for (int q = 0; q < kQuads; ++q) {
          const float x = std::floor(r.Range(0, kWidth - 2)), y = std::floor(r.Range(0, kHeight - 2));
          const std::vector<cColorTexVertex> quad = Rect(x, y, x + 2, y + 2, 0x80000000u | (r.Colour() & 0xFFFFFFu));
          v.insert(v.end(), quad.begin(), quad.end());
        }
        cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, kFvfColorTex);
        Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
        Dev()->SetFVF(kFvfColorTex);
        Dev()->SetIndices(indices.Get());
        ASSERT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, kQuads * 4, 0, kQuads * 2), GPU_OK);
      }
      ASSERT_EQ(DrawQuads(Rect(250, 10, 310, 40, 0xC0F0E0D0u), kFvfColorTex), GPU_OK);
      images->push_back(Pixels());
    }
    uint64_t drawnAll = 0, resumedAll = 0;
    Dev()->TileReuseStats(&drawnAll, &resumedAll, &skipped, &bytes);
    drawnLater = drawnAll - drawn;
    resumedLater = resumedAll - resumed;
  };
  const cImages whole = Run(kWidth, kHeight, 3, true, kGpuTileWidth, kGpuTileHeight, frames, true, false);
  const cImages kept = Run(kWidth, kHeight, 3, true, kGpuTileWidth, kGpuTileHeight, frames, true, true);
  EXPECT_EQ(drawnLater, 0u);
  EXPECT_GT(resumedLater, 0u);
  ExpectSameFrames(kept, whole);
}

// Opaque panels over what changes below them, as a close-up lies over a room's snow: what lies
// wholly under a panel that passes its depth test there is left out, and a tile is drawn on
// only in the columns that changed. Panels of every kind that does and does not hide (as
// rectangles and as triangle pairs), over sprites that stay and that move, one panel moving and
// then gone, and a frame that clears nothing; every frame, colour and depth, as drawn whole.
TEST_F(cTileTest, FramesUnderOpaquePanelsAreTheFramesDrawnWhole) {
  constexpr uint32_t kWidth = 301, kHeight = 157;
  uint64_t partial = 0, resumed = 0, skipped = 0, hidden = 0;
  cGpuRef<cGpuTexture> opaque, almost;
  // Quads as the model maker writes them, (a, b, c) (a, c, d); and two triangles that overlap
  // instead, (a, b, c) (b, c, d), leaving a corner of the rectangle open.
  cGpuRef<cGpuIndexBuffer> pairs;
  struct cPanel {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0.5f;
    int indices = 0;  // 0: the device's quads, 1: a split pair, 2: an overlapping pair
    bool almostOpaque = false, write = true;
    uint32_t factor = 0xFFFFFFFFu, zFunc = GPUCMP_LESSEQUAL, alphaFunc = GPUCMP_GREATEREQUAL, alphaRef = 1;
    float slope = 0;  // depth across the panel
  };
  auto Draw = [&](const cPanel& p) {
    cGpuDevice* d = Dev();
    d->SetRenderState(GPURS_ZENABLE, 1);
    d->SetRenderState(GPURS_ZWRITEENABLE, p.write);
    d->SetRenderState(GPURS_ZFUNC, p.zFunc);
    d->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GPURS_BLENDOP, GPUBLENDOP_ADD);
    d->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    d->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 1);
    d->SetRenderState(GPURS_BLENDOPALPHA, GPUBLENDOP_ADD);
    d->SetRenderState(GPURS_SRCBLENDALPHA, GPUBLEND_ONE);
    d->SetRenderState(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA);
    d->SetRenderState(GPURS_ALPHATESTENABLE, 1);
    d->SetRenderState(GPURS_ALPHAFUNC, p.alphaFunc);
    d->SetRenderState(GPURS_ALPHAREF, p.alphaRef);
    d->SetRenderState(GPURS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    d->SetRenderState(GPURS_TEXTUREFACTOR, p.factor);
    d->SetRenderState(GPURS_BLENDFACTOR, 0xFFFFFFFFu);  // the small quads set these at random
    d->SetSamplerState(0, GPUSAMP_BORDERCOLOR, 0);
    for (uint32_t s : {GPUTSS_COLOROP, GPUTSS_ALPHAOP}) d->SetTextureStageState(0, s, GPUTOP_MODULATE);
    for (uint32_t s : {GPUTSS_COLORARG1, GPUTSS_ALPHAARG1}) d->SetTextureStageState(0, s, GPUTA_TEXTURE);
    for (uint32_t s : {GPUTSS_COLORARG2, GPUTSS_ALPHAARG2}) d->SetTextureStageState(0, s, GPUTA_TFACTOR);
    d->SetTexture(0, p.almostOpaque ? almost.Get() : opaque.Get());
    d->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    d->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
    d->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    d->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    std::vector<cColorTexVertex> v = Rect(p.x0, p.y0, p.x1, p.y1, 0xFFFFFFFFu, p.z);
    v[1].z += p.slope;
    v[2].z += p.slope;
    if (p.indices == 0) {
      ASSERT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
      return;
    }
    cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, kFvfColorTex);
    d->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
    d->SetFVF(kFvfColorTex);
    d->SetIndices(pairs.Get());
    ASSERT_EQ(d->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, p.indices == 1 ? 0 : 6, 2), GPU_OK);
  };
  auto frames = [&](cImages* images) {
    cSceneRandom setup(57);
    MakeTextures(setup);
    std::vector<uint32_t> texels(32 * 32);
    for (uint32_t& c : texels) c = setup.Colour() | 0xFF000000u;
    opaque = MakeTexture(32, 32, texels);
    for (int k = 0; k < 36; ++k) texels[(12 + k / 6) * 32 + 20 + k % 6] &= 0x40FFFFFFu;
    almost = MakeTexture(32, 32, texels);
    ASSERT_EQ(Dev()->CreateIndexBuffer(24, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, pairs.Out()), GPU_OK);
    void* p16 = nullptr;
    ASSERT_EQ(pairs->Lock(0, 0, &p16, 0), GPU_OK);
    const uint16_t split[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 1, 2, 3};
    std::memcpy(p16, split, sizeof split);
    pairs->Unlock();
    const float w = static_cast<float>(kWidth), h = static_cast<float>(kHeight);
    for (int f = 0; f < 24; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      cSceneRandom changing(1000 + static_cast<uint32_t>(f)), still(77), stillQuads(78), late(79);
      if (f != 9) Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0xFF102030u, 1, 0);
      // A room: its background, sprites that stay, then sprites that move.
      cPanel room;
      room.x0 = room.y0 = -0.5f;
      room.x1 = w - 0.5f;
      room.y1 = h - 0.5f;
      room.z = 0.9f;
      room.indices = f < 12 ? 1 : 0;
      Draw(room);
      SmallQuads(stillQuads, kWidth, kHeight, 4, 40);
      SmallQuads(changing, kWidth, kHeight, 3, 24);
      // Panels, the same from frame to frame but for the first, which moves in frames 10 to 13
      // and is gone in 15 and 16. The first four hide what lies below them; the others do not
      // (or not everywhere).
      for (int i = 0; i < 11; ++i) {
        cPanel p;
        const float pw = std::floor(still.Range(0.15f * w, 0.45f * w)), ph = std::floor(still.Range(0.2f * h, 0.6f * h));
        p.x0 = std::floor(still.Range(-10, w - pw)) + (still.Chance(60) ? -0.5f : still.Range(0, 1));
        p.y0 = std::floor(still.Range(-10, h - ph)) + (still.Chance(60) ? -0.5f : still.Range(0, 1));
        if (i == 0 && f >= 10 && f <= 13) p.x0 += static_cast<float>(f - 9) * 7.25f;
        p.x1 = p.x0 + pw;
        p.y1 = p.y0 + ph;
        // Nearest of all (the sprites' depths reach below 0, which reads as 0), so the depth test
        // passes whatever lies below; the second at a depth where it may not.
        p.z = i == 1 ? 0.5f : 0.0f;
        p.indices = static_cast<int>(still.Below(2));
        switch (i) {
          case 1: p.indices = 1; break;
          case 2: p.zFunc = GPUCMP_ALWAYS; break;
          case 3: p.write = false; break;  // its colour hides, its depth does not
          case 4: p.slope = 0.05f, p.z = 0.3f; break;
          case 5: p.alphaFunc = GPUCMP_LESS, p.alphaRef = 255; break;  // opaque texels fail
          case 6: p.almostOpaque = true; break;
          case 7: p.factor = 0xFEFFFFFFu; break;
          case 8: p.z = 0.95f; break;  // behind the room
          case 9: p.zFunc = GPUCMP_GREATER, p.z = 0.5f; break;
          case 10: p.indices = f % 2 ? 1 : 2; break;  // last, over the grid alone
          default: break;
        }
        if (i == 0 && (f == 15 || f == 16)) continue;
        if (i == 10) {  // what only the last panel lies over: a grid of plain squares
          PlainColour();
          Dev()->SetRenderState(GPURS_ZENABLE, 0);
          Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
          Dev()->SetRenderState(GPURS_ALPHATESTENABLE, 0);
          std::vector<cColorTexVertex> grid;
          for (float y = 3.0f; y + 4.0f < h; y += 6.0f)
            for (float x = 2.0f; x + 5.0f < w; x += 7.0f) {
              const std::vector<cColorTexVertex> q = Rect(x, y, x + 5.0f, y + 4.0f, late.Colour() | 0xFF000000u);
              grid.insert(grid.end(), q.begin(), q.end());
            }
          for (size_t at = 0; at < grid.size(); at += 256)  // 64 quads a draw
            ASSERT_EQ(DrawQuads(std::vector<cColorTexVertex>(grid.begin() + at, grid.begin() + std::min(grid.size(), at + 256)),
                                kFvfColorTex),
                      GPU_OK);
        }
        Draw(p);
        // Between panels: what moves in some frames.
        if (i == 4 && f % 3 == 0) SmallQuads(changing, kWidth, kHeight, 1, 16);
      }
      Dev()->SetTexture(0, nullptr);
      images->push_back(Pixels());
      cGpuRef<cGpuSurface> depth;
      ASSERT_EQ(Dev()->GetDepthStencilSurface(depth.Out()), GPU_OK);
      images->push_back(Pixels(depth.Get()));
    }
    opaque.Reset();
    almost.Reset();
    pairs.Reset();
    uint64_t drawn = 0, bytes = 0;
    Dev()->TileReuseStats(&drawn, &resumed, &skipped, &bytes, &partial, &hidden);
  };
  // Against every frame drawn whole with everything under the panels drawn too: frames drawn
  // whole leave out what the panels hide as kept ones do.
  const cImages plain = Run(kWidth, kHeight, 3, true, kGpuTileWidth, kGpuTileHeight, frames, true, false, false);
  EXPECT_EQ(hidden, 0u);
  for (const cTiling& tiling : kTilings) {
    SCOPED_TRACE(std::to_string(tiling.width) + " x " + std::to_string(tiling.height) + " tiles");
    const cImages whole = Run(kWidth, kHeight, 3, true, tiling.width, tiling.height, frames, true, false);
    EXPECT_GT(hidden, 0u);
    ExpectSameFrames(whole, plain);
    const cImages kept = Run(kWidth, kHeight, 3, true, tiling.width, tiling.height, frames, true, true);
    EXPECT_GT(partial, 0u);  // some tiles were drawn on only where they changed
    EXPECT_GT(hidden, 0u);
    ExpectSameFrames(kept, plain);
  }
}
