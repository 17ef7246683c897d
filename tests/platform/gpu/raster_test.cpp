// Rasterisation rules and the per-pixel pipeline, checked on small images built in code.

#include <functional>
#include <map>
#include <string>

#include "tests/platform/gpu/gpu_test_support.h"

namespace {

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, Y = 0xFFFFFF00, K = 0xFF000000;

// A picture written as rows of characters, one per pixel.
std::vector<uint32_t> Golden(const std::vector<std::string>& rows, const std::map<char, uint32_t>& colours) {
  std::vector<uint32_t> out;
  for (const std::string& row : rows)
    for (char c : row) out.push_back(colours.at(c));
  return out;
}

std::string Show(const std::vector<uint32_t>& px, uint32_t width, const std::map<char, uint32_t>& colours) {
  std::string s;
  for (size_t i = 0; i < px.size(); ++i) {
    char c = '?';
    for (const auto& [k, v] : colours)
      if (v == px[i]) c = k;
    s += c;
    if ((i + 1) % width == 0) s += '\n';
  }
  return s;
}

#define EXPECT_PICTURE(actual, rows, colours)                                                        \
  do {                                                                                               \
    auto want_ = Golden(rows, colours);                                                              \
    auto got_ = (actual);                                                                            \
    EXPECT_EQ(got_, want_) << "got:\n" << Show(got_, static_cast<uint32_t>((rows)[0].size()), colours) \
                           << "want:\n" << Show(want_, static_cast<uint32_t>((rows)[0].size()), colours); \
  } while (0)

const std::map<char, uint32_t> kColours = {{'.', K}, {'R', R}, {'G', G}, {'B', B}, {'Y', Y}};

}  // namespace

// The engine's screen camera: orthographic, shifted by (0.5, -0.5), point sampling. With pixel
// centres at integer coordinates every texel lands on exactly one pixel.
TEST_F(cGpuTest, ScreenCameraMapsTexelsOneToOne) {
  Open(4, 4);
  std::vector<uint32_t> texels(16);
  for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x0F0B07u + 0x102030u);
  cGpuRef<cGpuTexture> tex = MakeTexture(4, 4, texels);

  auto draw = [&](float offsetX, float offsetY) {
    cGpuMatrix proj = OrthoOffCenter(offsetX, offsetX + 4, offsetY, offsetY + 4, 1, 2000);
    cGpuMatrix id = cGpuMatrix::Identity();
    Dev()->SetTransform(GPUTS_VIEW, &id);
    Dev()->SetTransform(GPUTS_WORLD, &id);
    Dev()->SetTransform(GPUTS_PROJECTION, &proj);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_TFACTOR);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAARG2, GPUTA_TFACTOR);
    Dev()->SetTexture(0, tex.Get());
    // The renderer's design quad: clockwise on screen, v = 1 at the bottom.
    std::vector<cTexVertex> quad = {{0, 0, 10, 0, 1}, {0, 4, 10, 0, 0}, {4, 4, 10, 1, 0}, {4, 0, 10, 1, 1}};
    EXPECT_EQ(DrawQuads(quad, kFvfTex), GPU_OK);
    return Pixels();
  };
  EXPECT_EQ(draw(0.5f, -0.5f), texels);
  // A rasteriser with pixel centres at i + 0.5 sees the quad as if moved half a pixel further
  // left and up; here that is a camera offset of (1, -1). Every pixel then reads its right or
  // lower neighbour and the last column and row stay empty.
  std::vector<uint32_t> shifted = draw(1.0f, -1.0f);
  EXPECT_EQ(shifted[0], texels[5]);
  EXPECT_EQ(shifted[3], 0xFF000000u);
  EXPECT_NE(shifted, texels);
}

