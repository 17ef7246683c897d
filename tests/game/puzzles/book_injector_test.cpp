// The book injector in a working location: the stroke tree read from the page's names, the
// opening step, the feather taken and put back, spots that breathe while they pulse, clicks that
// draw and pass the pulse on, the state string, and the hint points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/delay_manager.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l6_book_injector.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Spot and stroke of 2b at x 100..150, 3c at 200..250, 3d at 560..640, overlapping "c_feather"
// (600..700).
const std::vector<cHitRect> kRects = {{"back", 0, 300, 800, 500}, {"n1a", 0, 0, 50, 50},
                                      {"n2b", 100, 0, 150, 50},  {"n3c", 200, 0, 250, 50},
                                      {"n3d", 560, 0, 640, 50},  {"feather", 600, 0, 700, 50}};

std::string Node(const std::string& name)
{
    return "<object name=\"st" + name + "\" collision=\"hits.n" + name + "\"/><object name=\"sc" + name +
           "\" collision=\"hits.n" + name + "\"/>";
}

// The tree 1a -> 2b -> {3c, 3d}; `extra` goes onto the page.
std::string BookScene(const std::string& page, const std::string& extra = "")
{
    return "<l6_4_book_injector name=\"book\" click_enable=\"true\" tooltip=\"true\">"
           "<object name=\"back\" collision=\"hits.back\"/><object name=\"feather\"/>"
           "<object name=\"feather_whole_handle\"/><object name=\"c_feather\" collision=\"hits.feather\"/>"
           "<object name=\"page\">" + page + extra + "</object></l6_4_book_injector>";
}

const std::string kFourNodes = Node("1a") + Node("2b") + Node("3c") + Node("3d") +
                               "<object name=\"l1a2b\"/><object name=\"l2b3c\"/><object name=\"l2b3d\"/>";

class BookInjectorTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"pen", "clean"});
        GetObjectManager()->RegisterType("l6_4_book_injector", &CreateObjectOfType<HcL6BookInjector>);
    }
    HcL6BookInjector* Open(const std::string& page = kFourNodes, const std::string& extra = "")
    {
        m_location = OpenLocation("l6", BookScene(page, extra));
        m_book = FindPuzzle<HcL6BookInjector>(m_location, "book");
        return m_book;
    }
    cGameObject* Part(const std::string& name) const { return m_location->FindDescendant(name); }
    bool Shown(const std::string& name) const { return Part(name)->IsVisible(); }
    float Alpha(const std::string& name) const { return Part(name)->GetTransform().m_color[3]; }
    std::string Saved() const
    {
        std::string state;
        m_book->SaveState(state);
        return state;
    }
    void TakeFeather() { ClickAt(680.0f, 25.0f); }
    void ClickNode(const std::string& name)
    {
        const float x = name == "2b" ? 125.0f : name == "3c" ? 225.0f : 620.0f;
        ClickAt(x, 25.0f);
    }
    // Lets every fade end.
    void Settle() { Run(0.6f); }

    cLocationForm* m_location = nullptr;
    HcL6BookInjector* m_book = nullptr;
};

TEST_F(BookInjectorTest, TheTreeComesFromThePageAndTheFirstInputDrawsTheRootAndPulsesItsChild)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> names;
    for (const auto& node : m_book->GetNodes())
        names.push_back(node->m_name + (node->m_parent != nullptr ? "<" + node->m_parent->m_name : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"1a", "2b<1a", "3c<2b", "3d<2b"}));
    EXPECT_TRUE(m_book->IsStarted());
    EXPECT_TRUE(Shown("st1a"));
    EXPECT_FALSE(Shown("l1a2b"));  // 2b's line shows once 2b is drawn
    EXPECT_TRUE(Shown("sc2b"));
    EXPECT_FALSE(Shown("st2b"));
    EXPECT_FALSE(Shown("sc3c"));
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");
    EXPECT_FALSE(Shown("feather_whole_handle"));
}

