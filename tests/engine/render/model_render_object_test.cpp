/*
 * Tests the render object that puts a model instance under an owner: text attributes become
 * material state, animation calls go on to the animator, and textures are bound at once or on
 * demand. Objects are handed to an owner first and given a model second, because before they are
 * attached nothing loads or draws. Rendering is judged by the device calls of one frame. Animation
 * is judged by a journal that the recording animators share, so a test empties it before it starts
 * to count.
 */
#include "engine/render/model_render_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/graphics_resource.h"
#include "engine/render/outline_renderer.h"
#include "engine/render/render_globals.h"
#include "engine/render/render_target_render_object.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class ModelRenderObjectTest : public cRenderObjectTest {
protected:
    cModelRenderObject* Model(const std::string& name, bool immediate = false)
    {
        // Give takes ownership and attaches the object; the raw pointer stays usable as long as
        // the owner keeps it. SetModel has to come afterwards, since an unattached object finds no
        // mesh node.
        cModelRenderObject* model = m_owner.Give(std::make_unique<cModelRenderObject>(immediate));
        model->SetModel(name);
        return model;
    }
    // The calls of one Render inside a frame.
    std::vector<std::string> RenderCalls(cRenderObject& object)
    {
        GetGraphics()->BeginFrame();
        // Drops what BeginFrame issued, so that the list starts with the first call of Render.
        m_calls.Clear();
        object.Render();
        std::vector<std::string> calls = m_calls.Calls();
        GetGraphics()->EndFrame(nullptr);
        return calls;
    }
    // rfind with position 0 can match only at the very start, which makes it a prefix test that
    // keeps the calls in order.
    static std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    static std::string TextureName(cDirectXTexture* texture)
    {
        // Spells the call as the recorder writes it, so a texture can be recognised by its id on
        // stage 0.
        return "SetTexture(0, tex#" + std::to_string(texture->GetTexture()->GetId()) + ")";
    }

    cTestOwner m_owner{"model"};
};

TEST_F(ModelRenderObjectTest, HandlesExactlyTheRenderPropertyIds)
{
    cModelRenderObject* model = Model("quad");
    // Runs past both ends of the handled range, 5 to 9, so ids that belong to others are shown to
    // be refused and not swallowed.
    for (int32_t id = -1; id <= 12; ++id)
        EXPECT_EQ(model->SetAttribute(id, id == kRenderPropertyModel ? "quad" : "1"), id >= 5 && id <= 9) << id;
    std::string text = "kept";
    // The render properties can be set but not read back: the answer is false and the caller's
    // text stays as it was.
    EXPECT_FALSE(model->GetAttribute(kRenderPropertyModel, text));
    EXPECT_EQ(text, "kept");
    // "model" goes through SetModel.
    EXPECT_TRUE(model->SetAttribute(kRenderPropertyModel, "quad.three"));
    EXPECT_EQ(model->GetMesh()->GetParts().size(), 3u);
}

TEST_F(ModelRenderObjectTest, BlendFollowsAlphaBlendAndIntensiveOnEveryPart)
{
    struct cCase {
        const char* alphaBlend;
        const char* intensive;
        bool enabled;
        int32_t dest;
    };
    // alpha_blend alone decides whether blending is on; intensive matters only then and changes
    // the target factor to ONE. The spellings "0", "1" and "yes" are mixed in to cover the boolean
    // parser.
    const cCase cases[] = {
        {"false", "false", false, 0}, {"false", "true", false, 0}, {"0", "1", false, 0},
        {"true", "false", true, GPUBLEND_INVSRCALPHA}, {"1", "yes", true, GPUBLEND_INVSRCALPHA},
        {"true", "true", true, GPUBLEND_ONE}, {"1", "1", true, GPUBLEND_ONE},
    };
    cGraphics* graphics = GetGraphics();
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha_blend " << c.alphaBlend << ", intensive " << c.intensive);
        cModelRenderObject* model = Model("quad.three");
        model->SetAttribute(kRenderPropertyIntensive, c.intensive);
        model->SetAttribute(kRenderPropertyAlphaBlend, c.alphaBlend);
        BlendState wanted;
        wanted.enabled = c.enabled;
        // With blending off the other fields keep their defaults, because the lookup compares
        // whole descriptions and must land on the common disabled state.
        if (c.enabled) {
            wanted.op = GPUBLENDOP_ADD;
            wanted.src = GPUBLEND_SRCALPHA;
            wanted.dest = c.dest;
        }
        const BlendState* state = graphics->GetBlendState(wanted);
        // Pass 0 checks the parts that were there when the attributes were set, pass 1 the parts
        // made by the SetModel below, which must pick up the remembered attributes.
        for (int pass = 0; pass < 2; ++pass) {
            for (const cMaterialController& part : model->GetMesh()->GetParts())
                EXPECT_EQ(part.m_material->m_blendState, state) << "pass " << pass;
            model->SetModel("quad.three");  // new parts, same rule
        }
    }
    // A new object blends alpha over the background.
    BlendState alpha;
    alpha.enabled = true;
    EXPECT_EQ(Model("quad")->GetMesh()->GetParts()[0].m_material->m_blendState, graphics->GetBlendState(alpha));
}

