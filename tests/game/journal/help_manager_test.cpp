// Tutorial help over a running game: which arrow and text it shows and where, the presses that
// dismiss it (and then act on what they pressed), the target's pulse, the once-per-profile rule,
// the skip box, and a target that goes away while the help waits.
#include <gtest/gtest.h>

#include "engine/core/xml.h"
#include "engine/objects/game_check_box.h"
#include "engine/resources/text_manager.h"
#include "game/core/scene_helpers.h"
#include "tests/game/journal/journal_test_support.h"

namespace {

// Runs the real help manager inside a running game. A test calls OpenWithBox first, since the
// help, the box and the anchor exist only once the location works, then ShowHelp with an arrow
// key, an id, an anchor, a target and a forced flag. Frames and mouse presses then drive the help,
// and the test reads the outcome back from the busy state, the arrows, the target's alpha and the
// profile's record of shown ids.
class HelpManagerTest : public cJournalTest {
protected:
    // The game with a location object "box" at (100, 100) .. (200, 200) that counts its clicks
    // in "loc_j.clicks", and an anchor with two children at (300, 400, z).
    void OpenWithBox(float anchorZ = -200.0f)
    {
        WriteScene("loc_j", LocationScene("loc_j", "<object name=\"box\" tooltip=\"true\"" + At(100, 100) + "/><object name=\"anchor\"" +
                                                       At(300, 400, anchorZ) +
                                                       "><object name=\"a1\"/><object name=\"a2\"/></object>"));
        // A click on the box sets "loc_j.box" to "clicked", so a test can tell whether a press got
        // through to the location.
        AddScript("loc_j", "<r><s name=\"startup\"><click><set_variables result=\"box\"><item name=\"loc_j.box\" "
                           "arg=\"clicked\"/></set_variables></click></s></r>");
        GameMainForm* game = OpenGame("loc_j");
        // The lookups below need a loaded location, so frames run until it is working. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation() != nullptr &&
                                             game->GetLocation()->GetState() == cGameForm::kWorking; }));
        m_box = game->GetLocation()->FindDescendant("box");
        m_anchor = game->GetLocation()->FindDescendant("anchor");
        ASSERT_NE(m_box, nullptr);
        // The hit square is (0, 0) .. (100, 100) in the object's own plane, so with the box placed
        // at (100, 100) the pointer hits it from 100 to 200 on both axes.
        GiveSquares({m_box});
        SetClickEnabled(m_box, true);
        // Only the "d" and "dr" arrows get a skip box that can be hit. It sits at (200, 100) in
        // its arrow, so a help at the origin has it at (200, 100) .. (300, 200).
        GiveSquares({Help()->GetArrow("d")->FindDescendant("skiptutor"), Help()->GetArrow("dr")->FindDescendant("skiptutor")});
        Help()->SetVisible(true);
        Help()->SetEnabled(true);
    }
    // The fourth colour component is the one the pulse changes; 1 is opaque.
    float Alpha(cGameObject* object) const { return object->GetTransform().m_color[3]; }
    std::vector<std::string> ShownArrows() const
    {
        std::vector<std::string> shown;
        // The keys are tried in this fixed order, so the result can be compared with a literal
        // list, and a stale arrow left visible shows up as an extra entry.
        for (const char* key : {"d", "lt", "rt", "dr"})
            if (Help()->GetArrow(key)->IsVisible())
                shown.push_back(key);
        return shown;
    }

    cGameObject* m_box = nullptr;
    cGameObject* m_anchor = nullptr;
};

