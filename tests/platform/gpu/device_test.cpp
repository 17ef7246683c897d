// Device lifecycle, resource rules, failure paths, threading and the call recorder.

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/platform/gpu/gpu_test_support.h"

// Checks a GPU device, its adapter and its resources through their calls, from creation and reset
// to finished pixels. Except for the creation failure test, which builds its own adapter and
// device, the tests start from the fixture's Open, set state through Dev(), and judge the outcome
// by return codes, by values read back or by pixels from Pixel and Pixels. Drawing tests set a
// camera and stage state before they draw, and read the result back last. State lives in the
// fixture's device, so a test that opens a second device calls TearDown in between. Raw surface
// pointers obtained from the device or a texture carry a reference that the test releases itself.
TEST_F(cGpuTest, ResetIsRefusedWhileDefaultPoolResourcesOrSurfaceReferencesLive) {
  Open(16, 16);
  // The new size differs from the 16 by 16 it opens with, so the description read at the end can
  // only match if the successful Reset rebuilt the back buffer.
  cGpuPresentParams p = Params(32, 24, true);
  cGpuRef<cGpuTexture> target;
  ASSERT_EQ(Dev()->CreateTexture(16, 16, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
            GPU_OK);
  // A second default-pool resource of another kind, so that dropping the texture alone does not
  // yet clear the way for Reset.
  cGpuRef<cGpuVertexBuffer> dynamic;
  ASSERT_EQ(Dev()->CreateVertexBuffer(240, GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY, kFvfTex, GPUPOOL_DEFAULT,
                                      dynamic.Out()),
            GPU_OK);
  // Stays alive through the successful Reset at the end, which shows that only the default pool
  // blocks it.
  cGpuRef<cGpuTexture> managed = MakeTexture(1, 1, {0xFFFFFFFFu});

  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPUERR_DEVICENOTRESET) << "a refused reset leaves the device lost";
  target.Reset();
  // The texture is gone, but the dynamic buffer alone is still enough to refuse.
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  dynamic.Reset();

  // A bound texture is held by the device: releasing the caller's reference is not enough.
  ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()), GPU_OK);
  // The device is still waiting for a reset at this point, yet the default-pool texture could be
  // created. Stage 3 is used so that the check covers more than the first stage.
  Dev()->SetTexture(3, target.Get());
  target.Reset();
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  // Unbinding drops the last reference, so the texture no longer counts against the next Reset.
  Dev()->SetTexture(3, nullptr);

  // Both getters hand out a reference to a surface the device itself owns. Each must be released,
  // and either one alone blocks Reset.
  cGpuSurface* back = nullptr;
  cGpuSurface* depth = nullptr;
  ASSERT_EQ(Dev()->GetRenderTarget(0, &back), GPU_OK);
  ASSERT_EQ(Dev()->GetDepthStencilSurface(&depth), GPU_OK);
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  back->Release();
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  depth->Release();
  ASSERT_EQ(Dev()->Reset(&p), GPU_OK) << "managed resources survive a reset";
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPU_OK);

  // The pointer released above belonged to the old back buffer, so the surface has to be fetched
  // again after a reset.
  ASSERT_EQ(Dev()->GetRenderTarget(0, &back), GPU_OK);
  cGpuSurfaceDesc d{};
  back->GetDesc(&d);
  EXPECT_EQ(d.Width, 32u);
  EXPECT_EQ(d.Height, 24u);
  back->Release();
}

