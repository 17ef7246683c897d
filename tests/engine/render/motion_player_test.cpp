#include "engine/render/motion_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/gscene.h"
#include "engine/render/scene_resource.h"
#include "engine/render/transform_node.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/gscene_test_support.h"

namespace {

cQuaternion RotationZ(float angle)
{
    return {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)};
}

// ---- fixture --------------------------------------------------------------------------------

// Key i of "anim.move" moves to (10 i, 0, 0) and tints to (0.1 i, 0.2, 0.3, 1).
class MotionPlayerTest : public cResourceLogTest {
protected:
    void SetUp() override
    {
        cResourceLogTest::SetUp();
        if (IsSkipped())
            return;
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i) {
            move.translations.push_back({10.0f * i, 0, 0});
            move.colors.push_back({0.1f * i, 0.2f, 0.3f, 1.0f});
        }
        cTrackKeys turn{"turn", {0, 1, 2, 3, 4}, {}, {}, {}, {}};
        for (int i = 0; i < 3; ++i)
            turn.rotations.push_back(RotationZ(0.5f * i));
        cTrackKeys grow{"grow", {0, 1}, {}, {}, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, {}};
        cTrackKeys empty{"empty", {}, {{1, 2, 3}}, {}, {}, {}};
        AddScene("anim", MotionTrackBytes({move, turn, grow, empty}));
        // Registered, but its bytes cannot be read: no scene data.
        m_scenes.push_back(std::make_unique<cGSceneResource>("hollow", cResourceLocation()));
        m_scenes.back()->Register();
    }
    void TearDown() override
    {
        for (auto& scene : m_scenes)
            scene->Unregister();
        cResourceLogTest::TearDown();
    }

    void AddScene(const std::string& name, const std::string& bytes)
    {
        m_scenes.push_back(std::make_unique<cGSceneResource>(name, MemoryLocation(bytes)));
        m_scenes.back()->Register();
    }

    // A player on m_node with the clips of an XML model's first object.
    std::unique_ptr<cMotionPlayer> Player(const std::string& motion, const std::string& clipsXml)
    {
        auto player = std::make_unique<cMotionPlayer>(&m_node, motion);
        m_clipScene = SceneFromXml("<m><object>" + clipsXml + "</object></m>", "clips");
        const cSceneNode& object = m_clipScene->GetRootNode()->GetChild(0);
        player->AddClips(object.ClipsBegin(), object.ClipsEnd());
        return player;
    }

    float X() const { return m_node.m_localMatrix.m[12]; }

    cTransformNode m_node;
    std::vector<std::unique_ptr<cGSceneResource>> m_scenes;
    std::unique_ptr<cSceneResource> m_clipScene;
};

constexpr char kClips[] =
    "<add_motion name=\"up\" first=\"1\" last=\"3\" length=\"2\"/>"
    "<add_motion name=\"cycle\" first=\"1\" last=\"3\" length=\"2\" loop=\"1\"/>"
    "<add_motion name=\"down\" first=\"3\" last=\"1\" length=\"2\"/>"
    "<add_motion name=\"all\" first=\"0\" last=\"4\" length=\"4\"/>"
    "<add_motion name=\"instant\" first=\"0\" last=\"2\" length=\"0\"/>";

// ---- the motion table -----------------------------------------------------------------------

