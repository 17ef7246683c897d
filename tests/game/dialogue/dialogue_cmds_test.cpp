// The dialogue keywords: what "dialog" reads, a dialogue under the shadow that waits for the
// journal, the speech bubble of "window", "changedialog", "ask", and the commands that name
// nothing or find no game: they warn at load and end at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/sound/sound_call_recorder.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/scenario/command_factory.h"
#include "tests/game/dialogue/dialogue_test_support.h"

namespace {

// Runs the dialogue keywords in two ways. Load builds a single command from XML, to look at what
// it read or to step it by hand with Run and Poll; the fixture's Run puts the keyword into a scene
// script, opens a game on it and enters its state "run". In a game, the variable
// "<location>.after" tells when the keyword finished, and the tests compare that moment with what
// the manager, the shadow form, the bubble and the recorded sounds show. Tests that open several
// games give each its own location, which keeps these markers apart.
constexpr const char* kDialogs = R"(<d><group name="loc_d">
<dialog name="talk"><line name="heroine" text_id="l1"/><line name="guard" text_id="l2"/></dialog>
<dialog name="aside"><line name="guard" text_id="l1"/></dialog>
</group><group name="loc_s"><dialog name="talk"><line name="heroine" text_id="l1"/></dialog></group></d>)";

// The script of `location`: its state "run" holds the keyword with the items, whose child sets
// "<location>.after" once the keyword is done and parks the script in "idle".
std::string Script(const std::string& location, const std::string& keyword, const std::string& items)
{
    // "startup" is empty, so nothing happens until a test enters "run". The state change is a
    // child of set_variables, which is itself a child of the keyword, so neither can run before
    // the keyword lets its children go. With "ask" and no items, set_variables is the only child.
    return "<r><s name=\"startup\"/><s name=\"idle\"/><s name=\"run\"><" + keyword + ">" + items +
           "<set_variables><item name=\"" + location + ".after\" arg=\"yes\"/><state name=\"idle\"/></set_variables></" +
           keyword + "></s></r>";
}

