/*
 * Tests how a model instance resolves a "scene.node" name to a mesh node, draws its parts, binds
 * their materials and lets an animator pose it. The fixture registers one texture and the scene
 * "s" that the names refer to. Drawing is judged by the recorded device calls, posing by reading
 * vertices back. For an animator the order matters: Play picks a clip, Update or SetTime moves the
 * time, and BeforeDraw writes the pose that the vertices then show. Morph nodes pose a private
 * vertex copy, while texture frame nodes shift the texture offset instead.
 */
#include "engine/render/model_instance.h"

#include <gtest/gtest.h>

#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/render_globals.h"
#include "engine/render/shader_resource.h"
#include "tests/engine/render/gscene_samples.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

class ModelInstanceTest : public cModelTest {
protected:
    void SetUp() override
    {
        cModelTest::SetUp();
        // The base may have skipped the test, in which case there is nothing to add resources to.
        if (IsSkipped())
            return;
        AddTexture("wood");
        AddScene("s", SceneS());
    }
    std::vector<std::string> DrawFrame(cModelInstanceHolder& model)
    {
        GetGraphics()->BeginFrame();
        // Cleared after BeginFrame and copied before EndFrame, so the list holds the calls of Draw
        // alone.
        m_calls.Clear();
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        model.Draw(white);
        std::vector<std::string> calls = m_calls.Calls();
        GetGraphics()->EndFrame(nullptr);
        return calls;
    }
    float FirstX(cModelInstance& model, uint32_t vertex)
    {
        const float* v = static_cast<const float*>(model.LockVertices(1));
        // Positions are three floats per vertex, so vertex 3 starts at float 9. A failed lock
        // reads as -1.
        const float x = v != nullptr ? v[vertex * 3] : -1.0f;
        model.UnlockVertices();
        return x;
    }
};

} // namespace

TEST_F(ModelInstanceTest, NamesSplitAtTheFirstDot)
{
    struct Case {
        const char* name;
        const char* node;
    };
    // A name without a dot picks the node "dummy". Only the first dot separates, so "s.door.left"
    // is node "door.left" of scene "s".
    const Case cases[] = {{"s", "dummy"}, {"s.node", "node"}, {"s.door.left", "door.left"}, {"s.none", nullptr},
                          {"nowhere.node", nullptr}};
    cLogCapture log;
    for (const Case& c : cases) {
        cModelInstance model(c.name);
        // A name that finds no model says so; the object draws nothing.
        EXPECT_EQ(log.Count("model missing: " + std::string(c.name)), c.node != nullptr ? 0u : 1u) << c.name;
        const cGSceneMeshNode* expected = c.node != nullptr ? FindGSceneResource("s")->GetData()->FindMeshNode(c.node)
                                                            : nullptr;
        ReleaseResource(FindGSceneResource("s"));
        EXPECT_EQ(model.GetMeshNode(), expected) << c.name;
        EXPECT_EQ(model.GetVertexBuffer() != nullptr, c.node != nullptr) << c.name;
    }
    cModelInstance model("s.node");
    model.SetModel("");
    // The two lines are those of "s.none" and "nowhere.node" above; the empty name adds none.
    EXPECT_EQ(log.Count("model missing"), 2u) << "no model named is no model missing";
    EXPECT_EQ(model.GetMeshNode(), nullptr);
    EXPECT_EQ(model.GetVertexBuffer(), nullptr);
    // Clearing the name drops the node and the buffer, but the two parts of "s.node" stay in the
    // list. Code that walks the parts can't take them as a sign that there is something to draw.
    EXPECT_EQ(model.GetParts().size(), 2u);
}

