/*
 * Tests the render object that plays a particle emitter for its owner. SetEmitter replaces the
 * instance and drops the old one, and the animation calls then steer that instance under the name
 * stored in the emitter file. Update moves its clock and position, with the first step after a new
 * emitter skipped, and Render draws while it plays. The tests look straight into the instance's
 * fields and compare the recorded device calls. One test walks through the ancestors whose space
 * the particles can live in.
 */
#include "engine/particles/emitter_render_object.h"

#include <gtest/gtest.h>

#include "engine/particles/emitter_resource.h"
#include "engine/render/material.h"
#include "engine/render/render_globals.h"
#include "tests/engine/particles/particles_test_support.h"

namespace {

using namespace particle_builders;

class EmitterRenderObjectTest : public cParticlesTest {
protected:
    void SetUp() override
    {
        cParticlesTest::SetUp();
        if (IsSkipped())
            return;
        // "fx": one definition lasting 4 s; "forever": looped, of duration 0.
        cDefinitionBytes lasting;
        // Each key is a time and a value, so the last key at 4 s gives the duration of 4 s. The
        // definition goes into the file twice, which is why an instance of "fx" has two states.
        lasting.emitterTracks = {{kParamSize, 0, 0, {{0.0f, 4.0f}, {4.0f, 4.0f}}}};
        AddEmitter("fx", EmitterFile({lasting, lasting}, "white", "sparkle", 0));
        AddEmitter("forever", EmitterFile({cDefinitionBytes()}, "white", "glow", 1));
    }
    cEmitterRenderObject* Attach(cTestOwner& owner, const std::string& emitter = "fx")
    {
        // The owner takes the object over through the unique_ptr, and the bare pointer returned
        // here must not be used after the owner has let it go.
        cEmitterRenderObject* object = owner.Give(std::make_unique<cEmitterRenderObject>());
        object->SetEmitter(emitter);
        return object;
    }
};

TEST_F(EmitterRenderObjectTest, AnimationOperationsActOnlyUnderTheFilesAnimationName)
{
    cTestOwner owner("emitter");
    cEmitterRenderObject* object = Attach(owner);
    cEmitterInstance* instance = object->GetEmitter();
    ASSERT_NE(instance, nullptr);
    // Setting an emitter does not start it; that takes a PlayAnimation with the file's name.
    EXPECT_FALSE(instance->m_playing);
    EXPECT_EQ(object->GetAnimationName(), "sparkle");
    for (auto& state : instance->m_states)
        state->m_time = 1.0f;
    object->PlayAnimation("other");
    object->SetAnimationLoop("other", true);
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
    EXPECT_FALSE(object->IsAnimationLooped());
    // The 1.0 written into each state above is a mark: a play under a wrong name must leave it,
    // while the right name sets the states back to 0.
    EXPECT_EQ(instance->m_states[0]->m_time, 1.0f);
    EXPECT_FALSE(object->IsCurrentAnimation("other"));
    object->PlayAnimation("sparkle");
    EXPECT_TRUE(object->IsAnyAnimationPlaying());
    EXPECT_TRUE(object->IsAnimationPlaying("sparkle"));
    EXPECT_FALSE(object->IsAnimationPlaying("other"));
    EXPECT_TRUE(object->IsCurrentAnimation("sparkle"));
    for (auto& state : instance->m_states)
        EXPECT_EQ(state->m_time, 0.0f);
    object->SetAnimationLoop("sparkle", true);
    EXPECT_TRUE(object->IsAnimationLooped());
    // Seeking does nothing on an emitter.
    instance->m_elapsed = 0.75f;
    object->SetAnimationTime(3.0f);
    object->SetAnimationProgress(0.5f);
    // The time read is m_elapsed as set by hand, so neither of the two seeks has touched it.
    EXPECT_EQ(object->GetAnimationTime(), 0.75f);
    EXPECT_EQ(instance->m_states[0]->m_time, 0.0f);
    object->StopAnimation();
    EXPECT_FALSE(object->IsAnyAnimationPlaying());
    // Stopping does not clear the name: the file's animation stays current for as long as the
    // instance exists.
    EXPECT_TRUE(object->IsCurrentAnimation("sparkle"));
}

TEST_F(EmitterRenderObjectTest, ALengthScalesTheClockAndReadsBack)
{
    cTestOwner owner("emitter");
    cEmitterRenderObject* object = Attach(owner);
    EXPECT_EQ(object->GetAnimationLength(), 4.0f);
    object->SetAnimationLength("other", 1.0f);
    EXPECT_EQ(object->GetEmitter()->m_speed, 1.0f);
    object->SetAnimationLength("sparkle", 2.0f);
    // 2 s over the file's 4 s gives a speed of 0.5, and the length reads back as 4 times 0.5.
    EXPECT_EQ(object->GetEmitter()->m_speed, 0.5f);
    EXPECT_EQ(object->GetAnimationLength(), 2.0f);
    object->PlayAnimation("sparkle");
    object->Update(0.0f);  // the first update only clears the skip flag
    object->Update(1.0f);
    EXPECT_EQ(object->GetAnimationTime(), 0.5f);
    // A duration of 0 keeps the speed: no infinite clock.
    cTestOwner other("other");
    cEmitterRenderObject* instant = Attach(other, "forever");
    instant->SetAnimationLength("glow", 3.0f);
    EXPECT_EQ(instant->GetEmitter()->m_speed, 1.0f);
    EXPECT_EQ(instant->GetAnimationLength(), 0.0f);
}

TEST_F(EmitterRenderObjectTest, ANewEmitterIsAStoppedInstanceWithTheDataLoopAndTheEarlierShader)
{
    cResource* effect = AddEffect("glow_fx");
    cTestOwner owner("emitter");
    cEmitterRenderObject* object = owner.Give(std::make_unique<cEmitterRenderObject>());
    // The name is kept although there is no instance yet, and is applied when SetEmitter makes
    // one.
    object->SetShader("glow_fx");
    EXPECT_EQ(object->GetEmitter(), nullptr);
    object->SetEmitter("fx");
    ASSERT_NE(object->GetEmitter(), nullptr);
    EXPECT_EQ(object->GetEmitter()->GetMaterial().m_shader.Get(), effect);
    EXPECT_FALSE(object->GetEmitter()->m_loop);
    object->PlayAnimation("sparkle");
    ASSERT_EQ(object->GetEmitter()->m_states.size(), 2u);
    object->SetEmitter("forever");
    // A new instance, told apart by its data (the freed one's address may well be reused).
    const cEmitterInstance* second = object->GetEmitter();
    ASSERT_NE(second, nullptr);
    // The index follows the order in which the fixtures added their resources. The cast and the
    // assertion below stop the test if another kind of resource stands there.
    cEmitterResource* forever = dynamic_cast<cEmitterResource*>(m_resources[3].get());
    ASSERT_NE(forever, nullptr);
    EXPECT_EQ(second->GetData(), forever->GetData());
    EXPECT_EQ(second->m_states.size(), 1u);
    EXPECT_FALSE(second->m_playing);
    EXPECT_TRUE(second->m_loop);
    EXPECT_EQ(second->GetMaterial().m_shader.Get(), effect);
    EXPECT_EQ(object->GetShaderName(), "glow_fx");
    // An unknown name leaves no instance; the old resource is let go.
    EXPECT_EQ(forever->GetRefCount(), 1);
    object->SetEmitter("missing");
    EXPECT_EQ(object->GetEmitter(), nullptr);
    EXPECT_EQ(forever->GetRefCount(), 0);
    // A shader set later reaches the current instance.
    object->SetShader("");
    // With an empty shader name set before it, the new instance gets no shader instead of the
    // earlier one.
    object->SetEmitter("fx");
    EXPECT_EQ(object->GetEmitter()->GetMaterial().m_shader.Get(), nullptr);
    object->SetShader("glow_fx");
    EXPECT_EQ(object->GetEmitter()->GetMaterial().m_shader.Get(), effect);
}

TEST_F(EmitterRenderObjectTest, TheFirstUpdateMovesNothing)
{
    UseScreenCamera();
    cTestOwner owner("emitter");
    cEmitterRenderObject* object = Attach(owner);
    object->PlayAnimation("sparkle");
    owner.Place(Box(30.0f, 20.0f, 10.0f, 1.0f, 1.0f));
    object->Update(0.5f);
    // The skipped step leaves both clock and position at zero, although the owner already stands
    // at (30, 20, 10). The next step of the same length moves both.
    EXPECT_EQ(object->GetAnimationTime(), 0.0f);
    EXPECT_EQ(object->GetEmitter()->m_position, cVector3());
    object->Update(0.5f);
    EXPECT_EQ(object->GetAnimationTime(), 0.5f);
    EXPECT_EQ(object->GetEmitter()->m_position, (cVector3{30.0f, 20.0f, 10.0f}));
}

TEST_F(EmitterRenderObjectTest, FollowingAnAncestorSimulatesInItsSpaceAndDrawsWithItsMatrix)
{
    UseScreenCamera();
    cTestOwner root("root");
    auto* parent = new cTestOwner("parent", &root);
    auto* child = new cTestOwner("child", parent);
    cEmitterRenderObject* object = Attach(*child);
    object->PlayAnimation("sparkle");
    // World matrices as the tree's update leaves them.
    const auto place = [&](float parentX) {
        root.Place(cMatrix());
        parent->Place(Box(parentX, 0.0f, 0.0f, 1.0f, 1.0f));
        // The child is always 10 to the right of the parent and 5 down the y axis, so with the
        // parent at 100 it stands at (110, 5, 0) in the world.
        child->Place(Box(parentX + 10.0f, 5.0f, 0.0f, 1.0f, 1.0f));
        for (cTestOwner* o : {&root, parent, child}) {
            // With the flag cleared, the matrices set by hand are taken as they are. The inverse
            // is marked invalid so that one worked out for an earlier placing is not used again.
            o->m_transform.m_worldDirty = false;
            o->m_transform.m_inverseValid = false;
        }
    };
    const auto renderMatrix = [&]() {
        GetGraphics()->BeginFrame();
        // A mark that no case expects: if Render left the world matrix alone, (-1, -1, -1) would
        // come back.
        GetGraphics()->SetWorldMatrix(Box(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f));
        object->Render();
        const cMatrix world = GetRenderGlobals().world;
        GetGraphics()->EndFrame(nullptr);
        return world.GetTranslation();
    };
    struct cCase {
        int32_t levels;  // 0 means not following
        bool follow;
        cVector3 position;
        cVector3 drawnAt;  // for the parent at x 100
    };
    // In each case the position and the drawn translation add up to the child's place in the
    // world, (110, 5, 0). Following one level, for example, gives 10 + 100 and 5 + 0.
    const cCase cases[] = {
        {0, false, {110.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {1, true, {10.0f, 5.0f, 0.0f}, {100.0f, 0.0f, 0.0f}},
        {0, true, {0.0f, 0.0f, 0.0f}, {110.0f, 5.0f, 0.0f}},    // the owner itself
        {-3, true, {0.0f, 0.0f, 0.0f}, {110.0f, 5.0f, 0.0f}},
        {9, true, {110.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},    // past the root: the root
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.levels);
        cEmitterRenderObject fresh;
        fresh.Attach(child);
        fresh.SetEmitter("fx");
        fresh.PlayAnimation("sparkle");
        // Tells an emitter that was never asked to follow from one asked to follow level 0, which
        // is the owner itself.
        if (c.follow)
            fresh.SetFollowAncestor(c.levels);
        place(100.0f);
        fresh.Update(0.0f);
        fresh.Update(0.01f);
        EXPECT_EQ(fresh.GetEmitter()->m_position, c.position);
        // The lambda renders whatever this pointer names. It points at a local of the loop, so it
        // has to be set again before each use after that local is gone.
        object = &fresh;
        EXPECT_EQ(renderMatrix(), c.drawnAt);
    }
    // Following the parent, particles move with it: the drawn matrix follows it.
    cEmitterRenderObject follower;
    follower.Attach(child);
    follower.SetEmitter("fx");
    follower.SetFollowAncestor(1);
    follower.PlayAnimation("sparkle");
    object = &follower;
    place(100.0f);
    follower.Update(0.0f);
    follower.Update(0.01f);
    EXPECT_EQ(renderMatrix(), (cVector3{100.0f, 0.0f, 0.0f}));
    place(200.0f);
    // No Update lies between the placing and the drawing, so the ancestor's matrix must be read
    // when rendering.
    EXPECT_EQ(renderMatrix(), (cVector3{200.0f, 0.0f, 0.0f}));
}

TEST_F(EmitterRenderObjectTest, WithoutAnInstanceEveryOperationDoesNothing)
{
    // Two ways to have no instance: SetEmitter never called, and called with a name that nothing
    // is registered under.
    for (const char* name : {"", "missing"}) {
        SCOPED_TRACE(name);
        cTestOwner owner("emitter");
        cEmitterRenderObject* object = owner.Give(std::make_unique<cEmitterRenderObject>());
        if (*name)
            object->SetEmitter(name);
        object->SetShader("anything");
        object->PlayAnimation("");
        object->SetAnimationLoop("", true);
        object->SetAnimationLength("", 2.0f);
        object->StopAnimation();
        object->ResumeAnimation();
        object->Update(0.5f);
        object->Update(0.5f);
        m_calls.Clear();
        object->Render();
        EXPECT_TRUE(m_calls.Calls().empty());
        EXPECT_EQ(object->GetEmitter(), nullptr);
        EXPECT_EQ(object->GetAnimationLength(), 0.0f);
        EXPECT_EQ(object->GetAnimationTime(), 0.0f);
        EXPECT_FALSE(object->IsAnyAnimationPlaying());
        // An empty name must not match here, even though GetAnimationName gives an empty string
        // when there is no instance.
        EXPECT_FALSE(object->IsAnimationPlaying(""));
        EXPECT_FALSE(object->IsCurrentAnimation(""));
        EXPECT_FALSE(object->IsAnimationLooped());
        // Compares addresses, because the reference returned must be to the shared empty string
        // and not to some other empty one.
        EXPECT_EQ(&object->GetAnimationName(), &EmptyAnimationName());
        EXPECT_EQ(object->GetMesh(), nullptr);
        EXPECT_EQ(object->GetParticleSystem(), nullptr);
    }
}

TEST_F(EmitterRenderObjectTest, RenderDrawsOnlyWhilePlaying)
{
    UseScreenCamera();
    cTestOwner owner("emitter");
    cEmitterRenderObject* object = Attach(owner);
    // Uses up the skipped first step, so that both updates after the play count.
    object->Update(0.0f);
    object->PlayAnimation("sparkle");
    object->Update(0.1f);
    object->Update(0.1f);
    // Makes sure that there is something to draw before the draw calls are counted.
    ASSERT_GT(object->GetEmitter()->m_particleCount, 0u);
    GetGraphics()->BeginFrame();
    m_calls.Clear();
    object->Render();
    // One draw call serves the whole instance, although "fx" has two definitions.
    EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}).size(), 1u);
    object->StopAnimation();
    m_calls.Clear();
    object->Render();
    EXPECT_TRUE(m_calls.Only({"DrawIndexedPrimitive"}).empty());
    GetGraphics()->EndFrame(nullptr);
}

} // namespace