class DialogueCommandsTest : public cDialogueTest {
protected:
    void SetUp() override
    {
        cDialogueTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be
        // checked again here before anything is loaded.
        if (IsSkipped())
            return;
        Tables("<s><group name=\"dialogs\"/></s>", kDialogs);
        // The last row sits in the group "ask" under the location's name; it is where the "ask"
        // tests get the text of "a1", which has no entry in kDialogs.
        LoadTexts(Phrases({{"default", "default", "l1", "One"},
                           {"default", "default", "l2", "Two"},
                           {"default", "default", "t_key", "Halt!"},
                           {"ask", "loc_d", "a1", "Asked"}}));
        // Both windows have a single click object here, so one press at a fixed point can advance
        // either speaker.
        WriteScene("dialog_window_heroine", WindowScene(1, true));
        WriteScene("dialog_window_guard", WindowScene(1, false));
        WriteScene("form_dialog_shadow", "<m><object name=\"skip\"/></m>");
        m_soundResources.push_back(RegisterSoundBytes("l02_mv_flyout", sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0'))));
    }
    // The game at `location` (see Script), the state "run" entered once the location works.
    cDialogManager* Run(const std::string& keyword, const std::string& items, const std::string& location = "loc_d")
    {
        cDialogManager* manager = OpenTalk(Script(location, keyword, items), "", location);
        Frame();
        m_game->GetLocation()->GetLogic()->SetScriptState("run");
        // The keyword gets one frame before this returns. A command that ends at once has
        // therefore already set its marker, while a waiting one has not.
        Frame();
        return manager;
    }
    // The command of the XML's keyword, loaded.
    std::unique_ptr<cCommand> Load(const std::string& xml)
    {
        // The fixture keeps the parsed nodes until the test is over, so they outlive the commands
        // loaded from them.
        m_xml.push_back(Xml::Parse(xml.data(), xml.size()));
        std::unique_ptr<cCommand> command(GetCommandFactory()->Create(m_xml.back()->m_name));
        EXPECT_NE(command, nullptr);
        command->SetContext(&m_context);
        EXPECT_TRUE(command->Load(*m_xml.back()));
        return command;
    }
    std::string After(const std::string& location = "loc_d") { return Variable(location + ".after"); }
    // Can be null; a test that expects no shadow accepts a missing form as well as a closed one.
    cGameForm* Shadow() { return m_game->GetFormList()->Find("form_dialog_shadow"); }
    size_t Flyouts() const { return m_sounds.Count(cSoundCall::kPlaySound, "l02_mv_flyout"); }
    // Presses on the speaker's window until every line is said, at most ten.
    void TalkThrough(cDialogManager* manager)
    {
        // The speaker can change after a press, so the window is looked up again on each pass. The
        // 0.3 s gets past the 0.2 s in which a fresh line ignores presses. The loop stops as soon
        // as the windows start to leave, not when they are gone, and the limit of ten keeps a
        // stuck dialogue from hanging the test.
        for (int i = 0; i < 10 && manager->GetSpeakerWindow() != nullptr && !manager->IsIdleWithCharacters(); ++i) {
            Clicks(manager->GetSpeakerWindow());
            Frames(0.3f);
            PressAt(50.0f, 50.0f);
        }
    }

    cScriptContext m_context{"loc_d", nullptr};
    std::vector<std::unique_ptr<cXmlNode>> m_xml;
};

}  // namespace

TEST_F(DialogueCommandsTest, DialogReadsItsDialogueSkipSilenceAndBubble)
{
    struct cRow {
        const char* items;
        const char* name;
        int mode;
        const char* speaker;
        int skip;
        bool silent;
    };
    // "skip" without a value means 1. "window" sets mode 1 when its argument splits at the colon:
    // " guard : t_key " gives speaker "guard" and phrase "t_key", both trimmed. Without a colon,
    // "window" is taken as an ordinary dialogue name. In the last row the later "talk" replaces
    // the name and puts the mode back to 0, yet the speaker "guard" stays.
    const cRow rows[] = {
        {"<item name=\"talk\"/>", "talk", 0, "", 0, false},
        {"<item name=\"skip\"/><item name=\"talk\"/>", "talk", 0, "", 1, false},
        {"<item name=\"skip\" arg=\"3\"/><item name=\"silent\"/><item name=\"talk\"/>", "talk", 0, "", 3, true},
        {"<item name=\"window\" arg=\" guard : t_key \"/>", "t_key", 1, "guard", 0, false},
        {"<item name=\"window\" arg=\"guard\"/>", "window", 0, "", 0, false},
        {"<item name=\"window\" arg=\"guard:t\"/><item name=\"talk\"/>", "talk", 0, "guard", 0, false},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.items);
        std::unique_ptr<cCommand> command = Load(std::string("<dialog>") + row.items + "</dialog>");
        const auto& dialog = static_cast<const cDialogCmd&>(*command);
        EXPECT_EQ(dialog.GetDialogueName(), row.name);
        EXPECT_EQ(dialog.GetMode(), row.mode);
        EXPECT_EQ(dialog.GetSpeaker(), row.speaker);
        EXPECT_EQ(dialog.GetSkipValue(), row.skip);
        EXPECT_EQ(dialog.IsSilent(), row.silent);
        EXPECT_FALSE(dialog.IsDelay());
    }
    // When several items name a phrase, the last one wins.
    EXPECT_EQ(static_cast<cAskCmd&>(*Load("<ask><item name=\"a\"/><item name=\"b\"/></ask>")).GetPhraseName(), "b");
    EXPECT_TRUE(Load("<ask><item name=\"a\"/></ask>")->IsDelay());
    // An odd number of names is accepted: the third has no partner but is still kept.
    EXPECT_EQ(static_cast<cChangeDialogCmd&>(*Load("<changedialog><item name=\"guard\"/><item name=\"x\"/>"
                                                   "<item name=\"heroine\"/></changedialog>")).GetNames().size(), 3u);
    // Covers every load above: none of them may log a warning about a missing name.
    EXPECT_EQ(LogCount("names no"), 0u);
}

// A "dialog" or "ask" without a name, a "changedialog" without items: a warning at load; at run
// time they end at once, starting nothing. Without a game form every keyword ends at once.
TEST_F(DialogueCommandsTest, KeywordsThatNameNothingOrFindNoGameEndAtOnce)
{
    for (const char* xml : {"<dialog><item name=\"talk\"/></dialog>", "<ask><item name=\"a1\"/></ask>"}) {
        std::unique_ptr<cCommand> command = Load(xml);
        command->Run();
        // No game exists yet, so the first Poll already hands over to the children instead of
        // waiting.
        EXPECT_EQ(command->Poll(), kStepChildren) << xml;
    }
    const struct {
        const char* keyword;
        const char* items;
        const char* warning;
    } rows[] = {
        {"dialog", "<item name=\"skip\"/>", "<dialog> names no dialogue"},
        {"ask", "", "<ask> names no phrase"},
        {"changedialog", "", "<changedialog> names no speaker"},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyword);
        const std::string location = "loc_" + std::to_string(round++);
        // Each round expects exactly one warning, so messages from the round before must not be
        // counted.
        m_log.clear();
        cDialogManager* manager = Run(row.keyword, row.items, location);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(LogCount(row.warning), 1u);
        EXPECT_EQ(After(location), "yes");
        EXPECT_EQ(manager->GetCurrentName(), "");
        EXPECT_FALSE(manager->IsActive());
        EXPECT_TRUE(Shadow() == nullptr || !Shadow()->IsOpen());
        EXPECT_EQ(Flyouts(), 0u);
        // The empty "changedialog" must leave the speaker's window as it was.
        EXPECT_EQ(manager->GetWindowName("guard"), "guard");
        // The next round opens a game of its own; the pointer is cleared so nothing reaches the
        // deleted one.
        delete m_game;
        m_game = nullptr;
    }
}

