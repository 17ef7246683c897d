// The minigames' shared pieces: the rotation tween, ring and grid arithmetic, the pair reader and
// the description reader, the box correction, the wheel's step, carrying on the pointer, busy
// objects, clips and sounds started unless they run, and the journal outside the game.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_kit.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float AngleOf(const cMatrix& m)
{
    return std::atan2(m.m[1], m.m[0]);
}

class MinigameKitTest : public cMinigameStageTest {
protected:
    // A plain object under the default camera, owned by it.
    cGameObject* MakeObject(const std::string& name)
    {
        return new cGameObject(name, GetObjectManager()->GetDefaultCamera());
    }
};

}  // namespace

TEST(RotationTweenTest, TurnsAboutZKeepingTheTranslationAndFinishesAtTheEndAngle)
{
    cGameObject object("stone", nullptr);
    cMatrix start;
    start.MakeRotationZ(1.0f);
    start.m[12] = 5.0f;
    start.m[13] = 6.0f;
    start.m[14] = 7.0f;
    object.GetTransform().m_localMatrix = start;

    cRotationTween tween;
    tween.SetTarget(&object);
    tween.SetAngles(0.0f, kPi / 2.0f);
    tween.SetDuration(0.2f);
    tween.Start();
    const cMatrix& local = object.GetTransform().m_localMatrix;
    EXPECT_TRUE(tween.playing);
    EXPECT_NEAR(AngleOf(local), 0.0f, 1e-5f);
    // The animator writes the pose of its time, then advances: the second frame of 0.1 s shows
    // the pose at 0.1 s.
    tween.Update(0.1f);
    tween.Update(0.1f);
    EXPECT_NEAR(AngleOf(local), kPi / 4.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(local.m[0], local.m[1]), 1.0f, 1e-5f);
    EXPECT_EQ(local.GetTranslation().x, 5.0f);
    EXPECT_EQ(local.GetTranslation().y, 6.0f);
    EXPECT_EQ(local.GetTranslation().z, 7.0f);
    EXPECT_TRUE(tween.playing);

    tween.FinishNow();
    EXPECT_NEAR(AngleOf(local), kPi / 2.0f, 1e-5f);
    EXPECT_EQ(local.GetTranslation().x, 5.0f);
    EXPECT_FALSE(tween.playing);

    // Started again, it turns from the start angle anew.
    tween.SetAngles(kPi / 2.0f, kPi);
    tween.Start();
    EXPECT_NEAR(AngleOf(local), kPi / 2.0f, 1e-5f);
    EXPECT_EQ(tween.keys.size(), 2u);
}

