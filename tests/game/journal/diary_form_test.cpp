// The journal over a running game: its look and tabs, opening and closing with what it asks of
// the panel and the profile, the cursor and presses over its controls, the spreads of the book
// page and the goals.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/xml.h"
#include "engine/resources/text_manager.h"
#include "game/core/activatable_object.h"
#include "tests/game/journal/journal_test_support.h"

namespace {

// Fixture for tests that set up the profile, the variables and the scenes, then drive the journal
// through Show, Hide and simulated presses. Open and Close run frames until the fade has ended,
// while tests that call Show directly see the state before a frame has passed.
class DiaryFormTest : public cJournalTest {
protected:
    // Replaces the whole list of entry scene names. The current profile is dereferenced unchecked,
    // so the tests call OpenJournalGame first.
    void Entries(const std::vector<std::string>& entries) { GetCurrentGameProfile()->m_diaryEntries = entries; }
    // Opens and waits for the fade in; then the journal works.
    void Open()
    {
        Diary()->Show();
        EXPECT_TRUE(FramesUntil([&] { return Diary()->GetState() == cGameForm::kWorking; }));
    }
    // Waits for IsOpen to turn false and not just for Hide to return, since a Show while the
    // journal is open does nothing and a following Open could then wait in vain.
    void Close()
    {
        Diary()->Hide();
        EXPECT_TRUE(FramesUntil([&] { return !Diary()->IsOpen(); }));
    }
    cPagedText* Book() const { return Diary()->GetJournalPage(); }
    // The entry scenes the pages of the current spread hold ("-" for no page).
    std::string Pages(int32_t spread)
    {
        std::string text;
        const auto& spreads = Book()->GetSpreads();
        for (int i = 0; i < 2; ++i) {
            // A spread past the end reads as two missing pages, so callers need not check the
            // count; the index must not be negative. Get gives null once a page has been freed,
            // which is how "- -" can also appear for a spread that still has its slot.
            cFadingForm* page = spread < static_cast<int32_t>(spreads.size()) ? spreads[spread].pages[i].Get() : nullptr;
            // The order of the tests matters: null before GetChildren, and emptiness before front.
            // "empty" means that the page exists but holds no scene.
            text += (i > 0 ? " " : "") + std::string(page == nullptr ? "-" : page->GetChildren().empty() ? "empty" : page->GetChildren().front()->GetName());
        }
        return text;
    }
};

TEST_F(DiaryFormTest, IsBuiltAtItsDepthsWithThreeTabsAndTheMapTabDisabled)
{
    OpenJournalGame();
    cDiaryForm* diary = Diary();
    ASSERT_NE(diary, nullptr);
    const cMatrix& local = diary->GetTransform().m_localMatrix;
    EXPECT_FLOAT_EQ(local.m[0], 1.0f);
    EXPECT_FLOAT_EQ(local.m[5], 1.0f);
    // m[10] is the depth scale and m[14] the depth offset. At a scale of 0.01 the pages' own
    // offset of -500 amounts to just -5 outside the journal's space.
    EXPECT_FLOAT_EQ(local.m[10], 0.01f);
    EXPECT_FLOAT_EQ(local.m[14], -1600.0f);
    // Pages and buttons are listed in tab order, so index i must name the same tab in both arrays
    // and in the tab control.
    cFadingForm* pages[] = {diary->GetJournalPage(), diary->GetMapPage(), diary->GetGoalsPage()};
    const char* buttons[] = {"journal", "map", "goal"};
    ActivatableObject* tabs = diary->GetTabControl();
    ASSERT_EQ(tabs->GetTabCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(buttons[i]);
        EXPECT_FLOAT_EQ(pages[i]->GetTransform().m_localMatrix.m[14], -500.0f);
        EXPECT_EQ(tabs->GetTabPage(i), pages[i]);
        ASSERT_NE(tabs->GetTabButton(i), nullptr);
        EXPECT_EQ(tabs->GetTabButton(i)->GetName(), buttons[i]);
    }
    EXPECT_FALSE(diary->GetMapButton()->IsEnabled());
    EXPECT_EQ(diary->GetLevelMap(), diary->GetMapPage());
}

TEST_F(DiaryFormTest, ShowOpensModalOverTheHiddenPanelAndHideUndoesIt)
{
    OpenJournalGame();
    cGameProfile* profile = GetCurrentGameProfile();
    // Three entries make two spreads, (e1, e2) and (e3), so the front, 0, and the last spread, 1,
    // can be told apart below.
    Entries({"e1", "e2", "e3"});
    Diary()->Show();
    EXPECT_EQ(Variable("global.diary_was_opened"), "true");
    EXPECT_EQ(Book()->GetCurrentSpread(), 0) << "the first opening of a game starts at the front";
    EXPECT_EQ(GetObjectManager()->GetModalTop(), Diary());
    EXPECT_EQ(Panel()->m_calls, (std::vector<std::string>{"diary_house 0", "panel 0"}));
    EXPECT_TRUE(profile->m_diaryOpen);
    EXPECT_EQ(Played("paper"), 1u);
    EXPECT_EQ(Diary()->GetTabControl()->GetCurrent(), cDiaryForm::kTabJournal);

    Diary()->Show();
    EXPECT_EQ(Played("paper"), 1u) << "a second show while open does nothing";
    EXPECT_EQ(Panel()->m_calls.size(), 2u);

    // Set by hand so that closing has something to restore. Hide is then expected to send
    // "diary_house 1" and to put the variable back to "0". The recorded calls are cleared first,
    // so the list compared holds the closing calls alone.
    Variable("dollhouse.__diary_was_visible") = "1";
    Panel()->m_calls.clear();
    Close();
    EXPECT_NE(GetObjectManager()->GetModalTop(), Diary());
    EXPECT_EQ(Panel()->m_calls, (std::vector<std::string>{"diary_house 1", "panel 0"}));
    EXPECT_FALSE(profile->m_diaryOpen);
    EXPECT_EQ(Played("paper"), 2u);
    EXPECT_EQ(Variable("dollhouse.__diary_was_visible"), "0");

    Open();
    EXPECT_EQ(Book()->GetCurrentSpread(), 1) << "later openings start at the last spread";
}

TEST_F(DiaryFormTest, EveryThirdOpeningPlaysBugActionAndClosingFinishesIt)
{
    OpenJournalGame();
    // Six openings cover two full rounds: the clip must play at 3 and 6 and at no other. It is
    // checked after the fade in, so it has to last longer than that, and Close must end it.
    for (int opening = 1; opening <= 6; ++opening) {
        SCOPED_TRACE(opening);
        Open();
        EXPECT_EQ(IsObjectAnimationPlaying(Diary(), "bug_action"), opening % 3 == 0);
        Close();
        EXPECT_FALSE(IsObjectAnimationPlaying(Diary(), "bug_action"));
    }
    // The count is read without an instance, and 6 is right only if it began at 0, so openings
    // from an earlier test must not carry over.
    EXPECT_EQ(cDiaryForm::GetOpeningCount(), 6);
}

TEST_F(DiaryFormTest, TheMapTabFollowsMapEnabledAndTheBonusChapterHidesTheTabs)
{
    OpenJournalGame();
    Open();
    EXPECT_FALSE(Diary()->GetMapButton()->IsEnabled());
    EXPECT_FALSE(Help()->IsBusy());
    Close();
    // Both variables change while the journal is closed and are checked after the next Open, which
    // is when the tabs must pick them up.
    Variable("global.map_enabled") = "true";
    Variable("global.ce_mode") = "true";
    Open();
    // Enabled and visible are separate states: the map button is enabled here although the bonus
    // chapter hides it along with the other two.
    EXPECT_TRUE(Diary()->GetMapButton()->IsEnabled());
    EXPECT_TRUE(Diary()->GetHelp()->IsBusy()) << "the journal's help points at the map tab";
    EXPECT_EQ(Diary()->GetHelp()->GetTarget(), Diary()->GetMapButton());
    EXPECT_EQ(Diary()->GetHelp()->GetArrowKey(), "dr");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Diary()->GetTabControl()->GetTabButton(i)->IsVisible()) << i;
    Close();
    Variable("global.ce_mode") = "false";
    // Opening has to show the buttons again as well as hide them, or they would stay hidden after
    // one opening in the bonus chapter.
    Open();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Diary()->GetTabControl()->GetTabButton(i)->IsVisible()) << i;
}