TEST_F(ModelInstanceTest, DrawsOneIndexedListPerPartFromTheNodesFirstVertex)
{
    cModelInstanceHolder model("s.node");
    EXPECT_TRUE(IsGraphicsResourceListed(&model));
    ASSERT_EQ(model.GetParts().size(), 2u);
    EXPECT_TRUE(Logged("texture missing: missing"));
    const std::vector<std::string> calls = DrawFrame(model);
    // Puts the calls of Draw back into the recorder, since DrawFrame's list is a copy and EndFrame
    // has run since. The helpers below then see that draw and nothing else.
    m_calls.Clear();
    for (const std::string& c : calls)
        m_calls.OnGpuCall(c);
    // The calls differ only in the start index, 0 and 3: each part is one triangle of three
    // indices, and both are offset to vertex 2, where the node's vertices begin.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 2, 0, 4, 0, 1)", "DrawIndexedPrimitive(4, 2, 0, 4, 3, 1)"}));
    EXPECT_EQ(GetRenderGlobals().drawCalls, 2);
    // Address pairs: (CLAMP, WRAP) on stage 0, (WRAP, CLAMP) on the second part's stage 1.
    EXPECT_TRUE(HasCall("SetSamplerState(0, 1, 3)"));
    EXPECT_TRUE(HasCall("SetSamplerState(0, 2, 1)"));
    EXPECT_TRUE(HasCall("SetSamplerState(1, 2, 3)"));
    // The second part's stage 1 has no texture: the stage keeps what the device had.
    EXPECT_EQ(CountCalls("SetTexture(1, tex"), 0);
    // The cache holds what the last part left behind, so these checks describe the state after the
    // second draw.
    const StageState& stage0 = GetGraphics()->GetCachedStageState(0);
    EXPECT_EQ(stage0.colorOp, GPUTOP_MODULATE);
    EXPECT_EQ(stage0.colorArg2, GPUTA_TFACTOR);
    const StageState& stage1 = GetGraphics()->GetCachedStageState(1);
    // Stage 1 hands the colour of stage 0 on unchanged, while its alpha arguments are its own
    // texture and the current value.
    EXPECT_EQ(stage1.colorOp, GPUTOP_SELECTARG1);
    EXPECT_EQ(stage1.colorArg1, GPUTA_CURRENT);
    EXPECT_EQ(stage1.alphaArg1, GPUTA_TEXTURE);
    EXPECT_EQ(stage1.alphaArg2, GPUTA_CURRENT);
    EXPECT_TRUE(GetGraphics()->m_currentBlendState->enabled);  // alpha blending

    size_t missingLines = 0;
    for (const std::string& line : m_log)
        missingLines += line.find("texture missing: missing") != std::string::npos;
    // Setting the model logged the line once; drawing the part without its texture must not look
    // it up and log again.
    EXPECT_EQ(missingLines, 1u);
}

TEST_F(ModelInstanceTest, MaterialsBindOnceWhenAsked)
{
    cModelInstance model;
    // With false the parts exist but no texture is looked up, so even the name that can't be found
    // goes unreported.
    model.SetModelEx("s.node", false);
    EXPECT_FALSE(model.AreMaterialsBound());
    EXPECT_FALSE(Logged("texture missing"));
    EXPECT_EQ(model.GetParts()[0].GetStageTexture(0), nullptr);
    model.BindMaterials();
    EXPECT_TRUE(model.AreMaterialsBound());
    EXPECT_NE(model.GetParts()[0].GetStageTexture(0), nullptr);
    EXPECT_EQ(model.GetParts()[0].GetStageTextureName(0), "wood");
    const size_t lines = m_log.size();
    // The instance remembers that it has bound. A second call adds no log line, although one
    // texture is still missing and a controller's own Bind would report it again.
    model.BindMaterials();
    EXPECT_EQ(m_log.size(), lines);
}

TEST_F(ModelInstanceTest, ShaderNamesChangeNothing)
{
    cModelInstanceHolder plain("s.node");
    cModelInstanceHolder shaded("s.node");
    cShaderRef shader;
    shader.SetByName("glow");
    EXPECT_FALSE(shader);
    shaded.SetShader(shader);
    EXPECT_EQ(shaded.GetShaderEffect(), nullptr);
    // Two instances of the same node go through identical frames, so equal lists mean that the
    // shader handle adds, drops or reorders no device call.
    const std::vector<std::string> a = DrawFrame(plain);
    const std::vector<std::string> b = DrawFrame(shaded);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(IsShaderPipelineOn());

    // A handle that held something ends empty, the old reference released.
    cFakeTextureResource* wood = AddTexture("plank");
    cShaderRef held;
    held.AssignTexture("plank");
    // Held by the handle alone; the pointer from AddTexture isn't counted.
    EXPECT_EQ(wood->GetRefCount(), 1);
    held.SetByName("glow");
    EXPECT_FALSE(held);
    EXPECT_EQ(wood->GetRefCount(), 0);
}

