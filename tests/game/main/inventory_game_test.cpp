// The inventory in the real game: a location written in code whose script gives, tests and takes
// items through the real keywords, clicked with the headless window's mouse; the item window of
// "addinventory" "form" across leaving the game and coming back; the strip rebuilt by a new panel.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/panel/game_panel.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/object_path.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"

namespace {

std::string Placed(const std::string& type, const std::string& name, float x, float y, const std::string& extra = "")
{
    return "<" + type + " name=\"" + name + "\" model=\"box\" tooltip=\"true\" local=\"1 0 0 0 1 0 0 0 1 " +
           std::to_string(x) + " " + std::to_string(y) + " 0\"" + extra + "/>";
}

// "startup": a click on key_obj takes three keys, on coin_obj a coin from nowhere, on gift_obj the
// item window's gem#2 and coin; with the key in hand a click on chest_obj opens it. "check" tests
// and takes items, then "done" takes one more key from key_obj.
constexpr const char* kHallScript = R"(<r>
<s name="startup">
  <click>
    <addinventory result="key_obj"><item name="key#3"/></addinventory>
    <addinventory result="coin_obj"><item name="coin" arg="nothing"/></addinventory>
    <addinventory result="gift_obj"><item name="form"/><item name="gem#2"/><item name="coin"/>
      <set_variables><item name="hall.got" arg="yes"/></set_variables>
    </addinventory>
  </click>
  <click name="key">
    <set_variables result="chest_obj"><item name="hall.opened" arg="yes"/></set_variables>
  </click>
</s>
<s name="check">
  <isininventory><item name="key#2"/>
    <set_variables result="true"><item name="hall.two" arg="yes"/>
      <isininventory><item name="key#4"/>
        <set_variables result="false"><item name="hall.four" arg="no"/>
          <isininventory><item name="#hall.v"/>
            <set_variables result="true"><item name="hall.var" arg="yes"/>
              <dropinventory><item name="coin"/><item name="key#2"/>
                <state name="done"/>
              </dropinventory>
            </set_variables>
          </isininventory>
        </set_variables>
      </isininventory>
    </set_variables>
  </isininventory>
</s>
<s name="done">
  <click><addinventory result="key_obj"><item name="key"/></addinventory></click>
</s>
</r>)";

class InventoryGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/gamepanel.rscene", StripPanelModel());
        WriteRoot("data/inventory.gscene", SquareModelBytes({{"key", 40, 20}, {"coin", 20, 20}, {"gem", 20, 20}}));
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        WriteRoot("data/ispy_complete.rscene",
                  "<m><object name=\"form\"><object name=\"close\"/>" + Placed("geometry", "item21", 300, 500) +
                      Placed("geometry", "item22", 500, 500) + "</object></m>");
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\">" + Placed("geometry", "key_obj", 300, 300) +
                                          Placed("geometry", "coin_obj", 450, 300) +
                                          Placed("geometry", "chest_obj", 600, 300) +
                                          Placed("geometry", "gift_obj", 750, 300) + "</object></m>");
        WriteRoot("data/hall.xml", kHallScript);
        ASSERT_TRUE(Start("-location hall"));
        ASSERT_TRUE(InLocation("hall"));
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cLocationForm* Hall() { return GetGameMainForm()->GetLocation(); }
    static cInventoryPanel& Strip() { return GetCurrentGamePanel()->GetInventory(); }

    // The pointer over the object, `inset` into its square from its corner, for a few frames.
    void Hover(cGameObject* object, float inset = 40.0f)
    {
        cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        at.x += inset;
        at.y += inset;
        MovePointerTo(at);
    }
    void Click(cGameObject* object)
    {
        Hover(object);
        Press(true);
        Press(false);
    }
    static std::vector<std::string> Profile()
    {
        std::vector<std::string> items;
        for (const InventoryEntry& entry : GetCurrentGameProfile()->m_inventory)
            items.push_back(entry.name + "=" + std::to_string(entry.count));
        return items;
    }
    static std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (cInventorySlot* slot : Strip().GetOccupiedSlots())
            items.push_back(slot->GetItemName() + "=" + std::to_string(slot->GetCount()));
        return items;
    }
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
    static cItemInfoForm* ItemWindow()
    {
        return dynamic_cast<cItemInfoForm*>(GetGameMainForm()->GetFormList()->Find("add_inventory_form"));
    }
};

}  // namespace