TEST_F(MotionPlayerTest, ClipsFollowTheMotionTable)
{
    // Each step: an update (or a direction change before it), then the expected state.
    struct cStep {
        float dt;
        bool clearForward;
        float x;  // translation of the pose
        float time;
        bool playing;
    };
    struct cCase {
        const char* clip;
        std::vector<cStep> steps;
    };
    const cCase cases[] = {
        {"up", {{0, false, 10, 0, true}, {1, false, 20, 1, true}, {1.5f, false, 30, 2, false}}},
        {"cycle", {{0, false, 10, 0, true}, {1, false, 20, 1, true}, {1.5f, false, 15, 0.5f, true}}},
        {"cycle", {{2.5f, false, 15, 0.5f, true}}},
        // Reversed: key 3 first, time counted from the clip's start.
        {"down", {{0, false, 30, 0, true}, {1, false, 20, 1, true}, {1, false, 10, 2, false}}},
        // Forward cleared at 1.2 s runs back to key 1 and stops there.
        {"up", {{1.2f, false, 22, 1.2f, true}, {1.5f, true, 10, 0, false}}},
        // A length of 0 shows the end pose and stops at once.
        {"instant", {{0, false, 20, 0, false}}},
    };
    for (const cCase& c : cases) {
        m_node.m_localMatrix = kIdentityMatrix;  // the rest pose of every case
        auto player = Player("anim.move", kClips);
        ASSERT_TRUE(player->HasTrack());
        player->Play(c.clip);
        int index = 0;
        for (const cStep& step : c.steps) {
            if (step.clearForward)
                player->m_forward = false;
            player->Update(step.dt);
            const std::string where = std::string(c.clip) + " step " + std::to_string(index++);
            EXPECT_NEAR(X(), step.x, 1e-4f) << where;
            EXPECT_NEAR(player->GetTime(c.clip), step.time, 1e-5f) << where;
            EXPECT_EQ(player->m_playing, step.playing) << where;
            EXPECT_NEAR(m_node.m_color[0], step.x / 100, 1e-5f) << where;
        }
    }
}

TEST_F(MotionPlayerTest, ReplayingAndStopping)
{
    auto player = Player("anim.move", kClips);
    player->Play("cycle");
    player->Update(0.5f);
    player->Play("cycle");  // a looping clip that plays keeps its position
    EXPECT_FLOAT_EQ(player->GetTime("cycle"), 0.5f);
    player->Stop();
    EXPECT_FALSE(player->m_playing);
    player->Update(1);
    EXPECT_FLOAT_EQ(player->GetTime("cycle"), 0.5f);
    player->Resume();
    EXPECT_TRUE(player->m_playing);
    player->Update(0.25f);
    EXPECT_FLOAT_EQ(player->GetTime("cycle"), 0.75f);
    player->Stop();
    player->m_forward = false;
    player->Play("cycle");  // after a stop it restarts, forward again
    EXPECT_EQ(player->GetTime("cycle"), 0.0f);
    EXPECT_TRUE(player->m_forward);

    player->Play("up");
    player->Update(1);
    player->Play("up");  // a clip that does not loop restarts
    EXPECT_EQ(player->GetTime("up"), 0.0f);
    EXPECT_FLOAT_EQ(X(), 10);
    EXPECT_EQ(player->GetTime("cycle"), 0.0f);  // not the current clip
    EXPECT_EQ(player->m_currentName, "up");

    player->Play("unknown");
    EXPECT_EQ(player->m_currentName, "up");
}

TEST_F(MotionPlayerTest, SeekingWrapsStopsOrMovesAStoppedClip)
{
    auto player = Player("anim.move", kClips);
    player->Play("cycle");
    player->SetTime(2.5f);
    EXPECT_FLOAT_EQ(player->GetTime("cycle"), 0.5f);
    EXPECT_NEAR(X(), 15, 1e-4f);
    EXPECT_TRUE(player->m_playing);

    player->Play("up");
    player->SetTime(5);
    EXPECT_FLOAT_EQ(player->GetTime("up"), 2);
    EXPECT_FLOAT_EQ(X(), 30);
    EXPECT_FALSE(player->m_playing);

    player->SetTime(0.5f);  // a stopped clip moves but does not start
    EXPECT_NEAR(X(), 15, 1e-4f);
    EXPECT_FALSE(player->m_playing);
    player->Update(1);
    EXPECT_NEAR(X(), 15, 1e-4f);

    player->Play("down");
    player->SetTime(0.5f);  // from the reversed clip's start: halfway between keys 3 and 2
    EXPECT_FLOAT_EQ(player->GetTime("down"), 0.5f);
    EXPECT_NEAR(X(), 25, 1e-4f);
}