TEST_F(ModelInstanceTest, SetShaderGivesEveryPartOneReference)
{
    // A texture resource serves in place of an effect, because the test is about who holds the
    // handle and not about what it holds.
    cFakeTextureResource* stand = AddTexture("stand_in_effect");
    cModelInstance model("s.node");
    {
        // The handle goes out of scope before the count, so the references left are those of the
        // parts.
        cResourceHandle handle;
        handle.AssignTexture("stand_in_effect");
        model.SetShader(handle);
    }
    EXPECT_EQ(stand->GetRefCount(), 2);  // one per part
    EXPECT_EQ(model.GetParts()[0].m_material->m_shader.Get(), stand);
    // No effect is applied while the shader pipeline is off, whatever the handle holds.
    EXPECT_FALSE(IsShaderPipelineOn());
    EXPECT_EQ(model.GetShaderEffect(), nullptr);
}

TEST_F(ModelInstanceTest, FxoFileInAPackedFolderIsAnFxResource)
{
    RegisterShaderResourceTypes();
    cTempDir dir;
    dir.WriteFile("shaders/glow.fxo", "compiled effect bytes");
    cResourceManager* manager = GetResourceManager();
    const std::string mount = dir.EnginePath() + "\\shaders";
    manager->AddResourceFile(mount);
    cResource* glow = GetBaseResourceRegistry().Find("glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_STREQ(glow->GetTypeName(), "fx");
    // The one reference is the one Find has just taken for the caller, which has to be given back.
    EXPECT_EQ(glow->GetRefCount(), 1);
    ReleaseResource(glow);
    cMemoryStream pack;
    ASSERT_TRUE(manager->BuildResourceFile(mount, pack, 2));
    const std::string bytes = StreamBytes(pack);
    // The type name is stored as a four-byte little-endian length, 2, followed by "fx". The
    // explicit size of 6 is needed because the literal contains zero bytes and would otherwise end
    // after the first byte.
    EXPECT_NE(bytes.find(std::string("\x02\0\0\0fx", 6)), std::string::npos);
    // The resource is found in the base registry only; the effect registry doesn't know it.
    EXPECT_EQ(GetEffectResourceRegistry().Find("glow"), nullptr);
    manager->RemoveResourceFile(mount);
    // The alias outlives the folder: removing the resource file doesn't unregister the type.
    EXPECT_EQ(manager->GetTypeForAlias("fxo"), "fx");
    EXPECT_EQ(manager->GetTypeForAlias("glsl"), "glsl");
    EXPECT_EQ(manager->GetTypeForAlias("ps3shader"), "ps3shader");
}

// ---- animators -------------------------------------------------------------------------------

TEST_F(ModelInstanceTest, MorphShowsInterpolatedPoses)
{
    cModelInstanceHolder model("s.morph");
    cModelAnimator* animator = model.GetAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(model.GetVertexCopy(), nullptr);
    EXPECT_EQ(model.GetVertexBuffer(), model.GetVertexCopy());
    // The private copy holds just this node's four vertices, so its range starts at 0 wherever the
    // node lies in the scene's buffer.
    EXPECT_EQ(model.GetFirstVertex(), 0u);
    EXPECT_EQ(model.GetEndVertex(), 4u);
    EXPECT_FALSE(animator->Play(0, cPlayRequest{1.0f, "nothing"}));
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "open"}));
    struct Step {
        float dt;
        float x;
    };
    // Time adds up to 0.25, 0.5 and 0.75 and x follows as 20 times the time. The step of 5 seconds
    // overshoots and is held at the clip's end, 1.0, which gives 20 and stops playback.
    for (Step s : {Step{0.25f, 5.0f}, Step{0.25f, 10.0f}, Step{0.25f, 15.0f}, Step{5.0f, 20.0f}}) {
        animator->Update(s.dt);
        animator->BeforeDraw(nullptr);
        EXPECT_FLOAT_EQ(FirstX(model, 3), s.x) << animator->GetTime();
    }
    EXPECT_FALSE(animator->IsPlaying());
    EXPECT_FLOAT_EQ(animator->GetTime(), 1.0f);
    EXPECT_EQ(model.GetChangeFlags(), cModelInstance::kPositionsChanged);

    // A stopped morph still shows a new time's pose.
    animator->SetTime(0.25f);
    animator->BeforeDraw(nullptr);
    EXPECT_FLOAT_EQ(FirstX(model, 0), 5.0f);
    EXPECT_FALSE(animator->IsPlaying());

    // The scene's own vertices are untouched.
    const cGSceneData* data = model.GetSceneData();
    const float* shared = static_cast<const float*>(LockMeshNodeVertices(*data, *model.GetMeshNode(), 1));
    ASSERT_NE(shared, nullptr);
    // Float 9 is the x of vertex 3, the vertex the loop above moved to 20 in the private copy.
    EXPECT_EQ(shared[9], 9.0f);
    UnlockMeshNodeVertices(*data, *model.GetMeshNode());
}