// Reset returns every state to the platform's defaults; in particular the alpha test the game
// turns on once at start-up is off again until something sets it.
TEST_F(cGpuTest, ResetRestoresDefaults) {
  Open(16, 16);
  // One row for each render state: a value to write and the default expected both at creation and
  // after Reset. The written value must differ from the default, or the row could not tell a
  // restored state from one that Reset skipped.
  struct cRs {
    uint32_t state, set, initial;
  };
  const cRs states[] = {
      {GPURS_ZENABLE, 0, GPUZB_TRUE},  // on because the device has an automatic depth buffer
      {GPURS_ZWRITEENABLE, 0, 1},
      {GPURS_ZFUNC, GPUCMP_ALWAYS, GPUCMP_LESSEQUAL},
      {GPURS_ALPHATESTENABLE, 1, 0},
      {GPURS_ALPHAREF, 1, 0},
      {GPURS_ALPHAFUNC, GPUCMP_GREATEREQUAL, GPUCMP_ALWAYS},
      {GPURS_LIGHTING, 0, 1},
      {GPURS_AMBIENT, 0xFFFFFFFF, 0},
      {GPURS_DIFFUSEMATERIALSOURCE, GPUMCS_MATERIAL, GPUMCS_COLOR1},
      {GPURS_TEXTUREFACTOR, 0x80808080, 0xFFFFFFFF},
      {GPURS_ALPHABLENDENABLE, 1, 0},
      {GPURS_BLENDOP, GPUBLENDOP_MAX, GPUBLENDOP_ADD},
      {GPURS_SRCBLEND, GPUBLEND_SRCALPHA, GPUBLEND_ONE},
      {GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA, GPUBLEND_ZERO},
      {GPURS_SEPARATEALPHABLENDENABLE, 1, 0},
      {GPURS_BLENDOPALPHA, GPUBLENDOP_MIN, GPUBLENDOP_ADD},
      {GPURS_SRCBLENDALPHA, GPUBLEND_ZERO, GPUBLEND_ONE},
      {GPURS_DESTBLENDALPHA, GPUBLEND_ONE, GPUBLEND_ZERO},
      {GPURS_SCISSORTESTENABLE, 1, 0},
      {GPURS_CULLMODE, GPUCULL_NONE, GPUCULL_CCW},
      {GPURS_COLORWRITEENABLE, 7, 0xF},
      {GPURS_INDEXEDVERTEXBLENDENABLE, 1, 0},
      {GPURS_VERTEXBLEND, GPUVBF_3WEIGHTS, GPUVBF_DISABLE},
      {GPURS_FILLMODE, 2, GPUFILL_SOLID},
      {GPURS_SHADEMODE, 1, GPUSHADE_GOURAUD},
      {GPURS_STENCILENABLE, 1, 0},
      {GPURS_FOGENABLE, 1, 0},
      {GPURS_SPECULARENABLE, 1, 0},
      {GPURS_NORMALIZENORMALS, 1, 0},
      {GPURS_COLORVERTEX, 0, 1},
      {GPURS_CLIPPING, 0, 1},
  };
  for (const cRs& s : states) {
    uint32_t v = 0;
    Dev()->GetRenderState(s.state, &v);
    // Only the creation check is skipped. Lighting is still checked after Reset, where it must be
    // back at 1 although the fixture had set it to 0.
    if (s.state != GPURS_LIGHTING) {  // the fixture turned lighting off
      EXPECT_EQ(v, s.initial) << "render state " << s.state << " at creation";
    }
    Dev()->SetRenderState(s.state, s.set);
  }
  // The state outside the render state table is moved off its defaults as well: stages, samplers,
  // transforms, material, lights and viewport. Higher stage and sampler numbers are mixed in so
  // that a reset covering only stage 0 would be noticed.
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_DISABLE);
  // The default coordinate index of a stage is its own number, so 0 is a real change on stage 2
  // and 2 is expected after the reset.
  Dev()->SetTextureStageState(2, GPUTSS_TEXCOORDINDEX, 0);
  Dev()->SetTextureStageState(1, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_COUNT2);
  Dev()->SetSamplerState(4, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
  Dev()->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
  cGpuMatrix m = cGpuMatrix::Identity();
  // This element is 0 in an identity matrix, so reading it back alone shows whether the transform
  // was restored.
  m.m[3][0] = 5;
  Dev()->SetTransform(GPUTS_WORLD, &m);
  Dev()->SetTransform(GPUTS_TEXTURE0 + 2, &m);
  cGpuMaterial mat{{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0};
  Dev()->SetMaterial(&mat);
  Dev()->LightEnable(2, true);
  cGpuViewport vp{1, 1, 4, 4, 0, 1};
  Dev()->SetViewport(&vp);

  // The size 20 by 10 matches neither the old back buffer (16 by 16) nor the viewport set above (4
  // by 4), so the viewport checks below can only pass if Reset fits it to the new back buffer.
  cGpuPresentParams p = Params(20, 10, true);
  ASSERT_EQ(Dev()->Reset(&p), GPU_OK);
  for (const cRs& s : states) {
    uint32_t v = 0;
    Dev()->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.initial) << "render state " << s.state << " after reset";
  }
  uint32_t v = 0;
  Dev()->GetTextureStageState(0, GPUTSS_COLOROP, &v);
  // The stages do not share one default: stage 0 starts by modulating, while stage 1 starts
  // disabled.
  EXPECT_EQ(v, GPUTOP_MODULATE);
  Dev()->GetTextureStageState(0, GPUTSS_ALPHAOP, &v);
  EXPECT_EQ(v, GPUTOP_SELECTARG1);
  Dev()->GetTextureStageState(1, GPUTSS_COLOROP, &v);
  EXPECT_EQ(v, GPUTOP_DISABLE);
  Dev()->GetTextureStageState(2, GPUTSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 2u);
  Dev()->GetTextureStageState(1, GPUTSS_TEXTURETRANSFORMFLAGS, &v);
  EXPECT_EQ(v, GPUTTFF_DISABLE);
  Dev()->GetSamplerState(4, GPUSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, GPUTADDRESS_WRAP);
  Dev()->GetSamplerState(0, GPUSAMP_MINFILTER, &v);
  EXPECT_EQ(v, GPUTEXF_POINT);
  cGpuMatrix got{};
  Dev()->GetTransform(GPUTS_WORLD, &got);
  EXPECT_EQ(got.m[3][0], 0.0f);
  Dev()->GetTransform(GPUTS_TEXTURE0 + 2, &got);
  EXPECT_EQ(got.m[3][0], 0.0f);
  cGpuMaterial gotMat{};
  Dev()->GetMaterial(&gotMat);
  EXPECT_EQ(gotMat.Diffuse.r, 0.0f);
  // Starts as true so that a getter that wrote nothing would fail the check.
  bool on = true;
  Dev()->GetLightEnable(2, &on);
  EXPECT_FALSE(on);
  cGpuViewport gotVp{};
  Dev()->GetViewport(&gotVp);
  EXPECT_EQ(gotVp.Width, 20u);
  EXPECT_EQ(gotVp.Height, 10u);
  EXPECT_EQ(gotVp.X, 0u);
}

// Walks the device through its states. While the simulated loss is in force, the level test,
// Present and Reset all answer lost; once it is lifted the device asks for a reset, and only a
// successful Reset brings it back to normal.
TEST_F(cGpuTest, SimulatedLossReportsLostThenNotResetUntilReset) {
  Open(8, 8);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPU_OK);
  Dev()->SimulateDeviceLoss(true);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPUERR_DEVICELOST);
  EXPECT_EQ(Dev()->Present(), GPUERR_DEVICELOST);
  cGpuPresentParams p = Params(8, 8, true);
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_DEVICELOST) << "no reset while still occluded";
  // Drawing while lost is accepted and does nothing.
  EXPECT_EQ(Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFFFFFFu, 1, 0), GPU_OK);
  Dev()->SimulateDeviceLoss(false);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPUERR_DEVICENOTRESET);
  // Asked twice because asking must not change the state; only Reset may do that.
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPUERR_DEVICENOTRESET);
  // Arms exactly one failure. The first Reset fails and leaves the device waiting, and the second
  // succeeds with the same parameters, which is the path a caller that retries depends on.
  Dev()->FailResets(1);
  EXPECT_EQ(Dev()->Reset(&p), GPUERR_INVALIDCALL);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPUERR_DEVICENOTRESET);
  ASSERT_EQ(Dev()->Reset(&p), GPU_OK);
  EXPECT_EQ(Dev()->TestCooperativeLevel(), GPU_OK);
  EXPECT_EQ(Dev()->Present(), GPU_OK);
}

// Uses its own adapter because the failure has to be armed before any device is created from it.
// Locals are destroyed in reverse order, so the texture goes first, then the device, then the
// adapter.
TEST_F(cGpuTest, CreationFailureHooks) {
  cGpuRef<cGpuAdapter> adapter(cGpuAdapter::Create(GPU_SDK_VERSION));
  cGpuPresentParams p = Params(8, 8, true);
  cGpuRef<cGpuDevice> device;
  adapter->FailDeviceCreates(1);
  EXPECT_EQ(adapter->CreateDevice(0, GPUDEVTYPE_HAL, nullptr, GPUCREATE_HARDWARE_VERTEXPROCESSING, &p, device.Out()),
            GPUERR_NOTAVAILABLE);
  // A failed creation must leave the output reference empty, since callers test it.
  EXPECT_FALSE(device);
  // The single armed failure is used up, so this second attempt, with software vertex processing,
  // goes through.
  EXPECT_EQ(adapter->CreateDevice(0, GPUDEVTYPE_HAL, nullptr, GPUCREATE_SOFTWARE_VERTEXPROCESSING, &p, device.Out()),
            GPU_OK);
  ASSERT_TRUE(device);
  // Both ways of creating a texture draw on the same count: the method uses up the first failure,
  // the free function the second, and the third attempt succeeds.
  device->FailTextureCreates(2);
  cGpuRef<cGpuTexture> t;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()), GPUERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(GpuCreateTexture(device.Get(), 4, 4, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()),
            GPUERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()), GPU_OK);
}