TEST_F(HelpManagerTest, ShowHelpPointsTheArrowWithItsTextAtTheAnchor)
{
    OpenWithBox();
    cXmlDocument texts;
    // The id "7" given to ShowHelp is looked up as the phrase "help_7" in the group "help", so
    // this nesting has to match that path.
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                "<group name=\"help\"><phrase name=\"help_7\" text=\"Open the box\"/></group></group>"
                                "</group></group></group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    Help()->ShowHelp("dr", "7", m_anchor, m_box, false);
    EXPECT_EQ(ShownArrows(), (std::vector<std::string>{"dr"}));
    cGameObject* arrow = Help()->GetArrow("dr");
    EXPECT_EQ(Text(arrow->FindByPath("help_window/text_help")), "Open the box") << "the text of \"help\\help_7\"";
    EXPECT_EQ(Text(arrow->FindDescendant("skiptutor"), "checked"), "false");
    // Showing a help also marks the anchor's children, by setting the property "light" on each of
    // these two.
    for (const char* child : {"a1", "a2"})
        EXPECT_EQ(Text(m_anchor->FindDescendant(child), "light"), "true") << child;
    // The help takes x and y from the anchor but not its depth: the anchor lies at z -200 and the
    // help at -1000, which is nearer to the viewer.
    const cMatrix world = CurrentWorldMatrix(Help()->GetHelpForm());
    EXPECT_FLOAT_EQ(world.m[12], 300.0f);
    EXPECT_FLOAT_EQ(world.m[13], 400.0f);
    EXPECT_FLOAT_EQ(world.m[14], -1000.0f);
    EXPECT_TRUE(Help()->GetHelpForm()->IsVisible());
    EXPECT_TRUE(IsObjectAnimationPlaying(Help()->GetHelpForm(), "appear2"));
    EXPECT_EQ(Played("chain"), 1u);
    EXPECT_TRUE(Help()->IsBusy());
    EXPECT_EQ(Help()->GetTarget(), m_box);
    EXPECT_EQ(Text(Help(), "ignore"), "true");
}

TEST_F(HelpManagerTest, AnAnchorNearerThanTheHelpDepthPutsTheHelpInFrontOfIt)
{
    OpenWithBox();
    // Pairs of anchor z and expected help z; a smaller z is nearer. The help stays at -1000 unless
    // the anchor is nearer still, and then goes 100 in front of it: -1500 gives -1600. An anchor
    // at exactly -1000 does not move it.
    const float cases[][2] = {{-200.0f, -1000.0f}, {-1500.0f, -1600.0f}, {-1000.0f, -1000.0f}};
    for (const auto& [anchorZ, helpZ] : cases) {
        SCOPED_TRACE(anchorZ);
        auto* anchor = new cGameObject("anchor", GetObjectManager()->GetRoot());
        anchor->GetTransform().m_localMatrix.m[12] = 40.0f;
        anchor->GetTransform().m_localMatrix.m[14] = anchorZ;
        // The matrix is written directly, so the world matrix has to be marked stale or the
        // anchor's new place could go unnoticed.
        anchor->GetTransform().m_worldDirty = true;
        Help()->ShowHelp("d", "", anchor, nullptr, false);
        const cMatrix world = CurrentWorldMatrix(Help()->GetHelpForm());
        EXPECT_FLOAT_EQ(world.m[12], 40.0f);
        EXPECT_FLOAT_EQ(world.m[14], helpZ);
        // Deletion is deferred, so a frame runs to remove this anchor before the next case makes
        // another of the same name.
        anchor->ScheduleDelete();
        Frame();
    }
}

