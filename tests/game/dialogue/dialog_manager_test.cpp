// The dialogue manager on a working location: windows brought in and sent out, one line per
// press with poses and speaker highlights, the sparkles and the cursor over the objects a line
// waits for, skipping, speaker aliases, the ways a dialogue ends at once, and windows whose models
// lack what the driver plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/game_profile.h"
#include "tests/game/dialogue/dialogue_test_support.h"

namespace {

// "talk": heroine "One" smiling, heroine "Two", guard "Three", guard "Four"; "intro": heroine
// "Five"; "five": five lines of the heroine; "aside": one line of the guard.
constexpr const char* kDialogs = R"(<d><group name="loc_d">
<dialog name="talk"><line name="heroine" text_id="l1" anim="smile"/><line name="heroine" text_id="l2"/>
  <line name=" guard " text_id="l3"/><line name="guard" text_id="l4"/></dialog>
<dialog name="intro"><line name="heroine" text_id="l5"/></dialog>
<dialog name="five"><line name="heroine" text_id="l1"/><line name="heroine" text_id="l2"/><line name="heroine" text_id="l3"/>
  <line name="heroine" text_id="l4"/><line name="heroine" text_id="l5"/></dialog>
<dialog name="aside"><line name="guard" text_id="l3"/><line name="guard" text_id="l4"/></dialog>
</group></d>)";

class DialogManagerTest : public cDialogueTest {
protected:
    void SetUp() override
    {
        cDialogueTest::SetUp();
        if (IsSkipped())
            return;
        Tables("<s><group name=\"dialogs\"/></s>", kDialogs);
        LoadTexts(Phrases({{"default", "default", "l1", "One"},
                           {"default", "default", "l2", "Two"},
                           {"default", "default", "l3", "Three"},
                           {"default", "default", "l4", "Four"},
                           {"default", "default", "l5", "Five"}}));
        WriteScene("dialog_window_heroine", WindowScene(1, true));
        WriteScene("dialog_window_guard", WindowScene(2, false));
    }
    // The manager of a working location, the engine cursor on `cursor`.
    cDialogManager* Open(const std::string& cursor = "cursor")
    {
        cDialogManager* manager = OpenTalk();
        GetCursorSet()->SetCursor(cursor);
        GetCursorSet()->Update(0.0f);
        return manager;
    }
    // Frames until the manager shows a line (or has nothing left to show), at most 3 s.
    void UntilLine(cDialogManager* manager)
    {
        for (int i = 0; i < 30 && manager->IsActive(); ++i) {
            const size_t queued = manager->GetQueue().size();
            Frame();
            if (manager->GetQueue().size() != queued)
                return;
        }
    }
    // Past the press delay of the line shown, then a press over every click object a window has.
    void Next()
    {
        Frames(0.3f);
        PressAt(75.0f, 50.0f);
    }
    // Frames until no window is in, at most 3 s.
    void UntilGone(cDialogManager* manager)
    {
        for (int i = 0; i < 30 && manager->IsActive(); ++i)
            Frame();
    }
    std::vector<std::string>& Cursors() { return m_talk.m_talkCursor.m_cursors; }
};

}  // namespace