// Shared edges are drawn once: with additive blending every covered pixel counts its coverage.
TEST_F(cGpuTest, TopLeftRuleCoversSharedEdgesOnce) {
  Open(8, 8);
  PixelCamera();
  PlainColour();
  Dev()->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
  Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
  Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
  const uint32_t c = 0x01010101;
  // A square on pixel centres split along its diagonal, and a fan with off-grid edges.
  std::vector<cColorTexVertex> v = {{1, 1, 0, c, 0, 0}, {5, 1, 0, c, 0, 0}, {5, 5, 0, c, 0, 0}, {1, 5, 0, c, 0, 0},
                                    {5.3f, 0.7f, 0, c, 0, 0}, {7.6f, 2.2f, 0, c, 0, 0}, {6.1f, 7.9f, 0, c, 0, 0},
                                    {5.3f, 5.5f, 0, c, 0, 0}};
  EXPECT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
  std::vector<uint32_t> px = Pixels();
  int covered = 0;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t p = px[y * 8 + x];
      EXPECT_TRUE(p == 0 || p == c) << x << "," << y << " covered " << (p & 255) << " times";
      if (x >= 1 && x < 5 && y >= 1 && y < 5) {
        EXPECT_EQ(p, c) << x << "," << y;
      }
      covered += p == c;
    }
  // The square [1,5) x [1,5): left and top edges on pixel centres are in, right and bottom out.
  EXPECT_EQ(px[5 * 8 + 1], 0u);
  EXPECT_EQ(px[1 * 8 + 5] == c, false) << "right edge of the square on a pixel centre belongs to the fan only";
  EXPECT_GT(covered, 16);
}

// A quad that is an axis-aligned rectangle with linear attributes is drawn as one rectangle:
// the pixels its two triangles cover, each once, and within rounding their colours. Quads that
// are not (rotated, or colours not linear over them) stay two triangles, to the bit.
TEST_F(cGpuTest, RectangleQuadsCoverWhatTheirTrianglesCover) {
  constexpr uint32_t kW = 64, kH = 48;
  Open(kW, kH, false, 0, false);
  PixelCamera();
  std::vector<uint32_t> texels(16 * 16);
  for (uint32_t k = 0; k < texels.size(); ++k) texels[k] = 0xFF000000u | (k * 2654435761u >> 8);
  cGpuRef<cGpuTexture> tex = MakeTexture(16, 16, texels);
  Dev()->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
  Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
  Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
  cGpuRef<cGpuIndexBuffer> triangle;
  ASSERT_EQ(Dev()->CreateIndexBuffer(12, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, triangle.Out()), GPU_OK);
  void* p = nullptr;
  ASSERT_EQ(triangle->Lock(0, 0, &p, 0), GPU_OK);
  const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
  std::memcpy(p, idx, sizeof idx);
  triangle->Unlock();
  // The quad through the quad indices in one draw, or as two draws of one triangle each.
  auto draw = [&](const std::vector<cColorTexVertex>& q, bool apart) {
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
    if (!apart) {
      EXPECT_EQ(DrawQuads(q, kFvfColorTex), GPU_OK);
      return Pixels();
    }
    cGpuRef<cGpuVertexBuffer> vb = MakeVertices(q, kFvfColorTex);
    Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
    Dev()->SetFVF(kFvfColorTex);
    Dev()->SetIndices(triangle.Get());
    EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 1), GPU_OK);
    EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 3, 1), GPU_OK);
    return Pixels();
  };
  struct cCase {
    float x0, y0, x1, y1;
    bool textured;
  };
  // Corners on pixel centres, on 1/256 steps beside them, anywhere, one pixel or less, and past
  // the target's edges; either way round.
  const cCase cases[] = {{4, 4, 20, 12, false},        {4.5f, 4.5f, 20.5f, 12.5f, true},
                         {3.99609375f, 5.00390625f, 9.00390625f, 6.99609375f, false},
                         {10.3f, 7.7f, 41.9f, 30.2f, true}, {0.2f, 0.2f, 1.1f, 1.1f, false},
                         {30.5f, 20.5f, 31.5f, 21.5f, true}, {-7.3f, -3.1f, 70.4f, 50.6f, true},
                         {40.7f, 30.2f, 12.1f, 3.3f, true}, {5, 5, 5.5f, 30, false}};
  for (const cCase& c : cases) {
    for (uint32_t flat : {0x01010101u, 0u}) {
      SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " flat " + std::to_string(flat));
      Dev()->SetTexture(0, c.textured ? tex.Get() : nullptr);
      Dev()->SetTextureStageState(0, GPUTSS_COLOROP, c.textured ? GPUTOP_MODULATE : GPUTOP_SELECTARG2);
      Dev()->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
      Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
      // Colours linear over the quad (flat, or a ramp along x), texture coordinates too.
      std::vector<cColorTexVertex> q = Rect(c.x0, c.y0, c.x1, c.y1, flat ? flat : 0xFF102030u);
      if (!flat) q[1].color = q[2].color = 0xFF30A0F0u;
      const std::vector<uint32_t> one = draw(q, false), two = draw(q, true);
      int coverage = 0, worst = 0;
      for (uint32_t k = 0; k < kW * kH; ++k) {
        coverage += (one[k] != 0) != (two[k] != 0);
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((one[k] >> shift) & 255) - static_cast<int>((two[k] >> shift) & 255)));
      }
      EXPECT_EQ(coverage, 0);
      EXPECT_LE(worst, c.textured || !flat ? 1 : 0);
      // Colours not linear over it (each corner its own), or the quad turned: two triangles.
      q[3].color = 0xFFFF0000u;
      EXPECT_EQ(draw(q, false), draw(q, true));
      const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
      for (cColorTexVertex& v : q) {
        const float dx = v.x - cx, dy = v.y - cy;
        v.x = cx + 0.8f * dx - 0.6f * dy;
        v.y = cy + 0.6f * dx + 0.8f * dy;
      }
      EXPECT_EQ(draw(q, false), draw(q, true));
    }
  }
  Dev()->SetTexture(0, nullptr);
}

