/*
 * Checks how a render target object captures drawing into a texture and shows the result. A test
 * gives the object to an owner, sets it up, then either captures (BeginDraw or BeginDrawPooled,
 * closed by FinishDraw or EndDraw) or hands over a ready texture with DrawTexture. The outcome is
 * read from the recorded GPU calls, the graphics state or the finished picture. Drawing happens
 * between BeginFrame and EndFrame, and the call log is cleared just before the step under test so
 * that earlier calls don't count.
 */
#include "engine/render/render_target_render_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/render_list.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class RenderTargetRenderObjectTest : public cRenderObjectTest {
protected:
    // Makes a new object on each call and passes its ownership to m_owner; the returned pointer is
    // borrowed. It is not a getter, so a test that needs the same object again must keep the
    // pointer.
    cRenderTargetRenderObject* Target() { return m_owner.Give(std::make_unique<cRenderTargetRenderObject>()); }
    // Keeps the order of recording, so back() is the latest matching call. A call matches when it
    // starts with the prefix; one that merely contains it does not.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : m_calls.Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    // Compares the depth range exactly, without a tolerance, because a restored viewport should
    // hold the very values that were saved.
    static bool SameViewport(const cGpuViewport& a, const cGpuViewport& b)
    {
        return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && a.MinZ == b.MinZ &&
               a.MaxZ == b.MaxZ;
    }

    // GoogleTest builds a fresh fixture for each test, so objects given to this owner don't carry
    // over.
    cTestOwner m_owner{"render_target"};
};

// A white square over the left half of the screen, drawn into a pooled target, comes back as one
// quad over the whole design rectangle, tinted red: without a model the capture is shown where it
// was taken, whatever the owner's placement (here one pixel of the right half).
TEST_F(RenderTargetRenderObjectTest, APooledCaptureShowsAsOneTintedQuadOverTheDesignRectangle)
{
    Resize(8, 4);
    // The design rectangle equals the screen size, so one design unit is one pixel and the picture
    // can be checked character by character.
    GetGraphics()->SetDesignRect({0, 0, 8, 4});
    cRenderTargetRenderObject* target = Target();
    target->SetColor(1.0f, 0.0f, 0.0f, 1.0f);
    m_owner.Place(Box(4.0f, 0.0f, 0.0f, 1.0f, 1.0f));
    // The content is a tree of its own, apart from m_owner, so drawing it into the target doesn't
    // draw the target object as well.
    cTestOwner content("content");
    auto* square = new cTestOwner("square", &content);
    square->Give(std::make_unique<cModelRenderObject>(true))->SetModel("quad");
    square->Place(Box(0.0f, 0.0f, 1.0f, 4.0f, 4.0f));

    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    m_camera.Apply();
    // Clears to zero alpha, so the half the square doesn't cover adds nothing when the capture is
    // shown.
    target->BeginDrawPooled(0x00000000u);
    EXPECT_EQ(graphics->GetRenderTargetDepth(), 1u);
    cRenderList list;
    std::vector<cRenderItem> items;
    list.DrawTree(&content, items, &m_camera);
    // EndDraw both unbinds the target and shows the capture, so it has to come before EndFrame.
    target->EndDraw();
    EXPECT_EQ(graphics->GetRenderTargetDepth(), 0u);
    EXPECT_EQ(graphics->GetCurrentRenderTarget(), nullptr);
    graphics->EndFrame(nullptr);
    // Four equal rows of eight pixels: the white square times the red tint gives R in columns 0 to
    // 3, and the untouched clear leaves dots in columns 4 to 7.
    EXPECT_EQ(Picture(), (std::vector<std::string>(4, "RRRR....")));
}