TEST_F(DiaryFormTest, TheCursorNamesTheControlUnderThePointer)
{
    OpenJournalGame();
    Open();
    struct cCase {
        float x, y;
        const char* cursor;
    };
    // The row at y 50 holds the four edges and the close button, the row at y 250 the tabs. The
    // point (250, 250) is left out because the map tab there is disabled; (900, 900) lies over no
    // control.
    const cCase cases[] = {{50, 50, "ul"},      {250, 50, "ur"},      {450, 50, "up"},      {650, 50, "down"},
                           {850, 50, "finger"}, {50, 250, "finger"},  {450, 250, "finger"}, {900, 900, "cursor"}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.cursor + std::string(" at ") + std::to_string(c.x));
        // Cleared before each hover so that front is the first cursor this hover asked for, not
        // one left from the previous case.
        Cursors().clear();
        HoverAt(c.x, c.y);
        ASSERT_FALSE(Cursors().empty());
        EXPECT_EQ(Cursors().front(), c.cursor);
    }
    // Overlapping controls: the later of left, right, up, down, close.
    cGameObject* close = Diary()->FindDescendant("close");
    // Moves the close button over (650, 50), where the cursor was "down" above. The matrix is
    // written directly, so the world matrix must be marked dirty and a frame run before the hit
    // test sees the new place.
    close->GetTransform().m_localMatrix.m[12] = 600.0f;
    close->GetTransform().m_worldDirty = true;
    Frame();
    Cursors().clear();
    HoverAt(650, 50);
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().front(), "finger");

    // Over the panel the journal does nothing.
    Panel()->m_overPanel = true;
    Cursors().clear();
    // The same press closes the journal in the edge test below, so a state of kWorking shows that
    // the panel took precedence. The cursor list is searched for "ul" and not required to be
    // empty, as other requests may be recorded.
    PressAt(50, 50);
    EXPECT_EQ(Diary()->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(std::find(Cursors().begin(), Cursors().end(), "ul") == Cursors().end());
}