TEST_F(DialogueCommandsTest, ADialogueWaitsForTheJournalThenRunsUnderTheShadow)
{
    // The skip comes after the name here and must still reach the manager, as the check for 1
    // below shows.
    cDialogManager* manager = OpenTalk(Script("loc_d", "dialog", "<item name=\"talk\"/><item name=\"skip\" arg=\"1\"/>"));
    ASSERT_NE(manager, nullptr);
    cGameForm* diary = m_game->GetDiary()->GetForm();
    // The journal has to be open before the state is entered, or the dialogue would start on the
    // next frame.
    diary->Show();
    m_game->GetLocation()->GetLogic()->SetScriptState("run");
    Frames(0.5f);
    EXPECT_EQ(manager->GetCurrentName(), "");
    EXPECT_EQ(Flyouts(), 0u);
    // The command's own wait, for a thread that runs while the journal is open.
    std::unique_ptr<cCommand> waiting = Load("<dialog><item name=\"talk\"/></dialog>");
    // Polled twice to show that the wait holds and starts nothing. It is not polled again once the
    // journal closes, so the single fly-out counted later belongs to the script's command.
    waiting->Run();
    EXPECT_EQ(waiting->Poll(), kStepWait);
    EXPECT_EQ(waiting->Poll(), kStepWait);
    EXPECT_EQ(manager->GetCurrentName(), "");
    diary->Hide();
    // This time covers both the journal's closing and the script's command noticing it and
    // starting the dialogue.
    Frames(0.5f);
    ASSERT_FALSE(diary->IsOpen());

    EXPECT_EQ(manager->GetCurrentName(), "talk");
    EXPECT_EQ(manager->GetSkipKeep(), 1);
    ASSERT_NE(Shadow(), nullptr);
    EXPECT_TRUE(Shadow()->IsOpen());
    EXPECT_EQ(GetObjectManager()->GetModalTop(), Shadow());
    EXPECT_EQ(Flyouts(), 1u);
    EXPECT_TRUE(m_game->IsInputBlocked());
    TalkThrough(manager);
    // The shadow closes as the windows start to leave; the command ends once they have left.
    EXPECT_TRUE(manager->IsIdleWithCharacters());
    // Leaving the working state is enough here, since the form may still be on its way out.
    EXPECT_NE(Shadow()->GetState(), cGameForm::kWorking);
    EXPECT_EQ(After(), "");
    for (int i = 0; i < 30 && After().empty(); ++i) {
        // Checked on every frame while the marker is empty: the command may not end while a window
        // is still in. Thirty frames are 3 s.
        EXPECT_TRUE(manager->IsActive());
        Frame();
    }
    EXPECT_EQ(After(), "yes");
    EXPECT_FALSE(manager->IsActive());
}

TEST_F(DialogueCommandsTest, ASilentDialogueOrOneUnderAnOpenShadowPlaysNoFlyOut)
{
    cDialogManager* manager = Run("dialog", "<item name=\"silent\"/><item name=\"talk\"/>");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetCurrentName(), "talk");
    EXPECT_TRUE(Shadow()->IsOpen());
    EXPECT_EQ(Flyouts(), 0u);
    delete m_game;
    m_game = nullptr;

    // The shadow up already: no sound either.
    manager = OpenTalk(Script("loc_s", "dialog", "<item name=\"talk\"/>"), "", "loc_s");
    // "loc_s" has its own "talk" in kDialogs, so this second game finds a dialogue to start.
    ASSERT_NE(manager, nullptr);
    Frame();
    // The shadow must go up between opening the game and entering "run", which is why the steps of
    // Run are written out here.
    Shadow()->Show();
    m_game->GetLocation()->GetLogic()->SetScriptState("run");
    Frame();
    EXPECT_EQ(manager->GetCurrentName(), "talk");
    // The sound record spans both games, so zero here also confirms that the first one stayed
    // silent.
    EXPECT_EQ(Flyouts(), 0u);
}