TEST_F(BookInjectorTest, AnActiveShownSpotBreathesOnceItsFadeInHasEnded)
{
    ASSERT_NE(Open(), nullptr);
    m_book->LoadState("1ad2bh3ch3dh");  // no spot pulses: the next input runs the opening again
    EXPECT_FALSE(m_book->IsStarted());
    Settle();
    const float still = Alpha("sc3c");
    m_book->LoadState("1ad2bh3ch3dh");
    m_book->GetNodes()[1]->m_phase = 1.0f;  // as built: the opening ran while the location appeared
    for (int i = 0; i < 6; ++i)
        Frame();  // 0.6 s after the activation: the phase 1.0 + 0.6 wraps to 0.8
    EXPECT_FALSE(m_location->GetDelayManager()->IsFading(Part("sc2b")));
    EXPECT_NEAR(Alpha("sc2b"), 1.0f, 1e-4f);
    for (int i = 0; i < 4; ++i)
        Frame();  // 1.0 s: 0.4, half a period
    EXPECT_NEAR(Alpha("sc2b"), 0.0f, 1e-4f);
    Frame();
    EXPECT_NEAR(Alpha("sc2b"), 0.5f + 0.5f * std::cos(2.0f * 3.14159265f * 0.5f / 0.8f), 1e-4f);
    EXPECT_FLOAT_EQ(Alpha("sc3c"), still);  // inactive and hidden

    // A hidden spot keeps its colour though it is active.
    Part("sc2b")->SetVisible(false);
    const float hidden = Alpha("sc2b");
    Run(0.3f);
    EXPECT_FLOAT_EQ(Alpha("sc2b"), hidden);
}

TEST_F(BookInjectorTest, TheFeatherDrawsThePulsingStrokesAndGoesBackWhenAllAreDrawn)
{
    ASSERT_NE(Open(), nullptr);
    ClickNode("2b");  // without the feather nothing is drawn
    EXPECT_EQ(Plays("pen"), 0u);
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");

    TakeFeather();
    EXPECT_TRUE(m_book->IsHolding());
    EXPECT_EQ(Plays("clean"), 1u);
    EXPECT_TRUE(Shown("feather_whole_handle"));
    EXPECT_FALSE(Shown("feather"));
    Point(333.0f, 222.0f);
    Frame();
    EXPECT_EQ(GetWorldPosition(Part("feather_whole_handle")), (cVector3{333.0f, 222.0f, -1750.0f}));

    ClickNode("2b");
    EXPECT_EQ(Plays("pen"), 1u);
    EXPECT_TRUE(Shown("st2b"));
    EXPECT_TRUE(Shown("l1a2b"));
    EXPECT_TRUE(Shown("sc3c"));
    EXPECT_TRUE(Shown("sc3d"));
    EXPECT_EQ(Saved(), "1ad2bd3ce3de");
    Settle();

    ClickNode("3c");
    EXPECT_TRUE(m_book->IsHolding());
    EXPECT_EQ(Variable("l6.l6_4_book_unlocked"), "");
    m_device.Advance(1.0);  // "clean" has ended
    // 3d's spot lies over "c_feather": one press draws it and the drawing puts the feather back.
    ClickNode("3d");
    EXPECT_EQ(Plays("pen"), 3u);
    EXPECT_FALSE(m_book->IsHolding());
    EXPECT_TRUE(Shown("feather"));
    EXPECT_FALSE(Shown("feather_whole_handle"));
    EXPECT_EQ(Plays("clean"), 2u);
    EXPECT_EQ(Variable("l6.l6_4_book_unlocked"), "true");
    EXPECT_TRUE(m_book->IsUnlocked());
    EXPECT_FALSE(m_book->IsHintAvailable());
}

TEST_F(BookInjectorTest, APressOnASpotAndTheFeatherPlaceDrawsAndPutsTheFeatherBack)
{
    ASSERT_NE(Open(), nullptr);
    TakeFeather();
    ClickNode("2b");
    Settle();
    ClickNode("3d");
    EXPECT_TRUE(Shown("st3d"));
    EXPECT_FALSE(m_book->IsHolding());
    EXPECT_EQ(Saved(), "1ad2bd3ce3dd");
    // Each press on the place toggles the feather; "clean" is not restarted while it plays (the
    // loopback clock stands still until advanced).
    TakeFeather();
    EXPECT_TRUE(m_book->IsHolding());
    TakeFeather();
    EXPECT_FALSE(m_book->IsHolding());
    EXPECT_EQ(Plays("clean"), 1u);
    m_device.Advance(1.0);
    TakeFeather();
    EXPECT_EQ(Plays("clean"), 2u);
}