TEST_F(DiaryFormTest, APressOnAnEdgeOrCloseClosesTheJournal)
{
    OpenJournalGame();
    struct cCase {
        float x;
        size_t buttonSounds;
    };
    // The first four points are the edges, which close silently; 850 is the close button, the one
    // that plays "button".
    for (const cCase& c : {cCase{50, 0}, cCase{250, 0}, cCase{450, 0}, cCase{650, 0}, cCase{850, 1}}) {
        SCOPED_TRACE(c.x);
        m_sounds.Clear();
        Open();
        PressAt(c.x, 50);
        EXPECT_FALSE(Diary()->GetState() == cGameForm::kWorking || Diary()->GetState() == cGameForm::kAppear);
        EXPECT_EQ(Played("button"), c.buttonSounds);
        // Waits for the fade out so that the next case opens a closed journal.
        EXPECT_TRUE(FramesUntil([&] { return !Diary()->IsOpen(); }));
    }
}

TEST_F(DiaryFormTest, APressOnTheDisabledMapTabMakesTheHeroineSayNoMap)
{
    OpenJournalGame();
    Open();
    m_journal.m_cursor.m_tooltips.clear();
    PressAt(250, 250);
    ASSERT_NE(m_journal.m_dialog, nullptr);
    // The order counts: the phrase is first defined for the heroine, then started by the same
    // group and name.
    EXPECT_EQ(m_journal.m_dialog->m_lines, (std::vector<std::string>{"ask special heroine no_map", "start special no_map"}));
    ASSERT_FALSE(m_journal.m_cursor.m_tooltips.empty());
    EXPECT_EQ(m_journal.m_cursor.m_tooltips.back(), L"");
    EXPECT_EQ(Diary()->GetTabControl()->GetCurrent(), cDiaryForm::kTabJournal);

    // Enabled, it is a tab like the others.
    Close();
    Variable("global.map_enabled") = "true";
    // With the map enabled, opening can bring up the help that points at the map tab. The entry is
    // marked as shown before Open so that the press reaches the tab itself.
    GetCurrentGameProfile()->m_shownHelp["14"] = true;
    Open();
    m_journal.m_dialog->m_lines.clear();
    PressAt(250, 250);
    EXPECT_TRUE(m_journal.m_dialog->m_lines.empty());
    EXPECT_EQ(Diary()->GetTabControl()->GetCurrent(), cDiaryForm::kTabMap);
}

