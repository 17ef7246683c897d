// Figures of a set, one at a time by weight, their low-resolution textures, and the lights that
// glow under the object the pointer is over, on real locations.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_camera.h"
#include "engine/particles/emitter_instance.h"
#include "engine/particles/particle_track.h"
#include "engine/particles/particle_types.h"
#include "engine/render/graphics.h"
#include "engine/render/gscene.h"
#include "game/core/character.h"
#include "game/core/character_set_list.h"
#include "game/core/light_object.h"
#include "game/core/sub_location_list.h"
#include "tests/game/core/location_extras_test_support.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/core/object_probes.h"
#include "tests/support/code_texture.h"
#include "tests/support/particle_builders.h"

namespace {

// The recording companions with a help form that is busy as the test says.
class cHelpCompanions : public cRecordingCompanions {
public:
    // Keeps a plain pointer to the help form the game is given, so a test can switch its busy flag
    // while the game runs.
    cInGameHelp* MakeHelpManager(cGameObject* parent) override
    {
        m_help = new cExtrasHelp(parent);
        return m_help;
    }
    cExtrasHelp* m_help = nullptr;
};

// A figure with a 1 s "idle" (its "pose" child's) and the weight given.
std::string Figure(const std::string& name, const std::string& prob, const std::string& set)
{
    // An empty weight leaves the attribute out altogether, so that the figure's default weight is
    // put to the test and not an empty value.
    const std::string weight = prob.empty() ? "" : " prob=\"" + prob + "\"";
    return "<character name=\"" + name + "\"" + weight + " set=\"" + set + "\"><clip name=\"pose\"/></character>";
}

// Runs figures and lights inside a started game, where locations are built on a loader thread.
// Open brings a location up to its working state; Names and Shown turn a set's content into values
// that are easy to compare.
class CharacterLightTest : public cLocationTest {
protected:
    void SetUp() override
    {
        // The device registers the particle types when it is made.
        InstallParticleTypes();
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        // Must be in place before Open starts the game, as the game takes its help form from these
        // companions.
        SetInGameCompanions(&m_help);
        cObjectManager* objects = GetObjectManager();
        objects->RegisterType("character", &CreateObjectOfType<cCharacter>);
        objects->RegisterType("light", &CreateObjectOfType<cLightObject>);
        objects->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        // The camera would otherwise set the pointer ray itself and overwrite the ray the light
        // tests place by hand.
        objects->GetDefaultCamera()->SetSetsPointerRay(false);
    }
    void TearDown() override
    {
        cLocationTest::TearDown();
        // Cleared after the base is done, so that devices made for later tests do not register the
        // particle types.
        SetGraphicsTypeRegistrar(nullptr);
    }

