// The safe injector in a working location: three dials of four pictures turn with a 0.2 s
// cross-fade, the safe opens between fades once every dial shows its code character, the hint
// arrow names the first wrong dial, and the state's bytes (148 for a dial showing nothing) come
// back from the profile file as they were written.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/profiles/profile_manager.h"
#include "game/core/delay_manager.h"
#include "game/core/game_profile.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l9_safe_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

const std::string kNothingShown = "\x94\x94\x94";

// Dial D spans x 200 D .. 200 D + 150; "back" all three.
const std::vector<cHitRect> kRects = {
    {"back", 0, 0, 900, 200}, {"d1", 200, 0, 350, 150}, {"d2", 400, 0, 550, 150}, {"d3", 600, 0, 750, 150}};

std::string SafeScene()
{
    std::string parts = "<object name=\"back\" collision=\"hits.back\"/>";
    for (int d = 1; d <= 3; ++d)
        for (int p = 1; p <= 4; ++p)
            parts += "<object name=\"qa" + std::to_string(d) + "_" + std::to_string(p) + "\" collision=\"hits.d" +
                     std::to_string(d) + "\" val=\"" + std::string(1, static_cast<char>('A' + p - 1)) + "\"/>";
    return "<l9_3_safe_injector name=\"safe\" click_enable=\"true\" tooltip=\"true\">" + parts + "</l9_3_safe_injector>";
}

class SafeInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"insert_key"});
        GetObjectManager()->RegisterType("l9_3_safe_injector", &CreateObjectOfType<HcL9SafeInjector>);
    }
    HcL9SafeInjector* Open(const std::string& code = "BCA")
    {
        Variable("l9.l9_3_safe_code") = code;
        m_location = OpenLocation("l9", SafeScene());
        m_safe = FindPuzzle<HcL9SafeInjector>(m_location, "safe");
        return m_safe;
    }
    HcL9SafeInjector* Reopen()
    {
        m_location = ReopenLocation("l9");
        m_safe = FindPuzzle<HcL9SafeInjector>(m_location, "safe");
        return m_safe;
    }
    static float DialX(int d) { return 200.0f * d + 75.0f; }
    void Turn(int d, float dt = 0.1f) { ClickAt(DialX(d), 75.0f, dt); }
    cGameObject* Picture(int d, int p) const
    {
        return m_location->FindDescendant("qa" + std::to_string(d) + "_" + std::to_string(p));
    }
    // The visible pictures' names.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (int d = 1; d <= 3; ++d)
            for (int p = 1; p <= 4; ++p)
                if (Picture(d, p)->IsVisible())
                    shown.push_back(Picture(d, p)->GetName());
        return shown;
    }
    std::string Saved() const
    {
        std::string state;
        m_safe->SaveState(state);
        return state;
    }
    bool AnyFade() const { return !m_location->GetDelayManager()->GetFades().empty(); }

    cLocationForm* m_location = nullptr;
    HcL9SafeInjector* m_safe = nullptr;
};

TEST_F(SafeInjectorTest, EachClickCrossFadesOneDialAndTheSafeOpensWhenTheFadesEnd)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"qa1_1", "qa2_1", "qa3_1"}));
    Point(DialX(1), 75.0f);
    Frame();
    EXPECT_EQ(Cursors().back(), "finger");

    Point(DialX(1), 75.0f);
    Button(true);
    Frame();
    EXPECT_EQ(Plays("insert_key"), 1u);
    EXPECT_TRUE(m_location->GetDelayManager()->IsFadingOut(Picture(1, 1)));
    EXPECT_TRUE(m_location->GetDelayManager()->IsFading(Picture(1, 2)));
    Button(false);
    Frame();  // 0.2 s: both fades have ended
    EXPECT_FALSE(AnyFade());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"qa1_2", "qa2_1", "qa3_1"}));
    EXPECT_EQ(Saved(), "100");

    Turn(2);
    Point(DialX(2), 75.0f);
    Button(true);
    Frame();  // the code matches now, but a fade runs
    EXPECT_EQ(Plays("insert_key"), 3u);
    EXPECT_EQ(Variable("l9.l9_3_safe_unlocked"), "");
    Button(false);
    Frame();
    Frame();
    EXPECT_EQ(Variable("l9.l9_3_safe_unlocked"), "true");
    EXPECT_TRUE(m_safe->IsUnlocked());
    EXPECT_EQ(Saved(), "120");
    Turn(1);
    EXPECT_EQ(Plays("insert_key"), 3u);
    EXPECT_FALSE(m_safe->IsHintAvailable());
}

TEST_F(SafeInjectorTest, ASafeNotYetEnteredHasNoDialsToOpenIt)
{
    ASSERT_NE(Open(), nullptr);
    // Built in the working location but never shown: frames update it, no OnEnter builds dials.
    new HcL9SafeInjector("unentered", m_location);
    Run(0.3f);
    EXPECT_EQ(Variable("l9.l9_3_safe_unlocked"), "");
}