TEST_F(cGpuTest, TextureMemoryBudget) {
  Open(8, 8);
  const uint32_t before = Dev()->GetAvailableTextureMem();
  // 64 << 20 is 67108864 bytes, the whole budget, which also shows that opening the device takes
  // nothing from it.
  EXPECT_EQ(before, 64u << 20);
  {
    // The inner scope releases the texture before the last check. With one level of 256 by 256
    // texels at 4 bytes, the budget drops by 262144 bytes and must return to the exact starting
    // value.
    cGpuRef<cGpuTexture> t;
    ASSERT_EQ(Dev()->CreateTexture(256, 256, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()), GPU_OK);
    EXPECT_EQ(before - Dev()->GetAvailableTextureMem(), 256u * 256u * 4u);
  }
  EXPECT_EQ(Dev()->GetAvailableTextureMem(), before);
}

TEST_F(cGpuTest, QueryAnswersBusyAsOftenAsTold) {
  Open(8, 8);
  cGpuRef<cGpuQuery> q;
  // A null output only asks whether the query type is supported; nothing is created. The next line
  // asks the same for a type that is not, and gets an error instead.
  EXPECT_EQ(Dev()->CreateQuery(GPUQUERYTYPE_EVENT, nullptr), GPU_OK);
  EXPECT_EQ(Dev()->CreateQuery(4, nullptr), GPUERR_NOTAVAILABLE);
  ASSERT_EQ(Dev()->CreateQuery(GPUQUERYTYPE_EVENT, q.Out()), GPU_OK);
  EXPECT_EQ(q->Issue(GPUISSUE_END), GPU_OK);
  // The count covers the next two polls, so the third one reports completion. A caller has to
  // treat GPU_S_FALSE as "ask again", not as a failure.
  Dev()->SetQueryBusy(2);
  EXPECT_EQ(q->GetData(nullptr, 0, GPUGETDATA_FLUSH), GPU_S_FALSE);
  EXPECT_EQ(q->GetData(nullptr, 0, GPUGETDATA_FLUSH), GPU_S_FALSE);
  EXPECT_EQ(q->GetData(nullptr, 0, GPUGETDATA_FLUSH), GPU_OK);
}

// An index beyond the bound vertex buffer fails the whole call before anything is read or drawn.
TEST_F(cGpuTest, OutOfRangeIndexDrawsNothing) {
  Open(8, 8);
  PixelCamera();
  PlainColour();
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1, 0);
  // A single quad gives four vertices, so 0 to 3 are the only valid indices.
  std::vector<cColorTexVertex> quad = Rect(0, 0, 8, 8, 0xFFFF0000u);
  cGpuRef<cGpuVertexBuffer> vb = MakeVertices(quad, kFvfColorTex);
  cGpuRef<cGpuIndexBuffer> ib;
  // Twelve 16-bit indices, enough for four triangles. The first six form a valid quad, and the 4
  // sits at entry 8, in the third triangle.
  ASSERT_EQ(Dev()->CreateIndexBuffer(12 * 2, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, ib.Out()), GPU_OK);
  void* p = nullptr;
  ib->Lock(0, 0, &p, 0);
  const uint16_t idx[12] = {0, 1, 2, 2, 3, 0, 0, 1, 4, 2, 3, 0};  // 4 is one past the end
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
  Dev()->SetFVF(kFvfColorTex);
  Dev()->SetIndices(ib.Get());
  // The first two triangles are valid on their own. The pixel check below shows that they were not
  // drawn before the bad index was found.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 4), GPUERR_INVALIDCALL);
  // Indices 0 to 3 become 1 to 4 once the base vertex is added, and 4 is outside the buffer.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 1, 0, 4, 0, 2), GPUERR_INVALIDCALL) << "base vertex counts";
  // Two triangles from entry 6 read entries 6 to 11, which lie inside the index buffer but include
  // the out-of-range vertex at entry 8.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 6, 2), GPUERR_INVALIDCALL) << "past the indices";
  // A strip of two triangles would need only the entries 0, 1, 2, 2, all of them valid, so it is
  // the primitive type that is refused.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLESTRIP, 0, 0, 4, 0, 2), GPUERR_INVALIDCALL);
  for (uint32_t px : Pixels()) EXPECT_EQ(px, 0u);
  // The same buffers and state work once the range is valid, so the failures above came from the
  // arguments and not from the setup.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2), GPU_OK);
  EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);
  // A stride too small for the format would read past the vertex.
  Dev()->SetStreamSource(0, vb.Get(), 0, 12);
  // Twelve bytes hold only the three position floats; the colour and texture coordinates of the
  // format would lie beyond the stride.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2), GPUERR_INVALIDCALL);
}

// With screen drawing off, clears and draws into the back buffer are checked and dropped; a
// texture target is still drawn into, and drawing comes back when it is turned on.
TEST_F(cGpuTest, ScreenDrawingOffLeavesTheBackBufferAlone) {
  Open(8, 8);
  PixelCamera();
  PlainColour();
  // Blue is drawn while the screen is still on. If the green clear or the red quad below got
  // through, the pixels would no longer be blue.
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF0000FFu, 1, 0);
  Dev()->SetScreenDrawing(false);
  EXPECT_EQ(Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF00FF00u, 1, 0), GPU_OK);
  EXPECT_EQ(DrawQuads(Rect(0, 0, 8, 8, 0xFFFF0000u), kFvfColorTex), GPU_OK);
  // Arguments are checked even when the result would be dropped, so switching the screen off does
  // not hide a bad call.
  EXPECT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLESTRIP, 0, 0, 4, 0, 2), GPUERR_INVALIDCALL) << "still checked";
  for (uint32_t px : Pixels()) EXPECT_EQ(px, 0xFF0000FFu);

  cGpuRef<cGpuTexture> target;
  ASSERT_EQ(Dev()->CreateTexture(8, 8, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
            GPU_OK);
  cGpuSurface* back = nullptr;
  cGpuSurface* surface = nullptr;
  Dev()->GetRenderTarget(0, &back);
  // Both this surface and the back buffer are fetched with a reference of their own, which keeps
  // them valid across the target changes until they are released at the end.
  target->GetSurfaceLevel(0, &surface);
  Dev()->SetRenderTarget(0, surface);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1, 0);
  DrawQuads(Rect(0, 0, 4, 8, 0xFFFF0000u), kFvfColorTex);
  const std::vector<uint32_t> captured = Pixels(surface);
  // The quad covers columns 0 to 3 of the texture target. Entry 25 is row 3, column 1, inside it;
  // entry 30 is row 3, column 6, and keeps the clear colour.
  EXPECT_EQ(captured[3 * 8 + 1], 0xFFFF0000u);
  EXPECT_EQ(captured[3 * 8 + 6], 0xFF000000u);
  Dev()->SetRenderTarget(0, back);

  Dev()->SetScreenDrawing(true);
  DrawQuads(Rect(0, 0, 8, 8, 0xFFFF0000u), kFvfColorTex);
  EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);
  surface->Release();
  back->Release();
}