    // The game started at `name` (built on the game screen's loader), its location working.
    cLocationForm* Open(const std::string& name)
    {
        // The script has to exist before the game starts at this location, and needs no more than
        // an empty startup section.
        AddScript(name, "<r><s name=\"startup\"/></r>");
        GetScreenManager()->StartGame(name);
        // Loading goes on over several frames. The form, its loading and the location are checked
        // in this order because each may still be missing when the next is asked for. If it takes
        // too long the expectation fails but the function goes on, so callers check the pointer.
        EXPECT_TRUE(FramesUntil([] {
            GameMainForm* game = GetGameMainForm();
            return game != nullptr && !game->IsBusy() && game->GetLocation() != nullptr &&
                   game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        return GetGameMainForm() != nullptr ? GetGameMainForm()->GetLocation() : nullptr;
    }
    static std::vector<std::string> Names(const std::vector<cCharacter*>& characters)
    {
        std::vector<std::string> names;
        for (const cCharacter* character : characters)
            names.push_back(character->GetName());
        return names;
    }
    // The index of the one visible figure, -1 for none or several.
    static int Shown(const cCharacterSet& set)
    {
        int shown = -1;
        const std::vector<cCharacter*> characters = set.GetCharacters();
        for (size_t i = 0; i < characters.size(); ++i)
            if (characters[i]->IsVisible())
                shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown < 0 ? -1 : shown;
    }

    cHelpCompanions m_help;
};

TEST_F(CharacterLightTest, FiguresJoinTheSetOfTheirOwnLocationWhileItBuildsOnALoader)
{
    // Figure c is nested in "room" and has no weight, so it shows both that depth in the scene
    // does not matter for joining and what the default weight is.
    WriteScene("hall", LocationScene("hall", Figure("a", "1", "guests") + Figure("b", "3", "guests") +
                                                 "<object name=\"room\">" + Figure("c", "", "guests") + "</object>"));
    WriteScene("cu", LocationScene("cu", Figure("d", "2", "guests")));
    AddScript("cu", "<r><s name=\"startup\"/></r>");
    cLocationForm* hall = Open("hall");
    ASSERT_NE(hall, nullptr);
    {
        // The loader thread writes this map while it builds, so the read takes the same lock.
        std::lock_guard lock(m_help.m_mutex);
        EXPECT_NE(m_help.m_builtOn["hall"], std::this_thread::get_id());
    }

    cCharacterSet* guests = hall->GetCharacterSets()->Find("guests");
    ASSERT_NE(guests, nullptr);
    EXPECT_STREQ(guests->GetType(), "character_set");
    EXPECT_EQ(guests->GetParent(), hall);
    // A copy of the list, not a view of it: members[0] and members[1] below still mean a and b
    // after b has left the set.
    const std::vector<cCharacter*> members = guests->GetCharacters();
    EXPECT_EQ(Names(members), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<int32_t> weights;
    for (cCharacter* member : members) {
        // Joining moves the figure under the set, even c, which the scene placed under "room".
        EXPECT_EQ(member->GetParent(), guests);
        EXPECT_EQ(member->GetSetName(), "guests");
        weights.push_back(member->GetWeight());
    }
    EXPECT_EQ(weights, (std::vector<int32_t>{1, 3, 1}));
    EXPECT_NE(Shown(*guests), -1) << "exactly one shows once the set has run";

    // The close-up's figure belongs to the close-up's own set of that name.
    cLocationForm* cu = hall->GetSubLocations()->GetOrCreate("cu");
    ASSERT_NE(cu, nullptr);
    cCharacterSet* inner = cu->GetCharacterSets()->Find("guests");
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, guests);
    EXPECT_EQ(Names(inner->GetCharacters()), std::vector<std::string>{"d"});
    // The close-up's set has not run yet, so its figure is still hidden, while the outer set
    // already shows one.
    EXPECT_FALSE(inner->GetCharacters()[0]->IsVisible());
    EXPECT_EQ(guests->GetCharacters().size(), 3u);

    // Set again, a figure leaves its old set for the new one; its own name changes nothing.
    SetPropertyValue(members[1]->GetProperties(), "set", "staff");
    // Given the set it is already in, the figure must neither be added twice nor move to the end,
    // which the order a, c confirms.
    SetPropertyValue(members[0]->GetProperties(), "set", "guests");
    cCharacterSet* staff = hall->GetCharacterSets()->Find("staff");
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(Names(guests->GetCharacters()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Names(staff->GetCharacters()), std::vector<std::string>{"b"});
    EXPECT_EQ(members[1]->GetParent(), staff);
    Frame();
    // With a single figure the set has no other choice, so after one frame b at index 0 must show.
    EXPECT_EQ(Shown(*staff), 0);
    EXPECT_NE(Shown(*guests), -1) << "one of the two left";
}

TEST_F(CharacterLightTest, OneFigureIsChosenByItsOwnDrawAgainstTheWholeWeight)
{
    cGameObject* stage = GetObjectManager()->GetRoot();
    // The rule over the same draws: each figure in turn draws against the sum and is taken
    // when its weight reaches the draw; the first one when none does.
    auto replay = [](const std::vector<int64_t>& weights) {
        // Summed in 64 bits, since two weights of 2,000,000,000 make 4,000,000,000, more than a
        // 32-bit integer holds.
        int64_t sum = 0;
        for (int64_t w : weights)
            sum += w;
        for (size_t i = 0; i < weights.size(); ++i)
            if (weights[i] >= (sum != 0 ? Rand() % sum : 0))
                return static_cast<int>(i);
        return 0;
    };
    // What each case must choose, beyond the rule replayed.
    enum eExpect { kRule, kFirst, kSecondUnlessTheFirstDrawIsZero };
    // The replay alone would repeat an error in the rule, so expect adds what can be worked out by
    // hand, and bothSeen asks that the seeds reach either figure.
    struct cCase {
        const char* what;
        std::vector<int64_t> weights;
        eExpect expect;
        bool bothSeen;
    };
    // For 0, 5 the first figure is taken just on a draw of 0, and the second always reaches its
    // draw of at most 4. For 0, 0 the threshold is 0 without a draw and the first meets it. For
    // -3, 1 the sum is -2, so a draw lies between -1 and 1: the first figure cannot reach it and
    // the second does.
    const cCase cases[] = {
        {"1, 0", {1, 0}, kFirst, false},
        {"0, 5", {0, 5}, kSecondUnlessTheFirstDrawIsZero, true},
        {"0, 0", {0, 0}, kFirst, false},
        {"2, 3", {2, 3}, kRule, true},
        {"2e9, 2e9", {2000000000, 2000000000}, kFirst, false},
        {"-3, 1", {-3, 1}, kRule, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* set = new cCharacterSet("set", stage);
        for (size_t i = 0; i < c.weights.size(); ++i) {
            auto* figure = new cCharacter("f" + std::to_string(i), stage);
            // Goes in as text through the property table, the way the scene attribute "prob" names
            // it, so the reading of negative and large numbers is covered too.
            SetPropertyValue(figure->GetProperties(), "prob", std::to_string(c.weights[i]));
            set->AddCharacter(figure);
        }
        int seen[2] = {0, 0};
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            // The same seed is set three times, for the replay, for the look at the first draw and
            // for the set itself, so all three start from the same numbers.
            SeedRandom(seed);
            int expected = replay(c.weights);
            SeedRandom(seed);
            // 5 is the sum of the 0, 5 case, the one case that uses this value.
            const int firstDraw = Rand() % 5;
            if (c.expect == kFirst) {
                EXPECT_EQ(expected, 0);
            } else if (c.expect == kSecondUnlessTheFirstDrawIsZero) {
                EXPECT_EQ(expected, firstDraw != 0 ? 1 : 0);
            }
            SeedRandom(seed);
            // These figures have no clips to wait for, so each update chooses anew, even with a
            // step of zero.
            set->Update(0.0f);
            ASSERT_EQ(Shown(*set), expected) << "seed " << seed;
            // Two counters suffice because each case has exactly two figures.
            ++seen[expected];
        }
        if (c.bothSeen) {
            EXPECT_GT(seen[0], 0);
            EXPECT_GT(seen[1], 0);
        }
        delete set;
    }
}

TEST_F(CharacterLightTest, TheChosenFigurePlaysIdleAndTheSetWaitsForItsClips)
{
    cGameObject* stage = GetObjectManager()->GetRoot();
    auto* set = new cCharacterSet("set", stage);
    std::vector<cCharacter*> figures;
    for (const char* name : {"a", "b"}) {
        auto* figure = new cCharacter(name, stage);
        // The clip child gives the figure an "idle" to play; without one the set would choose
        // again on each update and there would be nothing to wait for.
        new cClipObject("pose", figure);
        set->AddCharacter(figure);
        figures.push_back(figure);
    }
    SeedRandom(3);
    set->Update(0.0f);
    const int shown = Shown(*set);
    ASSERT_NE(shown, -1);
    EXPECT_TRUE(figures[shown]->IsAnimationPlaying("idle"));

    // While "idle" plays nothing is drawn from the generator and the figure stays.
    SeedRandom(11);
    // Nine steps make 0.9 s, just short of the 1 s the clip lasts.
    for (int i = 0; i < 9; ++i)
        set->Update(0.1f);
    // Compared with the first number after the same seed: they are equal if the set drew nothing
    // in between.
    const int untouched = Rand();
    SeedRandom(11);
    EXPECT_EQ(untouched, Rand());
    EXPECT_EQ(Shown(*set), shown);
    // Once it has ended, the next update chooses again, and so on every update.
    for (int i = 0; i < 3 && set->IsAnyAnimationPlaying(); ++i)
        set->Update(0.1f);
    ASSERT_FALSE(set->IsAnyAnimationPlaying());
    SeedRandom(11);
    set->Update(0.0f);
    // A different number than the first one after seed 11 means that the set has used the
    // generator.
    EXPECT_NE(Rand(), untouched);
    ASSERT_NE(Shown(*set), -1);
    EXPECT_TRUE(figures[Shown(*set)]->IsAnimationPlaying("idle"));

    // A deleted figure is forgotten; an empty set draws nothing and shows nothing.
    delete figures[0];
    // 1.2 s outlasts the clip whichever figure was shown, so the set must choose again with the
    // deleted one gone.
    for (int i = 0; i < 12; ++i)
        set->Update(0.1f);
    EXPECT_EQ(Names(set->GetCharacters()), std::vector<std::string>{"b"});
    delete figures[1];
    SeedRandom(5);
    set->Update(0.1f);
    // The same check as above, now for an empty set: with no figures there is nothing to draw for.
    const int next = Rand();
    SeedRandom(5);
    EXPECT_EQ(next, Rand());
    EXPECT_TRUE(set->GetCharacters().empty());
    delete set;
}

void PlaceAt(cGameObject* object, float z)
{
    object->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, z});
    // The matrix is written directly, so the world matrix has to be marked as stale by hand, or
    // the next refresh would keep the old place.
    object->GetTransform().m_worldDirty = true;
}

// Sets two lights under two overlapping squares and moves the pointer ray between them. Pass runs
// one round of input and checks that the lights let it through to a probe behind them; Frame runs
// the game on, with the emitters.
class LightTest : public CharacterLightTest {
protected:
    void SetUp() override
    {
        CharacterLightTest::SetUp();
        if (IsSkipped())
            return;
        particle_builders::cDefinitionBytes glow;
        // Keys of 5 at both times make the emission rate constant, so the glow has no quiet
        // stretch that a test could fall into.
        glow.emitterTracks = {{kParamEmissionRate, 0, 0, {{0.0f, 5.0f}, {2.0f, 5.0f}}}};
        m_dir.WriteFile("scenes/glow.emitter", particle_builders::EmitterFile({glow}, "", "light", 0));
        // Shown from the start ("tooltip"), as the scene's other objects are not.
        WriteScene("hall", LocationScene("hall", "<object name=\"p1\" tooltip=\"true\"><light name=\"l1\" emitter=\"glow\"/>"
                                                 "</object><object name=\"p2\" tooltip=\"true\"><light name=\"l2\" "
                                                 "emitter=\"glow\"/></object>"));
        // The emitter and scene files are written before this, because building the location loads
        // them.
        m_hall = Open("hall");
        ASSERT_NE(m_hall, nullptr);
        m_p1 = m_hall->FindObject("p1");
        m_p2 = m_hall->FindObject("p2");
        m_l1 = dynamic_cast<cLightObject*>(m_p1->FindChild("l1"));
        m_l2 = dynamic_cast<cLightObject*>(m_p2->FindChild("l2"));
        ASSERT_NE(m_l1, nullptr);
        ASSERT_NE(m_l2, nullptr);
        ASSERT_NE(Emitter(m_l1), nullptr);
        // Both squares start at the origin, with sides of 100 and 200. So 50, 50 lies on both,
        // 150, 150 on p2 alone and 500, 500 on neither, and these are the three points the tests
        // use.
        SetSquareShape(m_p1, 0.0f, 0.0f, 100.0f);
        SetSquareShape(m_p2, 0.0f, 0.0f, 200.0f);
        // The ray runs towards growing z, so it meets l1 at -20 before l2 at -10; where both
        // squares are hit, l1 is the nearer one.
        PlaceAt(m_l1, -20.0f);
        PlaceAt(m_l2, -10.0f);
        // Added to the scene after the lights, and notes in m_journal that the input pass reached
        // it.
        m_probe = new cProbe("probe", m_hall->GetSceneRoot(), &m_journal);
        Point(50.0f, 50.0f);
    }

    static cEmitterInstance* Emitter(cLightObject* light) { return light->GetEmitterRenderObject().GetEmitter(); }
    static bool Looping(cLightObject* light) { return Emitter(light)->m_loop; }
    static bool Playing(cLightObject* light) { return Emitter(light)->m_playing; }
    // The ray starts at z = -10000 and spans 20000, so it crosses the whole depth in which the
    // objects lie, straight along z.
    void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // One input pass on fresh world matrices; the probe after the lights notes whether it was
    // reached.
    void Pass()
    {
        // Needed before the input pass, because hits are tested in world space and PlaceAt or a
        // change of the enabled flag has only marked things as changed.
        GetObjectManager()->RefreshFlags(m_hall);
        // Cleared so that the probe's line can come from this pass alone.
        m_journal.clear();
        GetObjectManager()->DispatchInput();
        EXPECT_NE(std::find(m_journal.begin(), m_journal.end(), "input probe"), m_journal.end())
            << "a light took the input";
    }
    bool Drawn(cLightObject* light)
    {
        // Asks the location for what it would draw and looks for the light itself, so a light can
        // be found missing even when its emitter exists.
        std::vector<cRenderItem> items;
        cCamera* camera = nullptr;
        m_hall->CollectDrawItems(items, camera);
        return std::any_of(items.begin(), items.end(), [light](const cRenderItem& item) { return item.object == light; });
    }

    cLocationForm* m_hall = nullptr;
    cGameObject* m_p1 = nullptr;
    cGameObject* m_p2 = nullptr;
    cLightObject* m_l1 = nullptr;
    cLightObject* m_l2 = nullptr;
    cProbe* m_probe = nullptr;
    std::vector<std::string> m_journal;
};

TEST_F(LightTest, TheNearestLightUnderThePointerGlowsAloneAndHandsOverWhenLeft)
{
    Pass();
    EXPECT_EQ(GetCurrentLight(), m_l1);
    EXPECT_TRUE(Looping(m_l1));
    EXPECT_TRUE(Playing(m_l1));
    EXPECT_FALSE(Playing(m_l2));
    EXPECT_TRUE(Drawn(m_l1));
    EXPECT_FALSE(Drawn(m_l2));

    // Passes and frames later the same glow runs on: started once, never restarted.
    Frame();
    Frame();
    // Restarting would set this back, so after three more passes and frames a larger value shows
    // that the same run continued.
    const float elapsed = Emitter(m_l1)->m_elapsed;
    EXPECT_GT(elapsed, 0.0f);
    for (int i = 0; i < 3; ++i) {
        Pass();
        Frame();
    }
    EXPECT_EQ(GetCurrentLight(), m_l1);
    EXPECT_GT(Emitter(m_l1)->m_elapsed, elapsed);

    // The pointer on P2 only: L1's loop goes off in that pass, L2 takes over.
    Point(150.0f, 150.0f);
    Pass();
    EXPECT_FALSE(Looping(m_l1));
    EXPECT_FALSE(m_l1->IsCurrent());
    // A pass of its own: the one before is just asked to release L1, and the takeover by L2 is
    // looked for after this one.
    Pass();
    EXPECT_EQ(GetCurrentLight(), m_l2);
    EXPECT_TRUE(Looping(m_l2));
    EXPECT_TRUE(Drawn(m_l2));

    // Off both: no light glows; the one that played winds down.
    Point(500.0f, 500.0f);
    Pass();
    EXPECT_EQ(GetCurrentLight(), nullptr);
    EXPECT_FALSE(Looping(m_l2));
}

TEST_F(LightTest, DisabledLightsOrParentsNeverGlowAndADisabledCurrentOneIsClearedUnlessHelpShows)
{
    Point(150.0f, 150.0f);
    // Disabling the light or its parent must have the same effect. At 150, 150 the other square is
    // not hit, so L1 cannot step in and hide a failure. The cast gives both list entries the same
    // type.
    for (cGameObject* disabled : {static_cast<cGameObject*>(m_l2), m_p2}) {
        SCOPED_TRACE(disabled->GetName());
        disabled->SetEnabled(false);
        Pass();
        EXPECT_EQ(GetCurrentLight(), nullptr);
        EXPECT_FALSE(Playing(m_l2));
        disabled->SetEnabled(true);
    }

    Pass();
    ASSERT_EQ(GetCurrentLight(), m_l2);
    m_l2->SetEnabled(false);
    // A current light that is disabled is cleared by the location, but not while help is busy, so
    // the two passes differ in this flag alone.
    m_help.m_help->busy = true;
    Pass();
    EXPECT_EQ(GetCurrentLight(), m_l2) << "help showing: the location leaves the light alone";
    m_help.m_help->busy = false;
    Pass();
    EXPECT_EQ(GetCurrentLight(), nullptr);
    EXPECT_FALSE(Looping(m_l2));

    // While help shows, a light left by the pointer gives up its turn itself.
    m_l2->SetEnabled(true);
    Pass();
    ASSERT_EQ(GetCurrentLight(), m_l2);
    m_help.m_help->busy = true;
    // Here the pointer has left, so the light has its own reason to stop and does not depend on
    // the location, which holds back while help shows.
    Point(500.0f, 500.0f);
    Pass();
    EXPECT_EQ(GetCurrentLight(), nullptr);
    EXPECT_FALSE(Looping(m_l2));
}

TEST_F(LightTest, ACurrentLightDeletedWithItsLocationLeavesNoCurrentLight)
{
    Pass();
    ASSERT_EQ(GetCurrentLight(), m_l1);
    delete m_l1;
    // Checked before any further pass: the deletion itself must clear the current light, or the
    // next pass would read a deleted object.
    EXPECT_EQ(GetCurrentLight(), nullptr);
    // The pointer is still at 50, 50, which p2 covers as well, so L2 is the next to glow.
    Pass();
    ASSERT_EQ(GetCurrentLight(), m_l2);
    m_hall->Hide();
    // The light goes down with its parents here, unlike the direct delete above, and must clear
    // the current light in the same way.
    delete m_hall;
    EXPECT_EQ(GetCurrentLight(), nullptr);
    // Clearing when no light is current must be harmless, and the frame after it runs without the
    // location.
    ClearCurrentLight();
    Frame();
}

// Part 0 textured `texture` on a device reporting the given limit.
class LowTextureTest : public cScreenStageTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, since the device reports its limit from this configuration
        // when it is made.
        m_host.m_config.reportedMaxTextureSize = GetParam();
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        // The third name is empty, which gives the model "figure_bare" a part without a texture.
        for (const char* name : {"big", "huge", ""}) {
            const std::string model = std::string("figure_") + (name[0] != '\0' ? name : "bare");
            m_models.push_back(std::make_unique<cGSceneResource>(model, MemoryLocation(BoxedQuadScene({1, 1, 0}, name))));
            m_models.back()->Register();
        }
        m_textures.push_back(std::make_unique<cCodeTexture<2048, 2048>>("big", cResourceLocation()));
        m_textures.push_back(std::make_unique<cCodeTexture<64, 64>>("big_low", cResourceLocation()));
        // "big" has a low texture beside it and "huge" has none, which gives one case for the swap
        // and one for the warning.
        m_textures.push_back(std::make_unique<cCodeTexture<2048, 2048>>("huge", cResourceLocation()));
        for (auto& texture : m_textures)
            texture->Register();
    }
    void TearDown() override
    {
        // The figures go first, since they use the models and textures that are unregistered next.
        // The base then tears down the device last.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        for (auto& texture : m_textures)
            texture->Unregister();
        for (auto& model : m_models)
            model->Unregister();
        cScreenStageTest::TearDown();
    }
    cCharacter* Make(const std::string& model)
    {
        auto* figure = new cCharacter("figure", GetObjectManager()->GetRoot());
        SetPropertyValue(figure->GetProperties(), "model", model);
        return figure;
    }
    static std::string Stage0(cCharacter* figure)
    {
        std::vector<cMaterialController>& parts = figure->GetModelRenderObject().GetMesh()->GetParts();
        // Reads the name the first part uses at this moment, so calling it before and after
        // Preload shows whether a swap took place.
        return parts.empty() ? "<no part>" : parts[0].GetStageTextureName(0);
    }