TEST_F(BookInjectorTest, TheStateIsReadNameByName)
{
    ASSERT_NE(Open(), nullptr);
    m_book->LoadState("1ad2bd3ce3de");
    EXPECT_TRUE(m_book->IsStarted());
    EXPECT_EQ(Saved(), "1ad2bd3ce3de");
    m_book->LoadState("1ad2be");  // 3c and 3d named nowhere: hidden
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");
    EXPECT_FALSE(Shown("sc3c"));
    m_book->LoadState("1ax2bq3c");  // unknown letters leave a node; a name at the end hides it
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");
    EXPECT_FALSE(m_book->IsStarted());  // this load made nothing pulse and hid some
    m_book->LoadState("1ad2bd3cd3dd");
    EXPECT_TRUE(m_book->IsStarted());
    m_book->LoadState("");
    EXPECT_FALSE(m_book->IsStarted());
    Frame();
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");
}

TEST_F(BookInjectorTest, HintPointsGoToTheFeatherThenThePulsingStrokes)
{
    ASSERT_NE(Open(), nullptr);
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, GetWorldPosition(Part("c_feather")));
    EXPECT_FLOAT_EQ(points[0].delay, 0.0f);
    EXPECT_EQ(points[1].position, GetWorldPosition(Part("st2b")));
    EXPECT_FLOAT_EQ(points[1].delay, 0.5f);

    TakeFeather();
    ClickNode("2b");
    EXPECT_TRUE(m_book->IsHintAvailable());  // held: the strokes alone
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[2].delay, 0.0f);
    EXPECT_EQ(points[3].position, GetWorldPosition(Part("st3d")));
    EXPECT_FLOAT_EQ(points[3].delay, 0.5f);
    m_location->Hide();  // leaving puts the feather back
    EXPECT_FALSE(m_book->IsHolding());
    EXPECT_TRUE(m_book->IsHintAvailable());
    ASSERT_EQ(points.size(), 7u);
    EXPECT_FLOAT_EQ(points[5].delay, 0.5f);
    EXPECT_FLOAT_EQ(points[6].delay, 1.0f);
}

TEST_F(BookInjectorTest, ASolvedBookDrawsEveryStrokeWhenEntered)
{
    Variable("l6.l6_4_book_unlocked") = "true";
    ASSERT_NE(Open(), nullptr);
    for (const char* stroke : {"st1a", "st2b", "st3c", "st3d"})
        EXPECT_TRUE(Shown(stroke)) << stroke;
    TakeFeather();
    EXPECT_FALSE(m_book->IsHolding());
}

TEST_F(BookInjectorTest, TheDrawingComesBackInABookBuiltAnew)
{
    ASSERT_NE(Open(), nullptr);
    TakeFeather();
    ClickNode("2b");
    m_location = ReopenLocation("l6");
    m_book = FindPuzzle<HcL6BookInjector>(m_location, "book");
    ASSERT_NE(m_book, nullptr);
    EXPECT_EQ(Variable("l6.__l6_4_book_injector_state"), "1ad2bd3ce3de");
    EXPECT_EQ(Saved(), "1ad2bd3ce3de");
    EXPECT_TRUE(Shown("st2b"));
    EXPECT_TRUE(Shown("sc3c"));
}

TEST_F(BookInjectorTest, ShortTreesAndLinesBackUpTheTreeAreTaken)
{
    // The root alone: drawn, nothing pulses.
    ASSERT_NE(Open(Node("1a")), nullptr);
    EXPECT_EQ(m_book->GetNodes().size(), 1u);
    EXPECT_TRUE(Shown("st1a"));
    EXPECT_EQ(Saved(), "1ad");

    // A line back to the root and a child without a spot are left out.
    delete m_game;
    m_game = nullptr;
    ASSERT_NE(Open(kFourNodes, "<object name=\"l2b1a\"/><object name=\"l3c4e\"/><object name=\"st4e\"/>"), nullptr);
    EXPECT_EQ(m_book->GetNodes().size(), 4u);
    EXPECT_EQ(Saved(), "1ad2be3ch3dh");

    // No root: no nodes, nothing drawn or hinted but the feather.
    delete m_game;
    m_game = nullptr;
    ASSERT_NE(Open(Node("2b")), nullptr);
    EXPECT_TRUE(m_book->GetNodes().empty());
    EXPECT_FALSE(m_book->IsHintAvailable());
}

}  // namespace
