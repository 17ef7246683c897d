// The definition table: the "dialogs" group of "strings", the "dialogs" resource over it, and the
// ask phrases taken from the text tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text_convert.h"
#include "tests/game/dialogue/dialogue_test_support.h"

namespace {

// A "menu" group first; "talk" written twice, "intro" once (later redefined by "dialogs").
constexpr const char* kStrings = R"(<s><group name="menu"><group name="main"><phrase name="x" text="y"/></group></group>
<group name="dialogs"><group name="loc_d">
  <dialogue name="talk"><line name=" guard " text="Hello there"/></dialogue>
  <dialogue name="intro"><line name="guard" text="Old"/><line name="guard" text="Older"/></dialogue>
  <dialogue name="talk"><line name="heroine" text="Hi"/></dialogue>
</group></group></s>)";

// The leading space in " guard" must be trimmed for the speaker to compare equal to "guard". The
// id "none" matches no loaded phrase, so that line stays in the dialogue with an empty text.
constexpr const char* kDialogs = R"(<d><group name="loc_d"><dialog name="intro">
  <line name="heroine" text_id="t_intro" anim="smile"/><line name=" guard" text_id="t_ce"/><line name="guard" text_id="none"/>
</dialog></group></d>)";

// Flattens a definition to "speaker|text|anim" strings, so one vector comparison checks the count,
// the order and the three fields. A missing anim leaves the closing bar, as in "guard|Hello
// there|".
std::vector<std::string> Lines(const DialogueDefinition& definition)
{
    std::vector<std::string> lines;
    for (const DialogueLine& line : definition.lines)
        lines.push_back(line.speaker + "|" + WideToUtf8String(line.text) + "|" + line.anim);
    return lines;
}

class DialogueTableTest : public cDialogueTest {
protected:
    // The returned node lives inside the caller's document, which must therefore outlive every use
    // of it. EXPECT_TRUE is used because gtest's ASSERT macros do not compile in a function that
    // returns a value.
    static const cXmlNode* Root(cXmlDocument& document, const std::string& text)
    {
        EXPECT_TRUE(ParseXml(document, text));
        return &document.m_root;
    }
};

}  // namespace

TEST_F(DialogueTableTest, DialogsReplaceWhatStringsGaveAndStringsAppend)
{
    // The two phrases sit in different chapters, default/default and ce/ce_dialogs, while the
    // "dialogs" lines name just an id. Both must be found.
    LoadTexts(Phrases({{"default", "default", "t_intro", "Welcome"}, {"ce", "ce_dialogs", "t_ce", "Bonus"}}));
    Tables(kStrings, kDialogs);
    cDialogManager* manager = OpenTalk();
    ASSERT_NE(manager, nullptr);
    cDialogueTable& table = manager->GetTable();
    // The two "talk" elements merge into one definition in document order: the guard's line, then
    // the heroine's.
    const DialogueDefinition& talk = table.Get("loc_d", "talk");
    EXPECT_EQ(talk.isDialogue, 1);
    EXPECT_EQ(Lines(talk), (std::vector<std::string>{"guard|Hello there|", "heroine|Hi|"}));
    // "Old" and "Older" must be gone: a dialogue in "dialogs" starts its lines afresh, where a
    // repeated one in "strings" adds to them.
    const DialogueDefinition& intro = table.Get("loc_d", "intro");
    EXPECT_EQ(intro.isDialogue, 1);
    EXPECT_EQ(Lines(intro), (std::vector<std::string>{"heroine|Welcome|smile", "guard|Bonus|", "guard||"}));
    EXPECT_EQ(LogCount("Can not load dialogs from strings.xml"), 0u);

    // An ask phrase over the dialogue: one line of the heroine, flag 0, the pose kept.
    LoadTexts(Phrases({{"ask", "loc_d", "intro", "Asked"}}));
    // The checks below read through the reference taken before this call, so the entry has to be
    // rewritten in place. "smile" comes from the heroine's earlier line; the text comes from
    // ask/loc_d.
    table.SetAskPhrase("loc_d", "heroine", "intro");
    EXPECT_EQ(intro.isDialogue, 0);
    EXPECT_EQ(Lines(intro), std::vector<std::string>{"heroine|Asked|smile"});
}

TEST_F(DialogueTableTest, AnAskPhraseTakesTheFirstOfThreeKeysThatHasText)
{
    // Each phrase name has the keys from its row's first on.
    LoadTexts(Phrases({{"ask", "loc_d", "p1", "ask group"},
                       {"ce", "ce_ask", "p1", "ce ask"},
                       {"ce", "ce_ask", "p2", "ce ask"},
                       {"ce_ask", "loc_d", "p1", "ce_ask group"},
                       {"ce_ask", "loc_d", "p2", "ce_ask group"},
                       {"ce_ask", "loc_d", "p3", "ce_ask group"},
                       {"ask", "elsewhere", "p4", "other group"}}));
    // The keys are tried as ask/loc_d, ce/ce_ask, ce_ask/loc_d. p1 has text under all three and
    // takes the first, p2 falls to the second, p3 to the third. p4 exists just in section
    // "elsewhere", so it still becomes a phrase, with one empty line.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"p1", "ask group"}, {"p2", "ce ask"}, {"p3", "ce_ask group"}, {"p4", ""}};
    cDialogueTable table;
    for (const auto& c : cases) {
        table.SetAskPhrase("loc_d", "heroine", c.name);
        const DialogueDefinition& phrase = table.Get("loc_d", c.name);
        EXPECT_EQ(phrase.isDialogue, 0) << c.name;
        EXPECT_EQ(Lines(phrase), std::vector<std::string>{std::string("heroine|") + c.text + "|"}) << c.name;
    }
}

TEST_F(DialogueTableTest, WithoutTheirSourcesTheTablesStayEmpty)
{
    cXmlDocument strings;
    cDialogueTable table;
    // The second element is named "dialogs" but is not a group, so the tag has to match as well as
    // the name.
    EXPECT_FALSE(table.LoadStrings(Root(strings, "<s><group name=\"menu\"/><other name=\"dialogs\"/></s>")));
    EXPECT_EQ(LogCount("): Error: Can not load dialogs from strings.xml"), 1u);
    EXPECT_FALSE(table.LoadStrings(nullptr));
    // The log is not cleared within this test, so the counts add up: 1, then 2 here, then 3 after
    // the manager's own load.
    EXPECT_EQ(LogCount("Can not load dialogs from strings.xml"), 2u);
    table.LoadDialogs(nullptr);
    cXmlDocument empty;
    table.LoadDialogs(&empty.m_root);
    cXmlDocument groupOnly;
    // A group without a dialog in it leaves no entry behind, so GetGroups stays empty here too.
    table.LoadDialogs(Root(groupOnly, "<d><group name=\"loc_d\"/></d>"));
    EXPECT_TRUE(table.GetGroups().empty());

    // Through the manager: no "dialogs" group, no "dialogs" resource.
    Tables("<s><group name=\"menu\"/></s>");
    cDialogManager* manager = OpenTalk();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->GetTable().GetGroups().empty());
    EXPECT_EQ(LogCount("Can not load dialogs from strings.xml"), 3u);
}