TEST_F(ModelInstanceTest, MorphStepSnapsAndLoopsAreNotRestarted)
{
    cModelInstance model("s.morph");
    cModelAnimator* animator = model.GetAnimator();
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "step"}));
    // Nothing is blended between keys: x is 0 at 0.2, has jumped to 10 by 0.3 and is still 10 at
    // 0.45.
    for (auto [t, x] : {std::pair{0.2f, 0.0f}, std::pair{0.3f, 10.0f}, std::pair{0.45f, 10.0f}}) {
        animator->SetTime(t);
        animator->BeforeDraw(nullptr);
        EXPECT_FLOAT_EQ(FirstX(model, 1), x) << t;
    }
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "loop"}));
    animator->Update(0.5f);
    // Asking for a looping clip that is already playing succeeds but keeps its time.
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "loop"}));
    EXPECT_FLOAT_EQ(animator->GetTime(), 0.5f);
    // 0.5 + 0.75 = 1.25, which wraps to 0.25 in a clip one second long.
    animator->Update(0.75f);
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_FLOAT_EQ(animator->GetTime(), 0.25f);
    // A length set for a name makes the clip last that long.
    animator->SetLength("open", 2.0f);
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "open"}));
    EXPECT_FLOAT_EQ(animator->GetLength(), 2.0f);
    // One second is now half of the clip, so x is 10, the value the unstretched clip shows at 0.5.
    animator->Update(1.0f);
    animator->BeforeDraw(nullptr);
    EXPECT_FLOAT_EQ(FirstX(model, 0), 10.0f);
    // Playing a non-looping clip again restarts it.
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "open"}));
    EXPECT_FLOAT_EQ(animator->GetTime(), 0.0f);
}

TEST_F(ModelInstanceTest, CopiedInstanceOwnsItsVertexCopy)
{
    cModelInstanceHolder original("s.morph");
    cModelInstanceHolder copy(original);
    ASSERT_NE(copy.GetVertexCopy(), nullptr);
    EXPECT_NE(copy.GetVertexCopy(), original.GetVertexCopy());
    EXPECT_EQ(copy.GetVertexBuffer(), copy.GetVertexCopy());
    EXPECT_NE(copy.GetAnimator(), original.GetAnimator());
    // The copy's animator must point at the copy; with the old owner it would pose the original's
    // vertices.
    EXPECT_EQ(&copy.GetAnimator()->GetOwner(), &copy);
    // Materials aren't duplicated, so a change to a part's material through one instance shows in
    // the other.
    EXPECT_EQ(copy.GetParts()[0].m_material, original.GetParts()[0].m_material);
    ASSERT_TRUE(copy.GetAnimator()->Play(0, cPlayRequest{1.0f, "open"}));
    copy.GetAnimator()->Update(0.5f);
    copy.GetAnimator()->BeforeDraw(nullptr);
    EXPECT_FLOAT_EQ(FirstX(copy, 2), 10.0f);
    // Still the scene's value for vertex 2, untouched by the pose of the copy.
    EXPECT_FLOAT_EQ(FirstX(original, 2), 6.0f);
}