// A render target larger than the depth buffer draws everywhere; outside the depth buffer the
// pixels are simply not depth tested.
TEST_F(cGpuTest, RenderTargetLargerThanDepthBuffer) {
  Open(16, 12);
  cGpuRef<cGpuTexture> target;
  ASSERT_EQ(Dev()->CreateTexture(32, 32, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
            GPU_OK);
  cGpuSurface* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  ASSERT_EQ(Dev()->SetRenderTarget(0, surface), GPU_OK);
  cGpuViewport vp{};
  Dev()->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 32u) << "setting a target resets the viewport to it";
  // The fixture's size moves from the 16 by 12 back buffer to the 32 by 32 target before the
  // camera is set, since the coordinates drawn below run up to 32.
  m_width = m_height = 32;
  PixelCamera();
  PlainColour();
  // Depth is cleared to 0, the nearest value, so a quad at 0.5 fails the default less-or-equal
  // test wherever the depth buffer reaches.
  EXPECT_EQ(Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 0.0f, 0), GPU_OK);
  DrawQuads(Rect(0, 0, 32, 32, 0xFF00FF00u, 0.5f), kFvfColorTex);
  // The probes are chosen against the 16 by 12 depth buffer: column 5, row 5 is inside it, column
  // 20 is past its width, row 20 is past its height, and the last is the far corner of the target.
  std::vector<uint32_t> px = Pixels(surface);
  EXPECT_EQ(px[5 * 32 + 5], 0u) << "inside the depth buffer (cleared to 0) the draw fails the test";
  EXPECT_EQ(px[5 * 32 + 20], 0xFF00FF00u) << "right of the depth buffer";
  EXPECT_EQ(px[20 * 32 + 5], 0xFF00FF00u) << "below it";
  EXPECT_EQ(px[31 * 32 + 31], 0xFF00FF00u);
  cGpuSurface* back = nullptr;
  Dev()->GetRenderTarget(0, &back);
  // The getter returns the very same surface and adds a reference, so this pointer and the one
  // from GetSurfaceLevel are both released.
  EXPECT_EQ(back, surface);
  back->Release();
  surface->Release();
}

// Deferred, banded drawing must give exactly what immediate drawing gives, including a dynamic
// buffer rewritten between draws and a target sampled right after rendering into it.
TEST_F(cGpuTest, DeferredDrawingMatchesImmediate) {
  // Runs the whole sequence on a newly opened device and returns the final back buffer. Only the
  // last argument of Open differs between the two runs, so any difference in pixels comes from
  // deferring.
  auto scene = [this](bool deferred) {
    Open(64, 48, true, 3, deferred);
    // With poisoning on, a discard lock hands back memory filled with a pattern. A queued draw
    // that looked at the buffer after it was rewritten would then give visibly different pixels.
    Dev()->SetDiscardPoison(true);
    cGpuRef<cGpuTexture> target;
    EXPECT_EQ(Dev()->CreateTexture(64, 48, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
              GPU_OK);
    cGpuRef<cGpuVertexBuffer> vb;
    EXPECT_EQ(Dev()->CreateVertexBuffer(4 * sizeof(cColorTexVertex), GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY, kFvfColorTex,
                                        GPUPOOL_DEFAULT, vb.Out()),
              GPU_OK);
    cGpuSurface* back = nullptr;
    cGpuSurface* surface = nullptr;
    Dev()->GetRenderTarget(0, &back);
    target->GetSurfaceLevel(0, &surface);
    PixelCamera();
    PlainColour();
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Dev()->SetIndices(m_quadIndices.Get());
    // The buffer holds just four vertices, so each call overwrites those of the call before. That
    // is the case under test: an earlier draw may still be queued when its vertices are replaced.
    auto drawDynamic = [&](const std::vector<cColorTexVertex>& v) {
      void* p = nullptr;
      vb->Lock(0, 0, &p, GPULOCK_DISCARD);
      std::memcpy(p, v.data(), v.size() * sizeof v[0]);
      vb->Unlock();
      Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
      Dev()->SetFVF(kFvfColorTex);
      Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    };
    Dev()->SetRenderTarget(0, surface);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0x00000000u, 1, 0);
    drawDynamic(Rect(3.3f, 2.1f, 40.7f, 30.2f, 0x80FF0000u));  // write, draw, write, draw
    drawDynamic(Rect(20, 10, 60, 45, 0xC00000FFu));
    Dev()->SetRenderTarget(0, back);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF204020u, 1, 0);
    Dev()->SetTexture(0, target.Get());  // sampled right after rendering into it
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    drawDynamic(Rect(0, 0, 64, 48, 0xFFFFFFFFu));
    // Sampled upside down (each row from another tile's), drawn into again, then sampled again:
    // each sampling draw sees the target as it was when that draw was made.
    drawDynamic({{44, 0, 0.5f, 0xFFFFFFFFu, 44 / 64.0f, 47.5f / 48}, {64, 0, 0.5f, 0xFFFFFFFFu, 1, 47.5f / 48},
                 {64, 48, 0.5f, 0xFFFFFFFFu, 1, -0.5f / 48}, {44, 48, 0.5f, 0xFFFFFFFFu, 44 / 64.0f, -0.5f / 48}});
    // Unbound before the target is rendered into again, so that no draw both samples the texture
    // and writes to it.
    Dev()->SetTexture(0, nullptr);
    Dev()->SetRenderTarget(0, surface);
    // Opaque cyan over the upper half of the target. The flipped quad above sampled these rows
    // before the change, and the strip below samples them after it.
    drawDynamic(Rect(0, 0, 64, 24, 0xFF00FFFFu));
    Dev()->SetRenderTarget(0, back);
    Dev()->SetTexture(0, target.Get());
    drawDynamic({{24, 0, 0.5f, 0xFFFFFFFFu, 24 / 64.0f, 0}, {44, 0, 0.5f, 0xFFFFFFFFu, 44 / 64.0f, 0},
                 {44, 48, 0.5f, 0xFFFFFFFFu, 44 / 64.0f, 1}, {24, 48, 0.5f, 0xFFFFFFFFu, 24 / 64.0f, 1}});
    Dev()->SetTexture(0, nullptr);
    {
      // A target released while draws into it are still queued.
      cGpuRef<cGpuTexture> scratch;
      EXPECT_EQ(Dev()->CreateTexture(64, 48, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, scratch.Out()),
                GPU_OK);
      cGpuSurface* level = nullptr;
      scratch->GetSurfaceLevel(0, &level);
      Dev()->SetRenderTarget(0, level);
      level->Release();
      drawDynamic(Rect(0, 0, 64, 48, 0xFFFFFFFFu));
      // The device moves back to the back buffer first; the end of the scope then drops the test's
      // last reference to the texture while its draw may still be waiting.
      Dev()->SetRenderTarget(0, back);
    }
    // Rewriting a texture after a queued draw sampled it must not change that draw.
    cGpuRef<cGpuTexture> tex = MakeTexture(1, 1, {0xFF00FF00u});
    Dev()->SetTexture(0, tex.Get());
    drawDynamic(Rect(5, 5, 15, 15, 0xFFFFFFFFu));
    cGpuLockedRect r{};
    tex->LockRect(0, &r, nullptr, 0);
    *static_cast<uint32_t*>(r.pBits) = 0xFFFF00FFu;
    tex->UnlockRect(0);
    // This square overlaps the green one but is drawn after the rewrite, so it must be magenta
    // while the part of the first square outside it stays green.
    drawDynamic(Rect(10, 10, 25, 25, 0xFFFFFFFFu));
    Dev()->SetTexture(0, nullptr);
    std::vector<uint32_t> px = Pixels();
    surface->Release();
    back->Release();
    return px;
  };
  std::vector<uint32_t> immediate = scene(false);
  // The first device is closed before the second is opened, so nothing set in the first run
  // carries over. The references held inside the scene are already gone by then.
  TearDown();
  std::vector<uint32_t> deferred = scene(true);
  EXPECT_EQ(deferred, immediate);
  // Column 7, row 7 lies only in the first square (5 to 15), and column 20, row 20 only in the
  // second (10 to 25), so each probe sees one version of the texture.
  EXPECT_EQ(immediate[7 * 64 + 7], 0xFF00FF00u);
  EXPECT_EQ(immediate[20 * 64 + 20], 0xFFFF00FFu);
  EXPECT_EQ(immediate[5 * 64 + 30], 0xFF00FFFFu) << "the target as drawn again";
  // Column 50 is in the flipped quad. At row 40 its v is (47.5 - 40) / 48, which picks target row
  // 7, a row later painted cyan. Cyan here would mean that the queued draw saw the later content.
  EXPECT_NE(immediate[40 * 64 + 50], 0xFF00FFFFu) << "the target as first drawn";
}