    std::vector<std::unique_ptr<cGSceneResource>> m_models;
    std::vector<std::unique_ptr<cTextureResource>> m_textures;
};

TEST_P(LowTextureTest, ATextureLargerThanTheDeviceTakesIsSwappedForItsLowOne)
{
    const bool small = GetParam() < 2048;
    EXPECT_EQ(GetGraphics()->GetCaps().MaxTextureWidth, GetParam());
    cCharacter* big = Make("figure_big");
    // Setting the model does not swap anything yet; this pins the starting point for the check
    // after Preload.
    ASSERT_EQ(Stage0(big), "big");
    big->Preload();
    EXPECT_EQ(Stage0(big), small ? "big_low" : "big");
    auto* stage = big->GetModelRenderObject().GetMesh()->GetParts()[0].GetStageTexture(0);
    ASSERT_NE(stage, nullptr);
    // The size shows that the low texture itself is bound, not just that its name was written in.
    EXPECT_EQ(stage->GetDescription().Width, small ? 64u : 2048u);

    // Without a low texture the model's stays, with one warning however often it preloads.
    cCharacter* huge = Make("figure_huge");
    // Preloaded twice on purpose, because the warning must not come again with the second call.
    huge->Preload();
    huge->Preload();
    EXPECT_EQ(Stage0(huge), "huge");
    EXPECT_NE(huge->GetModelRenderObject().GetMesh()->GetParts()[0].GetStageTexture(0), nullptr);
    size_t warnings = 0;
    // Counts the log lines that name the missing low texture. A device that takes 2048 has no need
    // to look for it, so there the count is 0.
    for (const std::string& line : m_log)
        warnings += line.find("huge_low") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, small ? 1u : 0u);

    // No texture on stage 0: nothing to swap.
    cCharacter* bare = Make("figure_bare");
    bare->Preload();
    EXPECT_EQ(Stage0(bare), "");
}

// 1024 is too small for the 2048 textures, and 2048 is the exact fit, which must count as large
// enough.
INSTANTIATE_TEST_SUITE_P(Limits, LowTextureTest, ::testing::Values(1024u, 2048u));

}  // namespace