TEST_F(SafeInjectorTest, AClickDuringACrossFadeTurnsNothing)
{
    ASSERT_NE(Open(), nullptr);
    Turn(1, 0.05f);
    ASSERT_TRUE(AnyFade());
    Turn(1, 0.05f);
    EXPECT_EQ(Plays("insert_key"), 1u);
    Run(0.3f);
    EXPECT_EQ(Saved(), "100");
}

TEST_F(SafeInjectorTest, LeavingStoresThePicturesAndLoadingShowsThemAtOnce)
{
    ASSERT_NE(Open(), nullptr);
    Turn(1);
    m_location->GetLogic()->OnLocationLeave(m_location);
    EXPECT_EQ(Variable("l9.__l9_3_safe_injector_state"), "100");

    m_safe->LoadState("0");  // short: every dial reads '0'; qa1_1 faded out, now shown whole
    EXPECT_EQ(Shown(), (std::vector<std::string>{"qa1_1", "qa2_1", "qa3_1"}));
    EXPECT_FLOAT_EQ(Picture(1, 1)->GetTransform().m_color[3], 1.0f);
    m_safe->LoadState("123");
    EXPECT_FALSE(AnyFade());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"qa1_2", "qa2_3", "qa3_4"}));
    // Bytes that name no picture leave their dial.
    for (const char* state : {"423", "/23", "x\xff\x80"}) {
        m_safe->LoadState(state);
        EXPECT_EQ(Saved(), "123") << state;
    }
    // A turn while a dial fades in, then loaded at once: the fade cannot bring it back.
    Turn(1, 0.05f);
    m_safe->LoadState("123");
    Run(0.3f);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"qa1_2", "qa2_3", "qa3_4"}));
}

TEST_F(SafeInjectorTest, TheCodeCountsForThreeDialsOnly)
{
    struct cRow {
        const char* code;
        const char* dials;
        bool opens;
    };
    const cRow rows[] = {{"BCA", "120", true}, {"BCAD", "120", true}, {"BC", "120", false}, {"BCA", "121", false}};
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_NE(Open(row.code), nullptr);
        m_safe->LoadState(row.dials);
        Frame();
        EXPECT_EQ(m_safe->IsUnlocked(), row.opens);
        delete m_game;
        m_game = nullptr;
        Variable("l9.l9_3_safe_unlocked").clear();
        Variable("l9.__l9_3_safe_injector_state").clear();
    }
}

TEST_F(SafeInjectorTest, TheHintArrowPointsAtTheFirstWrongDialOnly)
{
    ASSERT_NE(Open(), nullptr);
    const std::vector<cVector3>& arrows = Panel().m_hint.m_arrows;
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0], GetWorldPosition(Picture(1, 1)));
    Turn(1);
    EXPECT_TRUE(m_safe->IsHintAvailable());
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_EQ(arrows[1], GetWorldPosition(Picture(2, 1)));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"point 2 ", "point 2 "}));
}

TEST_F(SafeInjectorTest, AnOpenSafeShowsNothingAndItsBytesSurviveTheProfileFile)
{
    Variable("l9.l9_3_safe_unlocked") = "true";
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Shown().empty());
    Turn(1);
    EXPECT_EQ(Plays("insert_key"), 0u);
    m_location->Hide();
    EXPECT_EQ(Variable("l9.__l9_3_safe_injector_state"), kNothingShown);

    // Written to the player's file and read back.
    delete m_game;
    m_game = nullptr;
    cGameProfile* profile = GetCurrentGameProfile();
    ASSERT_TRUE(profile->Save());
    const std::string file = m_dir.ReadFile("engine/" + EncodeProfileFileName(L"Anna", true));
    EXPECT_NE(file.find("__l9_3_safe_injector_state"), std::string::npos);
    EXPECT_NE(file.find(kNothingShown), std::string::npos);
    Variable("l9.__l9_3_safe_injector_state") = "000";
    profile->Reload();
    ASSERT_TRUE(profile->IsLoaded());
    EXPECT_EQ(Variable("l9.__l9_3_safe_injector_state"), kNothingShown);

    // A locked safe built anew reads them as dials showing nothing, and so does one showing some.
    Variable("l9.l9_3_safe_unlocked").clear();
    ASSERT_NE(Reopen(), nullptr);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Saved(), kNothingShown);
    m_safe->LoadState("012");
    m_safe->LoadState(kNothingShown);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Saved(), kNothingShown);
    // The arrow at a dial showing nothing points at the origin.
    EXPECT_TRUE(m_safe->IsHintAvailable());
    EXPECT_EQ(Panel().m_hint.m_arrows.back(), cVector3{});
}

}  // namespace