TEST_F(ModelRenderObjectTest, FilterTextSetsTheFirstPartOnly)
{
    // Matching is case-sensitive, so "TRUE" and "Linear" count as unknown, and unknown text gives
    // filter 0.
    const std::pair<const char*, int32_t> cases[] = {{"true", 1},     {"linear", 1}, {"anisotropic", 2}, {"TRUE", 0},
                                                     {"Linear", 0},   {"point", 0},  {"", 0},            {"2", 0}};
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        cModelRenderObject* model = Model("quad.three");
        // Start from a filter other than 0, so that a text meaning 0 is seen to reset it and not
        // merely to leave it alone.
        model->SetAttribute(kRenderPropertyFilter, "anisotropic");
        EXPECT_TRUE(model->SetAttribute(kRenderPropertyFilter, text));
        const std::vector<cMaterialController>& parts = model->GetMesh()->GetParts();
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0].m_material->m_stages[0].m_sampler->filter, code);
        EXPECT_EQ(parts[1].m_material->m_stages[0].m_sampler->filter, 0);
        EXPECT_EQ(parts[2].m_material->m_stages[0].m_sampler->filter, 0);
    }
    EXPECT_TRUE(Model("nothing")->SetAttribute(kRenderPropertyFilter, "linear")) << "no parts: handled, nothing set";
}

TEST_F(ModelRenderObjectTest, AnimationGoesToTheAnimatorWithFades)
{
    cModelRenderObject* model = Model("quad.anim");
    ASSERT_NE(model->GetMesh()->GetAnimator(), nullptr);
    std::vector<std::string>& journal = cRecordingAnimator::s_journal;
    // The journal is static and may still hold lines from an earlier test.
    journal.clear();
    model->PlayAnimation("walk");
    model->SetAnimationLoop("walk", true);
    model->SetAnimationTime(1.5f);
    // Progress is a fraction of the clip's length: 0.25 of 2 seconds is the "SetTime 0.5" in the
    // journal.
    model->SetAnimationProgress(0.25f);
    model->SetAnimationLength("walk", 4.0f);
    model->Update(0.1f);
    EXPECT_TRUE(model->IsAnimationPlaying("walk"));
    EXPECT_FALSE(model->IsAnimationPlaying("run"));
    EXPECT_TRUE(model->IsCurrentAnimation("walk"));
    EXPECT_EQ(model->GetAnimationName(), "walk");
    // The recorder only notes SetLength, so it still reports its own 2 seconds.
    EXPECT_FLOAT_EQ(model->GetAnimationLength(), 2.0f);
    model->StopAnimation();
    model->Update(0.1f);  // stopped, no private vertices: nothing
    EXPECT_FALSE(model->IsAnyAnimationPlaying());
    // Stopping keeps the clip current, which is what lets ResumeAnimation go on without a name.
    EXPECT_TRUE(model->IsCurrentAnimation("walk"));
    model->ResumeAnimation();
    // Update appears once although it was called twice: the call made after the stop never reached
    // the animator.
    EXPECT_EQ(journal, (std::vector<std::string>{"Play 0 walk weight 1 fades 0.3 0.3", "SetLoop walk on", "SetTime 1.5",
                                                 "SetTime 0.5", "SetLength walk 4", "Update 0.1", "Stop 0", "Resume"}));
    EXPECT_TRUE(model->IsAnimationRunning());
    model->SetAnimationRunning(false);
    EXPECT_FALSE(model->IsAnimationRunning());
    // The running switch is kept as the animator's direction, so turning it off makes the animator
    // go backwards.
    EXPECT_FALSE(model->GetMesh()->GetAnimator()->IsForward());

    // Without an animator every query is neutral.
    cModelRenderObject* still = Model("quad");
    still->PlayAnimation("walk");
    EXPECT_EQ(still->GetAnimationName(), "");
    // The name is returned by reference, so without an animator it has to refer to the shared
    // empty string and not to a temporary.
    EXPECT_EQ(&still->GetAnimationName(), &EmptyAnimationName());
    // The empty name doesn't match here, even though the name returned above is empty.
    EXPECT_FALSE(still->IsCurrentAnimation(""));
    EXPECT_TRUE(still->IsAnimationRunning());
    EXPECT_EQ(still->GetAnimationTime(), 0.0f);
}