// Worker counts change only who runs a band of rows, never the result.
TEST_F(cGpuTest, OutputDoesNotDependOnThreadCount) {
  std::vector<uint32_t> results[3];
  // No workers, one worker and several, so that drawing without any helper thread is compared with
  // shared work.
  const int workers[3] = {0, 1, 5};
  for (int i = 0; i < 3; ++i) {
    // The size is deliberately awkward: 83 is prime, so the rows do not split into a few equal
    // bands, and a mistake at a band's edge has a chance to show.
    Open(97, 83, true, workers[i]);
    PixelCamera();
    Dev()->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    Dev()->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Dev()->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    std::vector<uint32_t> texels(16 * 16);
    // The product wraps modulo 2^32 and gives neighbouring texels unrelated colours, the same ones
    // in each run. Bit 30 is set to keep alpha at 0x40 or more: k = 1 gives 0x9E3779B1, which
    // becomes 0xDE3779B1.
    for (uint32_t k = 0; k < texels.size(); ++k) texels[k] = (k * 2654435761u) | 0x40000000u;
    cGpuRef<cGpuTexture> tex = MakeTexture(16, 16, texels);
    Dev()->SetTexture(0, tex.Get());
    Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    Dev()->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
    Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF101010u, 1, 0);
    std::vector<cColorTexVertex> v;
    for (int q = 0; q < 12; ++q) {
      // Twelve overlapping quads step down and to the right, each nearer than the last (depth 0.9
      // down to 0.35), so later ones pass the depth test and blend over earlier ones. The first
      // starts off screen at -4, -3, and the last runs past the right edge at 99.3.
      std::vector<cColorTexVertex> r = Rect(q * 6.3f - 4, q * 5.1f - 3, q * 6.3f + 30, q * 5.1f + 25,
                                            0xFF000000u | (q * 0x151515u), 0.9f - q * 0.05f);
      // One half-transparent corner makes alpha vary across each quad, so the result depends on
      // the order of blending.
      r[2].color = 0x80FFFFFFu;
      v.insert(v.end(), r.begin(), r.end());
    }
    DrawQuads(v, kFvfColorTex);
    results[i] = Pixels();
    // The same draws again after the count changes on the running device, queued work first.
    DrawQuads(v, kFvfColorTex);
    // Takes the next entry of the list, wrapping round: 0 goes to 1, 1 to 5 and 5 to 0, which
    // covers both growing and shrinking. The draws just issued are not read back first, so the
    // change has to cope with them.
    Dev()->SetWorkerThreads(workers[(i + 1) % 3]);
    EXPECT_EQ(Dev()->WorkerThreadCount(), workers[(i + 1) % 3]);
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF101010u, 1, 0);
    DrawQuads(v, kFvfColorTex);
    EXPECT_EQ(Pixels(), results[i]) << "workers " << workers[(i + 1) % 3];
    Dev()->SetTexture(0, nullptr);
    // The texture is unbound and released while its device is still open, since TearDown follows
    // within the loop.
    tex.Reset();
    TearDown();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

// Loader threads create and fill textures while the main thread draws (run under
// ThreadSanitizer in a separate build).
TEST_F(cGpuTest, TexturesCreatedOnAnotherThreadWhileDrawing) {
  Open(64, 64, true, 3);
  PixelCamera();
  PlainColour();
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread loader([&] {
    // Runs on until the main thread has asked it to stop and at least 20 textures exist. A short
    // drawing loop therefore cannot end the test before the loader has done its share, and a
    // failed creation is retried without being counted.
    while (!stop.load() || made.load() < 20) {
      cGpuRef<cGpuTexture> t;
      if (GpuCreateTexture(Dev(), 32, 32, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()) != GPU_OK) continue;
      cGpuLockedRect r{};
      if (t->LockRect(0, &r, nullptr, 0) == GPU_OK) {
        // Filled row by row, because the pitch may be larger than the 128 bytes of texels in a
        // row.
        for (int y = 0; y < 32; ++y) std::memset(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, 0x7F, 32 * 4);
        t->UnlockRect(0);
      }
      made.fetch_add(1);
    }
  });
  for (int frame = 0; frame < 30; ++frame) {
    Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1, 0);
    Dev()->BeginScene();
    // The left edge wanders between 0 and 6, so the pixel at 30, 30 checked at the end is covered
    // in each frame.
    DrawQuads(Rect(frame % 7, 3, 50, 60, 0xFF00FFFFu), kFvfColorTex);
    Dev()->EndScene();
    Dev()->Present();
  }
  stop = true;
  // The loader uses the device and captures these locals by reference, so it has to finish before
  // the checks and before the locals go out of scope.
  loader.join();
  EXPECT_GE(made.load(), 20);
  EXPECT_EQ(Pixel(30, 30), 0xFF00FFFFu);
}

