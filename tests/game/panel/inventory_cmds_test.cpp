// The inventory keywords read from XML, their action records, and "dropinventory" and
// "isininventory" run against the profile and the strip.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "game/panel/inventory_cmds.h"
#include "game/scenario/command_factory.h"
#include "tests/game/panel/panel_test_support.h"

namespace {

// Checks the inventory commands through the same path a script takes: XML text is parsed, the
// factory creates the command from the node's name, and the command loads its items and runs.
// Load() covers the steps up to loading, and Result() adds the run and returns the command's own
// answer. The tests then compare parsed entries, collected action records, the profile and the
// strip. Registration and an open panel come first, because the factory is asked by keyword and
// items are shown on the strip.
class InventoryCommandsTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        // A skip in the base SetUp() only returns from that function, so this one has to stop by
        // itself before it uses the panel.
        if (IsSkipped())
            return;
        RegisterInventoryCommands();
        OpenPanel();
    }
    // The command of the XML's keyword, loaded, in a script context named "hall".
    std::unique_ptr<cCommand> Load(const std::string& xml)
    {
        m_xml.push_back(Xml::Parse(xml.data(), xml.size()));
        const cXmlNode* node = m_xml.back().get();
        EXPECT_NE(node, nullptr);
        std::unique_ptr<cCommand> command(GetCommandFactory()->Create(node->m_name));
        EXPECT_NE(command, nullptr) << node->m_name;
        command->SetContext(&m_context);
        EXPECT_TRUE(command->Load(*node));
        return command;
    }
    std::string Result(const std::string& xml)
    {
        // The result is read straight after Run(), without polling, so this suits only commands
        // that have their answer by then.
        std::unique_ptr<cCommand> command = Load(xml);
        command->Run();
        return command->GetOwnResult();
    }

    cScriptContext m_context{"hall", nullptr};
    // Keeps each parsed tree until the fixture ends, so nodes stay valid for as long as the test's
    // local commands exist.
    std::vector<std::unique_ptr<cXmlNode>> m_xml;
};

}  // namespace

TEST_F(InventoryCommandsTest, AddInventoryReadsItemsCountsSourcesTheStyleAndTheFormMode)
{
    std::unique_ptr<cCommand> command = Load(
        "<addinventory><item name=\"key#3\" arg=\"hall.box\"/><item name=\"style=center\"/><item name=\"x=y\"/>"
        "<item name=\"a=b=c\"/><item name=\"coin#\"/><item name=\"gem\"/></addinventory>");
    auto* add = static_cast<cAddInventoryCmd*>(command.get());
    struct cRow {
        std::string name, source;
        int32_t count;
    };
    // Six items leave four entries: "style=center" sets the style and "x=y" is dropped, while
    // "a=b=c" with its two equals signs stays a plain name. A missing "#" counts as 1, but "coin#"
    // without digits counts as 0.
    const std::vector<cRow> expected{{"key", "hall.box", 3}, {"a=b=c", "", 1}, {"coin", "", 0}, {"gem", "", 1}};
    ASSERT_EQ(add->GetEntries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(add->GetEntries()[i].m_name, expected[i].name) << i;
        EXPECT_EQ(add->GetEntries()[i].m_source, expected[i].source) << i;
        EXPECT_EQ(add->GetEntries()[i].m_count, expected[i].count) << i;
    }
    EXPECT_EQ(add->GetStyle(), "center");
    EXPECT_FALSE(add->IsFormMode());
    auto form = Load("<addinventory><item name=\"form\"/><item name=\"key\"/></addinventory>");
    EXPECT_TRUE(static_cast<cAddInventoryCmd*>(form.get())->IsFormMode());
    // The "form" item switches the mode and is not stored, so two items give one entry.
    EXPECT_EQ(static_cast<cAddInventoryCmd*>(form.get())->GetEntries().size(), 1u);

    // Without a location form the command gives nothing and does not wait.
    command->Run();
    EXPECT_EQ(command->Poll(), kStepChildren);
    EXPECT_TRUE(Profile().empty());
}

TEST_F(InventoryCommandsTest, AddInventoryOffersATakeOrAnItemUseWithItsChildrenBelow)
{
    std::unique_ptr<cCommand> command =
        Load("<addinventory><item name=\"key\"/><item name=\"gem#2\"/><show/></addinventory>");
    // With no item in the action context the record has kind 6, with "coin" in it kind 0.
    for (const auto& [item, kind] : std::vector<std::pair<std::string, int32_t>>{{"", 6}, {"coin", 0}}) {
        ResetActionContext();
        GetActionContext().m_path = "box";
        GetActionContext().m_item = item;
        cScriptAction root;
        command->CollectActions(root);
        ASSERT_EQ(root.m_children.size(), 1u);
        EXPECT_EQ(root.m_children[0].m_kind, kind);
        EXPECT_EQ(root.m_children[0].m_objectPath, "box");
        EXPECT_EQ(root.m_children[0].m_itemName, item);
        // Each item given is an item use.
        const std::vector<cScriptAction>& given = root.m_children[0].m_children;
        // Two records for three children: <show/> adds none.
        ASSERT_EQ(given.size(), 2u);
        EXPECT_EQ(given[0].m_kind, 7);
        EXPECT_EQ(given[0].m_objectPath, "key");
        EXPECT_EQ(given[1].m_kind, 7);
        EXPECT_EQ(given[1].m_objectPath, "gem");
    }
}

TEST_F(InventoryCommandsTest, DropInventoryTakesTheLastItemAndIsInInventoryAsksTheProfile)
{
    Add("key", 3);
    Add("coin");
    GetCurrentGameProfile()->GetVariable("global.v") = "key#2";
    struct cCase {
        const char* items;
        const char* result;
    };
    // A count asks for at least that many, and every listed item must be held. With 3 keys,
    // "key#3" passes and "key#4" fails; an empty list passes. "#global.v" is replaced by the
    // variable's text "key#2" before the check.
    for (const cCase& c : {cCase{"", "true"}, cCase{"<item name=\"key\"/>", "true"},
                           cCase{"<item name=\"key#3\"/><item name=\"coin\"/>", "true"},
                           cCase{"<item name=\"key#4\"/>", "false"}, cCase{"<item name=\"coin#2\"/>", "false"},
                           cCase{"<item name=\"#global.v\"/>", "true"}, cCase{"<item name=\"map\"/>", "false"}})
        EXPECT_EQ(Result(std::string("<isininventory>") + c.items + "</isininventory>"), c.result) << c.items;

    // The last item wins, so "coin" stays untouched. Dropping 5 keys when 3 are held removes the
    // whole entry.
    auto drop = Load("<dropinventory><item name=\"coin\"/><item name=\"key#5\"/></dropinventory>");
    EXPECT_EQ(static_cast<cDropInventoryCmd*>(drop.get())->GetItemName(), "key");
    EXPECT_EQ(static_cast<cDropInventoryCmd*>(drop.get())->GetCount(), 5);
    drop->Run();
    EXPECT_EQ(Profile(), std::vector<std::string>{"coin=1"});
    EXPECT_EQ(Result("<isininventory><item name=\"key\"/></isininventory>"), "false");
    EXPECT_EQ(Items(), std::vector<std::string>{"coin"});
}