TEST_F(ModelRenderObjectTest, AStoppedAnimationIsPosedAgainWhenItsVerticesWereLost)
{
    // The flag matters while the model is created, so it is put back at once and later animators
    // aren't affected.
    cRecordingAnimator::s_privateVertices = true;
    cModelRenderObject* model = Model("quad.anim");
    cRecordingAnimator::s_privateVertices = false;
    cDirectXVertexBuffer* copy = model->GetMesh()->GetVertexCopy();
    ASSERT_NE(copy, nullptr);
    copy->SetDynamic(true);  // a buffer a reset can empty
    cRecordingAnimator::s_journal.clear();
    model->Update(0.1f);
    // Nothing is playing and the vertices are intact, so Update has no reason to bother the
    // animator.
    EXPECT_TRUE(cRecordingAnimator::s_journal.empty());
    // The two calls stand for one device reset, and the order is that of a real one: release
    // first, restore second.
    NotifyBeforeReset();
    NotifyAfterReset();
    ASSERT_TRUE(copy->IsContentsLost());
    model->Update(0.1f);
    // A step of zero writes the pose again without moving the time.
    EXPECT_EQ(cRecordingAnimator::s_journal, (std::vector<std::string>{"Update 0"}));
}

TEST_F(ModelRenderObjectTest, DeferredBindingWaitsForPreloadOrTheFirstRender)
{
    struct cCase {
        bool managerImmediate;
        bool ownImmediate;
        bool pending;
    };
    // Binding is put off only if neither the manager nor the object itself asks for it at once.
    for (const cCase& c : {cCase{false, false, true}, cCase{true, false, false}, cCase{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "manager " << c.managerImmediate << ", own " << c.ownImmediate);
        // Has to be set before the model is made, because SetModel decides whether to bind.
        m_host.immediate = c.managerImmediate;
        cModelRenderObject* model = Model("quad", c.ownImmediate);
        EXPECT_EQ(model->IsPreloadPending(), c.pending);
        EXPECT_EQ(model->GetMesh()->GetParts()[0].m_material->m_stages[0].m_texture != nullptr, !c.pending);
        // For the two immediate cases this is a repeat call, which must leave the bound texture in
        // place.
        model->Preload();
        EXPECT_FALSE(model->IsPreloadPending());
        EXPECT_NE(model->GetMesh()->GetParts()[0].m_material->m_stages[0].m_texture, nullptr);
    }
    m_host.immediate = false;
    cModelRenderObject* drawn = Model("quad");
    ASSERT_TRUE(drawn->IsPreloadPending());
    const std::vector<std::string> calls = RenderCalls(*drawn);
    EXPECT_FALSE(drawn->IsPreloadPending());
    // The first Render binds and still draws in the same call, so no frame is lost to loading.
    EXPECT_EQ(Matching(calls, "DrawIndexedPrimitive").size(), 1u);
}

TEST_F(ModelRenderObjectTest, DrawModeOneDrawsAWhiteCopyBehindInTheDebugColour)
{
    cModelRenderObject* model = Model("quad", true);
    m_owner.Place(Translation(2.0f, 3.0f, 4.0f));
    m_owner.m_drawMode = 1;
    cDirectXTexture* own = model->GetMesh()->GetParts()[0].GetStageTexture(0);
    ASSERT_NE(own, nullptr);
    const std::vector<std::string> calls = RenderCalls(*model);

    const std::string world = "SetTransform(" + std::to_string(GPUTS_WORLD) + ", {1,0,0,0,0,1,0,0,0,0,1,0,2,3,";
    // The last matrix row is the position. The copy comes first at z = 4 + 1 = 5, then the model
    // itself at its true place, z = 4.
    EXPECT_EQ(Matching(calls, "SetTransform(256"), (std::vector<std::string>{world + "5,1})", world + "4,1})"}));
    const std::vector<std::string> textures = Matching(calls, "SetTexture(0");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_NE(textures[0], TextureName(own));
    EXPECT_EQ(textures[1], TextureName(own));
    // The highlight colour is computed from the object's address and so changes from run to run;
    // the test derives it the same way instead of expecting fixed numbers.
    const std::array<float, 4> c = ColorFromAddress(model);
    std::vector<std::string> factors = Matching(calls, "SetRenderState(" + std::to_string(GPURS_TEXTUREFACTOR));
    // Collapses neighbouring repeats, since only the sequence of different factors matters and not
    // how often one is set.
    factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
    const auto factor = [](uint32_t colour) {
        return "SetRenderState(" + std::to_string(GPURS_TEXTUREFACTOR) + ", " + std::to_string(colour) + ")";
    };
    // The copy uses the debug colour at half alpha. Opaque white must follow, or the model itself
    // would be tinted.
    EXPECT_EQ(factors, (std::vector<std::string>{factor(PackColorARGB(0.5f, c[0], c[1], c[2])),
                                                 factor(PackColorARGB(1.0f, 1.0f, 1.0f, 1.0f))}));
    EXPECT_EQ(Matching(calls, "DrawIndexedPrimitive").size(), 2u);
    // The white texture was only lent to the part for the copy; its own one is back afterwards.
    EXPECT_EQ(model->GetMesh()->GetParts()[0].GetStageTexture(0), own);

    // The same white texture serves every highlight.
    cTestOwner other("other");
    other.m_drawMode = 1;
    auto* second = other.Give(std::make_unique<cModelRenderObject>(true));
    second->SetModel("quad");
    // The recorded call contains the texture id, so equal text means that a different owner's
    // object got the same texture.
    EXPECT_EQ(Matching(RenderCalls(*second), "SetTexture(0")[0], textures[0]);
}

TEST_F(ModelRenderObjectTest, AnUnknownModelDrawsNothingAndHasEmptyBounds)
{
    cModelRenderObject* model = Model("quad");
    cTransformNode& node = m_owner.GetTransform();
    EXPECT_EQ(node.m_localBounds.m_min, (cVector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(node.m_localBounds.m_max, (cVector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(node.m_collisionShape.GetModelInstance(), model->GetMesh());
    // Cleared by hand, so that the true found below can only come from SetModel.
    node.m_boundsDirty = false;
    model->SetModel("quad.unknown");
    // The old box must not survive the change, or the object would go on occupying space with
    // nothing to show.
    EXPECT_TRUE(node.m_localBounds.IsEmpty());
    EXPECT_TRUE(node.m_boundsDirty);
    EXPECT_TRUE(Matching(RenderCalls(*model), "DrawIndexedPrimitive").empty());
}

// Nothing loads, draws or reaches the owner before Attach.
TEST_F(ModelRenderObjectTest, RenderObjectsDoNothingBeforeAttach)
{
    // Stands on its own without an owner, so each call below has to cope with the missing one.
    cModelRenderObject model(true);
    model.SetModel("quad");
    EXPECT_EQ(model.GetMesh()->GetMeshNode(), nullptr);
    // The same id and value are accepted once attached; here the answer is false and nothing is
    // loaded.
    EXPECT_FALSE(model.SetAttribute(kRenderPropertyModel, "quad"));
    EXPECT_EQ(model.GetMesh()->GetMeshNode(), nullptr);
    model.Preload();
    model.UpdateBounds();
    model.Update(0.1f);
    cRenderTargetRenderObject target;
    target.SetModel("quad");
    EXPECT_EQ(target.GetOwner(), nullptr);
    cEmptyRenderObject empty;
    // A real texture, so the target's draw calls can't stay silent merely because they were given
    // null.
    std::unique_ptr<cDirectXTexture> texture = NewRenderTexture();
    GetGraphics()->BeginFrame();
    // Creating the texture and starting the frame may issue calls of their own; from here on each
    // recorded call would come from an unattached object.
    m_calls.Clear();
    model.Render();
    empty.Render();
    target.BeginDrawPooled(0);
    // The begin before it had no owner to draw for, and the end must accept that without restoring
    // anything on the device.
    target.EndDraw();
    target.DrawTexture(texture.get());
    target.FinishDraw(texture.get());
    EXPECT_TRUE(m_calls.Calls().empty());
    GetGraphics()->EndFrame(nullptr);
}

}  // namespace
