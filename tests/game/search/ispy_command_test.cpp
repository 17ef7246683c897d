// The "ispy" keyword in a location's script: starting the search record, entering items (the
// ones the location lists) with their scene changes, telling the panel's search, ending it after
// the panel's end effect, and what the action walk sees of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game_logic.h"
#include "tests/game/search/search_test_support.h"

namespace {

// The panel's search as the command calls it.
class cRecordingIspy : public cInGameIspy {
public:
    // Only notes the call and doesn't pass it on to the base class, so no list is opened. A call
    // reads "OnFind loc_s true" or "OnFind loc_s false".
    void OnFind(cLocationForm* location, bool animated) override
    {
        m_calls.push_back("OnFind " + location->GetName() + (animated ? " true" : " false"));
    }
    std::vector<std::string> m_calls;
};

// A test panel that hands out the recording search instead of the usual one, so whatever asks the
// panel for its search manager lands in m_calls.
class cCommandPanel : public cTestPanel {
public:
    using cTestPanel::cTestPanel;
    cInGameIspy& GetIspyManager() override { return m_ispy; }
    cRecordingIspy m_ispy;
};

class cCommandCompanions : public cRecordingCompanions {
public:
    // The effect's state is copied once, as the panel is made, so that a startup script already
    // meets it. Later changes have to be made on the panel itself, as the disable test does.
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_commandPanel = new cCommandPanel(parent, m_cursor);
        m_commandPanel->m_endEffectPlaying = m_endEffectPlaying;
        m_commandPanel->m_endEffectProgress = m_endEffectProgress;
        return m_commandPanel;
    }
    // Null until the game has made its panel, so the helpers that read it may be used only after
    // Open.
    cCommandPanel* m_commandPanel = nullptr;
    // What the panel's end effect reports from the start.
    bool m_endEffectPlaying = false;
    // The disable test runs this from 0.2, where the search is still held open, to 0.3, where it
    // may end.
    float m_endEffectProgress = 0.0f;
};

// Counts the node itself and everything below it, so the root passed in must carry a kind that
// isn't searched for.
int CountKind(const cScriptAction& node, int32_t kind)
{
    int count = node.m_kind == kind ? 1 : 0;
    for (const cScriptAction& child : node.m_children)
        count += CountKind(child, kind);
    return count;
}