TEST_F(cGpuTest, DepthLessEqualWithWrites) {
  Open(8, 8);
  PixelCamera();
  PlainColour();
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, K, 1.0f, 0);
  uint32_t zfunc = 0;
  Dev()->GetRenderState(GPURS_ZFUNC, &zfunc);
  EXPECT_EQ(zfunc, GPUCMP_LESSEQUAL);
  DrawQuads(Rect(0, 0, 6, 6, R, 0.5f), kFvfColorTex);
  DrawQuads(Rect(2, 2, 8, 8, G, 0.7f), kFvfColorTex);  // behind red
  DrawQuads(Rect(4, 0, 8, 4, B, 0.5f), kFvfColorTex);  // level with red: LESSEQUAL passes
  const std::vector<std::string> first = {"RRRRBBBB", "RRRRBBBB", "RRRRBBBB", "RRRRBBBB",
                                          "RRRRRRGG", "RRRRRRGG", "..GGGGGG", "..GGGGGG"};
  EXPECT_PICTURE(Pixels(), first, kColours);
  // Green wrote 0.7, the background is still 1.0: a layer at 0.6 shows only there.
  DrawQuads(Rect(0, 0, 8, 8, Y, 0.6f), kFvfColorTex);
  const std::vector<std::string> second = {"RRRRBBBB", "RRRRBBBB", "RRRRBBBB", "RRRRBBBB",
                                           "RRRRRRYY", "RRRRRRYY", "YYYYYYYY", "YYYYYYYY"};
  EXPECT_PICTURE(Pixels(), second, kColours);
}

TEST_F(cGpuTest, ScissorLimitsDrawsAndClears) {
  Open(8, 6);
  PixelCamera();
  PlainColour();
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, K, 1.0f, 0);
  cGpuRect scissor{2, 1, 6, 4};
  Dev()->SetScissorRect(&scissor);
  Dev()->SetRenderState(GPURS_SCISSORTESTENABLE, 1);
  DrawQuads(Rect(0, 0, 8, 6, R), kFvfColorTex);
  scissor = {4, 2, 7, 5};
  Dev()->SetScissorRect(&scissor);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, G, 1.0f, 0);
  Dev()->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
  DrawQuads(Rect(0, 5, 1, 6, B), kFvfColorTex);  // off again: draws anywhere
  const std::vector<std::string> want = {"........", "..RRRR..", "..RRGGG.", "..RRGGG.", "....GGG.", "B......."};
  EXPECT_PICTURE(Pixels(), want, kColours);
}

TEST_F(cGpuTest, DefaultCullingKeepsClockwiseTriangles) {
  Open(8, 4);
  PixelCamera();
  PlainColour();
  uint32_t cull = 0;
  Dev()->GetRenderState(GPURS_CULLMODE, &cull);
  EXPECT_EQ(cull, GPUCULL_CCW);
  auto scene = [&] {
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, K, 1.0f, 0);
    std::vector<cColorTexVertex> cw = Rect(0, 0, 4, 4, R);
    std::vector<cColorTexVertex> ccw = Rect(4, 0, 8, 4, G);
    std::swap(ccw[1], ccw[3]);  // same rectangle, counter-clockwise on screen
    cw.insert(cw.end(), ccw.begin(), ccw.end());
    DrawQuads(cw, kFvfColorTex);
    return Pixels();
  };
  EXPECT_PICTURE(scene(), (std::vector<std::string>{"RRRR....", "RRRR....", "RRRR....", "RRRR...."}), kColours);
  Dev()->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
  EXPECT_PICTURE(scene(), (std::vector<std::string>{"RRRRGGGG", "RRRRGGGG", "RRRRGGGG", "RRRRGGGG"}), kColours);
  Dev()->SetRenderState(GPURS_CULLMODE, GPUCULL_CW);
  EXPECT_PICTURE(scene(), (std::vector<std::string>{"....GGGG", "....GGGG", "....GGGG", "....GGGG"}), kColours);
}