TEST_F(DialogueCommandsTest, WindowShowsThePhraseBubbleUntilItCloses)
{
    // Has to be written before the game opens. The part of a portrait's name after "portrait_" is
    // the speaker it is found by.
    WriteScene("bubble_window", "<m><text name=\"text\"/><object name=\"close\"/><object name=\"circle\">"
                                "<object name=\"portrait_guard\"/><object name=\"portrait_heroine\"/></object></m>");
    cDialogManager* manager = Run("dialog", "<item name=\"window\" arg=\" guard : t_key \"/>");
    ASSERT_NE(manager, nullptr);
    PhraseBubbleForm* bubble = m_talk.m_bubble;
    EXPECT_TRUE(bubble->IsUp());
    EXPECT_TRUE(bubble->GetPortraits().at("guard")->IsVisible());
    EXPECT_FALSE(bubble->GetPortraits().at("heroine")->IsVisible());
    EXPECT_EQ(TextOf(bubble), L"Halt!");
    Frames(0.5f);
    // Nothing closes the bubble by itself within half a second, and the command waits for as long
    // as it is up.
    EXPECT_EQ(After(), "");
    bubble->GetCloseButton()->FireEvent("on_click");
    Frames(0.3f);
    EXPECT_EQ(After(), "yes");
    // The phrase went to the bubble alone; the manager has no dialogue running.
    EXPECT_EQ(manager->GetCurrentName(), "");
}

TEST_F(DialogueCommandsTest, WindowWithoutABubbleOrWithoutAPhraseEndsOnTheNextStep)
{
    int round = 0;
    // The first argument is a proper phrase, but no bubble scene was written for this test. The
    // second has no colon, so it asks for a dialogue called "window", which the table does not
    // have.
    for (const char* arg : {"guard:t_key", "guard"}) {
        SCOPED_TRACE(arg);
        const std::string location = "loc_" + std::to_string(round++);
        cDialogManager* manager = Run("dialog", std::string("<item name=\"window\" arg=\"") + arg + "\"/>", location);
        ASSERT_NE(manager, nullptr);
        EXPECT_FALSE(m_talk.m_bubble->IsUp());
        // Unlike a keyword that names nothing, these are given one more frame after Run before the
        // marker is checked.
        Frame();
        EXPECT_EQ(After(location), "yes");
        EXPECT_EQ(manager->GetCurrentName(), "");
        delete m_game;
        m_game = nullptr;
    }
}

TEST_F(DialogueCommandsTest, ChangeDialogMovesASpeakersLines)
{
    cDialogManager* manager = Run("changedialog", "<item name=\"guard\"/><item name=\"heroine\"/>");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(After(), "yes");
    // The first name is the speaker, the second the window that takes over the lines.
    EXPECT_EQ(manager->GetWindowName("guard"), "heroine");
    manager->Start("loc_d", "aside");
    // "aside" has lines of the guard alone, so without the change the guard's window would be
    // shown instead.
    EXPECT_EQ(manager->GetShownWindows(), std::vector<cGameForm*>{manager->FindWindow("heroine")});
}

TEST_F(DialogueCommandsTest, AskLetsTheHeroineSpeakWithoutHoldingTheScene)
{
    cDialogManager* manager = Run("ask", "<item name=\"a1\"/>");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetCurrentName(), "a1");
    EXPECT_TRUE(manager->IsSingleLine());
    EXPECT_FALSE(m_game->IsInputBlocked());
    // kDialogs has no "a1": the command itself put this one-line entry into the table, with the
    // heroine as speaker.
    const DialogueDefinition& phrase = manager->GetTable().Get("loc_d", "a1");
    ASSERT_EQ(phrase.lines.size(), 1u);
    EXPECT_EQ(phrase.lines[0].speaker, "heroine");
    EXPECT_EQ(phrase.lines[0].text, L"Asked");
    Frames(0.5f);
    // The remark does not block input, but the script still waits until it has been said and its
    // window has left.
    EXPECT_EQ(After(), "");
    TalkThrough(manager);
    for (int i = 0; i < 30 && After().empty(); ++i)
        Frame();
    EXPECT_EQ(After(), "yes");
    EXPECT_EQ(manager->GetCurrentName(), "");

    // During a table dialogue the heroine keeps quiet and the command ends at once.
    Variable("loc_d.after").clear();
    manager->Start("loc_d", "talk");
    // The script was parked in "idle", so entering "run" again executes the same "ask" a second
    // time, now against a running dialogue.
    m_game->GetLocation()->GetLogic()->SetScriptState("run");
    Frame();
    EXPECT_EQ(After(), "yes");
    EXPECT_EQ(manager->GetCurrentName(), "talk");
}