TEST_F(HelpManagerTest, OnlyAPressOnTheTargetAfterTheDelayDismissesAndItActsThere)
{
    OpenWithBox();
    Help()->ShowHelp("dr", "7", nullptr, m_box, false);
    // PressAt runs two frames, so the button goes down at 0.1 s and is up again at 0.2 s, both
    // inside the delay. The 0.3 s that follow bring the help to 0.5 s, past it.
    PressAt(150, 150, 0.1f);  // within 0.3 s
    EXPECT_TRUE(Help()->IsBusy());
    Frames(0.3f);
    PressAt(500, 100);  // beside the target
    EXPECT_TRUE(Help()->IsBusy());
    PressAt(250, 150);  // the skip box, unticked by the press? It handles its own click.
    EXPECT_TRUE(Help()->IsBusy());
    // The first press did land on the box, yet its click script has not run: a press that does not
    // dismiss the help is kept from the location too.
    EXPECT_NE(Variable("loc_j.box"), "clicked");

    // The press is spelled out here instead of using PressAt because WasDismissed holds only
    // inside the dismissing frame, and the callback given to Frame is what reads it there.
    PointAt(150, 150);
    Button(true);
    bool dismissed = false;
    Frame(0.1f, [&] { dismissed = Help()->WasDismissed(); });
    EXPECT_FALSE(Help()->IsBusy());
    EXPECT_TRUE(dismissed) << "for the rest of the frame";
    EXPECT_FALSE(Help()->WasDismissed()) << "cleared by the game form's update";
    EXPECT_TRUE(GetCurrentGameProfile()->m_shownHelp["7"]);
    EXPECT_EQ(Variable("loc_j.box"), "clicked") << "the dismissing press acts on the target in that frame";
    EXPECT_TRUE(IsObjectAnimationPlaying(Help()->GetHelpForm(), "disappear2"));
    // Dismissal ends the pulse wherever it stood and leaves the target fully opaque, with its red
    // component at 1 as well.
    EXPECT_FLOAT_EQ(Alpha(m_box), 1.0f);
    EXPECT_EQ(m_box->GetTransform().m_color[0], 1.0f);
    EXPECT_EQ(Help()->GetTarget(), nullptr);
    Button(false);
    Frame();

    // The id is now in the profile's record, so this unforced call returns without making the help
    // busy.
    Help()->ShowHelp("dr", "7", nullptr, m_box, false);
    EXPECT_FALSE(Help()->IsBusy()) << "a dismissed id shows no more";
}

TEST_F(HelpManagerTest, TheTargetPulsesBetweenOneAndPointFour)
{
    OpenWithBox();
    Help()->ShowHelp("d", "7", nullptr, m_box, false);
    std::vector<float> alphas;
    for (int i = 0; i < 6; ++i) {
        // The object manager is stepped directly, so each pass advances the pulse by exactly 0.25
        // s.
        GetObjectManager()->Update(0.25f);
        alphas.push_back(Alpha(m_box));
    }
    // Alpha moves by 1 per second and turns at the limits: 1 falls to 0.75 and 0.5, the next step
    // would reach 0.25 and is held at 0.4, then it climbs to 0.65 and 0.9, and 1.15 is held at 1.
    const std::vector<float> expected{0.75f, 0.5f, 0.4f, 0.65f, 0.9f, 1.0f};
    ASSERT_EQ(alphas.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(alphas[i], expected[i], 1e-5f) << i;
}

TEST_F(HelpManagerTest, AnIdAskedAgainBeforeItsDismissalShowsAndANewHelpReleasesTheOldTarget)
{
    OpenWithBox();
    Help()->ShowHelp("d", "7", nullptr, m_box, false);
    Frames(0.5f);
    // Makes sure the pulse has dimmed the box; otherwise the check for an opaque box below would
    // pass without anything being restored.
    ASSERT_LT(Alpha(m_box), 1.0f);
    // The id "7" was shown but not dismissed, so it is not yet recorded and may show again. This
    // call replaces the waiting help, its arrow and its target.
    Help()->ShowHelp("lt", "7", nullptr, m_anchor, false);
    EXPECT_TRUE(Help()->IsBusy());
    EXPECT_EQ(ShownArrows(), (std::vector<std::string>{"lt"}));
    EXPECT_FLOAT_EQ(Alpha(m_box), 1.0f) << "the old target is opaque again";
    EXPECT_EQ(Help()->GetTarget(), m_anchor);
}

TEST_F(HelpManagerTest, TickingSkipTutorLeavesOnlyForcedHelps)
{
    OpenWithBox();
    Help()->ShowHelp("d", "7", nullptr, m_box, false);
    auto* skip = dynamic_cast<cGameCheckBox*>(Help()->GetArrow("d")->FindDescendant("skiptutor"));
    ASSERT_NE(skip, nullptr);
    // Ticking the box is enough to clear the profile's flag at once. The help already on screen
    // stays and still needs its own dismissal, which the press below gives.
    skip->SetChecked(true);
    EXPECT_FALSE(GetCurrentGameProfile()->m_tutorialEnabled);
    Frames(0.5f);
    PressAt(150, 150);
    ASSERT_FALSE(Help()->IsBusy());

    // The id "8" has not been shown before, so the refusal comes from the profile's flag and not
    // from the record of shown ids.
    Help()->ShowHelp("d", "8", nullptr, m_box, false);
    EXPECT_FALSE(Help()->IsBusy());
    Help()->ShowHelp("d", "8", nullptr, m_box, true);
    EXPECT_TRUE(Help()->IsBusy()) << "forced";
    EXPECT_EQ(Text(Help()->GetArrow("d")->FindDescendant("skiptutor"), "checked"), "false");
    EXPECT_FALSE(GetCurrentGameProfile()->m_tutorialEnabled) << "clearing the box does not turn tutorials back on";
}

TEST_F(HelpManagerTest, WithoutATargetAnyLatePressDismisses)
{
    OpenWithBox();
    Help()->ShowHelp("rt", "9", nullptr, nullptr, false);
    Frames(0.5f);
    // Nothing lies under (700, 700). With no target there is no place to match, so only the delay
    // matters, and the id is recorded just as after a press on a target.
    PressAt(700, 700);
    EXPECT_FALSE(Help()->IsBusy());
    EXPECT_TRUE(GetCurrentGameProfile()->m_shownHelp["9"]);
}

TEST_F(HelpManagerTest, ATargetDeletedWhileTheHelpWaitsLeavesAHelpAnyPressDismisses)
{
    OpenWithBox();
    auto* lamp = new cGameObject("lamp", GetObjectManager()->GetRoot());
    GiveSquares({lamp});
    Help()->ShowHelp("d", "7", nullptr, lamp, false);
    Frames(0.5f);
    lamp->ScheduleDelete();
    Frames(0.5f);  // the pulse must not touch the freed object
    // The help loses its target but keeps waiting, so it is still busy. It then behaves like one
    // shown without a target: a press far from where the lamp stood ends it.
    EXPECT_EQ(Help()->GetTarget(), nullptr);
    EXPECT_TRUE(Help()->IsBusy());
    PressAt(700, 700);
    EXPECT_FALSE(Help()->IsBusy());
}

}  // namespace