TEST_F(cGpuTest, LightingOnUsesAmbientAndDiffuseLights) {
  Open(4, 4);
  PixelCamera();
  Dev()->SetRenderState(GPURS_LIGHTING, 1);
  Dev()->SetRenderState(GPURS_AMBIENT, 0xFF404040u);
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  Dev()->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_DIFFUSE);
  cGpuMaterial mat{{1, 0.5f, 0, 1}, {1, 1, 1, 1}, {}, {}, 0};
  Dev()->SetMaterial(&mat);
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1, 0);
  // No normals and the vertex colour as diffuse source: only the ambient term lights it.
  EXPECT_EQ(DrawQuads(Rect(0, 0, 4, 4, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
  // The grey is exactly the ambient colour. The material's orange diffuse would have made the
  // channels unequal.
  EXPECT_EQ(Pixel(1, 1), 0xFF404040u);
  // With normals facing a directional light the material's diffuse shows.
  struct cLitVertex {
    // The layout has to match the format passed to the draw: position, then normal, with no
    // colour. Without a vertex colour the diffuse value comes from the material.
    float x, y, z, nx, ny, nz;
  };
  std::vector<cLitVertex> v = {{0, 0, 0.5f, 0, 0, -1}, {4, 0, 0.5f, 0, 0, -1}, {4, 4, 0.5f, 0, 0, -1},
                               {0, 4, 0.5f, 0, 0, -1}};
  cGpuLight light{};
  light.Type = GPULIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  // The light travels along +z and the normals point along -z, so the quad faces it squarely and
  // receives its full strength.
  light.Direction = {0, 0, 1};
  Dev()->SetLight(0, &light);
  Dev()->LightEnable(0, true);
  // Ambient is switched off so that the directional light alone accounts for the result. The
  // material's 1, 0.5, 0 becomes FF, 80, 00, as 0.5 * 255 = 127.5 rounds up to 128.
  Dev()->SetRenderState(GPURS_AMBIENT, 0);
  EXPECT_EQ(DrawQuads(v, GPUFVF_XYZ | GPUFVF_NORMAL), GPU_OK);
  EXPECT_EQ(Pixel(1, 1), 0xFFFF8000u);
}

TEST_F(cGpuTest, TextureTransformCount2UsesTheThirdRowAsTranslation) {
  Open(4, 1);
  PixelCamera();
  // Each texel has its own number in the blue channel, so the expected row shows exactly which
  // texel each pixel picked.
  cGpuRef<cGpuTexture> tex = MakeTexture(4, 1, {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u});
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  Dev()->SetTextureStageState(0, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_COUNT2);
  cGpuMatrix m = cGpuMatrix::Identity();
  m.m[2][0] = 0.25f;  // (u, v, 1, 0): the third row shifts u by one texel
  Dev()->SetTransform(GPUTS_TEXTURE0, &m);
  DrawQuads(Rect(0, 0, 4, 1, ~0u), kFvfColorTex);
  // Each pixel shows the texel to its right. The last one goes past the edge and wraps to the
  // first, as the default address mode repeats the texture.
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000001u}));
}

TEST_F(cGpuTest, LineListsDrawWithDepthAndClipping) {
  Open(8, 4);
  PixelCamera();
  PlainColour();
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1, 0);
  // The first line fits the width exactly and must fill columns 0 to 7, both ends included. The
  // second runs from -20 to 30 and has to be clipped on both sides without leaving a gap.
  std::vector<cColorTexVertex> v = {{0, 1, 0.5f, 0xFFFF0000u, 0, 0}, {7, 1, 0.5f, 0xFFFF0000u, 0, 0},
                                    {-20, 3, 0.5f, 0xFF00FF00u, 0, 0}, {30, 3, 0.5f, 0xFF00FF00u, 0, 0}};
  cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, kFvfColorTex);
  Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
  Dev()->SetFVF(kFvfColorTex);
  cGpuRef<cGpuIndexBuffer> ib;
  Dev()->CreateIndexBuffer(8, 0, GPUFMT_INDEX16, GPUPOOL_MANAGED, ib.Out());
  void* p = nullptr;
  ib->Lock(0, 0, &p, 0);
  const uint16_t idx[4] = {0, 1, 2, 3};
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  Dev()->SetIndices(ib.Get());
  ASSERT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_LINELIST, 0, 0, 4, 0, 2), GPU_OK);
  std::vector<uint32_t> px = Pixels();
  // In a width of 8, entry 8 begins row 1 and entry 24 begins row 3, where the lines lie. Row 0
  // must stay clear, which shows that a line is not drawn a row too high.
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(px[8 + x], 0xFFFF0000u) << x;
    EXPECT_EQ(px[24 + x], 0xFF00FF00u) << x;
    EXPECT_EQ(px[x], 0u);
  }
}

TEST_F(cGpuTest, RecorderListsCallsInOrder) {
  Open(8, 8);
  cGpuCallLog log;
  // Attached only after Open, so the set-up calls are not in the log and the texture creation
  // below is its first entry.
  Dev()->SetRecorder(&log);
  cGpuRef<cGpuTexture> tex;
  Dev()->CreateTexture(2, 2, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, tex.Out());
  Dev()->SetRenderState(GPURS_ALPHATESTENABLE, 1);
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
  Dev()->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
  Dev()->SetTexture(0, nullptr);
  // The identifier is only known at run time, so the expected name is built from the texture
  // itself.
  const std::string texName = "tex#" + std::to_string(tex->GetId());
  // Filters by call name and keeps the order. The repeated SetTexture shows that each call gets
  // its own entry and that a null texture is written as null.
  EXPECT_EQ(log.Only({"SetRenderState", "SetTexture", "SetTextureStageState", "SetSamplerState"}),
            (std::vector<std::string>{"SetRenderState(15, 1)", "SetTexture(0, " + texName + ")",
                                      "SetTextureStageState(0, 1, 4)", "SetSamplerState(0, 6, 2)",
                                      "SetTexture(0, null)"}));
  EXPECT_EQ(log.Calls()[0], "CreateTexture(2, 2, 1, 0x0, 21, 1)");
  // The created object follows its call as an entry of its own, so a creation takes two places in
  // the log.
  EXPECT_EQ(log.Calls()[1], "  -> " + texName);
  // Detached here because the log is a local of the test, while the device belongs to the fixture
  // and outlives it.
  Dev()->SetRecorder(nullptr);
}

TEST_F(cGpuTest, BufferLocksAndDiscard) {
  Open(8, 8);
  cGpuRef<cGpuVertexBuffer> vb;
  ASSERT_EQ(Dev()->CreateVertexBuffer(64, GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY, 0, GPUPOOL_DEFAULT, vb.Out()), GPU_OK);
  Dev()->SetDiscardPoison(true);
  void* p = nullptr;
  // A size of 0 locks from the offset to the end, here all 64 bytes.
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), GPU_OK);
  std::memset(p, 0x11, 64);
  vb->Unlock();
  // The pointer returned is for offset 16, so its first byte is byte 16 of the buffer, filled by
  // the lock before.
  ASSERT_EQ(vb->Lock(16, 16, &p, GPULOCK_NOOVERWRITE), GPU_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0x11) << "appending keeps earlier contents";
  vb->Unlock();
  ASSERT_EQ(vb->Lock(0, 0, &p, GPULOCK_DISCARD), GPU_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p)[63], 0xCD) << "discard hands back fresh (poisoned) memory";
  vb->Unlock();
  // 60 + 8 = 68 runs past the 64 bytes. The next lock starts right at the end, where a size of 0
  // leaves nothing to lock.
  EXPECT_EQ(vb->Lock(60, 8, &p, 0), GPUERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(64, 0, &p, 0), GPUERR_INVALIDCALL);
  // The two refused locks must not count as locked, so there is nothing to unlock.
  EXPECT_EQ(vb->Unlock(), GPUERR_INVALIDCALL) << "not locked";
  cGpuRef<cGpuIndexBuffer> ib;
  EXPECT_EQ(Dev()->CreateIndexBuffer(64, 0, GPUFMT_INDEX32, GPUPOOL_MANAGED, ib.Out()), GPUERR_INVALIDCALL);
}