TEST_F(cGpuTest, ClearIsLimitedToTheViewport) {
  Open(8, 6);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, K, 1.0f, 0);
  cGpuViewport vp{2, 1, 4, 3, 0, 1};
  ASSERT_EQ(Dev()->SetViewport(&vp), GPU_OK);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, R, 1.0f, 0);
  cGpuRect rect{0, 3, 8, 6};  // listed rectangles are cut to the viewport as well
  Dev()->Clear(1, &rect, GPUCLEAR_TARGET, B, 1.0f, 0);
  const std::vector<std::string> want = {"........", "..RRRR..", "..RRRR..", "..BBBB..", "........", "........"};
  EXPECT_PICTURE(Pixels(), want, kColours);
  // A viewport reaching outside the target is refused.
  cGpuViewport bad{6, 0, 4, 2, 0, 1};
  EXPECT_EQ(Dev()->SetViewport(&bad), GPUERR_INVALIDCALL);
}

// The game's start-up state: alpha test on, reference 1, greater-or-equal. Alpha 0 texels leave
// neither colour nor depth behind.
TEST_F(cGpuTest, AlphaTestDiscardsAlphaZero) {
  Open(4, 2);
  PixelCamera();
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, K, 1.0f, 0);
  Dev()->SetRenderState(GPURS_ALPHATESTENABLE, 1);
  Dev()->SetRenderState(GPURS_ALPHAREF, 1);
  Dev()->SetRenderState(GPURS_ALPHAFUNC, GPUCMP_GREATEREQUAL);
  cGpuRef<cGpuTexture> tex = MakeTexture(4, 1, {0x00FF0000u, 0x01FF0000u, 0x00FF0000u, 0xFFFF0000u});
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  DrawQuads(Rect(0, 0, 4, 1, 0xFFFFFFFF, 0.2f), kFvfColorTex);
  Dev()->SetTexture(0, nullptr);
  PlainColour();
  DrawQuads(Rect(0, 0, 4, 2, G, 0.5f), kFvfColorTex);  // behind whatever the first draw kept
  std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(px[0], G);
  EXPECT_EQ(px[1], 0x01FF0000u);
  EXPECT_EQ(px[2], G);
  EXPECT_EQ(px[3], R);
  EXPECT_EQ(px[4], G);
}

// A quad receding in depth: the texture's middle lands on the screen's middle, where plain
// screen-space interpolation would put it a sixth of the width to the left.
TEST_F(cGpuTest, PerspectiveCorrectTexturesAndColours) {
  Open(16, 16);
  cGpuMatrix proj = Perspective(3.14159265f / 2, 1, 0.5f, 10);
  cGpuMatrix id = cGpuMatrix::Identity();
  Dev()->SetTransform(GPUTS_WORLD, &id);
  Dev()->SetTransform(GPUTS_VIEW, &id);
  Dev()->SetTransform(GPUTS_PROJECTION, &proj);
  Dev()->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  cGpuRef<cGpuTexture> tex = MakeTexture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  std::vector<cColorTexVertex> quad = {{-1, 0.9f, 1, 0xFF000000u, 0, 0}, {1, 2.7f, 3, 0xFF000000u, 1, 0},
                                       {1, -2.7f, 3, 0xFF000000u, 1, 1}, {-1, -0.9f, 1, 0xFF000000u, 0, 1}};
  DrawQuads(quad, kFvfColorTex);
  EXPECT_EQ(Pixel(6, 8), 0xFF000000u);
  EXPECT_EQ(Pixel(7, 8), 0xFF000000u);  // affine stepping would already be past the middle
  EXPECT_EQ(Pixel(9, 8), 0xFFFFFFFFu);

  // Vertex colours black to white: pixel 7 sits 39% along the quad, not 66%.
  for (int i = 0; i < 4; ++i) quad[i].color = quad[i].u > 0 ? 0xFFFFFFFFu : 0xFF000000u;
  Dev()->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_DIFFUSE);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  DrawQuads(quad, kFvfColorTex);
  const uint32_t red = (Pixel(7, 8) >> 16) & 255;
  EXPECT_NEAR(red, 99, 3);
}

