/*
 * Checks which device calls the graphics layer sends for stage, blend, sampler, depth, texture and
 * transform settings, and what it keeps cached. The main fixture opens a device and a frame, so
 * its tests start from the states the frame left current. Expected calls are built as text and
 * compared with the log, often as a complete ordered list, where an extra or reordered call also
 * fails. The orientation test needs no device, and the letterbox test opens its own in fullscreen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/directx_texture.h"
#include "render_test_support.h"

namespace {

// The text must match the call log character for character, spaces after commas included, because
// calls are compared as whole strings.
std::string Tss(int stage, int type, uint32_t value)
{
    return "SetTextureStageState(" + std::to_string(stage) + ", " + std::to_string(type) + ", " + std::to_string(value) +
           ")";
}
// The value is written as an unsigned decimal, as in the log: the colour 0xFFFF7F00 reads
// 4294934272.
std::string Rs(int state, uint32_t value)
{
    return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")";
}
std::string Ss(int sampler, int type, uint32_t value)
{
    return "SetSamplerState(" + std::to_string(sampler) + ", " + std::to_string(type) + ", " + std::to_string(value) +
           ")";
}

StageState Record(int colorOp, int colorArg1, int colorArg2, int alphaOp, int alphaArg1, int alphaArg2)
{
    StageState s;
    s.colorOp = colorOp;
    s.colorArg1 = colorArg1;
    s.colorArg2 = colorArg2;
    s.alphaOp = alphaOp;
    s.alphaArg1 = alphaArg1;
    s.alphaArg2 = alphaArg2;
    return s;
}

class RenderStateTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        m_graphics = Open(Desktop(320, 240), Mode(320, 240, false));
        // The frame stays open through the test body and is ended in TearDown. BeginFrame sends
        // states of its own, so the log is emptied after it rather than before.
        m_graphics->BeginFrame();
        m_calls.Clear();
    }
    void TearDown() override
    {
        m_graphics->EndFrame(nullptr);
        cGraphicsTest::TearDown();
    }
    cGraphics* m_graphics = nullptr;
};

TEST_F(RenderStateTest, ARepeatedStageRecordSendsNothingTheSecondTime)
{
    const StageState record = Record(GPUTOP_SELECTARG1, GPUTA_DIFFUSE, GPUTA_CURRENT, GPUTOP_MODULATE, GPUTA_TEXTURE,
                                     GPUTA_DIFFUSE);
    m_graphics->ApplyStageState(1, record);
    // Only differences go out: ALPHAARG1 is missing here since stage 1 already held GPUTA_TEXTURE.
    // After a mode change, when the cache matches nothing, a record takes six calls.
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Tss(1, GPUTSS_COLOROP, GPUTOP_SELECTARG1),
                                                          Tss(1, GPUTSS_COLORARG1, GPUTA_DIFFUSE),
                                                          Tss(1, GPUTSS_ALPHAOP, GPUTOP_MODULATE),
                                                          Tss(1, GPUTSS_COLORARG2, GPUTA_CURRENT),
                                                          Tss(1, GPUTSS_ALPHAARG2, GPUTA_DIFFUSE)}));
    m_calls.Clear();
    m_graphics->ApplyStageState(1, record);
    EXPECT_TRUE(m_calls.Calls().empty());

    // A new coordinate set sends the index with the generation flags.
    StageState moved = record;
    moved.texCoordSet = 3;
    m_graphics->ApplyStageState(1, moved);
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Tss(1, GPUTSS_TEXCOORDINDEX, 3)}));
}

TEST_F(RenderStateTest, TextureFactorStatesAreSentEveryTime)
{
    // The frame's stage-0 record uses the texture factor.
    const StageState record = m_graphics->GetCachedStageState(0);
    ASSERT_EQ(record.colorArg2, GPUTA_TFACTOR);
    m_graphics->m_materialColor[0] = 1.0f;
    m_graphics->m_materialColor[1] = 0.5f;
    m_graphics->m_materialColor[2] = 0.0f;
    m_graphics->m_materialColor[3] = 1.0f;
    for (int i = 0; i < 2; ++i) {
        m_calls.Clear();
        m_graphics->ApplyStageState(0, record);
        // The colour can change while the record stays the same, so a matching record must not
        // suppress the factor. Channels pack as alpha, red, green, blue and are truncated: 0.5 *
        // 255 = 127.5 gives 7F.
        EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_TEXTUREFACTOR, 0xFFFF7F00u)})) << i;
    }
}

TEST_F(RenderStateTest, WithLightingATextureFactorBecomesAMaterialAndStageZeroTakesTheDiffuse)
{
    m_graphics->SetLighting(true);
    const StageState record = Record(GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_TFACTOR, GPUTOP_MODULATE, GPUTA_TEXTURE,
                                     GPUTA_TFACTOR);
    for (int i = 0; i < 2; ++i) {
        m_calls.Clear();
        m_graphics->ApplyStageState(0, record);
        // With lighting on, the material carries the colour, white here, and the stage picks it up
        // as the lit diffuse.
        EXPECT_EQ(CountCalls("SetMaterial(1 1 1 1, 1 1 1 1, 0 0 0 0, 0 0 0 0, 0)"), 1) << i;
        EXPECT_TRUE(HasCall(Rs(GPURS_DIFFUSEMATERIALSOURCE, GPUMCS_MATERIAL)));
        // The log is emptied at the start of each pass, so both arguments must go out on the
        // second pass too, although the cache already holds the diffuse by then.
        EXPECT_TRUE(HasCall(Tss(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE)));
        EXPECT_TRUE(HasCall(Tss(0, GPUTSS_ALPHAARG2, GPUTA_DIFFUSE)));
        // 60 is the texture factor state, which must stay untouched while the material stands in
        // for it.
        EXPECT_EQ(CountCalls("SetRenderState(60,"), 0);
    }
    // The cache keeps what the device was given, not what the record asked for.
    EXPECT_EQ(m_graphics->GetCachedStageState(0).colorArg2, GPUTA_DIFFUSE);
    EXPECT_EQ(m_graphics->GetCachedStageState(0).alphaArg2, GPUTA_DIFFUSE);
    // Other stages keep their own second arguments.
    m_graphics->ApplyStageState(1, record);
    EXPECT_EQ(m_graphics->GetCachedStageState(1).colorArg2, GPUTA_TFACTOR);
}

TEST_F(RenderStateTest, BlendDescriptionsIntern)
{
    BlendState a, b;
    b.src = GPUBLEND_ONE;
    b.dest = GPUBLEND_ZERO;
    // Factors have no effect while blending is off, so descriptions that differ in them alone
    // share one state; once enabled, the same difference separates them.
    EXPECT_EQ(m_graphics->GetBlendState(a), m_graphics->GetBlendState(b));  // both disabled
    a.enabled = b.enabled = true;
    EXPECT_NE(m_graphics->GetBlendState(a), m_graphics->GetBlendState(b));
    BlendState c = b;
    EXPECT_EQ(m_graphics->GetBlendState(b), m_graphics->GetBlendState(c));

    SamplerState s1, s2;
    s2.addressU = GPUTADDRESS_CLAMP;
    EXPECT_NE(m_graphics->GetSamplerState(s1), m_graphics->GetSamplerState(s2));
    EXPECT_EQ(m_graphics->GetSamplerState(s1), m_graphics->GetSamplerState(SamplerState{}));
}

TEST_F(RenderStateTest, ApplyingBlendStatesSendsOnlyChanges)
{
    // The frame reset left the enabled default (alpha blending, separate alpha) current.
    BlendState alpha;
    alpha.enabled = true;
    m_graphics->ApplyBlendState(m_graphics->GetBlendState(alpha));
    EXPECT_TRUE(m_calls.Calls().empty());

    BlendState additive = alpha;
    // The separate-alpha switch goes out along with the changed factor even though 1 was already
    // current.
    additive.dest = GPUBLEND_ONE;
    m_graphics->ApplyBlendState(m_graphics->GetBlendState(additive));
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_DESTBLEND, GPUBLEND_ONE),
                                                          Rs(GPURS_SEPARATEALPHABLENDENABLE, 1)}));
    m_calls.Clear();
    BlendState same = alpha;
    // With the alpha factors equal to the colour ones, separate alpha blending is not needed, so
    // its switch goes to 0 and the alpha factors themselves are not sent.
    same.alphaSrc = GPUBLEND_SRCALPHA;
    same.alphaDest = GPUBLEND_INVSRCALPHA;
    m_graphics->ApplyBlendState(m_graphics->GetBlendState(same));
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA),
                                                          Rs(GPURS_SEPARATEALPHABLENDENABLE, 0)}));
    m_calls.Clear();
    m_graphics->ApplyBlendState(m_graphics->GetBlendState(BlendState{}));
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_ALPHABLENDENABLE, 0)}));
}

TEST_F(RenderStateTest, TheFrameResetSendsEveryBlendState)
{
    // The frame begun in SetUp has already made these values current, so seeing the calls again
    // shows that the reset does not compare with the current state.
    m_graphics->ResetFrameStates();
    for (const std::string& call :
         {Rs(GPURS_ALPHABLENDENABLE, 1), Rs(GPURS_BLENDOP, GPUBLENDOP_ADD), Rs(GPURS_SRCBLEND, GPUBLEND_SRCALPHA),
          Rs(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA), Rs(GPURS_SEPARATEALPHABLENDENABLE, 1),
          Rs(GPURS_BLENDOPALPHA, GPUBLENDOP_ADD), Rs(GPURS_SRCBLENDALPHA, GPUBLEND_ONE),
          Rs(GPURS_DESTBLENDALPHA, GPUBLEND_INVSRCALPHA)})
        EXPECT_TRUE(HasCall(call)) << call;
}

TEST_F(RenderStateTest, SamplerStates)
{
    SamplerState clampLinear;
    clampLinear.addressU = clampLinear.addressV = GPUTADDRESS_CLAMP;
    // Filter 1 is linear within a mip level and point between levels.
    clampLinear.filter = 1;
    m_graphics->ApplySamplerState(2, m_graphics->GetSamplerState(clampLinear));
    EXPECT_EQ(m_calls.Calls(),
              (std::vector<std::string>{Ss(2, GPUSAMP_ADDRESSU, 3), Ss(2, GPUSAMP_ADDRESSV, 3),
                                        Ss(2, GPUSAMP_MINFILTER, GPUTEXF_LINEAR), Ss(2, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR),
                                        Ss(2, GPUSAMP_MIPFILTER, GPUTEXF_POINT)}));
    m_calls.Clear();
    m_graphics->ApplySamplerState(2, m_graphics->GetSamplerState(clampLinear));
    EXPECT_TRUE(m_calls.Calls().empty());

    // Anisotropic falls back to linear on a device without anisotropic filtering.
    SamplerState aniso;
    aniso.filter = 2;
    m_graphics->ApplySamplerState(0, m_graphics->GetSamplerState(aniso));
    EXPECT_TRUE(HasCall(Ss(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR)));
    m_calls.Clear();
    SamplerState unknown;
    // An unknown filter number leaves the filter states alone. The two address calls repeat the
    // values of the state before, so a different sampler state is not compared field by field.
    unknown.filter = 9;
    m_graphics->ApplySamplerState(0, m_graphics->GetSamplerState(unknown));
    EXPECT_EQ(m_calls.Calls().size(), 2u);  // addresses only
}

TEST_F(RenderStateTest, AModeChangeInvalidatesTheStageCacheAndResetsEverySampler)
{
    ASSERT_TRUE(m_graphics->ApplyVideoMode(Mode(320, 240, false)));
    for (int stage = 0; stage < 8; ++stage) {
        const StageState& s = m_graphics->GetCachedStageState(stage);
        // The value left in these fields matches none that a record here uses, so the next record
        // differs in all six and is sent in full, as stage 3 shows below.
        for (int32_t field : {s.colorOp, s.alphaOp, s.colorArg1, s.colorArg2, s.alphaArg1, s.alphaArg2})
            EXPECT_EQ(field, 0x00FFFFFF) << stage;
        EXPECT_TRUE(HasCall(Ss(stage, GPUSAMP_MINFILTER, GPUTEXF_POINT))) << stage;
        EXPECT_TRUE(HasCall(Ss(stage, GPUSAMP_MAGFILTER, GPUTEXF_POINT))) << stage;
        EXPECT_TRUE(HasCall(Ss(stage, GPUSAMP_MAXANISOTROPY, 4))) << stage;
    }
    for (const std::string& call : {Rs(GPURS_ZENABLE, 1), Rs(GPURS_ZWRITEENABLE, 1), Rs(GPURS_LIGHTING, 0),
                                    Rs(GPURS_AMBIENT, 0xFFFFFFFFu), Rs(GPURS_INDEXEDVERTEXBLENDENABLE, 0),
                                    Rs(GPURS_VERTEXBLEND, 0), Rs(GPURS_ZFUNC, GPUCMP_LESSEQUAL)})
        EXPECT_TRUE(HasCall(call)) << call;
    m_calls.Clear();
    const StageState record = Record(GPUTOP_SELECTARG1, GPUTA_DIFFUSE, GPUTA_CURRENT, GPUTOP_SELECTARG1, GPUTA_DIFFUSE,
                                     GPUTA_CURRENT);
    m_graphics->ApplyStageState(3, record);
    EXPECT_EQ(m_calls.Calls(),
              (std::vector<std::string>{Tss(3, GPUTSS_COLOROP, GPUTOP_SELECTARG1), Tss(3, GPUTSS_COLORARG1, GPUTA_DIFFUSE),
                                        Tss(3, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1), Tss(3, GPUTSS_ALPHAARG1, GPUTA_DIFFUSE),
                                        Tss(3, GPUTSS_COLORARG2, GPUTA_CURRENT), Tss(3, GPUTSS_ALPHAARG2, GPUTA_CURRENT)}));
}

TEST_F(RenderStateTest, DepthAndZWrite)
{
    m_graphics->EnableDepth(true);
    EXPECT_TRUE(m_calls.Calls().empty());
    m_graphics->EnableDepth(false);
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_ZENABLE, 0), Rs(GPURS_ZWRITEENABLE, 0)}));
    m_calls.Clear();
    // With no depth available the request is dropped: depth stays off and nothing is sent.
    m_graphics->m_depthAvailable = false;
    m_graphics->EnableDepth(true);
    EXPECT_FALSE(m_graphics->IsDepthOn());
    EXPECT_TRUE(m_calls.Calls().empty());

    m_graphics->SetZWriteCached(true);
    EXPECT_TRUE(m_calls.Calls().empty());
    // SetZWriteCached skips a value it already holds, while SetZWrite sends regardless, hence two
    // calls for the same value.
    m_graphics->SetZWriteCached(false);
    m_graphics->SetZWrite(false);
    EXPECT_EQ(CountCalls(Rs(GPURS_ZWRITEENABLE, 0)), 2);
}

TEST_F(RenderStateTest, UnbindingATextureDisablesLaterStages)
{
    std::unique_ptr<cDirectXTexture> texture = NewWhiteTexture();
    m_graphics->SetTexture(2, texture.get());
    EXPECT_EQ(m_graphics->GetCurrentTexture(2), texture.get());
    m_calls.Clear();
    m_graphics->SetTexture(2, nullptr);
    EXPECT_EQ(m_calls.Calls()[0], "SetTexture(2, null)");
    EXPECT_EQ(m_calls.Calls()[1], Tss(2, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_DISABLE));
    EXPECT_EQ(m_graphics->GetCurrentTexture(2), nullptr);
    // In the fixed pipeline a disabled stage ends the cascade, so the stages after 2 take no part
    // either.
    EXPECT_EQ(m_graphics->GetCachedStageState(2).colorOp, GPUTOP_DISABLE);
    m_calls.Clear();
    m_graphics->SetTexture(2, nullptr);  // nothing bound: only the texture factor of the stage record
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Rs(GPURS_TEXTUREFACTOR, 0xFFFFFFFFu)}));
    // Destroying a bound texture unbinds it.
    m_graphics->SetTexture(0, texture.get());
    // The stage holds a raw pointer, so destroying the texture has to take it out of the stage, or
    // the pointer would dangle.
    texture.reset();
    EXPECT_EQ(m_graphics->GetCurrentTexture(0), nullptr);
}

TEST_F(RenderStateTest, TransformsKeepTheSharedProducts)
{
    cMatrix world, view, projection;
    world.MakeTranslation({1, 2, 3});
    view.MakeTranslation({0, 0, 5});
    projection.MakePerspective(1.0f, 0.75f, 1.0f, 100.0f);
    // World is set first, so the later view and projection setters must refresh the combined
    // product as well. Vectors are rows, so the product runs world, view, projection.
    m_graphics->SetWorldMatrix(world);
    m_graphics->SetView(view);
    m_graphics->SetProjection(projection);
    const cRenderGlobals& g = GetRenderGlobals();
    const cMatrix viewProjection = view * projection;
    const cMatrix all = world * viewProjection;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(g.viewProjection.m[i], viewProjection.m[i]);
        EXPECT_FLOAT_EQ(g.worldViewProjection.m[i], all.m[i]);
    }
    EXPECT_EQ(CountCalls("SetTransform(256,"), 1);
    EXPECT_EQ(CountCalls("SetTransform(2,"), 1);
    EXPECT_EQ(CountCalls("SetTransform(3,"), 1);

    // A texture matrix without generated coordinates has its translation moved to the third row.
    cMatrix t;
    t.MakeTranslation({0.25f, 0.5f, 0});
    m_calls.Clear();
    // Two-component coordinates enter the matrix as (u, v, 1), so a shift takes effect from m[2],
    // not from m[3], where MakeTranslation puts it. The matrix is read back from the device to
    // check the moved 0.25 and 0.5.
    m_graphics->SetTextureMatrix(1, t);
    cGpuMatrix sent{};
    GetGpuDevice()->GetTransform(GPUTS_TEXTURE0 + 1, &sent);
    EXPECT_FLOAT_EQ(sent.m[2][0], 0.25f);
    EXPECT_FLOAT_EQ(sent.m[2][1], 0.5f);
    EXPECT_TRUE(HasCall(Tss(1, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_COUNT2)));
}

TEST_F(RenderStateTest, FixedStatesAndShaderMode)
{
    // Channels are truncated to bytes below an alpha of FF: 0.1 * 255 = 25.5 gives 19, 0.2 gives
    // 51 or 33 in hex, and 0.4 gives 102 or 66 in hex.
    m_graphics->SetAmbient(0.1f, 0.2f, 0.4f, 1.0f);
    m_graphics->SetVertexBlend(true);
    m_graphics->SetVertexBlend(false);
    m_graphics->SetLighting(true);
    cMatrix bone;
    // Matrix n goes to transform 256 + n, so 2 gives 258; a new cMatrix is the identity.
    m_graphics->SetWorldMatrixN(2, bone);
    EXPECT_EQ(m_calls.Calls(),
              (std::vector<std::string>{Rs(GPURS_AMBIENT, 0xFF193366u), Rs(GPURS_INDEXEDVERTEXBLENDENABLE, 1),
                                        Rs(GPURS_VERTEXBLEND, GPUVBF_3WEIGHTS), Rs(GPURS_INDEXEDVERTEXBLENDENABLE, 0),
                                        Rs(GPURS_VERTEXBLEND, GPUVBF_DISABLE), Rs(GPURS_LIGHTING, 1),
                                        "SetTransform(258, {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})"}));
    EXPECT_TRUE(m_graphics->GetLighting());

    StageState record = m_graphics->GetCachedStageState(1);
    // Stage 1 is put on coordinate set 0 so that shader mode has something to change: it sends the
    // stage's own number, 1. The repeated begin and end add no calls.
    record.texCoordSet = 0;
    m_graphics->ApplyStageState(1, record);
    m_calls.Clear();
    m_graphics->BeginShaderMode();
    m_graphics->BeginShaderMode();
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{Tss(1, GPUTSS_TEXCOORDINDEX, 1)}));
    // -1 matches no real coordinate set, so the next stage record that names one has to send it
    // again.
    EXPECT_EQ(m_graphics->GetCachedStageState(1).texCoordSet, -1);
    m_calls.Clear();
    m_graphics->EndShaderMode();
    m_graphics->EndShaderMode();
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{"SetVertexShader(null)", "SetPixelShader(null)"}));
}

// Plays a device that cannot turn its picture, so that SetMode meets a refusal from CanRotate.
class cFixedOrientation : public cOrientationTransform {
public:
    bool CanRotate() override { return false; }
};

TEST(OrientationTransformTest, ModesAndTheRotationGuard)
{
    cOrientationTransform free;
    // The translation is a marker: it survives a call that changes nothing and is gone once
    // SetMode rebuilds the matrices.
    free.m_matrices[1].MakeTranslation({1, 2, 3});
    free.SetMode(0, false);  // unchanged: the matrices stay
    EXPECT_EQ(free.m_matrices[1].m[12], 1.0f);
    free.SetMode(1, true);
    EXPECT_EQ(free.m_mode, 1);
    EXPECT_TRUE(free.m_renderTarget);
    EXPECT_EQ(free.m_matrices[1].m[12], 0.0f);
    free.SetMode(4, true);
    EXPECT_EQ(free.m_mode, 4);

    cFixedOrientation fixed;
    fixed.SetMode(2, false);
    // Mode 8 is refused and 2 stays, but the render-target flag is taken all the same. Mode 2 was
    // accepted just before, so the guard does not block every change of mode.
    fixed.SetMode(8, true);  // a turn the device cannot make
    EXPECT_EQ(fixed.m_mode, 2);
    EXPECT_TRUE(fixed.m_renderTarget);
}

// Fullscreen 1024 x 768 on a 1280 x 720 desktop: a 960 x 720 picture at x 160.
class LetterboxTest : public cGraphicsTest {};

TEST_F(LetterboxTest, ViewportsAndScissorsMoveByTheLetterbox)
{
    cGraphics* graphics = Open(Desktop(1280, 720), Mode(1024, 768, false, true));
    // A 4:3 picture 720 high is 960 wide, which leaves (1280 - 960) / 2 = 160 on either side.
    ASSERT_EQ(graphics->GetLetterboxX(), 160);
    graphics->BeginFrame();
    EXPECT_EQ(graphics->GetScreenViewport().X, 160u);
    EXPECT_EQ(graphics->GetScreenViewport().Width, 960u);
    m_calls.Clear();
    // The device gets 10 + 160 = 170. GetAppliedViewport still reports the caller's 10, while
    // GetViewportBox uses the shifted position; y has no offset, so its lower edge is 20 + 50 =
    // 70.
    graphics->SetViewport({10, 20, 100, 50, 0.0f, 1.0f});
    EXPECT_TRUE(HasCall("SetViewport(170, 20, 100, 50, 0, 1)"));
    EXPECT_EQ(graphics->GetAppliedViewport().X, 10u);
    const cBoundingBox box = graphics->GetViewportBox();
    EXPECT_EQ(box.m_min.x, 170.0f);
    EXPECT_EQ(box.m_max.y, 70.0f);

    m_calls.Clear();
    graphics->SetScissorRect({0, 0, 50, 50});
    EXPECT_TRUE(m_calls.Calls().empty());  // the scissor test is off
    graphics->SetScissorTest(true);
    // The rectangle is clamped first and shifted after: -20 becomes 0 and then 160, 5000 becomes
    // 1280 and then 1440, and 900 becomes 720. In the other order the left edge would come out as
    // 140.
    graphics->SetScissorRect({-20, 10, 5000, 900});
    EXPECT_TRUE(HasCall("SetScissorRect(160, 10, 1440, 720)"));
    graphics->EndFrame(nullptr);
}

} // namespace
