// The game panel in the real game, played through the headless window: sliding with the pointer
// on "mouse_over", the "gpanel" record and the mascot's state across a new panel, the developer
// keys and console in cheat mode, and the options form forgotten before the exit save.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/xml.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_listener.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/motion_player.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/text_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/image_builders.h"

namespace {

// The strip of the inventory tests inside "inv_panel" with "mouse_over" across the bottom 150 of
// the screen; "slide" carries "show_panel" (0.5 s, x 0 to 20); "box" under "hide_panel_parent";
// the mascot's "bird" has its recharge clip.
std::string PanelModel()
{
    std::string xml = "<m><object name=\"hide_panel_parent\"><geometry name=\"box\" model=\"box\" "
                      "local=\"1 0 0 0 1 0 0 0 1 900 600 0\"/></object>"
                      "<object name=\"slide\" motion=\"anim.move\">"
                      "<add_motion name=\"show_panel\" first=\"0\" last=\"2\" length=\"0.5\"/></object>"
                      "<object name=\"inv_panel\"><geometry name=\"mouse_over\" model=\"area\"/>"
                      "<object name=\"bird\" motion=\"anim.move\">"
                      "<add_motion name=\"hint_reload\" first=\"0\" last=\"2\" length=\"1\"/></object>"
                      "<geometry name=\"cut_frame\" model=\"frame\" local=\"1 0 0 0 1 0 0 0 1 95 0 0\">"
                      "<object name=\"center\" local=\"1 0 0 0 1 0 0 0 1 345 60 0\"/></geometry>"
                      "<object name=\"left\"/><object name=\"right\"/><object name=\"slots_parent\">";
    for (int i = 0; i < 10; ++i)
        xml += "<inventory name=\"inventory_" + std::to_string(i) + "\" model=\"slot\" local=\"1 0 0 0 1 0 0 0 1 " +
               std::to_string(100 + 100 * i) + " 20 0\"/>";
    return xml + "</object></object><object name=\"minigame_panel\"/><object name=\"ispy_panel\"/></m>";
}


// Notes the events it is told of, "<name> <first value>".
class cEventProbe : public cReportSink {
public:
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool) override
    {
        lines.push_back(values.empty() ? name : name + " " + values[0].m_value);
    }
    void OnEventEnded(const std::string&, const std::vector<cEventValue>&) override {}
    std::vector<std::string> lines;
};

// A block of the profile record: notes, at every save, whether the panel still held its options form.
class cSaveProbe : public cProfileListener {
public:
    void Load(const std::wstring&, cMemoryStream&, int32_t) override {}
    void Save(const std::wstring&, cMemoryStream&) override
    {
        cGamePanel* panel = GetCurrentGamePanel();
        heldOptions.push_back(panel != nullptr && panel->GetOptionsForm() != nullptr);
    }
    void Reset(const std::wstring&) override {}
    std::vector<bool> heldOptions;
};

class GamePanelGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        // The console types in font 63: every printable ASCII character but the blank.
        WriteRoot("data/game_config.xml", "<game_config><texts><text name=\"strings\"/></texts>"
                                          "<fonts><font name=\"font\" id=\"63\"/></fonts></game_config>");
        WriteRoot("data/font.resource", "<resources>" + AsciiFont() + "</resources>");
        const image_builders::tBytes atlas = image_builders::Png(512, 16, std::vector<uint32_t>(512 * 16, 0xFFFFFFFFu));
        WriteRoot("data/ascii.png", std::string(atlas.begin(), atlas.end()));
        WriteRoot("data/inventory.gscene", SquareModelBytes({{"key", 40, 20}, {"a", 20, 20}, {"b", 20, 20}}));
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        WriteRoot("data/area.gscene", SquareModelBytes({{"dummy", 1024, 150}}));
        WriteMoveTrack();
        WriteRoot("data/mb_ok.rscene", BoxModel("window_profile_small", "<button name=\"ok\"/>"));
        WriteRoot("data/edit_box.rscene", BoxModel("window_profile_small_q", "<editbox name=\"edit_box\"/>"
                                                                             "<button name=\"ok\"/><button name=\"cancel\"/>"));
        // A click on "switch" hides the panel's "box".
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\">" + BoxAt("switch", 300, 400) + "</object></m>");
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"><click><hide result=\"switch\"><item name=\"gpanel.box\"/>"
                                   "</hide></click></s></r>");
        WriteRoot("data/location_1_1.rscene", "<m><object name=\"location_1_1\"/></m>");
        WriteRoot("data/location_1_1.xml", "<r><s name=\"startup\"/></r>");
    }
    void TearDown() override
    {
        if (ReportingAPI::IsCreated())
            GetReportingAPI()->SetSink(nullptr);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // Started with the pointer on "mouse_over", where the panel stays in.
    bool StartIn(const char* commandLine, bool withPanel = true)
    {
        if (withPanel)
            WriteRoot("data/gamepanel.rscene", PanelModel());
        if (!Start(commandLine))
            return false;
        PointAt(500.0f, 50.0f);
        return InLocation("hall");
    }
    bool ToMainMenu()
    {
        GetScreenManager()->ShowMainMenu();
        return FramesUntil([] {
            return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
        });
    }
    static cGamePanel* Panel() { return GetCurrentGamePanel(); }
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }

    void PointAt(float x, float y)
    {
        const auto [px, py] = ScreenOf({x, y, 0.0f});
        m_window->InjectMouseMove(px, py);
        Frame();
    }
    // Frames of 0.1 s.
    void Seconds(float seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i)
            Frame(0.1f);
    }
    void Key(uint8_t key)
    {
        m_window->InjectKey(key, true);
        Frame();
        m_window->InjectKey(key, false);
        Frame();
    }
    void ShiftKey(uint8_t key)
    {
        m_window->InjectKey(KEY_LEFT_SHIFT, true);
        Key(key);
        m_window->InjectKey(KEY_LEFT_SHIFT, false);
        Frame();
    }
    // Typed into the console, then Enter.
    void Enter(const std::string& text)
    {
        m_window->InjectText(text);
        Frame();
        Key(KEY_RETURN);
    }
    static std::wstring Shown(cGameObject* box, const std::string& path)
    {
        auto* text = box != nullptr ? dynamic_cast<cGameText*>(box->FindByPath(path)) : nullptr;
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"<none>";
    }
    // What the ok box shows ("title: text"), then it is closed; "" when it is not up.
    std::wstring TakeOkBox()
    {
        cMessageBoxOk* box = GetOkBox();
        if (box == nullptr || !box->IsVisible() || box->GetState() == cGameForm::kDisappear)
            return L"";
        const std::wstring shown = Shown(box, "window_profile_small/text_title") + L": " +
                                   Shown(box, "window_profile_small/text_window");
        Key(KEY_RETURN);
        Seconds(0.1f);
        return shown;
    }
    static std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (cInventorySlot* slot : Panel()->GetInventory().GetOccupiedSlots())
            items.push_back(slot->GetItemName());
        return items;
    }
    static bool ConsoleUp()
    {
        cMessageBoxEdit* console = Panel()->GetConsole();
        return console != nullptr && console->IsVisible() && console->GetState() != cGameForm::kDisappear;
    }

    // Registered with the profile manager, so it lives as long as the fixture.
    cSaveProbe m_saveProbe;
};

}  // namespace

