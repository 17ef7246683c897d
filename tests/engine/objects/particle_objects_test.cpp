/*
 * Exercises the scene objects that hold an emitter or a particle system: how XML attributes and
 * later property writes reach their render objects, how animation calls on a subtree play, stop,
 * retime or loop the effects, and where particles are born and drawn. The fixture registers small
 * generated effects; tests build object trees from XML, drive them from the tree's top and read
 * the result from the instances below. Time moves by explicit updates, and the first one an object
 * gets is skipped, so tests that need elapsed time spend one update before measuring. The last
 * test builds objects on a second thread while the scene runs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_emitter.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/game_particle_system.h"
#include "engine/objects/object_manager.h"
#include "engine/particles/emitter_state.h"
#include "engine/render/material.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/particles/particles_test_support.h"
#include "tests/engine/render/gscene_test_support.h"

namespace {

using namespace particle_builders;

// Emitter tracks whose keys reach `duration`: 4-pixel particles that do not move.
cDefinitionBytes Lasting(float duration)
{
    // Two equal keys hold the size constant, and the time of the last key sets how long the effect
    // runs. Lasting(4.0f) gives keys (0, 4) and (4, 4): the size stays 4 and the length is 4 s, a
    // figure the speed checks divide by.
    cDefinitionBytes definition;
    definition.emitterTracks = {{kParamSize, 0, 0, {{0.0f, 4.0f}, {duration, 4.0f}}}};
    return definition;
}

// Particles that stay where they are born.
cPsysBytes Still()
{
    // The long life keeps particles from expiring before a test counts them. With no speed, the
    // position read after an update is still the position of birth.
    cPsysBytes p;
    p.life = 100.0f;
    p.speed = 0.0f;
    return p;
}

// Adds a shared set of effects and the helpers that turn XML into live objects. The objects, the
// scenes they were built from and the base fixture's resources must be torn down in that order.
class ParticleObjectsTest : public cParticlesTest {
protected:
    void SetUp() override
    {
        cParticlesTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be
        // checked here before more resources are added.
        if (IsSkipped())
            return;
        // "fx": two definitions lasting 4 s, named "sparkle". "dot": looped, named "dot", spawning
        // only what a test asks for, each particle living 5 s.
        AddEmitter("fx", EmitterFile({Lasting(4.0f), Lasting(4.0f)}, "white", "sparkle", 0));
        cDefinitionBytes dot = Lasting(10.0f);
        // With a rate of 0, passing time spawns nothing. A test that wants a particle raises the
        // spawn accumulator by hand.
        dot.emitterTracks.push_back({kParamEmissionRate, 0, 0, {{0.0f, 0.0f}}});
        dot.emitterTracks.push_back({kParamLife, 0, 0, {{0.0f, 5.0f}}});
        AddEmitter("dot", EmitterFile({dot}, "white", "dot", 1));
        cPsysBytes sparks = Still();
        // An effect is given by name, length in seconds and loop flag: "once" runs 2 s and ends,
        // "loop" runs 3 s and repeats. The remaining times expected further down are worked out
        // from these lengths.
        sparks.effects = {{"once", 2.0f, 0}, {"loop", 3.0f, 1}};
        AddParticles("sparks", PsysFile(sparks));
    }
    // The scene goes before the fixture's resources and device do.
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no manager to destroy.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        m_scenes.clear();
        cParticlesTest::TearDown();
    }

    // The first top element of the XML description, built under the scene's root.
    cGameObject* Build(const std::string& xml)
    {
        // The scene is stored before its nodes are used, because the node handed to the builder
        // lives inside it. Numbering by the vector's size gives distinct names: "scene0", then
        // "scene1".
        m_scenes.push_back(SceneFromXml(xml, "scene" + std::to_string(m_scenes.size())));
        const cSceneNode* root = m_scenes.back()->GetRootNode();
        if (root == nullptr || root->GetChildCount() == 0)
            return nullptr;
        return CreateObjectFromNode(&root->GetChild(0), GetObjectManager()->GetRoot());
    }
    template <class T>
    static T* Child(cGameObject* parent, const std::string& name)
    {
        // A null parent, an unknown name and a child of another type all end as null with one
        // failure carrying the name. That failure does not end the test, so a caller has to check
        // the pointer before relying on it.
        T* child = dynamic_cast<T*>(parent != nullptr ? parent->FindChild(name) : nullptr);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Held by pointer, so growing the vector does not move a scene and node addresses taken from
    // earlier ones stay valid.
    std::vector<std::unique_ptr<cSceneResource>> m_scenes;
};

TEST_F(ParticleObjectsTest, BothTypesFillTheirSlotsWithTheirRenderObjects)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* root = manager->GetRoot();
    // These checks are fatal because the objects below are created by number: with other indices
    // the casts would be testing the wrong types.
    ASSERT_EQ(manager->FindTypeIndex("psystem"), 13);
    ASSERT_EQ(manager->FindTypeIndex("emitter"), 17);
    auto* psystem = dynamic_cast<cGameParticleSystem*>(manager->CreateByTypeIndex(13, "p", root));
    ASSERT_NE(psystem, nullptr);
    EXPECT_STREQ(psystem->GetType(), "psystem");
    EXPECT_EQ(psystem->GetRenderObject(), &psystem->GetParticleSystemRenderObject());
    EXPECT_EQ(psystem->GetSort(), 100);
    auto* emitter = dynamic_cast<cGameEmitter*>(manager->CreateByTypeIndex(17, "e", root));
    ASSERT_NE(emitter, nullptr);
    EXPECT_STREQ(emitter->GetType(), "emitter");
    EXPECT_EQ(emitter->GetRenderObject(), &emitter->GetEmitterRenderObject());
    EXPECT_EQ(emitter->GetSort(), 0);
    // Neither draws anything until it is given a resource and started.
    EXPECT_EQ(emitter->GetEmitterRenderObject().GetEmitter(), nullptr);
    EXPECT_EQ(psystem->GetParticleSystemRenderObject().GetParticleSystem(), nullptr);
}

TEST_F(ParticleObjectsTest, APsystemSortsAtAHundredUnlessSetAndOnlyExactlyParentIsParentMode)
{
    cGameObject* top = Build(
        "<m><object name=\"top\">"
        "<psystem name=\"plain\" particles=\"sparks\"/>"
        "<psystem name=\"sorted\" sort=\"3\"/>"
        "<psystem name=\"parent\" mode=\"parent\"/>"
        "<psystem name=\"cased\" mode=\"Parent\"/>"
        "<psystem name=\"other\" mode=\"parent \"/>"
        "</object></m>");
    ASSERT_NE(top, nullptr);
    struct cCase {
        const char* name;
        int32_t sort;
        int32_t mode;
    };
    // "cased" and "other" differ from "parent" by one capital and one trailing space, and both
    // must give mode 0. The comparison therefore neither folds case nor trims. An unset sort stays
    // at 100 whatever the mode.
    for (const cCase& c : {cCase{"plain", 100, 0}, cCase{"sorted", 3, 0}, cCase{"parent", 100, 1},
                           cCase{"cased", 100, 0}, cCase{"other", 100, 0}}) {
        SCOPED_TRACE(c.name);
        auto* psystem = Child<cGameParticleSystem>(top, c.name);
        ASSERT_NE(psystem, nullptr);
        EXPECT_EQ(psystem->GetSort(), c.sort);
        EXPECT_EQ(psystem->GetParticleSystemRenderObject().GetParentMode(), c.mode);
    }
    EXPECT_NE(Child<cGameParticleSystem>(top, "plain")->GetParticleSystemRenderObject().GetParticleSystem(), nullptr);
    // A later "mode" takes parent mode back.
    auto* parent = Child<cGameParticleSystem>(top, "parent");
    SetPropertyValue(parent->GetProperties(), "mode", "none");
    EXPECT_EQ(parent->GetParticleSystemRenderObject().GetParentMode(), 0);
}

TEST_F(ParticleObjectsTest, ASecondEmitterIsAStoppedInstanceCarryingTheEarlierShader)
{
    cResource* effect = AddEffect("glow_fx");
    // The shader attribute comes before the emitter attribute, so the shader is named before there
    // is an instance to carry it. It has to be remembered and put on the material of each instance
    // made later.
    cGameObject* top =
        Build("<m><object name=\"top\"><emitter name=\"e\" shader=\"glow_fx\" emitter=\"fx\"/></object></m>");
    auto* emitter = Child<cGameEmitter>(top, "e");
    ASSERT_NE(emitter, nullptr);
    cEmitterRenderObject& render = emitter->GetEmitterRenderObject();
    ASSERT_NE(render.GetEmitter(), nullptr);
    EXPECT_EQ(render.GetEmitter()->GetMaterial().m_shader.Get(), effect);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    top->PlayAnimation("sparkle");
    EXPECT_TRUE(top->IsAnimationPlaying("sparkle"));

    SetPropertyValue(emitter->GetProperties(), "emitter", "dot");
    // The instance is fetched again because the property write put a new one in place. The
    // previous one was playing, so finding this one stopped shows that the play state is not
    // carried over.
    const cEmitterInstance* second = render.GetEmitter();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->m_playing);
    EXPECT_TRUE(second->m_loop);  // the file's loop byte
    EXPECT_EQ(second->GetMaterial().m_shader.Get(), effect);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    EXPECT_EQ(emitter->GetAnimationName(), "dot");

    // An unknown name leaves nothing to play or draw.
    SetPropertyValue(emitter->GetProperties(), "emitter", "missing");
    EXPECT_EQ(render.GetEmitter(), nullptr);
    top->PlayAnimation("dot");
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    // Clearing the recorded calls first means the check sees this draw and nothing earlier.
    m_calls.Clear();
    top->DrawTree();
    EXPECT_TRUE(m_calls.Only({"DrawIndexedPrimitive"}).empty());
}

TEST_F(ParticleObjectsTest, SubtreeAnimationsReachTheEmitterOnlyUnderTheFilesAnimationName)
{
    cGameObject* top = Build("<m><object name=\"top\"><emitter name=\"e\" emitter=\"fx\"/></object></m>");
    auto* emitter = Child<cGameEmitter>(top, "e");
    ASSERT_NE(emitter, nullptr);
    cEmitterInstance* instance = emitter->GetEmitterRenderObject().GetEmitter();
    ASSERT_NE(instance, nullptr);
    // A time of 1 serves as a marker: playing the effect sets the states back to 0, so a value
    // still at 1 shows that the calls under the wrong name never arrived.
    for (auto& state : instance->m_states)
        state->m_time = 1.0f;
    top->PlayAnimation("other");
    top->PlayAnimationToggle("other", true);
    // Had this name matched, the speed would have become 1 / 4 = 0.25, so a speed still at 1 shows
    // the call was ignored.
    top->SetAnimationSpeed("other", 1.0f);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    EXPECT_FALSE(instance->m_loop);
    EXPECT_EQ(instance->m_speed, 1.0f);
    EXPECT_EQ(instance->m_states[1]->m_time, 1.0f);

    top->PlayAnimation("sparkle");
    EXPECT_TRUE(top->IsAnimationPlaying("sparkle"));
    for (auto& state : instance->m_states)
        EXPECT_EQ(state->m_time, 0.0f);
    // Seconds over the duration: half speed on the 4 s emitter, reporting 2 s.
    top->SetAnimationSpeed("sparkle", 2.0f);
    EXPECT_EQ(instance->m_speed, 0.5f);
    EXPECT_EQ(top->GetAnimationLength("sparkle"), 2.0f);

    // The loop switch only sets the loop: it starts nothing.
    top->StopAnimation();
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    top->PlayAnimationToggle("sparkle", true);
    EXPECT_TRUE(instance->m_loop);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    top->PlayAnimationToggle("sparkle", false);
    EXPECT_FALSE(instance->m_loop);
}

TEST_F(ParticleObjectsTest, TheFirstUpdateOfEitherObjectMovesNothing)
{
    UseScreenCamera();
    cGameObject* top = Build(
        "<m><object name=\"top\"><emitter name=\"e\" emitter=\"fx\"/><psystem name=\"p\" particles=\"sparks\"/>"
        "</object></m>");
    auto* emitter = Child<cGameEmitter>(top, "e");
    auto* psystem = Child<cGameParticleSystem>(top, "p");
    ASSERT_TRUE(emitter != nullptr && psystem != nullptr);
    top->PlayAnimation("sparkle");
    top->PlayAnimation("loop");
    const cEmitterInstance* instance = emitter->GetEmitterRenderObject().GetEmitter();
    const cParticleSystem* system = psystem->GetParticleSystemRenderObject().GetParticleSystem();
    cObjectManager* manager = GetObjectManager();
    manager->Update(0.5f);
    EXPECT_EQ(instance->m_elapsed, 0.0f);
    EXPECT_EQ(system->m_elapsed, 0.0f);
    EXPECT_TRUE(system->m_particles.empty());
    // Both updates pass 0.5 s, yet the elapsed time ends at 0.5 and not 1.0, because the first was
    // not counted.
    manager->Update(0.5f);
    EXPECT_EQ(instance->m_elapsed, 0.5f);
    EXPECT_EQ(system->m_elapsed, 0.5f);
    EXPECT_FALSE(system->m_particles.empty());
}

// The leftmost column holding a white pixel; -1 for none.
int LeftmostWhite(const std::vector<std::string>& picture)
{
    // Each row offers its first white column and the smallest one wins: rows "...W" and ".W.."
    // offer 3 and then 1, giving 1. The negative start value lets the first hit through whatever
    // its column.
    int left = -1;
    for (const std::string& row : picture) {
        const size_t at = row.find('W');
        if (at != std::string::npos && (left < 0 || static_cast<int>(at) < left))
            left = static_cast<int>(at);
    }
    return left;
}

TEST_F(ParticleObjectsTest, SimulatingOverTheParentCarriesLiveParticlesWithIt)
{
    UseScreenCamera(32, 12);
    struct cCase {
        const char* attribute;
        bool follows;
        int32_t levels;
        int movedLeft;  // the particle's left column once the holder moved from x 6 to x 16
    };
    // The particle is 4 pixels wide and centred on its position, so with the holder at x 6 its
    // left column is 6 - 2 = 4. One that follows the holder to x 16 shows at 14. For "x" the level
    // count is 0, yet following is on, so it is the attribute's presence that enables it.
    const cCase cases[] = {
        {"", false, 0, 4},                         // simulated in world space: it stays
        {" sim_over_parent=\"1\"", true, 1, 14},   // in the holder's space: it goes along
        {" sim_over_parent=\"x\"", true, 0, 14},   // atoi: the emitter's own space, under the holder
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.attribute);
        cGameObject* holder = Build(std::string("<m><object name=\"holder\"><emitter name=\"e\" emitter=\"dot\"") +
                                    c.attribute + "/></object></m>");
        auto* emitter = Child<cGameEmitter>(holder, "e");
        ASSERT_NE(emitter, nullptr);
        cEmitterRenderObject& render = emitter->GetEmitterRenderObject();
        EXPECT_EQ(render.IsFollowingAncestor(), c.follows);
        EXPECT_EQ(render.GetAncestorLevels(), c.levels);

        const auto place = [&](float x) {
            // The matrix is written directly, so the world transform has to be marked stale by
            // hand. Without that, the move might not reach the emitter underneath.
            holder->GetTransform().m_localMatrix = Box(x, 5.0f, 50.0f, 1.0f, 1.0f);
            holder->GetTransform().m_worldDirty = true;
            GetObjectManager()->RefreshFlags(holder);
        };
        const auto picture = [&]() {
            m_camera.Apply();
            GetGraphics()->BeginFrame();
            // Clearing to black keeps white pixels of the previous picture from being taken for
            // the particle's present place.
            GetGraphics()->Clear(GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            holder->DrawTree();
            GetGraphics()->EndFrame(nullptr);
            return Picture();
        };
        m_camera.Apply();  // a frame begun forgets the current camera
        place(6.0f);
        holder->PlayAnimation("dot");
        holder->Update(0.01f);  // skipped
        // An accumulator of 1 is one whole particle due at the next update. As the rate is 0
        // nothing more builds up, so the count is still 1 after the move, and the second picture
        // shows the same particle.
        render.GetEmitter()->m_states[0]->m_spawnAccumulator = 1.0f;
        holder->Update(0.01f);
        ASSERT_EQ(render.GetEmitter()->m_particleCount, 1u);
        EXPECT_EQ(LeftmostWhite(picture()), 4);
        place(16.0f);
        holder->Update(0.01f);
        EXPECT_EQ(render.GetEmitter()->m_particleCount, 1u);
        EXPECT_EQ(LeftmostWhite(picture()), c.movedLeft);
        // The delete is only scheduled here; the manager's zero-length update carries it out
        // before the next case builds its own holder.
        holder->ScheduleDelete();
        GetObjectManager()->Update(0.0f);
    }
}

TEST_F(ParticleObjectsTest, PsystemEffectsPlayAndStopThroughTheObject)
{
    UseScreenCamera();
    cGameObject* top = Build("<m><object name=\"top\"><psystem name=\"p\"/></object></m>");
    auto* psystem = Child<cGameParticleSystem>(top, "p");
    ASSERT_NE(psystem, nullptr);
    // Playing before "particles" does nothing.
    top->PlayAnimation("once");
    EXPECT_FALSE(top->IsAnyAnimationPlaying());
    SetPropertyValue(psystem->GetProperties(), "particles", "sparks");
    const cParticleSystem* system = psystem->GetParticleSystemRenderObject().GetParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());

    cObjectManager* manager = GetObjectManager();
    top->PlayAnimation("once");
    EXPECT_TRUE(top->IsAnyAnimationPlaying());
    // The zero-length update uses up the skipped one, so the next 0.5 s counts in full: 2.0 - 0.5
    // leaves the 1.5 s expected below.
    manager->Update(0.0f);
    manager->Update(0.5f);
    // Stopping an effect that does not loop changes nothing.
    top->StopAnimation();
    EXPECT_TRUE(top->IsAnyAnimationPlaying());
    EXPECT_EQ(psystem->GetPlayingAnimationTime(), 1.5f);

    // A looping one plays its whole length once more, then ends.
    top->PlayAnimation("loop");
    manager->Update(1.0f);
    // The stop clears the loop and sets the time left to the full 3 s, although 1 s has been
    // played. The 2.5 s update then leaves 0.5 s, so the effect still plays, and the following 1 s
    // runs past its end.
    top->StopAnimation();
    EXPECT_FALSE(system->m_loop);
    EXPECT_EQ(psystem->GetPlayingAnimationTime(), 3.0f);
    manager->Update(2.5f);
    EXPECT_TRUE(top->IsAnyAnimationPlaying());
    manager->Update(1.0f);
    EXPECT_FALSE(top->IsAnyAnimationPlaying());

    // The loop switch plays the effect and overrides its own flag; an unknown name changes nothing.
    top->PlayAnimationToggle("once", true);
    EXPECT_TRUE(top->IsAnyAnimationPlaying());
    EXPECT_TRUE(system->m_loop);
    top->PlayAnimationToggle("loop", false);
    EXPECT_FALSE(system->m_loop);
    EXPECT_EQ(psystem->GetPlayingAnimationTime(), 3.0f);
    top->PlayAnimationToggle("missing", true);
    EXPECT_FALSE(system->m_loop);
    EXPECT_EQ(psystem->GetPlayingAnimationTime(), 3.0f);
}

TEST_F(ParticleObjectsTest, InParentModeSpawnsFallInsideTheParentsModel)
{
    cPsysBytes fill = Still();
    // One burst of 200 gives many sample points, so spawns falling outside the model are unlikely
    // to go unnoticed.
    fill.burstCount = 200;
    fill.effects = {{"loop", 3.0f, 1}};
    AddParticles("fill", PsysFile(fill));
    cGameObject* shape = Build(
        "<m><geometry name=\"shape\" model=\"quad\"><psystem name=\"p\" particles=\"fill\" mode=\"parent\"/>"
        "</geometry></m>");
    auto* psystem = Child<cGameParticleSystem>(shape, "p");
    ASSERT_NE(psystem, nullptr);
    const cParticleSystem* system = psystem->GetParticleSystemRenderObject().GetParticleSystem();
    ASSERT_NE(system, nullptr);
    shape->PlayAnimation("loop");
    ASSERT_NE(system->GetShapeSource(), nullptr);
    // This update is the skipped one; the burst comes in the next, so exactly 200 particles are
    // expected after both.
    GetObjectManager()->Update(0.0f);
    GetObjectManager()->Update(0.5f);
    ASSERT_EQ(system->m_particles.size(), 200u);
    ExpectSpawnsInsideTheUnitSquare(*system, cVector3());
}

TEST_F(ParticleObjectsTest, InParentModeAMovedSystemTakesItsNewParentsModel)
{
    cGameObject* top = Build(
        "<m><object name=\"top\"><geometry name=\"a\" model=\"quad\"><psystem name=\"p\" particles=\"sparks\" "
        "mode=\"parent\"/></geometry><geometry name=\"b\" model=\"quad\"/><object name=\"bare\"/>"
        "<psystem name=\"loose\" particles=\"sparks\"/></object></m>");
    auto* a = Child<cGameGeometry>(top, "a");
    auto* b = Child<cGameGeometry>(top, "b");
    cGameObject* bare = top->FindChild("bare");
    auto* psystem = Child<cGameParticleSystem>(a, "p");
    auto* loose = Child<cGameParticleSystem>(top, "loose");
    ASSERT_TRUE(a != nullptr && b != nullptr && bare != nullptr && psystem != nullptr && loose != nullptr);
    const cParticleSystem* system = psystem->GetParticleSystemRenderObject().GetParticleSystem();
    top->PlayAnimation("loop");
    EXPECT_EQ(system->GetShapeSource(), a->GetModelRenderObject().GetMesh());
    psystem->SetParent(b, false);
    EXPECT_EQ(system->GetShapeSource(), b->GetModelRenderObject().GetMesh());
    // "bare" has no model to offer, so the source must become null and not stay on the mesh of the
    // parent just left.
    psystem->SetParent(bare, false);
    EXPECT_EQ(system->GetShapeSource(), nullptr);
    // Out of parent mode a move binds nothing.
    loose->SetParent(a, false);
    EXPECT_EQ(loose->GetParticleSystemRenderObject().GetParticleSystem()->GetShapeSource(), nullptr);

    // Moved away from a parent that then goes, it bursts on without reaching the gone model.
    psystem->SetParent(a, false);
    psystem->SetParent(bare, false);
    a->ScheduleDelete();
    // The first update is skipped, so it takes the second to make the system spawn with its former
    // parent gone.
    GetObjectManager()->Update(0.5f);
    GetObjectManager()->Update(0.5f);
    EXPECT_TRUE(psystem->IsAnyAnimationPlaying());
    EXPECT_FALSE(system->m_particles.empty());
}

// Forms hold emitters and particle systems, and forms are built on loader threads: clean under
// ThreadSanitizer while the scene's emitters spawn.
TEST_F(ParticleObjectsTest, ALoaderThreadBuildsParticleObjectsWhileTheSceneSpawns)
{
    UseScreenCamera();
    m_scenes.push_back(SceneFromXml("<m><object name=\"form\"><emitter name=\"e\" emitter=\"fx\"/>"
                                    "<psystem name=\"p\" particles=\"sparks\"/></object></m>",
                                    "form"));
    // Both threads build from this one node, so building must only read it. The scene stays in
    // m_scenes until TearDown, well after the loader is joined.
    const cSceneNode* node = &m_scenes.back()->GetRootNode()->GetChild(0);
    cObjectManager* manager = GetObjectManager();
    cGameObject* live = CreateObjectFromNode(node, manager->GetRoot());
    live->PlayAnimation("sparkle");
    live->PlayAnimation("loop");
    constexpr int kForms = 20;
    // Declared before the thread, whose lambda refers to it, and so still alive when the loader is
    // joined. As the completions run inside Update, the loop below can read the lines without a
    // lock.
    cEventRecorder completions;  // run on the main thread, inside Update
    std::thread loader([&] {
        // Each form is built without a parent, so the loader does not touch the live tree.
        // Attaching to the root is left to the main thread's Update.
        for (int i = 0; i < kForms; ++i)
            manager->AttachLater(CreateObjectFromNode(node, nullptr), manager->GetRoot(), completions.Event());
    });
    // The live emitter spawns while the loader builds. How many frames that takes depends on the
    // build's speed, and past the effect's 4 s its particles are gone: it is watched throughout.
    const cEmitterInstance* spawning = Child<cGameEmitter>(live, "e")->GetEmitterRenderObject().GetEmitter();
    uint32_t spawned = 0;
    // At least 5 frames run even if the loader finishes at once, which gives the live emitter time
    // past its skipped update. The upper bound ends the loop if completions stop coming, and the
    // count check after the join then reports it.
    for (int frame = 0; frame < 5 || (frame < 100000 && completions.lines.size() < static_cast<size_t>(kForms));
         ++frame) {
        m_camera.Apply();
        manager->Update(0.01f);
        spawned = std::max(spawned, spawning->m_particleCount);
    }
    loader.join();
    EXPECT_EQ(completions.lines.size(), static_cast<size_t>(kForms));
    std::vector<cGameObject*> forms;
    manager->GetRoot()->CollectChildren(forms, "form");
    // The live object was built from the same node and is also named "form", so the root holds 20
    // + 1 = 21 of them.
    ASSERT_EQ(forms.size(), static_cast<size_t>(kForms + 1));
    for (cGameObject* form : forms) {
        EXPECT_NE(Child<cGameEmitter>(form, "e")->GetEmitterRenderObject().GetEmitter(), nullptr);
        EXPECT_NE(Child<cGameParticleSystem>(form, "p")->GetParticleSystemRenderObject().GetParticleSystem(), nullptr);
    }
    EXPECT_GT(spawned, 0u);
}

} // namespace