TEST_F(cGpuTest, TextureRulesOfThePlatform) {
  Open(8, 8);
  // Forces rows to be longer than their texels need, so that code which assumes tightly packed
  // rows shows up. The 5 texels of 2 bytes need 10 bytes, and the pitch must be more than that.
  Dev()->SetTexturePitchPadding(12);
  cGpuRef<cGpuTexture> t;
  ASSERT_EQ(Dev()->CreateTexture(5, 3, 1, 0, GPUFMT_R5G6B5, GPUPOOL_MANAGED, t.Out()), GPU_OK);
  cGpuLockedRect r{};
  ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), GPU_OK);
  EXPECT_GT(r.Pitch, 5 * 2);
  t->UnlockRect(0);
  cGpuSurfaceDesc d{};
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, GPUFMT_R5G6B5);
  EXPECT_EQ(d.Width, 5u);
  EXPECT_EQ(d.Pool, GPUPOOL_MANAGED);
  // The texture has a single level, so level 1 is already out of range.
  EXPECT_EQ(t->GetLevelDesc(1, &d), GPUERR_INVALIDCALL);

  cGpuRef<cGpuTexture> dxt;
  // Sizes that are not a multiple of four are rounded up to whole blocks: 6 texels need two blocks
  // across, at 16 bytes each, so a row of blocks takes at least 32 bytes.
  ASSERT_EQ(Dev()->CreateTexture(6, 5, 1, 0, GPUFMT_DXT3, GPUPOOL_MANAGED, dxt.Out()), GPU_OK);
  ASSERT_EQ(dxt->LockRect(0, &r, nullptr, 0), GPU_OK);
  EXPECT_GE(r.Pitch, 2 * 16) << "two blocks per block row";
  dxt->UnlockRect(0);

  cGpuRef<cGpuTexture> rt;
  ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, rt.Out()), GPU_OK);
  EXPECT_EQ(rt->LockRect(0, &r, nullptr, 0), GPUERR_INVALIDCALL) << "render targets are not lockable";
  EXPECT_EQ(Dev()->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()),
            GPUERR_INVALIDCALL);
  cGpuRef<cGpuTexture> sys;
  ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_R8G8B8, GPUPOOL_SYSTEMMEM, sys.Out()), GPU_OK);
  EXPECT_EQ(Dev()->SetTexture(0, sys.Get()), GPUERR_INVALIDCALL) << "system-memory textures are never bound";
  cGpuRef<cGpuTexture> v8;
  EXPECT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_V8U8, GPUPOOL_MANAGED, v8.Out()), GPU_OK);
  EXPECT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_YUY2, GPUPOOL_MANAGED, v8.Out()), GPU_OK);
  EXPECT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_L8, GPUPOOL_MANAGED, v8.Out()), GPUERR_INVALIDCALL);
  // The format query says no although creating a YUY2 texture succeeded above, so the two answers
  // have to be kept apart.
  EXPECT_EQ(m_adapter->CheckDeviceFormat(0, GPUDEVTYPE_HAL, GPUFMT_UNKNOWN, 0, GPURTYPE_TEXTURE, GPUFMT_YUY2),
            GPUERR_NOTAVAILABLE);
  EXPECT_EQ(m_adapter->CheckDeviceFormat(0, GPUDEVTYPE_HAL, GPUFMT_UNKNOWN, 0, GPURTYPE_TEXTURE, GPUFMT_DXT3), GPU_OK);
}

// A new texture reads as zero however it is reached (a lock, a sampling draw, its surface),
// though its memory is only cleared then; a DISCARD lock of the whole level gets it uncleared
// and hands the caller every texel to write.
TEST_F(cGpuTest, NewTexturesReadAsZeroUntilWritten) {
  Open(8, 8);
  PixelCamera();
  constexpr uint32_t kSize = 64;
  // Stores one value in each texel and steps by the pitch. The fatal assertion is allowed here
  // because the lambda returns nothing; the reader below returns a vector and has to use the
  // non-fatal kind.
  auto fill = [&](cGpuTexture* t, uint32_t flags, uint32_t value) {
    cGpuLockedRect r{};
    ASSERT_EQ(t->LockRect(0, &r, nullptr, flags), GPU_OK);
    for (uint32_t y = 0; y < kSize; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch), kSize, value);
    t->UnlockRect(0);
  };
  auto texels = [&](cGpuTexture* t) {
    std::vector<uint32_t> out;
    cGpuLockedRect r{};
    EXPECT_EQ(t->LockRect(0, &r, nullptr, GPULOCK_READONLY), GPU_OK);
    for (uint32_t y = 0; y < kSize; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.pBits) + y * r.Pitch);
      out.insert(out.end(), row, row + kSize);
    }
    t->UnlockRect(0);
    return out;
  };
  // Memory that held texels before, which a new texture of the same size may well be given.
  auto reused = [&]() {
    // Each texture is released at the end of its turn, so its memory, full of 0xAB bytes, is free
    // when the new texture is made. Leftover content would then show as 0xABABABAB instead of
    // zero.
    for (int i = 0; i < 4; ++i) {
      cGpuRef<cGpuTexture> old;
      EXPECT_EQ(Dev()->CreateTexture(kSize, kSize, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, old.Out()), GPU_OK);
      fill(old.Get(), 0, 0xABABABABu);
    }
    cGpuRef<cGpuTexture> t;
    EXPECT_EQ(Dev()->CreateTexture(kSize, kSize, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, t.Out()), GPU_OK);
    return t;
  };
  const std::vector<uint32_t> zero(kSize * kSize, 0u);

  cGpuRef<cGpuTexture> locked = reused();
  EXPECT_EQ(texels(locked.Get()), zero);

  cGpuRef<cGpuTexture> sampled = reused();
  Dev()->SetTexture(0, sampled.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  Dev()->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
  // Cleared to a colour other than zero, so that zero pixels afterwards prove that the quad was
  // drawn and sampled zeros.
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF123456u, 1, 0);
  // Shifted by half a pixel so that the quad spans the whole area of the 8 by 8 pixels, whose
  // centres lie on whole coordinates.
  ASSERT_EQ(DrawQuads(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu), kFvfColorTex), GPU_OK);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(64, 0u));
  Dev()->SetTexture(0, nullptr);

  cGpuRef<cGpuTexture> surfaced = reused();
  cGpuRef<cGpuSurface> surface;
  ASSERT_EQ(surfaced->GetSurfaceLevel(0, surface.Out()), GPU_OK);
  EXPECT_EQ(Pixels(surface.Get()), zero);
  surface.Reset();

  // A part locked for discarding keeps the rest cleared.
  cGpuRef<cGpuTexture> part = reused();
  const cGpuRect rect{0, 0, 4, 4};
  cGpuLockedRect r{};
  // Nothing is written into the locked 4 by 4 corner, and the whole level, corner included, must
  // still read as zero.
  ASSERT_EQ(part->LockRect(0, &r, &rect, GPULOCK_DISCARD), GPU_OK);
  part->UnlockRect(0);
  EXPECT_EQ(texels(part.Get()), zero);

  cGpuRef<cGpuTexture> whole = reused();
  // Here each texel is written under the discard lock, so the check is that no later clear wipes
  // what the caller stored.
  fill(whole.Get(), GPULOCK_DISCARD, 0x01020304u);
  EXPECT_EQ(texels(whole.Get()), std::vector<uint32_t>(kSize * kSize, 0x01020304u));
}