TEST_F(InventoryGameTest, ScriptsGiveTestAndTakeItemsThatFlyIntoTheStrip)
{
    EXPECT_NE(std::unique_ptr<cCommand>(GetCommandFactory()->Create("addinventory")), nullptr);
    // Scripts reach the real panel's objects through "gpanel".
    cObjectPath path;
    path.Resolve("hall", "gpanel.inv_panel.cut_frame");
    EXPECT_EQ(path.m_object, GetCurrentGamePanel()->FindDescendant("cut_frame"));
    EXPECT_NE(path.m_object, nullptr);
    cGameObject* key = Hall()->FindObject("key_obj");
    ASSERT_NE(key, nullptr);
    // The script offers the key as a take: the hand shows over it.
    Hover(key);
    EXPECT_EQ(GetCursorSet()->GetCurrentName(), "hand");

    Press(true);
    EXPECT_EQ(GetCursorSet()->GetCurrentName(), "take");
    EXPECT_EQ(Profile(), std::vector<std::string>{"key=3"});
    cInventorySlot* slot = Strip().FindSlot("key");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetName(), "inventory_9");
    EXPECT_FLOAT_EQ(slot->GetTransform().m_localMatrix.m[12], 100.0f) << "layout position 0";
    ASSERT_EQ(slot->GetItemVisual()->GetFlights().size(), 1u);
    const cMatrix& start = slot->GetItemVisual()->GetFlights()[0].m_animator.keys.front().matrix;
    const cVector3 centre = CurrentWorldMatrix(key).GetTranslation() + cVector3{50.0f, 50.0f, 0.0f};
    EXPECT_NEAR(start.m[12], centre.x, 1e-3f);
    EXPECT_NEAR(start.m[13], centre.y, 1e-3f);
    Press(false);

    // A switch asked for meanwhile waits for the flight; the "take" cursor lasts half a second.
    ASSERT_TRUE(GetGameMainForm()->RequestLocation("hall", ""));
    float flown = 0.0f;
    while (GetCurrentGamePanel()->IsItemFlying() && flown < 5.0f) {
        EXPECT_EQ(GetGameMainForm()->GetSwitchState(), GameMainForm::kSwitchIdle);
        EXPECT_EQ(GetGameMainForm()->GetPendingLocation(), "hall");
        if (flown < 0.44f) {
            EXPECT_EQ(GetCursorSet()->GetCurrentName(), "take") << flown;
        } else if (flown > 0.54f) {
            EXPECT_NE(GetCursorSet()->GetCurrentName(), "take") << flown;
        }
        Frame();
        flown += 0.02f;
    }
    EXPECT_GT(flown, 0.5f);
    ASSERT_TRUE(InLocation("hall"));
    EXPECT_TRUE(slot->IsItemShown());
    EXPECT_EQ(Items(), std::vector<std::string>{"key=3"});

    // A source that names nothing: the coin lands at once.
    Click(Hall()->FindObject("coin_obj"));
    cInventorySlot* coin = Strip().FindSlot("coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_TRUE(coin->IsItemShown());
    EXPECT_FALSE(GetCurrentGamePanel()->IsItemFlying());
    // The scene waits while the "take" cursor shows.
    EXPECT_TRUE(GetGameMainForm()->IsInputBlocked());
    ASSERT_TRUE(FramesUntil([] { return !GetGameMainForm()->IsInputBlocked(); }));

    // The key taken from its slot opens the chest.
    Click(Strip().FindSlot("key"));
    EXPECT_EQ(Strip().GetSelectedItemName(), "key");
    Click(Hall()->FindObject("chest_obj"));
    EXPECT_EQ(Variable("hall.opened"), "yes");

    // The tests: key#2 holds, key#4 does not, "#hall.v" reads "key#3"; then the last of two drops.
    GetCurrentGameProfile()->GetVariable("hall.v") = "key#3";
    Hall()->GetLogic()->SetScriptState("check");
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Variable("hall.two"), "yes");
    EXPECT_EQ(Variable("hall.four"), "no");
    EXPECT_EQ(Variable("hall.var"), "yes");
    EXPECT_EQ(Profile(), (std::vector<std::string>{"key=1", "coin=1"}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"key=1", "coin=1"}));
}

TEST_F(InventoryGameTest, TheItemWindowWaitsComesBackWithTheGameAndItsItemsFlyInWithTheirCounts)
{
    Click(Hall()->FindObject("gift_obj"));
    cItemInfoForm* window = ItemWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetItems().size(), 2u);
    EXPECT_TRUE(GetGameMainForm()->GetFormList()->IsOpen("add_inventory_form"));
    EXPECT_TRUE(Profile().empty());

    // Left while it waits: back in the game the restored thread shows a new window, same items.
    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([] {
        return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
    }));
    GetScreenManager()->StartGame("hall");
    ASSERT_TRUE(InLocation("hall"));
    window = ItemWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetItems().size(), 2u);
    EXPECT_EQ(window->GetItems()[0].name, "gem");
    EXPECT_EQ(window->GetItems()[0].count, 2);
    EXPECT_EQ(window->GetItems()[1].name, "coin");
    EXPECT_EQ(window->GetPendingLocation(), Hall());
    EXPECT_TRUE(Profile().empty());
    EXPECT_EQ(Variable("hall.got"), "");

    // Closed: the items fly from their places in the window, fully visible, with their counts.
    ASSERT_TRUE(FramesUntil([window] { return window->GetState() == cGameForm::kWorking; }));
    window->OnCloseClicked();
    EXPECT_EQ(Profile(), (std::vector<std::string>{"gem=2", "coin=1"}));
    cInventorySlot* gem = Strip().FindSlot("gem");
    ASSERT_NE(gem, nullptr);
    ASSERT_EQ(gem->GetItemVisual()->GetFlights().size(), 1u);
    const cTransformKey& first = gem->GetItemVisual()->GetFlights()[0].m_animator.keys.front();
    EXPECT_FLOAT_EQ(first.colour.a, 1.0f);
    EXPECT_FLOAT_EQ(first.time, 0.0f);
    ASSERT_TRUE(FramesUntil([] { return !GetCurrentGamePanel()->IsItemFlying() && Variable("hall.got") == "yes"; }));
    EXPECT_EQ(Items(), (std::vector<std::string>{"gem=2", "coin=1"}));

    // Back to the main menu and into the game: a new panel shows the same strip. The old one is
    // held weakly: the new one may be built at its address.
    cObjectRef<cGameObject> before(GetCurrentGamePanel());
    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([] {
        return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
    }));
    GetScreenManager()->StartGame("hall");
    ASSERT_TRUE(InLocation("hall"));
    EXPECT_EQ(before.Get(), nullptr);
    ASSERT_NE(GetCurrentGamePanel(), nullptr);
    EXPECT_EQ(Items(), (std::vector<std::string>{"gem=2", "coin=1"}));
    EXPECT_EQ(Profile(), (std::vector<std::string>{"gem=2", "coin=1"}));
    EXPECT_EQ(ItemWindow(), nullptr);
}