// Every stage setup of the renderer and the game against each blend setup, on one pixel:
// the result is the formula's within +-1 per channel.
TEST_F(cGpuTest, StageAndBlendTable) {
  Open(4, 4);
  PixelCamera();
  struct cInputs {
    uint32_t texel, diffuse, factor, dest;
  };
  const cInputs inputs[] = {{0x80C04020u, 0xC0FF8040u, 0x40808080u, 0xFF204060u},
                            {0xFF336699u, 0x7F808080u, 0xFFFFFFFFu, 0x10FFFFFFu},
                            {0x00FFFFFFu, 0xFFFFFFFFu, 0x80FF0000u, 0x80808080u}};
  using cChannels = std::array<double, 4>;  // a, r, g, b
  auto split = [](uint32_t c) {
    return cChannels{double(c >> 24), double((c >> 16) & 255), double((c >> 8) & 255), double(c & 255)};
  };
  auto mod = [](double a, double b) { return a * b / 255.0; };
  auto sat = [](double v) { return std::min(255.0, std::max(0.0, v)); };
  struct cStageCase {
    const char* name;
    std::function<void(cGpuDevice*)> setup;
    bool texture;
    std::function<cChannels(cChannels, cChannels, cChannels)> expect;  // texel, diffuse, factor
  };
  auto both = [](cGpuDevice* d, uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    d->SetTextureStageState(stage, GPUTSS_COLOROP, op);
    d->SetTextureStageState(stage, GPUTSS_COLORARG1, a1);
    d->SetTextureStageState(stage, GPUTSS_COLORARG2, a2);
    d->SetTextureStageState(stage, GPUTSS_ALPHAOP, op);
    d->SetTextureStageState(stage, GPUTSS_ALPHAARG1, a1);
    d->SetTextureStageState(stage, GPUTSS_ALPHAARG2, a2);
  };
  const std::vector<cStageCase> stages = {
      {"modulate texture tfactor", [&](cGpuDevice* d) { both(d, 0, GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_TFACTOR); },
       true, [&](cChannels t, cChannels, cChannels f) {
         return cChannels{mod(t[0], f[0]), mod(t[1], f[1]), mod(t[2], f[2]), mod(t[3], f[3])};
       }},
      {"modulate texture diffuse", [&](cGpuDevice* d) { both(d, 0, GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_DIFFUSE); },
       true, [&](cChannels t, cChannels v, cChannels) {
         return cChannels{mod(t[0], v[0]), mod(t[1], v[1]), mod(t[2], v[2]), mod(t[3], v[3])};
       }},
      {"model second stage",
       [&](cGpuDevice* d) {
         both(d, 0, GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_TFACTOR);
         d->SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
         d->SetTextureStageState(1, GPUTSS_COLORARG1, GPUTA_CURRENT);
         d->SetTextureStageState(1, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
         d->SetTextureStageState(1, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
         d->SetTextureStageState(1, GPUTSS_ALPHAARG2, GPUTA_CURRENT);
       },
       true, [&](cChannels t, cChannels, cChannels f) {
         return cChannels{mod(t[0], mod(t[0], f[0])), mod(t[1], f[1]), mod(t[2], f[2]), mod(t[3], f[3])};
       }},
      {"disabled", [&](cGpuDevice* d) { d->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_DISABLE); }, true,
       [&](cChannels, cChannels v, cChannels) { return v; }},
      {"select arg2 colour, arg1 alpha",
       [&](cGpuDevice* d) {
         both(d, 0, GPUTOP_SELECTARG2, GPUTA_TEXTURE, GPUTA_DIFFUSE);
         d->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
       },
       true, [&](cChannels t, cChannels v, cChannels) { return cChannels{t[0], v[1], v[2], v[3]}; }},
      {"modulate2x", [&](cGpuDevice* d) { both(d, 0, GPUTOP_MODULATE2X, GPUTA_TEXTURE, GPUTA_DIFFUSE); }, true,
       [&](cChannels t, cChannels v, cChannels) {
         return cChannels{sat(2 * mod(t[0], v[0])), sat(2 * mod(t[1], v[1])), sat(2 * mod(t[2], v[2])),
                          sat(2 * mod(t[3], v[3]))};
       }},
      {"modulate4x", [&](cGpuDevice* d) { both(d, 0, GPUTOP_MODULATE4X, GPUTA_TEXTURE, GPUTA_DIFFUSE); }, true,
       [&](cChannels t, cChannels v, cChannels) {
         return cChannels{sat(4 * mod(t[0], v[0])), sat(4 * mod(t[1], v[1])), sat(4 * mod(t[2], v[2])),
                          sat(4 * mod(t[3], v[3]))};
       }},
      {"add", [&](cGpuDevice* d) { both(d, 0, GPUTOP_ADD, GPUTA_TEXTURE, GPUTA_DIFFUSE); }, true,
       [&](cChannels t, cChannels v, cChannels) {
         return cChannels{sat(t[0] + v[0]), sat(t[1] + v[1]), sat(t[2] + v[2]), sat(t[3] + v[3])};
       }},
      // No texture bound: a stage reading one sees opaque white.
      {"texture stage without texture",
       [&](cGpuDevice* d) { both(d, 0, GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_DIFFUSE); }, false,
       [&](cChannels, cChannels v, cChannels) { return v; }},
  };
  struct cBlendCase {
    const char* name;
    bool on;
    uint32_t src, dst;
  };
  const cBlendCase blends[] = {{"off", false, 0, 0},
                               {"alpha", true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},
                               {"additive", true, GPUBLEND_SRCALPHA, GPUBLEND_ONE}};

  for (const cInputs& in : inputs) {
    cGpuRef<cGpuTexture> tex = MakeTexture(1, 1, {in.texel});
    for (const cStageCase& sc : stages) {
      for (const cBlendCase& bc : blends) {
        cGpuPresentParams p = Params(4, 4, true);
        ASSERT_EQ(Dev()->Reset(&p), GPU_OK) << "the texture is managed, the reset must pass";
        Dev()->SetRenderState(GPURS_LIGHTING, 0);
        PixelCamera();
        Dev()->SetRenderState(GPURS_TEXTUREFACTOR, in.factor);
        Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, bc.on);
        Dev()->SetRenderState(GPURS_BLENDOP, GPUBLENDOP_ADD);
        Dev()->SetRenderState(GPURS_SRCBLEND, bc.src);
        Dev()->SetRenderState(GPURS_DESTBLEND, bc.dst);
        Dev()->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 1);
        Dev()->SetRenderState(GPURS_BLENDOPALPHA, GPUBLENDOP_ADD);
        Dev()->SetRenderState(GPURS_SRCBLENDALPHA, GPUBLEND_ONE);
        Dev()->SetRenderState(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA);
        if (sc.texture) {
          Dev()->SetTexture(0, tex.Get());
          Dev()->SetTexture(1, tex.Get());
        }
        sc.setup(Dev());
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, in.dest, 1.0f, 0);
        ASSERT_EQ(DrawQuads(Rect(1, 1, 2, 2, in.diffuse), kFvfColorTex), GPU_OK);
        Dev()->SetTexture(0, nullptr);
        Dev()->SetTexture(1, nullptr);

        cChannels s = sc.expect(split(in.texel), split(in.diffuse), split(in.factor));
        for (double& v : s) v = std::round(v);  // the combiner's own 8-bit result
        cChannels d = split(in.dest), want = s;
        if (bc.on) {
          double sa = s[0] / 255.0;
          double df = bc.dst == GPUBLEND_ONE ? 1.0 : 1.0 - sa;
          for (int c = 1; c < 4; ++c) want[c] = sat(s[c] * sa + d[c] * df);
          want[0] = sat(s[0] + d[0] * (1.0 - sa));
        }
        const cChannels got = split(Pixel(1, 1));
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(got[c], want[c], 1.0) << sc.name << " / " << bc.name << " channel " << "argb"[c] << " inputs "
                                            << std::hex << in.texel << " " << in.diffuse << " " << in.factor;
        EXPECT_EQ(Pixel(0, 0), in.dest) << "neighbours untouched";
      }
    }
  }
}