TEST_F(cGpuTest, CapsAndModes) {
  Open(8, 8);
  cGpuCaps caps{};
  Dev()->GetDeviceCaps(&caps);
  EXPECT_EQ(caps.TextureFilterCaps & (GPUPTFILTERCAPS_MINFANISOTROPIC | GPUPTFILTERCAPS_MAGFANISOTROPIC), 0u);
  EXPECT_EQ(caps.VertexShaderVersion, 0u);
  EXPECT_EQ(caps.PixelShaderVersion, 0u);
  cGpuConfig config;
  config.desktopWidth = 1920;
  config.desktopHeight = 1080;
  cGpuRef<cGpuAdapter> adapter(cGpuAdapter::Create(GPU_SDK_VERSION, config));
  // The only mode offered is the desktop's size, in the format asked for. A format that cannot be
  // displayed has no modes at all.
  EXPECT_EQ(adapter->GetAdapterModeCount(0, GPUFMT_X8R8G8B8), 1u);
  EXPECT_EQ(adapter->GetAdapterModeCount(0, GPUFMT_R8G8B8), 0u);
  cGpuDisplayMode mode{};
  ASSERT_EQ(adapter->EnumAdapterModes(0, GPUFMT_R5G6B5, 0, &mode), GPU_OK);
  EXPECT_EQ(mode.Width, 1920u);
  EXPECT_EQ(mode.Height, 1080u);
  EXPECT_EQ(mode.Format, GPUFMT_R5G6B5);

  // A smaller card's limit is only reported; more than the device can make never is.
  for (uint32_t reported : {1024u, 2 * GPU_MAX_TEXTURE_SIZE}) {
    config.reportedMaxTextureSize = reported;
    cGpuRef<cGpuAdapter> small(cGpuAdapter::Create(GPU_SDK_VERSION, config));
    ASSERT_EQ(small->GetDeviceCaps(0, GPUDEVTYPE_HAL, &caps), GPU_OK);
    // The smaller of the two wins: 1024 is passed on as it is, while twice the device's maximum is
    // cut back to that maximum.
    EXPECT_EQ(caps.MaxTextureWidth, std::min(reported, GPU_MAX_TEXTURE_SIZE));
    EXPECT_EQ(caps.MaxTextureHeight, std::min(reported, GPU_MAX_TEXTURE_SIZE));
  }
}

// Damaged vertex data (NaN, infinities, huge values) is clipped or dropped, never a fault.
TEST_F(cGpuTest, DegenerateVerticesAreHarmless) {
  Open(16, 16);
  PixelCamera();
  Dev()->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_MIRRORONCE);
  cGpuRef<cGpuTexture> tex = MakeTexture(2, 2, {~0u, 0u, ~0u, 0u});
  Dev()->SetTexture(0, tex.Get());
  const float nan = std::nanf(""), inf = INFINITY;
  // Two quads of four vertices. The first has a NaN position and NaN and infinite texture
  // coordinates among otherwise normal corners; the second has huge positions, a NaN and an
  // infinite depth, and texture coordinates far outside the range.
  std::vector<cColorTexVertex> v = {{nan, 0, 0.5f, ~0u, 0, 0},      {8, 0, 0.5f, ~0u, nan, 0},
                                    {8, 8, 0.5f, ~0u, 1, 1},        {0, 8, 0.5f, ~0u, inf, 1},
                                    {-1e30f, -1e30f, 0.5f, ~0u, 0, 0}, {1e30f, 0, 0.5f, ~0u, -3e9f, 0},
                                    {4, 1e30f, nan, ~0u, 1e20f, 1}, {3, 3, inf, ~0u, 0, 0}};
  EXPECT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
  // Linear filtering picks its texels differently from the default point filter, so the same
  // vertices are sent through it as well.
  Dev()->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
  EXPECT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
  // With a perspective projection the same data also goes through clipping and division with a w
  // that varies, instead of the flat camera's.
  cGpuMatrix proj = Perspective(1.0f, 1, 0.1f, 100);
  Dev()->SetTransform(GPUTS_PROJECTION, &proj);
  EXPECT_EQ(DrawQuads(v, kFvfColorTex), GPU_OK);
  // The pixel values do not matter here. Reading them back makes sure that the drawing has really
  // been carried out before the test ends.
  Pixels();
}

// A texture rewritten after a draw that produced no pixels (culled) is sampled afresh: stored
// formats other than 32-bit are decoded for sampling, and that copy must follow the lock.
TEST_F(cGpuTest, RewrittenTextureIsSampledAfresh) {
  Open(4, 4);
  PixelCamera();
  cGpuRef<cGpuTexture> tex;
  // A 16-bit format is needed, since this test is about the decoded copy used for sampling.
  ASSERT_EQ(Dev()->CreateTexture(1, 1, 1, 0, GPUFMT_R5G6B5, GPUPOOL_MANAGED, tex.Out()), GPU_OK);
  auto write = [&](uint16_t v) {
    cGpuLockedRect r{};
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), GPU_OK);
    std::memcpy(r.pBits, &v, 2);
    tex->UnlockRect(0);
  };
  write(0xF800);  // red
  Dev()->SetTexture(0, tex.Get());
  Dev()->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  std::vector<cColorTexVertex> culled = Rect(0, 0, 4, 4, ~0u);
  // Swapping two opposite corners reverses the winding, so the default culling removes both
  // triangles although the draw call itself is valid.
  std::swap(culled[1], culled[3]);
  Dev()->Present();
  DrawQuads(culled, kFvfColorTex);
  write(0x07E0);  // green
  DrawQuads(Rect(0, 0, 4, 4, ~0u), kFvfColorTex);
  // 0x07E0 sets all six green bits, which decode to full green with opaque alpha. Red would mean
  // that the copy decoded for the culled draw was used again.
  EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
}