TEST_F(MotionPlayerTest, SetLengthActsOnTheNextUpdate)
{
    auto player = Player("anim.move", kClips);
    player->Play("up");
    player->Update(0.5f);
    EXPECT_NEAR(X(), 15, 1e-4f);
    player->SetLength("up", 4);
    player->Update(0.5f);  // 1 s of 4: a quarter of the way from key 1 to key 3
    EXPECT_NEAR(X(), 15, 1e-4f);
    player->Update(1);
    EXPECT_NEAR(X(), 20, 1e-4f);
    EXPECT_EQ(player->GetLength("up"), 4.0f);
    EXPECT_EQ(player->GetLength("unknown"), 0.0f);
    player->SetLoop("up", true);
    player->Update(2.5f);
    EXPECT_TRUE(player->m_playing);
    EXPECT_FLOAT_EQ(player->GetTime("up"), 0.5f);
    player->SetLength("unknown", 3);
    player->SetLoop("unknown", true);
    EXPECT_EQ(player->GetLength("unknown"), 0.0f);
}

// ---- channels and the rest pose -------------------------------------------------------------

TEST_F(MotionPlayerTest, AChannelActsOnlyWhileItsKeysLast)
{
    auto player = Player("anim.turn", kClips);
    player->Play("all");
    player->Update(1.5f);  // between keys 1 and 2: a turn of 0.75 about z
    EXPECT_NEAR(m_node.m_localMatrix.m[0], std::cos(0.75f), 1e-4f);
    EXPECT_NEAR(m_node.m_localMatrix.m[1], std::sin(0.75f), 1e-4f);
    // Key pair (2, 3): past the three rotation keys, so the matrix is left alone.
    m_node.m_localMatrix.m[12] = 99;
    m_node.m_worldDirty = false;
    player->Update(1);
    EXPECT_EQ(m_node.m_localMatrix.m[12], 99);
    EXPECT_FALSE(m_node.m_worldDirty);
    // Without colour keys the colour is never written.
    EXPECT_EQ(m_node.m_color[0], 1.0f);
}

TEST_F(MotionPlayerTest, ScaleKeysAddAndColourKeysReplace)
{
    m_node.m_localMatrix.MakeScaleTranslation({5, 6, 7}, {2, 2, 2});
    auto player = Player("anim.grow", "<add_motion name=\"g\" first=\"0\" last=\"1\" length=\"1\"/>");
    player->Play("g");
    player->Update(1);
    const cMatrix& m = m_node.m_localMatrix;
    EXPECT_FLOAT_EQ(m.m[0], 2.5f);
    EXPECT_FLOAT_EQ(m.m[5], 2.5f);
    EXPECT_FLOAT_EQ(m.m[10], 2.5f);
    // The rest position stays without translation keys.
    EXPECT_EQ(m.GetTranslation(), (cVector3{5, 6, 7}));

    cTransformNode tinted;
    tinted.m_color[0] = 0.5f;
    tinted.m_color[3] = 0.25f;
    tinted.m_colorDirty = false;
    cMotionPlayer colour(&tinted, "anim.move");
    colour.AddClips(m_clipScene->GetRootNode()->GetChild(0).ClipsBegin(),
                    m_clipScene->GetRootNode()->GetChild(0).ClipsEnd());
    EXPECT_EQ(colour.GetLength("g"), 1.0f);
    colour.Play("g");
    colour.Update(0.5f);
    EXPECT_FLOAT_EQ(tinted.m_color[0], 0.05f);
    EXPECT_FLOAT_EQ(tinted.m_color[1], 0.2f);
    EXPECT_FLOAT_EQ(tinted.m_color[2], 0.3f);
    EXPECT_FLOAT_EQ(tinted.m_color[3], 1.0f);
    EXPECT_TRUE(tinted.m_colorDirty);
}

TEST_F(MotionPlayerTest, TranslationKeysMoveInTheRestPosesFrame)
{
    // Rest pose: turned a quarter about z, scaled by 3, at (1, 2, 3).
    cMatrix rest;
    rest.MakeRotationZ(static_cast<float>(M_PI / 2));
    rest.ScaleRows({3, 3, 3});
    rest.m[12] = 1;
    rest.m[13] = 2;
    rest.m[14] = 3;
    m_node.m_localMatrix = rest;
    auto player = Player("anim.move", kClips);
    player->Play("up");  // key 1: (10, 0, 0) in the turned frame is (0, 10, 0)
    const cMatrix& m = m_node.m_localMatrix;
    EXPECT_NEAR(m.m[12], 1, 1e-4f);
    EXPECT_NEAR(m.m[13], 12, 1e-4f);
    EXPECT_NEAR(m.m[14], 3, 1e-4f);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m.m[i], rest.m[i], 1e-5f) << i;

    // A new rest pose taken later applies from the next update on.
    cMatrix moved;
    moved.m[12] = 100;
    player->CaptureBase(moved);
    player->Update(1);
    EXPECT_NEAR(m.m[12], 120, 1e-4f);
    EXPECT_NEAR(m.m[0], 1, 1e-5f);
}