TEST_F(cGpuTest, LinearFilterAndAddressModes) {
  Open(8, 1);
  PixelCamera();
  cGpuRef<cGpuTexture> tex = MakeTexture(2, 1, {0xFF000000u, 0xFFFF0000u});
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  struct cCase {
    uint32_t address, filter;
    float u0, u1;
    std::vector<uint32_t> red;  // red channel of the 8 pixels
  };
  const cCase cases[] = {
      {GPUTADDRESS_WRAP, GPUTEXF_POINT, 0, 2, {0, 0, 255, 255, 0, 0, 255, 255}},
      {GPUTADDRESS_MIRROR, GPUTEXF_POINT, 0, 2, {0, 0, 255, 255, 255, 255, 0, 0}},
      {GPUTADDRESS_CLAMP, GPUTEXF_POINT, -1, 1, {0, 0, 0, 0, 0, 0, 255, 255}},
      {GPUTADDRESS_MIRRORONCE, GPUTEXF_POINT, -1, 1, {255, 255, 0, 0, 0, 0, 255, 255}},
      // The border colour (red 128) outside, the texels themselves inside.
      {GPUTADDRESS_BORDER, GPUTEXF_POINT, -1, 1, {128, 128, 128, 128, 0, 0, 255, 255}},
      // Linear over the two texels: centres at u = 0.25 and 0.75 (pixels 1.5 and 5.5 here).
      {GPUTADDRESS_CLAMP, GPUTEXF_LINEAR, 0, 1, {0, 0, 32, 96, 159, 223, 255, 255}},
  };
  Dev()->SetSamplerState(0, GPUSAMP_BORDERCOLOR, 0xFF808080u);
  for (const cCase& c : cases) {
    Dev()->SetSamplerState(0, GPUSAMP_ADDRESSU, c.address);
    Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, c.filter);
    Dev()->SetSamplerState(0, GPUSAMP_MINFILTER, c.filter);
    // u runs from u0 at the left edge of pixel 0 to u1 at the right edge of pixel 7.
    std::vector<cColorTexVertex> q = {{-0.5f, -0.5f, 0, ~0u, c.u0, 0}, {7.5f, -0.5f, 0, ~0u, c.u1, 0},
                                      {7.5f, 0.5f, 0, ~0u, c.u1, 1}, {-0.5f, 0.5f, 0, ~0u, c.u0, 1}};
    DrawQuads(q, kFvfColorTex);
    std::vector<uint32_t> px = Pixels();
    for (int i = 0; i < 8; ++i)
      EXPECT_NEAR(static_cast<int>((px[i] >> 16) & 255), static_cast<int>(c.red[i]), 1)
          << "address " << c.address << " filter " << c.filter << " pixel " << i;
  }
}