TEST_F(ModelInstanceTest, TextureFramesStepOverTheGrid)
{
    cModelInstance model("s.frames");
    cModelAnimator* animator = model.GetAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(model.GetVertexCopy(), nullptr);
    EXPECT_TRUE(animator->IsTextureFrameAnimator());
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "run"}));
    // The values fit eight frames per second on a grid of four columns and two rows. 0.7 gives
    // 5.6, so frame 5, which is column 1 of row 1 and so offset (0.25, 0.5).
    animator->Update(0.7f);
    auto* frames = static_cast<cTextureFrameAnimator*>(animator);
    EXPECT_EQ(frames->GetFrame(), 5u);
    cVector3 offset = model.GetParts()[0].GetTextureOffset();
    EXPECT_FLOAT_EQ(offset.x, 0.25f);
    EXPECT_FLOAT_EQ(offset.y, 0.5f);
    EXPECT_EQ(model.GetChangeFlags(), cModelInstance::kTexCoordsChanged);
    // Backwards while forward is clear.
    animator->SetForward(false);
    // The time runs back from 0.7 to 0.3, which gives 2.4 and so frame 2.
    animator->Update(0.4f);
    EXPECT_EQ(frames->GetFrame(), 2u);
    animator->SetForward(true);
    animator->Update(2.0f);
    // Past the end the animator holds the last frame, 7, and doesn't step to an eighth that the
    // grid lacks.
    EXPECT_EQ(frames->GetFrame(), 7u);
    EXPECT_FALSE(animator->IsPlaying());
    offset = model.GetParts()[0].GetTextureOffset();
    EXPECT_FLOAT_EQ(offset.x, 0.75f);
    EXPECT_FLOAT_EQ(offset.y, 0.5f);
}

TEST_F(ModelInstanceTest, SkinnedNodesWaitForTheSkeletalFactory)
{
    SetSkeletalAnimatorFactory(nullptr);  // the graphics device registers the skeletal one
    EXPECT_EQ(CreateModelAnimator(cGSceneMeshNode::kSkeleton, *std::make_unique<cModelInstance>()), nullptr);
    // Any recognisable animator will do here; getting one back shows that the skeleton kind is
    // passed on to the registered factory.
    SetSkeletalAnimatorFactory([](cModelInstance& owner) -> std::unique_ptr<cModelAnimator> {
        return std::make_unique<cTextureFrameAnimator>(owner);
    });
    cModelInstance owner;
    EXPECT_NE(CreateModelAnimator(cGSceneMeshNode::kSkeleton, owner), nullptr);
    // The factory is shared state that outlives the test, so it is cleared again. Kind 7 below is
    // no known kind and yields null.
    SetSkeletalAnimatorFactory(nullptr);
    EXPECT_EQ(CreateModelAnimator(7, owner), nullptr);
}

TEST_F(ModelInstanceTest, AnimatorsDoNothingOnceTheNodeIsGone)
{
    cModelInstance model("s.morph");
    // Fetched before the model changes and used after it, so the instance has to keep its animator
    // alive when the new name finds no node.
    cModelAnimator* animator = model.GetAnimator();
    ASSERT_TRUE(animator->Play(0, cPlayRequest{1.0f, "open"}));
    model.SetModel("s.unknown");
    EXPECT_EQ(model.GetMeshNode(), nullptr);
    animator->Update(0.5f);
    animator->BeforeDraw(nullptr);
    // The same request succeeded while the node was there; now it is refused instead of reading
    // clips from a null node.
    EXPECT_FALSE(animator->Play(0, cPlayRequest{1.0f, "open"}));
}