TEST_F(DiaryFormTest, SpreadsHoldTwoEntriesEachSlightlyNearerAndNumberThemselves)
{
    // Each scene holds one object named after its entry, which lets Pages tell which scene went to
    // which page.
    for (const char* entry : {"a", "b", "c"})
        WriteScene(entry, std::string("<m><object name=\"pic_") + entry + "\"/></m>");
    OpenJournalGame();
    Entries({"a", "b", "c"});
    Variable("global.diary_was_opened") = "true";
    // The book is driven directly, without opening the journal. With false as the second argument
    // the page is already working when the call returns, so no frames are needed before the
    // checks.
    Book()->ShowSpread(0, false);
    cGameObject* number = Book()->FindByPath("scroll/page");
    EXPECT_EQ(Text(number), "1");
    EXPECT_EQ(Pages(0), "pic_a pic_b");
    cFadingForm* left = Book()->GetSpreads()[0].pages[0].Get();
    cFadingForm* right = Book()->GetSpreads()[0].pages[1].Get();
    EXPECT_EQ(left->GetName(), "page");
    EXPECT_FLOAT_EQ(left->GetTransform().m_localMatrix.m[12], 100.0f);
    EXPECT_FLOAT_EQ(right->GetTransform().m_localMatrix.m[12], 300.0f);
    EXPECT_FLOAT_EQ(left->GetTransform().m_localMatrix.m[14], -5.0f);
    EXPECT_EQ(left->GetState(), cGameForm::kWorking);
    EXPECT_FALSE(Book()->GetPrev()->IsEnabled());
    EXPECT_TRUE(Book()->GetNext()->IsEnabled());

    Book()->ShowSpread(1, false);
    EXPECT_EQ(Text(number), "2");
    // An odd number of entries leaves the right slot of the last spread without a page.
    EXPECT_EQ(Pages(1), "pic_c -");
    cFadingForm* third = Book()->GetSpreads()[1].pages[0].Get();
    // The depth moves by 0.02 from one spread to the next: spread 0 lies at -5, spread 1 at -5.02.
    EXPECT_FLOAT_EQ(third->GetTransform().m_localMatrix.m[14], -5.0f - 0.02f);
    // The earlier page is hidden, not destroyed, so the pointer taken above is still valid here.
    EXPECT_EQ(left->GetState(), cGameForm::kHidden);
    EXPECT_EQ(third->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(Book()->GetPrev()->IsEnabled());
    EXPECT_FALSE(Book()->GetNext()->IsEnabled());
}

TEST_F(DiaryFormTest, NoEntriesMeanNoPagesAndBothButtonsDisabled)
{
    OpenJournalGame();
    Open();
    EXPECT_FALSE(Book()->GetPrev()->IsEnabled());
    EXPECT_FALSE(Book()->GetNext()->IsEnabled());
    EXPECT_TRUE(Book()->GetSpreads().empty());
    Cursors().clear();
    PressAt(250, 450);
    // The current spread stays 0 even with no spreads, so it must not be used as an index without
    // checking the list.
    EXPECT_EQ(Book()->GetCurrentSpread(), 0);
    EXPECT_TRUE(Book()->GetSpreads().empty());
}

TEST_F(DiaryFormTest, NextDuringATurnDoesNothingAndTheButtonsMatchTheSpreadShown)
{
    for (const char* entry : {"a", "b", "c", "d", "e"})
        WriteScene(entry, std::string("<m><object name=\"pic_") + entry + "\"/></m>");
    OpenJournalGame();
    Entries({"a", "b", "c", "d", "e"});
    Open();
    ASSERT_EQ(Book()->GetCurrentSpread(), 0);
    PointAt(250, 450);
    Button(true);
    // Short frames keep the second press inside the turn. The button is driven by hand because
    // PressAt runs its frames at their default length.
    Frame(0.05f);
    // The index changes as the turn starts, not when it ends.
    EXPECT_EQ(Book()->GetCurrentSpread(), 1);
    // A second press during the 0.2 s turn.
    Button(false);
    // This frame with the button up is needed for the next one to count as a new press.
    Frame(0.05f);
    Button(true);
    Frame(0.05f);
    EXPECT_EQ(Book()->GetCurrentSpread(), 1) << "the turn under way goes on";
    EXPECT_TRUE(Book()->GetNext()->IsEnabled()) << "the buttons are those of spread 1 of 3";
    EXPECT_TRUE(Book()->GetPrev()->IsEnabled());
    Button(false);
    // Half a second outlasts the 0.2 s turn, so the next press is accepted.
    Frames(0.5f);
    PressAt(250, 450);
    EXPECT_EQ(Book()->GetCurrentSpread(), 2);
    EXPECT_FALSE(Book()->GetNext()->IsEnabled());
    Frames(0.5f);
    PressAt(50, 450);
    EXPECT_EQ(Book()->GetCurrentSpread(), 1) << "prev turns back";
}

TEST_F(DiaryFormTest, HideFreesThePagesNotOnDisplayAndAMissingEntryIsAnEmptyPage)
{
    for (const char* entry : {"a", "b", "c"})
        WriteScene(entry, std::string("<m><object name=\"pic_") + entry + "\"/></m>");
    OpenJournalGame();
    Entries({"a", "b", "c", "nowhere"});
    Open();
    PressAt(250, 450);
    // The turn must be over before Close, since spread 0 has to be hidden for its pages to be
    // freed.
    Frames(0.5f);
    ASSERT_EQ(Book()->GetCurrentSpread(), 1);
    EXPECT_EQ(Pages(1), "pic_c empty");
    EXPECT_EQ(LogCount("\"nowhere\" names no scene"), 1u);
    Close();
    EXPECT_EQ(Pages(0), "- -") << "spread 0 was hidden: its pages are freed";
    EXPECT_EQ(Pages(1), "pic_c empty") << "the pages on display stay";
    Frame();
    Open();
    // The last spread is the one that was on display, so its kept pages serve again and the
    // missing scene is not reported a second time.
    EXPECT_EQ(Pages(1), "pic_c empty");
    EXPECT_EQ(LogCount("\"nowhere\" names no scene"), 1u) << "one warning per entry";
}

TEST_F(DiaryFormTest, TheGoalsPageListsTheGoalTextsOneALine)
{
    OpenJournalGame();
    ASSERT_TRUE(GetTextManager() != nullptr);
    cXmlDocument texts;
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\">"
                                "<group name=\"default\"><group name=\"default\"><phrase name=\"g1\" text=\"Find the key\"/>"
                                "<phrase name=\"g2\" text=\"Open the door\"/></group></group></group></group></group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    // The profile holds phrase ids and the page shows their texts, joined by a line break with
    // none at the end.
    GetCurrentGameProfile()->m_goals = {"g1", "g2"};
    Diary()->GetGoalsPage()->Show();
    EXPECT_EQ(Text(Diary()->GetGoalsPage()->FindDescendant("text_left")), "Find the key\nOpen the door");
    GetCurrentGameProfile()->m_goals.clear();
    // The text is rebuilt on Show, so an emptied list must clear what the previous Show wrote.
    Diary()->GetGoalsPage()->Show();
    EXPECT_EQ(Text(Diary()->GetGoalsPage()->FindDescendant("text_left")), "");
}

TEST_F(DiaryFormTest, ScenesWithoutTheirControlsStillOpenTurnAndClose)
{
    // Written before the game opens so that the forms are built from models with none of their
    // named parts, and each lookup of a control has to cope with null.
    for (const char* scene : {"diary", "journal", "goals", "arrow_help", "locations_map"})
        WriteScene(scene, "<m/>");
    OpenJournalGame();
    Entries({"a", "b", "c"});
    // Enabling the map would normally start the help on opening; without a map button it has no
    // target and must stay idle.
    Variable("global.map_enabled") = "true";
    Open();
    EXPECT_EQ(Diary()->GetTabControl()->GetTabCount(), 0);
    EXPECT_EQ(Diary()->GetMapButton(), nullptr);
    EXPECT_FALSE(Diary()->GetHelp()->IsBusy()) << "no map tab to point at";
    Book()->ShowSpread(1, false);
    EXPECT_EQ(Book()->GetCurrentSpread(), 1);
    PressAt(50, 50);
    Diary()->GetGoalsPage()->Show();
    Diary()->GetHelp()->SetVisible(true);
    // Null is passed for both pointers, so the help must run and be dismissed by a press without a
    // target.
    Diary()->GetHelp()->ShowHelp("d", "1", nullptr, nullptr, false);
    Frames(0.5f);
    PressAt(50, 50);
    EXPECT_FALSE(Diary()->GetHelp()->IsBusy());
    // Hide still closes the journal although its scene has no close button or edges to press.
    Close();
}

}  // namespace