// Bilinear filtering eight texels at a time gives the values filtering one by one gives, for
// every address mode, texture formats with and without alpha, coordinates inside and outside the
// texture, large quads (shaded in runs) and small ones (gathered into lanes).
TEST_F(cGpuTest, VectorFilteringMatchesTexelByTexel) {
  Open(96, 80);
  PixelCamera();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  std::vector<uint32_t> texels(13 * 11);
  for (uint32_t& t : texels) t = next();
  cGpuRef<cGpuTexture> alpha = MakeTexture(13, 11, texels);
  cGpuRef<cGpuTexture> opaque = MakeTexture(13, 11, texels, GPUPOOL_MANAGED, GPUFMT_X8R8G8B8);
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
  Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
  Dev()->SetSamplerState(0, GPUSAMP_BORDERCOLOR, 0x80402010u);
  // A stretched quad reaching past the texture on every side, a turned one, and small ones.
  std::vector<cColorTexVertex> quads = {{2, 3, 0, ~0u, -0.7f, -0.4f},    {90, 5, 0, ~0u, 1.9f, -0.3f},
                                        {93, 77, 0, ~0u, 1.6f, 1.8f},    {1, 74, 0, ~0u, -0.5f, 1.5f},
                                        {40, 10, 0, ~0u, 0.1f, 0.05f},   {70, 40, 0, ~0u, 0.93f, 0.2f},
                                        {45, 70, 0, ~0u, 0.7f, 0.97f},   {15, 42, 0, ~0u, 0.02f, 0.8f}};
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(next() % 88), y = static_cast<float>(next() % 72);
    const float u = static_cast<float>(next() % 100) / 50.0f - 0.5f, v = static_cast<float>(next() % 100) / 50.0f - 0.5f;
    for (const cColorTexVertex& c : Rect(x, y, x + 5, y + 6, ~0u)) quads.push_back({c.x, c.y, c.z, c.color, u + c.u * 0.4f, v + c.v * 0.3f});
  }
  for (cGpuTexture* tex : {alpha.Get(), opaque.Get()}) {
    Dev()->SetTexture(0, tex);
    for (uint32_t address : {GPUTADDRESS_WRAP, GPUTADDRESS_MIRROR, GPUTADDRESS_CLAMP, GPUTADDRESS_BORDER,
                             GPUTADDRESS_MIRRORONCE}) {
      Dev()->SetSamplerState(0, GPUSAMP_ADDRESSU, address);
      Dev()->SetSamplerState(0, GPUSAMP_ADDRESSV, address == GPUTADDRESS_BORDER ? GPUTADDRESS_CLAMP : address);
      std::vector<uint32_t> frames[2];
      for (bool vector : {false, true}) {
        Dev()->SetVectorFiltering(vector);
        Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(DrawQuads(quads, kFvfColorTex), GPU_OK);
        frames[vector] = Pixels();
      }
      EXPECT_EQ(frames[0], frames[1]) << "address " << address;
      EXPECT_GT(std::count(frames[1].begin(), frames[1].end(), 0xFF000000u), 0) << "the frame is not all drawn";
    }
  }
  Dev()->SetVectorFiltering(true);
}