TEST_F(DialogManagerTest, ADialogueBringsItsWindowsInShowsALinePerPressAndSendsThemOut)
{
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetState(), cGameForm::kWorking);

    // A press with the "hand" while no line shows is none of the dialogue's business.
    GetCursorSet()->SetCursor("hand");
    GetCursorSet()->Update(0.0f);
    PressAt(50.0f, 50.0f);
    EXPECT_TRUE(m_talk.m_talkCursor.m_timed.empty());
    GetCursorSet()->SetCursor("arrow_x");
    GetCursorSet()->Update(0.0f);

    manager->Start("loc_d", "talk");
    EXPECT_EQ(m_talk.m_talkPanel->m_inventory.m_releases, 1);
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "cursor");
    EXPECT_EQ(manager->GetCurrentName(), "talk");
    EXPECT_EQ(manager->GetLineCount(), 4);
    EXPECT_TRUE(manager->GetDialogueFlag());
    cGameForm* heroine = manager->FindWindow("heroine");
    cGameForm* guard = manager->FindWindow("guard");
    ASSERT_NE(heroine, nullptr);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(manager->GetShownWindows(), (std::vector<cGameForm*>{heroine, guard}));
    for (cGameForm* window : {heroine, guard}) {
        EXPECT_TRUE(window->IsVisible());
        EXPECT_TRUE(window->IsMotionPlaying("move_in")) << window->GetName();
        EXPECT_EQ(TextOf(window), L"One") << "every window shows the first line until its own";
    }
    const std::vector<cGameObject*> guardClicks = Clicks(guard);
    const std::vector<cGameObject*> heroineClicks = Clicks(heroine);
    ASSERT_EQ(guardClicks.size(), 2u);
    ASSERT_EQ(heroineClicks.size(), 1u);

    // No line until the clips have ended; then the heroine speaks, smiling.
    while (Plays(heroine, "move_in") || Plays(guard, "move_in")) {
        EXPECT_EQ(manager->GetSpeakerWindow(), nullptr);
        Frame();
    }
    UntilLine(manager);
    EXPECT_EQ(manager->GetSpeakerWindow(), heroine);
    EXPECT_TRUE(Plays(heroine, "dialogue_start"));
    EXPECT_TRUE(Plays(heroine, "smile_show"));
    EXPECT_EQ(Pose(heroine), "smile");
    EXPECT_EQ(TextOf(heroine), L"One");
    EXPECT_EQ(manager->GetClickObjects(), heroineClicks);
    EXPECT_EQ(m_talk.m_stars->m_sparkled.back(), heroineClicks[0]);

    // A press within 0.2 s of the line is ignored.
    PressAt(50.0f, 50.0f);
    EXPECT_EQ(manager->GetQueue().size(), 3u);
    EXPECT_FALSE(manager->IsAdvanceRequested());

    // Line 2, the same speaker without a pose: the smile goes, "anim" stays, no highlight change.
    Next();
    EXPECT_EQ(TextOf(heroine), L"Two");
    EXPECT_TRUE(Plays(heroine, "smile_hide"));
    EXPECT_FALSE(Plays(heroine, "dialogue_stop"));
    EXPECT_FALSE(Plays(heroine, "dialogue_start"));
    EXPECT_EQ(Pose(heroine), "smile");

    // Nothing asked of the cursor while the heroine speaks.
    Frames(0.3f);
    EXPECT_TRUE(std::find(Cursors().begin(), Cursors().end(), "arrow") == Cursors().end());

    // Line 3: the guard takes over.
    PressAt(50.0f, 50.0f);
    EXPECT_EQ(manager->GetSpeakerWindow(), guard);
    EXPECT_TRUE(Plays(heroine, "dialogue_stop"));
    EXPECT_TRUE(Plays(guard, "dialogue_start"));
    EXPECT_EQ(TextOf(guard), L"Three");
    EXPECT_EQ(manager->GetClickObjects(), guardClicks);

    // While the guard speaks: "hand" over a click object, "arrow" elsewhere, nothing over "finger".
    Frames(0.3f);
    Cursors().clear();
    PointAt(900.0f, 900.0f);
    Frame();
    EXPECT_FALSE(manager->IsPointerOverClickObject());
    EXPECT_EQ(Cursors(), std::vector<std::string>{"arrow"});
    PointAt(20.0f, 50.0f);
    Frame();
    EXPECT_TRUE(manager->IsPointerOverClickObject());
    EXPECT_EQ(Cursors().back(), "hand");
    GetCursorSet()->SetCursor("finger");
    GetCursorSet()->Update(0.0f);
    Cursors().clear();
    Frame();
    EXPECT_TRUE(Cursors().empty());

    // A press must be over both of the guard's click objects; with the "hand" it shows "take".
    GetCursorSet()->SetCursor("hand");
    GetCursorSet()->Update(0.0f);
    PressAt(20.0f, 50.0f);
    EXPECT_EQ(TextOf(guard), L"Three");
    PressAt(75.0f, 50.0f);
    EXPECT_EQ(TextOf(guard), L"Four");
    EXPECT_EQ(m_talk.m_talkCursor.m_timed, std::vector<std::string>{"take 0.5"});
    EXPECT_FALSE(Plays(guard, "dialogue_start"));
    EXPECT_FALSE(Plays(guard, "dialogue_stop"));

    // After the last press the windows leave: the guard lets go first.
    Frames(0.3f);
    PressAt(75.0f, 50.0f);
    EXPECT_TRUE(manager->IsIdleWithCharacters());
    EXPECT_TRUE(Plays(heroine, "move_out"));
    EXPECT_TRUE(Plays(guard, "dialogue_stop"));
    EXPECT_FALSE(Plays(guard, "move_out"));
    while (Plays(guard, "dialogue_stop"))
        Frame();
    Frame();
    EXPECT_TRUE(Plays(guard, "move_out"));
    EXPECT_TRUE(manager->IsIdleWithCharacters());
    EXPECT_EQ(manager->GetCurrentName(), "talk");
    UntilGone(manager);
    EXPECT_FALSE(heroine->IsVisible());
    EXPECT_FALSE(guard->IsVisible());
    EXPECT_EQ(manager->GetCurrentName(), "");
    EXPECT_EQ(manager->GetLineCount(), 0);
    EXPECT_EQ(manager->GetSpeakerWindow(), nullptr);
    EXPECT_TRUE(manager->GetClickObjects().empty());

    // The heroine's window comes back for another dialogue without the smile it was left with.
    EXPECT_EQ(Pose(heroine), "smile");
    manager->Start("loc_d", "intro");
    EXPECT_EQ(manager->GetShownWindows(), std::vector<cGameForm*>{heroine});
    EXPECT_TRUE(Plays(heroine, "move_in"));
    EXPECT_FLOAT_EQ(heroine->GetMotionProgress("smile_hide"), 1.0f);
    EXPECT_EQ(Pose(heroine), "");
}

