// The frame capture the frames bench replays elsewhere: what the rasteriser was asked to draw,
// after vertex processing, in order, with the textures as the draws saw them.
#include "gpu_test_support.h"
#include "platform/gpu/gpu_frame_capture.h"

TEST_F(cGpuTest, CaptureKeepsClearsPrimitivesAndTexturesInOrder) {
  Open(8, 8);
  PixelCamera();
  const std::vector<uint32_t> texels = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u};
  cGpuRef<cGpuTexture> tex = MakeTexture(2, 2, texels);
  cGpuFrameCapture capture;
  Dev()->SetCapture(&capture);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
  Dev()->SetTexture(0, tex.Get());
  ASSERT_EQ(DrawQuads(Rect(1, 2, 5, 6, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
  const std::vector<uint32_t> drawn = Pixels();  // the read-back flushes into the capture
  Dev()->SetCapture(nullptr);
  // Changed after the flush: the capture keeps what the draw sampled.
  cGpuLockedRect r{};
  ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), GPU_OK);
  static_cast<uint32_t*>(r.pBits)[0] = 0;
  tex->UnlockRect(0);
  ASSERT_EQ(DrawQuads(Rect(0, 0, 8, 8, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
  Pixels();

  ASSERT_EQ(capture.primitives.size(), 3u);  // the clear and the quad's two triangles
  const cGpuCapturedPrimitive& clear = capture.primitives[0];
  EXPECT_EQ(clear.kind, cGpuCapturedPrimitive::kClear);
  EXPECT_EQ(clear.color, 0xFF000000u);
  EXPECT_EQ(clear.rect.right, 8);
  for (int i = 1; i <= 2; ++i) {
    const cGpuCapturedPrimitive& t = capture.primitives[i];
    EXPECT_EQ(t.kind, cGpuCapturedPrimitive::kTriangle);
    ASSERT_LT(t.state, capture.states.size());
    const cGpuPixelState& s = capture.states[t.state];
    EXPECT_TRUE(s.samplers[0].linear);
    EXPECT_EQ(s.samplers[0].view.texels != nullptr, true);
    ASSERT_EQ(capture.textures.count(s.samplers[0].view.texels), 1u);
    EXPECT_EQ(capture.textures.at(s.samplers[0].view.texels).texels, texels);
  }
  // The first triangle is the quad's top-left, top-right, bottom-right corners on screen.
  const cGpuCapturedPrimitive& first = capture.primitives[1];
  EXPECT_FLOAT_EQ(first.v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(first.v[0].y, 2.0f);
  EXPECT_FLOAT_EQ(first.v[2].x, 5.0f);
  EXPECT_FLOAT_EQ(first.v[2].y, 6.0f);
  EXPECT_FLOAT_EQ(first.v[2].attr[kGpuAttrTex], 1.0f);
  EXPECT_NE(drawn[3 * 8 + 2], 0xFF000000u);
}