// Screen-aligned stretched quads, whose runs lie on one texel row pair (filtered down first,
// then across), give the texel-by-texel values: magnified, doubled, slightly shrunk, at
// fractional positions, reaching past the texture, with and without stored alpha, across the
// vectors' and runs' edges of a wide target.
TEST_F(cGpuTest, StretchedQuadsFilterAsTexelByTexel) {
  Open(1300, 60);
  PixelCamera();
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  std::vector<uint32_t> texels(300 * 40);
  for (uint32_t& t : texels) t = next();
  cGpuRef<cGpuTexture> alpha = MakeTexture(300, 40, texels);
  cGpuRef<cGpuTexture> opaque = MakeTexture(300, 40, texels, GPUPOOL_MANAGED, GPUFMT_X8R8G8B8);
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
  Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
  struct cStretch {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  const cStretch stretches[] = {
      {-0.5f, -0.5f, 1299.5f, 59.5f, 0, 0, 1, 1},           // the whole target, magnified
      {3.3f, 2.7f, 603.3f, 42.7f, 0, 0, 1, 0.5f},           // twice the texels across, at a fraction
      {700.5f, 10.25f, 950.5f, 50.25f, 0.1f, 0.2f, 1, 1},   // shrunk a little
      {960, 5, 1297, 58, -0.3f, -0.2f, 1.4f, 1.3f},         // past every side
      {20, 44, 1280, 57, 0.45f, 0.3f, 0.55f, 0.34f},        // a few texels over many pixels
  };
  for (cGpuTexture* tex : {alpha.Get(), opaque.Get()}) {
    Dev()->SetTexture(0, tex);
    for (uint32_t address : {GPUTADDRESS_WRAP, GPUTADDRESS_CLAMP}) {
      Dev()->SetSamplerState(0, GPUSAMP_ADDRESSU, address);
      Dev()->SetSamplerState(0, GPUSAMP_ADDRESSV, address);
      for (const cStretch& st : stretches) {
        const std::vector<cColorTexVertex> q = {{st.x0, st.y0, 0, ~0u, st.u0, st.v0},
                                                {st.x1, st.y0, 0, ~0u, st.u1, st.v0},
                                                {st.x1, st.y1, 0, ~0u, st.u1, st.v1},
                                                {st.x0, st.y1, 0, ~0u, st.u0, st.v1}};
        std::vector<uint32_t> frames[2];
        for (bool vector : {false, true}) {
          Dev()->SetVectorFiltering(vector);
          Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
          ASSERT_EQ(DrawQuads(q, kFvfColorTex), GPU_OK);
          frames[vector] = Pixels();
        }
        size_t differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) differing += frames[0][i] != frames[1][i];
        EXPECT_EQ(differing, 0u) << "address " << address << ", quad at " << st.x0 << ", " << st.y0;
      }
    }
  }
  Dev()->SetVectorFiltering(true);
}