// An anchor near the screen's corner would put the arrow's skip box (the square at (200, 100) ..
// (300, 200) of its arrow) beyond the top right corner: the help form moves back onto the screen.
TEST_F(HelpManagerTest, AHelpBeyondTheScreensEdgeIsMovedOntoIt)
{
    OpenWithBox();
    ASSERT_TRUE(cGraphics::IsCreated());
    // The screen's limits for this test: x from 0 to 1024 and y from 0 to 768.
    GetGraphics()->SetDesignRect({0, 0, 1024, 768});
    // The skip box reaches from help +200 to +300 in x and from +100 to +200 in y. At (1000, 760)
    // it would end at (1300, 960), so the help moves back by 276 and 192 to (724, 568). At (-600,
    // -700) it would start at (-400, -600), so the help moves by 400 and 600 to (-200, -100). The
    // first case fits and stays.
    const float cases[][4] = {// anchor x, y; help form x, y
                              {100.0f, 50.0f, 100.0f, 50.0f},
                              {1000.0f, 760.0f, 724.0f, 568.0f},
                              {-600.0f, -700.0f, -200.0f, -100.0f}};
    for (const auto& [x, y, helpX, helpY] : cases) {
        SCOPED_TRACE(x);
        auto* anchor = new cGameObject("anchor", GetObjectManager()->GetRoot());
        anchor->GetTransform().m_localMatrix.m[12] = x;
        anchor->GetTransform().m_localMatrix.m[13] = y;
        anchor->GetTransform().m_worldDirty = true;
        // The arrow must be one whose skip box has a hit square, as that square is what has to fit
        // on the screen.
        Help()->ShowHelp("dr", "", anchor, nullptr, false);
        const cMatrix world = CurrentWorldMatrix(Help()->GetHelpForm());
        EXPECT_FLOAT_EQ(world.m[12], helpX);
        EXPECT_FLOAT_EQ(world.m[13], helpY);
        anchor->ScheduleDelete();
        Frame();
    }
}