TEST_F(GamePanelGameTest, ThePanelSlidesInWithThePointerOnMouseOverAndOutTwoSecondsAfterItLeft)
{
    ASSERT_TRUE(StartIn("-location hall"));
    ASSERT_EQ(Variable("gpanel.panel_visible"), "true");
    EXPECT_GT(Panel()->GetAutoHideCountdown(), 1.9f) << "restarted while the pointer is on it";

    // Off "mouse_over": out once 2 s have passed, not before.
    PointAt(500.0f, 500.0f);
    Seconds(1.8f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
    Seconds(0.4f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "false");
    EXPECT_TRUE(Panel()->IsShowPanelMoving());

    // Onto it: in again, and it stays while the pointer rests there.
    PointAt(500.0f, 50.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
    Seconds(3.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");

    // A disabled "inv_panel" (the search's mode) does not bring it in.
    PointAt(500.0f, 500.0f);
    Seconds(2.2f);
    ASSERT_EQ(Variable("gpanel.panel_visible"), "false");
    Panel()->SwitchMode(2, 0.0f, 0.0f);
    PointAt(500.0f, 50.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "false");
    Panel()->SwitchMode(0, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");

    // Without "mouse_over" it never goes out.
    Panel()->FindDescendant("mouse_over")->ScheduleDelete();
    PointAt(500.0f, 500.0f);
    Seconds(3.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
}

TEST_F(GamePanelGameTest, LocationOneOneKeepsThePanelIn)
{
    ASSERT_TRUE(StartIn("-location hall"));
    ASSERT_TRUE(GetGameMainForm()->RequestLocation("location_1_1", ""));
    ASSERT_TRUE(InLocation("location_1_1"));
    PointAt(500.0f, 500.0f);
    Seconds(3.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
    Panel()->ShowPanel(false);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
    EXPECT_FALSE(Panel()->IsShowPanelMoving());
}

TEST_F(GamePanelGameTest, ANewPanelReplaysTheRecordAndKeepsTheStripAndTheMascotsState)
{
    ASSERT_TRUE(StartIn("-location hall -inv b a"));
    EXPECT_EQ(Items(), (std::vector<std::string>{"b", "a"}));
    cGameObject* slide = Panel()->FindChild("slide");
    EXPECT_EQ(slide->GetMotionPlayer()->m_currentName, "show_panel");
    EXPECT_FALSE(Panel()->IsShowPanelMoving()) << "at rest";
    EXPECT_NEAR(slide->GetTransform().m_localMatrix.m[12], 20.0f, 1e-3f) << "at its end";

    // The click hides the panel's box through the "gpanel" record.
    cLocationForm* hall = GetGameMainForm()->GetLocation();
    const cVector3 at = CurrentWorldMatrix(hall->FindObject("switch")).GetTranslation();
    PointAt(at.x + 50.0f, at.y + 50.0f);
    m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, true);
    Frame();
    m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, false);
    Frame();
    ASSERT_FALSE(Panel()->FindByPath("hide_panel_parent/box")->IsVisible());

    // Back through the main menu, with a saved mascot state and the panel saved out. The new
    // mascot is handed that state; the location's save takes its own back.
    // The old panel is gone with the game; the new one may well be built at its address, so
    // the wait is for a panel at all, not for another pointer.
    PointAt(500.0f, 500.0f);
    ASSERT_TRUE(ToMainMenu());
    ASSERT_EQ(GetCurrentGamePanel(), nullptr);
    GetCurrentGameProfile()->GetVariable("gpanel.__hint_state") = "f0.250000";
    GetCurrentGameProfile()->GetVariable("gpanel.panel_visible") = "false";
    GetScreenManager()->StartGame("hall");
    ASSERT_TRUE(FramesUntil([] { return Panel() != nullptr; }));
    EXPECT_FALSE(Panel()->FindByPath("hide_panel_parent/box")->IsVisible()) << "as soon as the panel is built";
    ASSERT_TRUE(InLocation("hall"));
    EXPECT_FALSE(Panel()->FindByPath("hide_panel_parent/box")->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::string>{"b", "a"}));
    // The recharge restored a quarter done, on since by the frames of the location's start.
    EXPECT_EQ(Panel()->GetMascot()->GetState(), 1);
    const float progress = Panel()->FindDescendant("bird")->GetMotionProgress("hint_reload");
    EXPECT_GE(progress, 0.25f);
    EXPECT_LT(progress, 0.35f);
    slide = Panel()->FindChild("slide");
    EXPECT_NEAR(slide->GetTransform().m_localMatrix.m[12], 0.0f, 1e-3f) << "at its start";

    Panel()->GetMascot()->LoadState("r");
    GetGameMainForm()->GetLocation()->SaveState();
    EXPECT_EQ(Variable("gpanel.__hint_state"), "r");
    Panel()->GetMascot()->LoadState("i");
    ASSERT_TRUE(ToMainMenu());
    EXPECT_EQ(GetCurrentGamePanel(), nullptr);
    EXPECT_EQ(Variable("gpanel.__hint_state"), "i");
}

TEST_F(GamePanelGameTest, InCheatModeTheKeysAndTheConsoleReadAndSetVariablesAddItemsAndStoreASlot)
{
    GetCheatManager()->SetEnabled(true, false, false);
    ASSERT_TRUE(StartIn("-location hall"));
    ASSERT_TRUE(GetProfileManager()->AreSaveSlotsLoaded());
    const char* events = R"(<events><event id="21" name="chapter"><param name="which" value_type="generic"/></event></events>)";
    std::unique_ptr<cXmlNode> root = Xml::Parse(events, std::strlen(events));
    ASSERT_NE(root, nullptr);
    GetReportingAPI()->ReadEvents(*root);
    cEventProbe reports;
    GetReportingAPI()->SetSink(&reports);
    cGameProfile* profile = GetCurrentGameProfile();
    profile->GetVariable("hall.y") = "7";

    ShiftKey(KEY_F4);
    ASSERT_TRUE(ConsoleUp());
    EXPECT_EQ(Shown(Panel()->GetConsole(), "window_profile_small_q/text_window"), L"Variable or assignment:");
    Enter("global.x=5");
    EXPECT_FALSE(ConsoleUp());
    EXPECT_EQ(Variable("global.x"), "5");

    // Text, then what the ok box shows afterwards ("" for nothing).
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"global.x", L"Value: 5"}, {"#global.x", L"Value: 5"}, {"hall.y", L"Value: 7"},
        {"nowhere.z=1", L""}, {"=5", L""}, {"#", L""}, {"global.w=a=b", L""},
    };
    for (const auto& [text, shown] : cases) {
        ShiftKey(KEY_F4);
        ASSERT_TRUE(ConsoleUp()) << text;
        Enter(text);
        EXPECT_EQ(TakeOkBox(), shown) << text;
    }
    // An owner without a record: the open location's variable of the whole name.
    EXPECT_EQ(profile->GetLocationProfile("hall").m_variables["nowhere.z"], "1");
    EXPECT_EQ(profile->FindLocationProfile("nowhere"), nullptr);
    EXPECT_EQ(profile->GetLocationProfile("hall").m_variables.count(""), 0u);
    EXPECT_EQ(profile->GetLocationProfile("global").m_variables.count(""), 0u);
    EXPECT_EQ(Variable("global.w"), "a=b") << "split at the first =";

    // Items: a node of "inventory" flies in, anything else is refused.
    Key(KEY_F4);
    ASSERT_TRUE(ConsoleUp());
    EXPECT_EQ(Shown(Panel()->GetConsole(), "window_profile_small_q/text_window"), L"Name of item to add:");
    Enter("key");
    EXPECT_EQ(Items(), std::vector<std::string>{"key"});
    EXPECT_TRUE(Panel()->IsItemFlying());
    Key(KEY_F4);
    Enter("nokey");
    EXPECT_EQ(TakeOkBox(), L"Error: Bad item name. See inventory model for details.");
    EXPECT_EQ(Items(), std::vector<std::string>{"key"});

    // The chapters.
    Key(KEY_E);
    Key(KEY_W);
    EXPECT_EQ(reports.lines, (std::vector<std::string>{"chapter FULL_GAME", "chapter CE_GAME"}));

    // F2: the location's state, and the slot "hall" once.
    Panel()->GetMascot()->LoadState("r");
    Key(KEY_F2);
    EXPECT_EQ(Variable("gpanel.__hint_state"), "r");
    std::vector<std::wstring> slots;
    GetProfileManager()->GetSaveSlotNames(slots);
    EXPECT_EQ(slots, std::vector<std::wstring>{L"hall"});
    const std::string slotFile = "SaveSlots/" + EncodeProfileFileName(L"hall", true);
    ASSERT_TRUE(RootHas(slotFile));
    const std::string stored = m_top.ReadFile("game/" + slotFile);
    Panel()->GetMascot()->LoadState("e");
    Key(KEY_F2);
    EXPECT_EQ(Variable("gpanel.__hint_state"), "e") << "saved again";
    slots.clear();
    GetProfileManager()->GetSaveSlotNames(slots);
    EXPECT_EQ(slots, std::vector<std::wstring>{L"hall"});
    EXPECT_EQ(m_top.ReadFile("game/" + slotFile), stored) << "no slot written";

    // Cheat mode off: no key acts.
    GetCheatManager()->SetEnabled(false, false, false);
    Key(KEY_F4);
    ShiftKey(KEY_F4);
    Key(KEY_E);
    EXPECT_FALSE(ConsoleUp());
    EXPECT_EQ(reports.lines.size(), 2u);
}

TEST_F(GamePanelGameTest, WithoutThePanelModelTheKeysAndTheConsoleStillRun)
{
    GetCheatManager()->SetEnabled(true, false, false);
    ASSERT_TRUE(StartIn("-location hall", false));
    ASSERT_NE(Panel(), nullptr);
    Key(KEY_F4);
    ASSERT_TRUE(ConsoleUp());
    Enter("key");
    EXPECT_EQ(GetCurrentGameProfile()->m_inventory.size(), 1u) << "in the profile, without a strip";
    ShiftKey(KEY_F4);
    Enter("global.x=5");
    EXPECT_EQ(Variable("global.x"), "5");
    for (uint8_t key : {KEY_E, KEY_W, KEY_F2})
        Key(key);
    PointAt(500.0f, 50.0f);
    Seconds(2.5f);
    Panel()->ShowPanel(false);
    Panel()->SwitchMode(1, 0.5f, 0.0f);
    Seconds(1.0f);
    EXPECT_EQ(Variable("gpanel.panel_visible"), "true");
}

TEST_F(GamePanelGameTest, TheShutDownForgetsTheOptionsFormBeforeTheExitSave)
{
    ASSERT_TRUE(StartIn("-location hall"));
    cSaveProbe& probe = m_saveProbe;
    GetProfileManager()->RegisterListener(77, &probe, false, true, 1);
    ASSERT_NE(Panel()->GetOptionsForm(), nullptr);
    GetCurrentGameProfile()->Save();
    m_main->ShutDown();
    ASSERT_GE(probe.heldOptions.size(), 2u);
    EXPECT_TRUE(probe.heldOptions.front()) << "held while the game ran";
    EXPECT_FALSE(probe.heldOptions.back()) << "forgotten at the exit save";
    m_main.reset();
}