TEST_F(RenderTargetRenderObjectTest, AViewportDrawsAndShowsOnlyItsPartOfTheTarget)
{
    struct cCase {
        uint32_t width, height;
        const char* viewport;  // as set on the target
        const char* scale;     // texture matrix start while drawing
    };
    // The texture is 1024 x 1024, so a 512 x 256 part gives scales 512/1024 = 0.5 and 256/1024 =
    // 0.25. In the second case the width 2048 is cut to the texture's 1024, which gives a scale of
    // 1.
    const cCase cases[] = {
        {512, 256, "SetViewport(0, 0, 512, 256, 0, 1)", "SetTransform(16, {0.5,0,0,0,0,0.25,"},
        {2048, 256, "SetViewport(0, 0, 1024, 256, 0, 1)", "SetTransform(16, {1,0,0,0,0,0.25,"},
    };
    cGraphics* graphics = GetGraphics();
    // One texture serves both cases, so the second would also suffer if the first left its
    // rectangle or scale changed.
    std::unique_ptr<cDirectXTexture> texture = cDirectXTexture::Create(1024, 1024, 2, GPUPOOL_DEFAULT, true);
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.viewport);
        cRenderTargetRenderObject* target = Target();
        target->SetViewport(0, 0, c.width, c.height, 0.0f, 1.0f);
        graphics->BeginFrame();
        m_camera.Apply();
        // Taken after the frame and camera are set up, since this is the viewport that FinishDraw
        // has to bring back.
        const cGpuViewport before = graphics->GetAppliedViewport();
        m_calls.Clear();
        target->BeginDraw(0xFF00FF00u, texture.get());
        EXPECT_EQ(graphics->GetCurrentRenderTarget(), texture.get());
        // A copy, because the log is cleared further down and both searches need iterators into
        // one unchanging vector.
        std::vector<std::string> calls = m_calls.Calls();
        const auto clear = std::find(calls.begin(), calls.end(), "Clear(0, null, 7, 0xff00ff00, 1, 0)");
        ASSERT_NE(clear, calls.end());
        // The search starts at the clear, not at the beginning, so it checks the order too: the
        // viewport for the part must be set after the clear.
        EXPECT_NE(std::find(clear, calls.end(), c.viewport), calls.end());

        m_calls.Clear();
        // Unlike EndDraw, this is told which texture to show. The log from here on holds both the
        // switch back and the draw.
        target->FinishDraw(texture.get());
        EXPECT_EQ(graphics->GetCurrentRenderTarget(), nullptr);
        const std::vector<std::string> targets = Matching("SetRenderTarget(");
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].find("tex#"), std::string::npos) << "the back buffer, not the target";
        // One quad: four vertices and two triangles.
        EXPECT_EQ(Matching("DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)").size(), 1u);
        const std::vector<std::string> matrices = Matching("SetTransform(16,");
        // Stops the test here if no matrix was recorded, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(matrices.empty());
        EXPECT_EQ(matrices.back().rfind(c.scale, 0), 0u) << matrices.back();
        // Both come back: the viewport drawn on and the texture's whole image.
        EXPECT_TRUE(SameViewport(graphics->GetAppliedViewport(), before));
        EXPECT_EQ(texture->m_rect.right, 1024);
        EXPECT_EQ(texture->m_rect.bottom, 1024);
        EXPECT_EQ(texture->m_scaleU, 1.0f);
        EXPECT_EQ(texture->m_scaleV, 1.0f);
        graphics->EndFrame(nullptr);
    }
}

// A texture drawn without a capture restores no viewport: none was saved.
TEST_F(RenderTargetRenderObjectTest, DrawingWithoutACaptureKeepsTheViewport)
{
    cRenderTargetRenderObject* target = Target();
    target->SetViewport(0, 0, 512, 256, 0.0f, 1.0f);
    std::unique_ptr<cDirectXTexture> texture = cDirectXTexture::Create(1024, 1024, 2, GPUPOOL_DEFAULT, true);
    GetGraphics()->BeginFrame();
    // Cleared after BeginFrame, so a viewport set by the frame's own start can't be mistaken for a
    // restored one.
    m_calls.Clear();
    target->DrawTexture(texture.get());
    EXPECT_TRUE(Matching("SetViewport(").empty());
    // The part set on the object still applies without a capture: 512/1024 = 0.5 and 256/1024 =
    // 0.25.
    EXPECT_EQ(Matching("SetTransform(16,").back().rfind("SetTransform(16, {0.5,0,0,0,0,0.25,", 0), 0u);
    EXPECT_EQ(texture->m_scaleU, 1.0f);
    GetGraphics()->EndFrame(nullptr);
}