TEST_F(DialogManagerTest, ClickObjectsSparkleUnlessThePlayerDeclinedHelp)
{
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    manager->Start("loc_d", "aside");
    UntilLine(manager);
    std::vector<cGameObject*>& sparkled = m_talk.m_stars->m_sparkled;
    sparkled.clear();
    Frame();
    EXPECT_EQ(sparkled, manager->GetClickObjects());
    GetCurrentGameProfile()->m_helpDeclined = true;
    sparkled.clear();
    Frames(0.3f);
    EXPECT_TRUE(sparkled.empty());
}

TEST_F(DialogManagerTest, ASkipKeepsTheLastLinesItIsToldToOrEndsTheDialogue)
{
    struct cCase {
        int keep;
        size_t queued;  // at the skip; 5 is right after the start
        size_t queuedAfter;
        int keepAfter;
    };
    const cCase cases[] = {
        {2, 5, 2, 0},  // the last two stay
        {2, 2, 2, 2},  // two queued: nothing at all
        {1, 1, 1, 1},
        {0, 5, 0, 0},  // none stay
        {0, 2, 0, 0},
        {-3, 4, 0, -3},
    };
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << " with " << c.queued << " queued");
        manager->Start("loc_d", "five");
        if (c.queued < 5) {
            UntilLine(manager);
            Clicks(manager->FindWindow("heroine"));
            while (manager->GetQueue().size() > c.queued)
                Next();
        }
        ASSERT_EQ(manager->GetQueue().size(), c.queued);
        const bool advanceBefore = manager->IsAdvanceRequested();
        manager->SetSkipKeep(c.keep);
        manager->SkipLines();
        EXPECT_EQ(manager->GetQueue().size(), c.queuedAfter);
        EXPECT_EQ(manager->GetSkipKeep(), c.keepAfter);
        EXPECT_EQ(manager->IsAdvanceRequested(), c.queuedAfter == c.queued ? advanceBefore : true);
        if (c.queued == 5 && c.queuedAfter == 2) {
            UntilLine(manager);
            EXPECT_EQ(TextOf(manager->FindWindow("heroine")), L"Four");
        }
        if (c.queuedAfter == 0) {
            UntilGone(manager);
            EXPECT_FALSE(manager->IsActive());
            EXPECT_EQ(manager->GetCurrentName(), "");
        }
        manager->Clear();
    }
}

TEST_F(DialogManagerTest, AnAliasSendsASpeakersLinesToAnotherWindowUntilUndone)
{
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    manager->SetSpeakerAlias("guard", "heroine");
    EXPECT_EQ(manager->GetWindowName("guard"), "heroine");
    for (int round = 0; round < 2; ++round) {
        manager->Start("loc_d", "aside");
        EXPECT_EQ(manager->GetShownWindows(), std::vector<cGameForm*>{manager->FindWindow("heroine")});
        UntilLine(manager);
        EXPECT_EQ(TextOf(manager->FindWindow("heroine")), L"Three");
        manager->Clear();
    }
    EXPECT_EQ(manager->FindWindow("guard"), nullptr);
    manager->SetSpeakerAlias("guard", "guard");
    manager->Start("loc_d", "aside");
    UntilLine(manager);
    EXPECT_EQ(manager->GetSpeakerWindow(), manager->FindWindow("guard"));
    EXPECT_NE(manager->GetSpeakerWindow(), nullptr);

    // An alias set while the dialogue runs: the new window comes in before its line.
    manager->SetSpeakerAlias("guard", "heroine");
    Clicks(manager->GetSpeakerWindow());
    Next();
    cGameForm* heroine = manager->FindWindow("heroine");
    ASSERT_NE(heroine, nullptr);
    EXPECT_TRUE(heroine->IsVisible());
    EXPECT_TRUE(Plays(heroine, "move_in"));
    EXPECT_EQ(manager->GetQueue().size(), 1u);
    UntilLine(manager);
    EXPECT_EQ(manager->GetSpeakerWindow(), heroine);
    EXPECT_EQ(TextOf(heroine), L"Four");
}