TEST(MinigameRingTest, StepsWrapAndTheShorterWayIsSigned)
{
    struct cCase {
        int index, step, count, expected;
    } steps[] = {{0, 1, 8, 1}, {7, 1, 8, 0}, {0, -1, 8, 7}, {3, -11, 8, 0}, {5, 16, 8, 5}, {2, 3, 0, 0}, {1, 1, -4, 0}};
    for (const cCase& c : steps)
        EXPECT_EQ(RingIndex(c.index, c.step, c.count), c.expected) << c.index << " " << c.step << " " << c.count;

    struct cWay {
        int from, to, count, expected;
    } ways[] = {{0, 1, 8, 1}, {0, 7, 8, -1}, {7, 0, 8, 1}, {1, 5, 8, 4}, {5, 1, 8, 4}, {2, 0, 5, -2}, {0, 3, 5, -2}, {4, 4, 8, 0},
                {0, 1, 0, 0}};
    for (const cWay& w : ways)
        EXPECT_EQ(RingShorterSteps(w.from, w.to, w.count), w.expected) << w.from << "->" << w.to << " of " << w.count;

    EXPECT_NEAR(ShorterAngle(0.1f, 2.0f * kPi - 0.1f), -0.2f, 1e-5f);
    EXPECT_NEAR(ShorterAngle(2.0f * kPi - 0.1f, 0.1f), 0.2f, 1e-5f);
    EXPECT_NEAR(ShorterAngle(0.0f, kPi), kPi, 1e-5f);
    EXPECT_NEAR(ShorterAngle(0.0f, -kPi / 2.0f), -kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(ShorterAngle(0.0f, 5.0f * kPi / 2.0f), kPi / 2.0f, 1e-5f);

    EXPECT_EQ(GridIndex(0, 0, 6, 6), 0);
    EXPECT_EQ(GridIndex(5, 1, 6, 6), 11);
    EXPECT_EQ(GridIndex(6, 0, 6, 6), -1);
    EXPECT_EQ(GridIndex(0, 6, 6, 6), -1);
    EXPECT_EQ(GridIndex(-1, 2, 6, 6), -1);
    EXPECT_EQ(GridIndex(2, 1, 3, 2), 5);
}

TEST(MinigamePairTest, PairsAreCutAtTheFirstSeparatorTrimmedAndReadAsDecimals)
{
    struct cCase {
        const char* text;
        char separator;
        bool ok;
        int first, second;
    } cases[] = {
        {"1,2", ',', true, 1, 2},        {" 3 , 4 ", ',', true, 3, 4}, {"2x1", 'x', true, 2, 1},
        {"5", ',', false, 0, 0},          {"", ',', false, 0, 0},       {"7,8,9", ',', true, 7, 8},
        {"a,b", ',', true, 0, 0},         {"12abc,3", ',', true, 12, 3}, {"-4,5", ',', true, -4, 5},
        {"2147483647,1", ',', true, 2147483647, 1}, {"2147483648,1", ',', false, 0, 0},
        {"1,-99999999999", ',', false, 0, 0},
    };
    for (const cCase& c : cases) {
        int32_t first = -1, second = -1;
        EXPECT_EQ(SplitIntPair(c.text, c.separator, first, second), c.ok) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST_F(MinigameKitTest, ADescriptionChecksItsRootAndTypeAndLogsRefusedValuesWithTheirLine)
{
    AddScript("logic", "<minigame type=\"tiles\">\n<gamefield width=\"4\" height=\"x\" depth=\"99\">\n"
                       "<tile pos=\"1,1\" size=\"2x1\" target=\"3\" far=\"1,70\"/>\n</gamefield>\n</minigame>");
    AddScript("other", "<grid/>");

    cMinigameDescription missing;
    EXPECT_FALSE(missing.Open("nothing", "minigame"));
    EXPECT_EQ(missing.GetRoot(), nullptr);
    EXPECT_EQ(missing.FindChild("gamefield", true), nullptr);
    EXPECT_EQ(LogCount("minigame description \"nothing\": no description"), 1u);

    cMinigameDescription wrongRoot;
    EXPECT_FALSE(wrongRoot.Open("other", "minigame"));
    EXPECT_EQ(LogCount("\"other\", line 1: the document element is <grid>, not <minigame>"), 1u);
    cMinigameDescription wrongType;
    EXPECT_FALSE(wrongType.Open("logic", "minigame", "l9_3_minigame"));
    EXPECT_EQ(LogCount("its \"type\" is \"tiles\", not \"l9_3_minigame\""), 1u);
    cMinigameDescription anyRoot;
    EXPECT_TRUE(anyRoot.Open("other", ""));

    cMinigameDescription logic;
    ASSERT_TRUE(logic.Open("logic", "minigame", "tiles"));
    EXPECT_EQ(logic.FindChild("grid", false), nullptr);
    EXPECT_EQ(logic.FindChild("grid", true), nullptr);
    EXPECT_EQ(LogCount("\"logic\", line 1: no <grid>"), 1u);
    const cXmlNode* field = logic.FindChild("gamefield", true);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(logic.GetInt(*field, "width", 8, 1, 64), 4);
    EXPECT_EQ(logic.GetInt(*field, "absent", 8, 1, 64), 8);
    EXPECT_EQ(logic.GetInt(*field, "height", 8, 1, 64), 8);
    EXPECT_EQ(LogCount("line 2: <gamefield> height=\"x\" is not a whole number from 1 to 64"), 1u);
    EXPECT_EQ(logic.GetInt(*field, "depth", 8, 1, 64), 8);
    EXPECT_EQ(LogCount("depth=\"99\" is not a whole number from 1 to 64"), 1u);

    const cXmlNode* tile = field->m_firstChild;
    ASSERT_NE(tile, nullptr);
    int32_t a = -1, b = -1;
    EXPECT_TRUE(logic.GetIntPair(*tile, "pos", ',', a, b, 0, 64));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(logic.GetIntPair(*tile, "size", 'x', a, b, 0, 64));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(logic.GetIntPair(*tile, "absent", ',', a, b, 0, 64));
    EXPECT_FALSE(logic.GetIntPair(*tile, "target", ',', a, b, 0, 64));
    EXPECT_EQ(LogCount("line 3: <tile> target=\"3\" is not two numbers from 0 to 64 joined by ','"), 1u);
    EXPECT_FALSE(logic.GetIntPair(*tile, "far", ',', a, b, 0, 64));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(logic.GetText(*tile, "size"), "2x1");
    EXPECT_EQ(logic.GetText(*tile, "model", "none"), "none");
}

TEST(MinigameBoxTest, TheCorrectionKeepsBoundsInsideAndLargeOnesAtTheMaximumEdges)
{
    const cBoundingBox box({0, 0, 0}, {100, 50, 0});
    struct cCase {
        cBoundingBox bounds;
        float x, y;
    } cases[] = {
        {cBoundingBox({10, 10, 0}, {20, 20, 0}), 0, 0},
        {cBoundingBox({-5, 10, 0}, {5, 20, 0}), 5, 0},
        {cBoundingBox({90, 45, 0}, {110, 60, 0}), -10, -10},
        {cBoundingBox({10, -8, 0}, {20, 2, 0}), 0, 8},
        // Wider and higher than the box: its maximum edges meet the box's.
        {cBoundingBox({-20, -20, 0}, {130, 80, 0}), -30, -30},
    };
    for (const cCase& c : cases) {
        const cVector3 shift = GetBoxCorrection(c.bounds, box);
        EXPECT_EQ(shift.x, c.x);
        EXPECT_EQ(shift.y, c.y);
        EXPECT_EQ(shift.z, 0.0f);
    }
}

TEST_F(MinigameKitTest, TheWheelStepsPastItsDeadZone)
{
    for (const auto& [delta, step] : std::vector<std::pair<float, int>>{
             {0.0f, 0}, {0.0001f, 0}, {-0.0001f, 0}, {0.0002f, 1}, {-0.0002f, -1}, {120.0f, 1}, {-1.0f, -1}}) {
        Wheel(delta);
        EXPECT_EQ(GetWheelStep(), step) << delta;
    }
}

TEST_F(MinigameKitTest, ACarriedObjectKeepsItsRotationAndGrabOffsetAtItsDepth)
{
    cGameObject* holder = MakeObject("holder");
    holder->GetTransform().m_localMatrix.MakeTranslation({10.0f, 20.0f, 0.0f});
    auto* piece = new cGameObject("piece", holder);
    cMatrix turned;
    turned.MakeRotationZ(0.5f);
    turned.m[12] = 90.0f;
    turned.m[13] = 80.0f;
    piece->GetTransform().m_localMatrix = turned;
    holder->UpdateEffectiveFlags(true, true);

    Point(95.0f, 95.0f);
    const cVector3 offset = GetGrabOffset(piece);
    EXPECT_EQ(offset.x, 5.0f);
    EXPECT_EQ(offset.y, 5.0f);
    EXPECT_EQ(offset.z, 0.0f);
    const cVector3 inHolder = GetPointerIn(holder);
    EXPECT_EQ(inHolder.x, 85.0f);
    EXPECT_EQ(inHolder.y, 75.0f);

    Point(300.0f, 200.0f);
    CarryAtPointer(piece, offset, -1600.0f);
    holder->UpdateEffectiveFlags(true, true);
    const cMatrix& world = piece->GetTransform().m_worldMatrix;
    EXPECT_NEAR(world.m[12], 305.0f, 1e-3f);
    EXPECT_NEAR(world.m[13], 205.0f, 1e-3f);
    EXPECT_NEAR(world.m[14], -1600.0f, 1e-3f);
    EXPECT_NEAR(AngleOf(world), 0.5f, 1e-5f);

    // The pointer moved to a point: over the piece there, not beside it.
    EXPECT_FALSE(IsPointOverObject(nullptr, {0.0f, 0.0f, 0.0f}));
    UseHits({{"square", -10, -10, 10, 10}});
    piece->GetTransform().m_collisionShape.SetPart("hits.square");
    EXPECT_TRUE(IsPointOverObject(piece, {300.0f, 200.0f, 0.0f}));
    EXPECT_FALSE(IsPointOverObject(piece, {330.0f, 200.0f, 0.0f}));
    piece->GetTransform().m_collisionShape.SetPart("");
}

TEST_F(MinigameKitTest, ClipsAndSoundsStartOnlyWhenTheyDoNotRunAlready)
{
    WriteModel("lamp_clip", "<object name=\"lamp\" motion=\"clips.still\">" + Clip("glow", 0.5f) + "</object>");
    cResourceHandle model;
    model.AssignScene("lamp_clip");
    const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
    ASSERT_NE(scene, nullptr);
    cGameObject* object = CreateObjectFromNode(&scene->GetRootNode()->GetChild(0), GetObjectManager()->GetDefaultCamera());
    ASSERT_NE(object, nullptr);

    EXPECT_FALSE(IsObjectBusy(object));
    EXPECT_FALSE(IsObjectBusy(nullptr));
    EXPECT_TRUE(PlayObjectAnimationUnlessPlaying(object, "glow"));
    EXPECT_TRUE(IsObjectBusy(object));
    GetObjectManager()->Update(0.2f);
    EXPECT_FALSE(PlayObjectAnimationUnlessPlaying(object, "glow"));
    EXPECT_NEAR(GetObjectAnimationProgress(object, "glow"), 0.4f, 1e-3f);
    GetObjectManager()->Update(0.4f);
    EXPECT_FALSE(IsObjectBusy(object));
    EXPECT_FALSE(PlayObjectAnimationUnlessPlaying(nullptr, "glow"));

    UseSounds({"chime"});
    cResourceHandle chime;
    chime.AssignSoundString("chime");
    PlaySoundUnlessPlaying(chime);
    PlaySoundUnlessPlaying(chime);
    PlaySoundUnlessPlaying(cResourceHandle());
    EXPECT_EQ(Plays("chime"), 1u);
    EXPECT_FALSE(IsJournalOpen());
}

namespace {

struct cArcCase {
    const char* what;
    cVector3 start;
    cVector3 end;
    // Every key's x has this sign (the side of the centre the arc runs on); 0 for no check.
    int side;
    size_t keys;  // 0 for no check
};

void PrintTo(const cArcCase& c, std::ostream* out) { *out << c.what; }

class ArcMoverTest : public ::testing::TestWithParam<cArcCase> {};

// The angle of a key's position about the origin.
float PositionAngle(const cMatrix& key) { return std::atan2(key.m[13], key.m[12]); }

const cArcCase kArcCases[] = {
    // 16 steps of pi/32 make the quarter; the last ordinary key may land on the end itself.
    {"AQuarterTurn", {100, 0, -5}, {0, 100, 0}, 0, 0},
    {"AcrossAngleZeroTheShortWay", {100, -10, -5}, {100, 10, 0}, 1, 0},
    {"AcrossHalfATurnTheShortWay", {-100, 10, -5}, {-100, -10, 0}, -1, 0},
    {"FromTheCentreTwoKeys", {0, 0, -5}, {100, 0, 0}, 0, 2},
    {"ToTheCentreTwoKeys", {100, 0, -5}, {0, 0, 0}, 0, 2},
    {"TheSamePlaceTwoKeys", {100, 0, -5}, {100, 0, 0}, 0, 2},
    // One direction: their normalised dot rounds to just above 1 in floats.
    {"OneDirection", {19.333334f, 9.85714245f, -5}, {146.074081f, 74.4761887f, 0}, 1, 2},
};

}  // namespace

TEST_P(ArcMoverTest, KeysRunFromStartToEndAtTheDurationTheShorterWayRound)
{
    const cArcCase& c = GetParam();
    cGameObject object("coin", nullptr);
    cArcMover mover;
    mover.SetTarget(&object);
    mover.SetDuration(0.2f);
    mover.SetEndpoints(c.start, c.end);
    mover.Start();
    const std::vector<cTransformKey>& keys = mover.animator.keys;
    ASSERT_GE(keys.size(), 2u);
    ASSERT_LE(keys.size(), 70u);
    if (c.keys != 0) {
        EXPECT_EQ(keys.size(), c.keys);
    }
    EXPECT_FLOAT_EQ(keys.front().time, 0.0f);
    EXPECT_FLOAT_EQ(keys.back().time, 0.2f);
    EXPECT_NEAR(keys.front().matrix.m[12], c.start.x, 1e-2f);
    EXPECT_NEAR(keys.front().matrix.m[13], c.start.y, 1e-2f);
    EXPECT_NEAR(keys.back().matrix.m[12], c.end.x, std::fabs(c.end.x) * 1e-5f + 1e-2f);
    EXPECT_NEAR(keys.back().matrix.m[13], c.end.y, 1e-2f);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(std::isfinite(keys[i].matrix.m[12]) && std::isfinite(keys[i].matrix.m[13])) << i;
        EXPECT_FLOAT_EQ(keys[i].matrix.m[14], c.start.z) << i;
        EXPECT_FLOAT_EQ(keys[i].matrix.m[0], 1.0f) << i;
        if (i > 0) {
            EXPECT_GE(keys[i].time, keys[i - 1].time) << i;
        }
        if (c.side != 0) {
            EXPECT_GT(keys[i].matrix.m[12] * static_cast<float>(c.side), 0.0f) << i;
        }
    }
    // Inner keys are pi/32 of the turn apart.
    for (size_t i = 1; i + 1 < keys.size(); ++i) {
        float d = PositionAngle(keys[i].matrix) - PositionAngle(keys[i - 1].matrix);
        d = std::remainder(d, 2.0f * kPi);
        EXPECT_NEAR(std::fabs(d), kPi / 32.0f, 1e-3f) << i;
    }
    EXPECT_TRUE(mover.IsPlaying());
    EXPECT_FLOAT_EQ(object.GetTransform().m_localMatrix.m[12], keys.front().matrix.m[12]);
    mover.Update(0.3f);
    mover.Update(0.0f);
    EXPECT_FALSE(mover.IsPlaying());
    EXPECT_NEAR(object.GetTransform().m_localMatrix.m[12], keys.back().matrix.m[12], std::fabs(c.end.x) * 1e-5f + 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcMoverTest, ::testing::ValuesIn(kArcCases));

TEST(FadeListTest, OneFadePerObjectTurnedRoundAtItsAlphaAndDroppedWhenDone)
{
    cGameObject face("face", nullptr), light("light", nullptr);
    cFadeList fades;
    fades.Set(nullptr, true, 0.2f);
    EXPECT_TRUE(fades.IsEmpty());

    fades.Set(&face, true, 0.2f);
    EXPECT_TRUE(face.IsVisible());
    EXPECT_FLOAT_EQ(face.GetTransform().m_color[3], 0.0f);
    fades.Step(0.05f);
    // The same way again changes nothing: the fade keeps its time.
    fades.Set(&face, true, 0.2f);
    ASSERT_EQ(fades.GetFades().size(), 1u);
    EXPECT_NEAR(fades.GetFades()[0].m_remaining, 0.15f, 1e-5f);

    // Turned round: one entry, back from alpha 0.25 at the whole fade's pace.
    fades.Set(&face, false, 0.2f);
    ASSERT_EQ(fades.GetFades().size(), 1u);
    EXPECT_FALSE(fades.GetFades()[0].m_fadeIn);
    EXPECT_NEAR(face.GetTransform().m_color[3], 0.25f, 1e-5f);
    EXPECT_NEAR(fades.GetFades()[0].m_remaining, 0.05f, 1e-5f);

    fades.Set(&light, false, 0.2f);
    EXPECT_EQ(fades.GetFades().size(), 2u);
    EXPECT_TRUE(fades.IsFading(&face) && fades.IsFading(&light));
    for (int i = 0; i < 5; ++i)
        fades.Step(0.05f);
    EXPECT_TRUE(fades.IsEmpty());
    EXPECT_FALSE(fades.IsFading(&face));
    // Faded out, still shown.
    EXPECT_TRUE(face.IsVisible());
    EXPECT_FLOAT_EQ(face.GetTransform().m_color[3], 0.0f);
    EXPECT_FLOAT_EQ(light.GetTransform().m_color[3], 0.0f);
}