TEST_F(RenderTargetRenderObjectTest, WithAModelTheFirstPartTakesTheTexture)
{
    cRenderTargetRenderObject* target = Target();
    target->SetModel("quad.three");
    ASSERT_TRUE(target->GetInstance().AreMaterialsBound()) << "bound when set";
    target->SetColor(0.0f, 0.0f, 1.0f, 1.0f);
    std::unique_ptr<cDirectXTexture> texture = NewRenderTexture();
    GetGraphics()->BeginFrame();
    m_calls.Clear();
    target->DrawTexture(texture.get());
    GetGraphics()->EndFrame(nullptr);
    const std::vector<cMaterialController>& parts = target->GetInstance().GetParts();
    EXPECT_EQ(parts[0].GetStageTexture(0), texture.get());
    EXPECT_NE(parts[1].GetStageTexture(0), texture.get());
    // Three draws, one for each part of the model, while the check below finds the texture bound
    // just once, for the first part.
    EXPECT_EQ(Matching("DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)").size(), 3u);
    EXPECT_EQ(Matching("SetTexture(0, tex#" + std::to_string(texture->GetTexture()->GetId()) + ")").size(), 1u);
    // PackColorARGB takes alpha first and SetColor takes it last, so (1, 0, 0, 1) here is the same
    // opaque blue as (0, 0, 1, 1) above. Equal counts mean that no call set this state to another
    // value.
    EXPECT_EQ(Matching("SetRenderState(60, " + std::to_string(PackColorARGB(1.0f, 0.0f, 0.0f, 1.0f)) + ")").size(),
              Matching("SetRenderState(60").size())
        << "drawn in the colour";
    // The model lives in the instance, so the object reports no mesh of its own, yet the owner's
    // bounds still follow the model.
    EXPECT_EQ(target->GetMesh(), nullptr);
    EXPECT_EQ(m_owner.GetTransform().m_localBounds.m_max, (cVector3{1.0f, 1.0f, 1.0f}));
}

TEST_F(RenderTargetRenderObjectTest, FilterSetsTheModelsFirstPartNeverTheOwnMaterial)
{
    cRenderTargetRenderObject* target = Target();
    // The property is accepted before there is a model, so an owner may set it in either order
    // without an error.
    EXPECT_TRUE(m_owner.SetProperty("filter", "linear")) << "bound at Attach; nothing to filter yet";
    target->SetModel("quad.three");
    // "true" means the same as "linear". "nearest" comes last, after a 1, so its 0 has to be
    // written and can't pass as a leftover default.
    const std::pair<const char*, int32_t> cases[] = {{"linear", 1}, {"anisotropic", 2}, {"true", 1}, {"nearest", 0}};
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        m_owner.SetProperty("filter", text);
        const std::vector<cMaterialController>& parts = target->GetInstance().GetParts();
        EXPECT_EQ(parts[0].m_material->m_stages[0].m_sampler->filter, code);
        // The other two parts and the object's own material must stay at 0 in each round, which
        // shows that their samplers are not shared with the first part.
        EXPECT_EQ(parts[1].m_material->m_stages[0].m_sampler->filter, 0);
        EXPECT_EQ(parts[2].m_material->m_stages[0].m_sampler->filter, 0);
        EXPECT_EQ(target->GetMaterial()->m_stages[0].m_sampler->filter, 0);
    }
}

TEST_F(RenderTargetRenderObjectTest, AnimationPlaysWithoutFadesAndIgnoresResumeRunningAndProgress)
{
    cRenderTargetRenderObject* target = Target();
    target->SetModel("quad.anim");
    std::vector<std::string>& journal = cRecordingAnimator::s_journal;
    // The journal is static and outlives a test, so it is emptied here, after SetModel, to hold
    // just the calls below.
    journal.clear();
    target->PlayAnimation("walk");
    target->ResumeAnimation();
    target->SetAnimationProgress(0.5f);
    target->SetAnimationRunning(false);
    target->SetAnimationTime(1.0f);
    target->Update(0.25f);
    // Six calls were made but three reach the animator: resuming, setting the progress and setting
    // the running state leave no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"Play 0 walk weight 1 fades 0 0", "SetTime 1", "Update 0.25"}));
    EXPECT_TRUE(target->IsAnimationPlaying("walk"));
    // The object doesn't track a current animation: "walk" plays, yet it is not current and the
    // name is empty. Running stays true even after SetAnimationRunning(false).
    EXPECT_FALSE(target->IsCurrentAnimation("walk"));
    EXPECT_EQ(target->GetAnimationName(), "");
    EXPECT_TRUE(target->IsAnimationRunning());
    EXPECT_FLOAT_EQ(target->GetAnimationLength(), 2.0f);

    // Without a model the bounds stay as they were.
    cTestOwner bare("bare");
    auto* plain = bare.Give(std::make_unique<cRenderTargetRenderObject>());
    // The flag is lowered first, so that UpdateBounds would be caught if it raised it.
    bare.GetTransform().m_boundsDirty = false;
    plain->UpdateBounds();
    EXPECT_FALSE(bare.GetTransform().m_boundsDirty);
}

}  // namespace