TEST_F(MotionPlayerTest, ARestPoseWithAFlatAxisKeepsOnlyItsPosition)
{
    cMatrix flat;
    flat.m[5] = 0;  // y axis of length 0
    flat.m[0] = 4;
    flat.m[12] = 7;
    m_node.m_localMatrix = flat;
    auto player = Player("anim.move", kClips);
    player->Play("up");
    const cMatrix& m = m_node.m_localMatrix;
    // The base turns nothing; the base scale keeps the flat axis flat.
    EXPECT_FLOAT_EQ(m.m[0], 4);
    EXPECT_FLOAT_EQ(m.m[5], 0);
    EXPECT_FLOAT_EQ(m.m[10], 1);
    EXPECT_FLOAT_EQ(m.m[12], 17);
    for (float v : m.m)
        EXPECT_TRUE(std::isfinite(v));
}

// ---- players without a track ----------------------------------------------------------------

TEST_F(MotionPlayerTest, MotionsThatCannotBeFoundGiveAPlayerWithoutATrack)
{
    m_node.m_localMatrix.m[12] = 42;
    for (const char* motion : {"anim.empty", "animmove", "hollow.move", "nothing.move", "anim.nothing", "", "anim.",
                               ".move"}) {
        auto player = Player(motion, kClips);
        EXPECT_FALSE(player->HasTrack()) << motion;
        player->Play("up");
        player->Update(1);
        player->SetTime(1);
        EXPECT_FALSE(player->m_playing) << motion;
        EXPECT_EQ(player->m_currentClip, nullptr) << motion;
        EXPECT_EQ(player->GetTime("up"), 0.0f) << motion;
        // The clip map still answers.
        EXPECT_EQ(player->GetLength("up"), 2.0f) << motion;
        player->Resume();
        EXPECT_FALSE(player->m_playing) << motion;
        EXPECT_EQ(X(), 42) << motion;
        EXPECT_EQ(m_node.m_color[0], 1.0f) << motion;
    }
}

TEST_F(MotionPlayerTest, ThePlayerHoldsOneReferenceOnItsScene)
{
    cGSceneResource* anim = m_scenes[0].get();
    {
        cMotionPlayer first(&m_node, "anim.move");
        cMotionPlayer second(&m_node, "anim.turn");
        EXPECT_EQ(anim->GetRefCount(), 2);
        EXPECT_NE(anim->GetData(), nullptr);
    }
    EXPECT_EQ(anim->GetRefCount(), 0);
    EXPECT_EQ(anim->GetData(), nullptr);
}

TEST_F(MotionPlayerTest, ClipRecordsEnterTheMapByName)
{
    auto player = Player("anim.move",
                         "<add_motion name=\"a\" first=\"0\" last=\"1\" length=\"5\"/>"
                         "<add_motion name=\"a\" first=\"1\" last=\"2\" length=\"6\"/>"
                         "<add_motion first=\"2\" last=\"3\" length=\"7\" loop=\"true\"/>");
    EXPECT_EQ(player->GetLength("a"), 6.0f);  // the later record wins
    EXPECT_EQ(player->GetLength(""), 7.0f);   // no name: the empty name
    // A record whose name index lies outside the string table: the empty name too.
    cSceneClip stray = *m_clipScene->GetRootNode()->GetChild(0).ClipsBegin();
    stray.m_name = 1000;
    stray.m_length = 8;
    player->AddClips(&stray, &stray + 1);
    EXPECT_EQ(player->GetLength(""), 8.0f);
    player->Play("");
    EXPECT_TRUE(player->m_playing);
    player->AddClips(nullptr, nullptr);
}

} // namespace