// Stop once left the queue and the speaker: the dialogue stayed active with nothing showing.
TEST_F(DialogManagerTest, ClearStopAndHideEndTheDialogueAtOnce)
{
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    for (const char* end : {"clear", "stop", "hide"}) {
        SCOPED_TRACE(end);
        if (manager->GetState() != cGameForm::kWorking) {
            manager->Show();
            Frame();
        }
        manager->Start("loc_d", "talk");
        UntilLine(manager);
        ASSERT_NE(manager->GetSpeakerWindow(), nullptr);
        EXPECT_TRUE(m_game->IsInputBlocked());
        const std::string which = end;
        if (which == "clear")
            manager->Clear();
        else if (which == "stop")
            manager->Stop();
        else
            manager->Hide();
        EXPECT_FALSE(manager->IsActive());
        EXPECT_TRUE(manager->GetQueue().empty());
        EXPECT_EQ(manager->GetSpeakerWindow(), nullptr);
        EXPECT_TRUE(manager->GetClickObjects().empty());
        EXPECT_EQ(manager->GetCurrentName(), "");
        EXPECT_FALSE(manager->FindWindow("heroine")->IsVisible());
        EXPECT_FALSE(manager->FindWindow("guard")->IsVisible());
        EXPECT_FALSE(m_game->IsInputBlocked());
        Cursors().clear();
        Frame();
        EXPECT_TRUE(std::find(Cursors().begin(), Cursors().end(), "arrow") == Cursors().end());
    }

    // A dialogue asked for while the manager is hidden starts when it is shown again.
    Frames(0.5f);
    ASSERT_FALSE(manager->IsVisible());
    manager->Start("loc_d", "intro");
    EXPECT_FALSE(manager->IsActive());
    manager->Show();
    EXPECT_EQ(manager->GetCurrentName(), "intro");
    EXPECT_TRUE(manager->FindWindow("heroine")->IsVisible());
}

TEST_F(DialogManagerTest, OnlyATableDialogueHoldsTheScenesInput)
{
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    manager->SetAskPhrase("loc_d", "heroine", "a1");
    m_game->SayHeroine("loc_d", "a1");
    EXPECT_EQ(manager->GetCurrentName(), "a1");
    EXPECT_TRUE(manager->IsActive());
    EXPECT_TRUE(manager->IsSingleLine());
    EXPECT_FALSE(m_game->IsInputBlocked());
    // A remark gives way to the next one; a dialogue does not.
    m_game->SayHeroine("loc_d", "talk");
    EXPECT_EQ(manager->GetCurrentName(), "talk");
    EXPECT_TRUE(m_game->IsInputBlocked());
    manager->SetAskPhrase("loc_d", "heroine", "a2");
    m_game->SayHeroine("loc_d", "a2");
    EXPECT_EQ(manager->GetCurrentName(), "talk");

    // Unknown and empty dialogues bring nothing in.
    manager->Clear();
    manager->Start("loc_d", "nothing");
    EXPECT_EQ(manager->GetCurrentName(), "");
    EXPECT_FALSE(manager->IsActive());
    EXPECT_TRUE(manager->GetShownWindows().empty());
}

// A window without a model, without any clip, or with "dialogue_start" and no "dialogue_stop"
// still leaves; the missing model is reported once per name.
TEST_F(DialogManagerTest, WindowsWithoutTheClipsTheDriverPlaysStillLeave)
{
    WriteScene("dialog_window_bare", "<m><object name=\"click\"/></m>");
    WriteScene("dialog_window_stuck", "<m><object name=\"body\" motion=\"anim.move\">" + Clip("dialogue_start", 0, 1) +
                                          "</object><object name=\"click\"/></m>");
    cDialogManager* manager = Open();
    ASSERT_NE(manager, nullptr);
    for (const char* speaker : {"ghost", "bare", "stuck", "ghost"}) {
        SCOPED_TRACE(speaker);
        DialogueDefinition& definition = manager->GetTable().Get("loc_d", speaker);
        definition.isDialogue = 1;
        definition.lines = {{speaker, L"Hm", ""}, {speaker, L"Hm?", ""}};
        manager->Start("loc_d", speaker);
        UntilLine(manager);
        Clicks(manager->GetSpeakerWindow());
        Next();
        Next();
        UntilGone(manager);
        EXPECT_FALSE(manager->IsActive());
        EXPECT_EQ(manager->GetCurrentName(), "");
    }
    EXPECT_EQ(LogCount("dialog_window_ghost"), 1u);
    EXPECT_EQ(LogCount("dialog_window_bare"), 0u);
}