class IspyCommandTest : public cSearchTest {
protected:
    void SetUp() override
    {
        cSearchTest::SetUp();
        if (IsSkipped())
            return;
        // Has to be in place before Open starts the game, since that is when the panel is made.
        SetInGameCompanions(&m_commands);
        // a comes with a shadow, a_sh, and a picture, a_inv, while b has neither; entering a must
        // therefore change three objects and entering b one.
        WriteScene("loc_s", LocationScene("loc_s", Square("a", 100, 100, -100, true) + Square("b", 200, 100, -100, true) +
                                                       Square("a_sh", 100, 100, -90, false, false) +
                                                       Square("a_inv", 400, 100, -90, false, true)));
    }
    cLocationForm* Open(const std::string& script)
    {
        // The script is added before the game opens, because its "startup" part runs with the
        // location.
        AddScript("loc_s", script);
        GameMainForm* game = OpenGame("loc_s");
        EXPECT_TRUE(FramesUntil([&] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        // The location may be working before its startup commands are through; these frames let
        // them finish before a test looks.
        Frames(0.3f);
        return game->GetLocation();
    }
    // The script's calls of the search (the location's show asks without the delay).
    int Told()
    {
        int count = 0;
        // Counts only the calls ending in "true", which the command makes. The one from showing
        // the location ends in "false" and would spoil the numbers.
        for (const std::string& call : m_commands.m_commandPanel->m_ispy.m_calls)
            count += call == "OnFind loc_s true" ? 1 : 0;
        return count;
    }
    cCommandPanel& CommandPanel() { return *m_commands.m_commandPanel; }
    // Null while no search is running in loc_s, which the tests use as the sign that it has ended
    // or never started.
    static IspyRecord* Search() { return GetCurrentGameProfile()->FindIspyRecord("loc_s"); }
    // The journal's entries of the object, as "kind value".
    std::vector<std::string> Journal(const std::string& path)
    {
        std::vector<std::string> lines;
        // Keeps the two kinds that make up a scene change, alpha (4) and visibility (6), and drops
        // the object's other entries.
        for (const cJournalCommand& command : Record("loc_s").m_commands)
            if (command.path == path && (command.kind == kJournalAlpha || command.kind == kJournalVisible))
                lines.push_back(std::to_string(command.kind) + " " + command.params[0]);
        return lines;
    }

    static std::string Tail(const std::vector<std::string>& lines)
    {
        // Earlier entries of an object don't matter, only the last pair, as in "4 1.000000, 6
        // true". With fewer than two, the text gives their number, "<1 entries>", so a failed
        // check shows it and nothing is read out of range.
        return lines.size() < 2 ? "<" + std::to_string(lines.size()) + " entries>" : lines[lines.size() - 2] + ", " + lines.back();
    }

    cCommandCompanions m_commands;
};

}  // namespace

TEST_F(IspyCommandTest, EnableStartsTheRecordAndTheItemsTheLocationListsAreEntered)
{
    // "zz" is no object of the scene. It must be passed over without an entry and without stopping
    // the command, so b after it is still entered.
    cLocationForm* location = Open("<r><s name=\"startup\"><ispy><item name=\"enable\"/>"
                                   "<item name=\"add_item\" arg=\"a\" arg2=\"zz\"/><item name=\"add_interactive\" arg=\"b\"/>"
                                   "<state name=\"idle\"/></ispy></s><s name=\"idle\"/></r>");
    ASSERT_NE(location, nullptr);
    ASSERT_NE(Search(), nullptr);
    EXPECT_EQ(Search()->kind, "text");
    EXPECT_EQ(LogCount("Ispy \"loc_s\" started"), 1u);
    EXPECT_EQ(Variable("loc_s.ispy_started"), "true");
    // Two of the three names given: a and b, not zz.
    ASSERT_EQ(Search()->items.size(), 2u);
    const IspyItemState& a = Search()->items.at("a");
    const IspyItemState& b = Search()->items.at("b");
    EXPECT_FALSE(a.IsFound());
    EXPECT_FALSE(a.IsInteractive());
    EXPECT_TRUE(b.IsInteractive());
    // Byte 1 is what sets an interactive item apart: 0 for a, 1 for b. The loop below checks that
    // bytes 2 to 15 of b stay zero.
    EXPECT_EQ(a.bytes[1], 0);
    EXPECT_EQ(b.bytes[1], 1);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(b.bytes[i], 0) << i;
    // The scene changes of each item entered: the last two journal entries of its objects.
    EXPECT_EQ(Tail(Journal("a")), "4 1.000000, 6 true");
    EXPECT_EQ(Tail(Journal("a_sh")), "4 1.000000, 6 true");
    EXPECT_EQ(Tail(Journal("a_inv")), "4 0.000000, 6 false");
    EXPECT_EQ(Tail(Journal("b")), "4 1.000000, 6 true");
    EXPECT_TRUE(location->FindObject("a_sh")->IsVisible());
    EXPECT_FALSE(location->FindObject("a_inv")->IsVisible());
    // The search is told once for the whole command, not once for each item.
    EXPECT_EQ(Told(), 1);
}

TEST_F(IspyCommandTest, AddingWithoutARecordDoesNothing)
{
    // The same add_item as above but with no "enable" before it. The object's journal must stay
    // empty too, so the scene isn't touched either.
    ASSERT_NE(Open("<r><s name=\"startup\"><ispy><item name=\"add_item\" arg=\"a\"/><state name=\"idle\"/></ispy></s>"
                   "<s name=\"idle\"/></r>"),
              nullptr);
    EXPECT_EQ(Search(), nullptr);
    EXPECT_TRUE(Journal("a").empty());
    EXPECT_EQ(Variable("loc_s.ispy_started"), "false");
}

TEST_F(IspyCommandTest, DisableWaitsForThePanelsEndEffectToPassThreeTenths)
{
    // The disable sits in an inner command, which follows once the outer one has started the
    // search and entered its item.
    const std::string script = "<r><s name=\"startup\"><ispy><item name=\"enable\"/><item name=\"add_item\" arg=\"a\"/>"
                               "<ispy><item name=\"disable\"/><state name=\"idle\"/></ispy></ispy></s><s name=\"idle\"/></r>";
    // Set before Open, because the panel takes these values over when it is made.
    m_commands.m_endEffectPlaying = true;
    m_commands.m_endEffectProgress = 0.2f;
    ASSERT_NE(Open(script), nullptr);
    ASSERT_NE(Search(), nullptr);
    EXPECT_EQ(LogCount("Ispy \"loc_s\" finished"), 0u);
    // Taken while the search is still held open, so the single call added by its end can be told
    // from the one at its start.
    const int told = Told();
    // 0.3 itself is already enough; the effect is still playing at this point.
    CommandPanel().m_endEffectProgress = 0.3f;
    Frames(0.2f);
    EXPECT_EQ(Search(), nullptr);
    EXPECT_EQ(LogCount("Ispy \"loc_s\" finished"), 1u);
    EXPECT_EQ(Variable("loc_s.ispy_started"), "false");
    EXPECT_EQ(Told(), told + 1);
}

TEST_F(IspyCommandTest, WithoutAnEndEffectDisableEndsAtOnce)
{
    // The end effect isn't playing by default, so by the time Open returns the search has been
    // both started and finished, once each.
    ASSERT_NE(Open("<r><s name=\"startup\"><ispy><item name=\"enable\"/><ispy><item name=\"disable\"/>"
                   "<state name=\"idle\"/></ispy></ispy></s><s name=\"idle\"/></r>"),
              nullptr);
    EXPECT_EQ(Search(), nullptr);
    EXPECT_EQ(LogCount("Ispy \"loc_s\" started"), 1u);
    EXPECT_EQ(LogCount("Ispy \"loc_s\" finished"), 1u);
}

TEST_F(IspyCommandTest, TheActionWalkSeesASearchOnlyWhereItIsEnabled)
{
    // The startup is empty and "walk" is never run: its actions are only collected, so no search
    // is started here.
    cLocationForm* location = Open("<r><s name=\"startup\"/><s name=\"walk\"><click>"
                                   "<ispy result=\"a\"><item name=\"enable\"/></ispy>"
                                   "<ispy result=\"b\"><item name=\"add_item\" arg=\"b\"/></ispy></click></s></r>");
    ASSERT_NE(location, nullptr);
    cCommand* walk = location->GetLogic()->GetScenarioManager().GetScript()->FindCommand("walk");
    ASSERT_NE(walk, nullptr);
    cScriptAction tree;
    // A kind that no count below asks for, so the root doesn't add to the result.
    tree.m_kind = -1;
    // Called before collecting, so that the walk begins from a fresh context.
    ResetActionContext();
    walk->CollectActions(tree);
    // Of the two ispy commands only the one with "enable" yields an action of kind 3; adding an
    // item alone yields none.
    EXPECT_EQ(CountKind(tree, 3), 1);
    bool underA = false;
    // The actions lie two levels down, root to click to action. The one found must carry the
    // command's result, "a", as its object path.
    for (const cScriptAction& click : tree.m_children)
        for (const cScriptAction& action : click.m_children)
            underA = underA || (action.m_kind == 3 && action.m_objectPath == "a");
    EXPECT_TRUE(underA);
}
