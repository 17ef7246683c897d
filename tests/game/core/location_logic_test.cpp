// The location logic over a working location: the object under the pointer, clicks reaching the
// script as paths, the heroine's wrong-click lines, the miss-click penalty, the cursor chosen
// from what the script waits for, idle animations, the object carried in hand and sparkles.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/math.h"
#include "engine/core/xml.h"
#include "engine/objects/game_camera.h"
#include "engine/resources/text_manager.h"
#include "game/core/delay_manager.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_script_world.h"
#include "game/core/hc_base.h"
#include "game/core/movie_form.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/command.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/core/object_probes.h"

namespace {

class cLogicCursor : public cRecordingCursor {
public:
    void SetTooltipText(const std::wstring& text) override { m_tooltip = text; }
    void ApplyClickPenalty() override { ++m_penalties; }
    std::wstring m_tooltip = L"unset";
    int m_penalties = 0;
};

class cTestInventory : public cInGameInventory {
public:
    const std::string& GetSelectedItemName() const override { return m_held; }
    void HoldItem(const std::string& name) override { m_held = name; }
    bool HandledClick() const override { return m_handled; }
    std::string m_held;
    bool m_handled = false;
};

// The objects of those names are hidden-object items.
class cTestIspy : public cInGameIspy {
public:
    bool OnObjectClicked(cGameObject* object, bool press) override
    {
        return press && object != nullptr && m_items.count(object->GetName()) != 0;
    }
    bool HasSearchControls() const override { return m_search; }
    std::set<std::string> m_items;
    bool m_search = false;
};

class cLogicPanel : public cTestPanel {
public:
    using cTestPanel::cTestPanel;
    bool IsMouseOverPanel() const override { return m_over; }
    bool IsIspyMode() const override { return m_ispyMode; }
    cInGameInventory& GetInventory() override { return m_inventory; }
    cInGameIspy& GetIspyManager() override { return m_ispy; }
    cTestInventory m_inventory;
    cTestIspy m_ispy;
    bool m_over = false;
    bool m_ispyMode = false;
};

class cTestStars : public cActiveAreaStars {
public:
    explicit cTestStars(std::vector<std::string>* lines) : m_lines(lines) {}
    void Sparkle(cGameObject* object) override { m_lines->push_back(object->GetName()); }
    std::vector<std::string>* m_lines;
};

class cLogicCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_logicPanel = new cLogicPanel(parent, m_logicCursor);
        return m_logicPanel;
    }
    std::unique_ptr<cActiveAreaStars> MakeActiveAreaStars(cLocationForm*) override
    {
        return std::make_unique<cTestStars>(&m_sparkles);
    }
    cLogicCursor m_logicCursor;
    cLogicPanel* m_logicPanel = nullptr;
    std::vector<std::string> m_sparkles;
};

// The item in hand as the panel holds it.
class cHandWorld : public cGameProfileScriptWorld {
public:
    const std::string& GetHeldItem() override
    {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr && game->GetGamePanel() != nullptr ? game->GetGamePanel()->GetInventory().GetSelectedItemName()
                                                                  : m_none;
    }
    std::string m_none;
};

// A puzzle that hits as it is told and notes its hovers.
class cHoverPuzzle : public HcBase {
public:
    using HcBase::HcBase;
    const char* GetType() const override { return "hover_puzzle"; }
    bool HitTest() override { return m_hits; }
    void OnHover() override { ++m_hovers; }
    void GetCursor(std::string& cursor) override { cursor = "puzzle"; }
    bool IsHintAvailable() override
    {
        ++m_hintAsks;
        return m_hint;
    }
    bool m_hits = true;
    int m_hovers = 0;
    bool m_hint = false;
    int m_hintAsks = 0;
};

// A puzzle that keeps one word as its state and counts its leaves.
class cSavingPuzzle : public HcBase {
public:
    using HcBase::HcBase;
    const char* GetType() const override { return "saving_puzzle"; }
    void OnLeave() override { ++m_leaves; }
    void SaveState(std::string& state) override { state += "kept"; }
    int m_leaves = 0;
};

// A square from (0, 0) to (100, 100) in the object's plane.
void GiveSquare(cGameObject* object)
{
    cCollisionPart square;
    square.kind = cCollisionPart::kPolygon;
    square.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    square.bounds = cBoundingBox({0, 0, 0}, {100, 100, 0});
    object->GetTransform().m_collisionShape.SetPartData(square);
}

void PlaceAt(cGameObject* object, float z)
{
    object->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, z});
    object->GetTransform().m_worldDirty = true;
}

cScriptAction Node(int32_t kind, const std::string& name = std::string(), std::vector<cScriptAction> children = {})
{
    cScriptAction node;
    node.m_kind = kind;
    node.m_objectPath = name;
    node.m_children = std::move(children);
    return node;
}

class LocationLogicTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_logic);
        SetScriptWorld(&m_world);
        GetObjectManager()->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        m_soundResources.push_back(RegisterSoundBytes("button_click", sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0'))));
        // "tooltip" shows the parent items at the first entry.
        WriteScene("hall", LocationScene("hall", "<object name=\"door\" tooltip=\"true\"/><object name=\"box\" tooltip=\"true\">"
                                                 "<object name=\"lid\"/><object name=\"hinge\"/></object>"
                                                 "<object name=\"shelf\" tooltip=\"true\"/><clip name=\"chest\" tooltip=\"true\"/>"));
        WriteScene("cabinet", LocationScene("cabinet", "<object name=\"drawer\" tooltip=\"true\"/>"));
        Point(50.0f, 50.0f);
    }
    void TearDown() override
    {
        if (!IsSkipped())
            SetScriptWorld(nullptr);
        cLocationTest::TearDown();
    }

    // The game at "hall", its location working, every object of the scene hit by the pointer at
    // its own depth and clickable unless a case says otherwise.
    cLocationForm* Open(const std::string& script = "<r><s name=\"startup\"/></r>")
    {
        AddScript("hall", script);
        AddScript("cabinet", "<r><s name=\"startup\"/></r>");
        GameMainForm* game = OpenGame("hall");
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation() != nullptr &&
                                             game->GetLocation()->GetState() == 2; }));
        cLocationForm* hall = game->GetLocation();
        if (hall == nullptr)
            return nullptr;
        for (const char* name : {"door", "box", "box.lid", "box.hinge", "shelf", "chest"}) {
            cGameObject* object = hall->FindObject(name);
            GiveSquare(object);
            SetClickEnabled(object, true);
        }
        Frames(0.6f);  // past the cursor delay of the show
        return hall;
    }
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            Frame(0.1f);
    }
    // Deep enough for the dialogue form, which sits at z -1050.
    void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // The next frame's mouse table: the previous state kept, the button as given.
    void Button(bool down)
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.Exchange();
        table.m_current[0] = down ? 0x80 : 0;
    }
    // A frame with the button pressed, and one with it released.
    void Click()
    {
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    // One hover pass on fresh world matrices, the button pressed when asked.
    void Hover(cLocationForm* location, bool press = false)
    {
        GetObjectManager()->RefreshFlags(location);
        Button(false);
        if (press)
            Button(true);
        location->GetLogic()->UpdateHover();
    }
    cLogicPanel& Panel() { return *m_logic.m_logicPanel; }
    // The line the seeded generator's next draw picks.
    static std::string NextWrongLine(uint32_t seed)
    {
        SeedRandom(seed);
        return "wrong" + std::to_string(Rand() % 7 + 1);
    }

    cLogicCompanions m_logic;
    cHandWorld m_world;
};

TEST_F(LocationLogicTest, TheLowestClickableObjectUnderThePointerIsHovered)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    auto place = [&](const char* name, float z) { PlaceAt(hall->FindObject(name), z); };

    // Equal depth: the first met keeps the place, parent before child, earlier sibling first.
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "door");
    place("box", -1.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box");  // and not its children at the same depth
    place("box.lid", -1.0f);
    place("box.hinge", -2.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.hinge");
    place("box.lid", -2.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");

    struct cCase {
        const char* what;
        std::function<void(cGameObject*)> change;
        bool hovered;
    };
    const cCase cases[] = {
        {"invisible", [](cGameObject* o) { o->SetVisible(false); }, false},
        {"click_enable 1", [](cGameObject* o) { SetPropertyText(o->GetProperties(), "click_enable", "1"); }, false},
        {"fading out", [&](cGameObject* o) { hall->GetDelayManager()->StartFade(o, false, false, 5.0f); }, false},
        {"fading in", [&](cGameObject* o) { hall->GetDelayManager()->StartFade(o, true, false, 5.0f); }, true},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        place("shelf", -5.0f);
        cGameObject* shelf = hall->FindObject("shelf");
        c.change(shelf);
        Hover(hall);
        EXPECT_EQ(logic->GetHoveredPath() == "shelf", c.hovered);
        shelf->SetVisible(true);
        SetClickEnabled(shelf, true);
        hall->GetDelayManager()->FinishAll();
        shelf->SetVisible(true);
        place("shelf", 0.0f);
    }

    // An object that never had "click_enable" is not clickable either.
    cGameObject* bare = new cGameObject("bare", hall->FindObject("shelf"));
    GiveSquare(bare);
    PlaceAt(bare, -5.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");
    delete bare;

    // Nothing inside a registered puzzle is picked, even when the puzzle misses; the puzzle wins
    // only strictly lower than the best object.
    auto* puzzle = new cHoverPuzzle("puzzle", hall->FindObject("shelf"));
    SetClickEnabled(puzzle, true);
    auto* inside = new cGameObject("inside", puzzle);
    GiveSquare(inside);
    SetClickEnabled(inside, true);
    PlaceAt(inside, -50.0f);
    puzzle->m_hits = false;
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");
    EXPECT_EQ(logic->GetHoveredPuzzle(), nullptr);
    puzzle->m_hits = true;
    PlaceAt(puzzle, -2.0f);  // the lid's depth: no take-over
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");
    EXPECT_EQ(puzzle->m_hovers, 0);
    PlaceAt(puzzle, -3.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPuzzle(), puzzle);
    EXPECT_EQ(logic->GetHoveredPath(), "shelf.puzzle");
    EXPECT_EQ(puzzle->m_hovers, 1);

    // The hint asks the visible, click-enabled puzzles.
    EXPECT_FALSE(logic->HasHintTarget());
    puzzle->m_hint = true;
    EXPECT_TRUE(logic->HasHintTarget());
    SetClickEnabled(puzzle, false);
    EXPECT_FALSE(logic->HasHintTarget());

    // Two puzzles under the pointer: the smaller world z takes the hover and the other hears
    // nothing that frame; on equal z the earlier one stays.
    SetClickEnabled(puzzle, true);
    auto* front = new cHoverPuzzle("front", hall->FindObject("shelf"));
    SetClickEnabled(front, true);
    PlaceAt(front, -4.0f);
    puzzle->m_hovers = 0;
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPuzzle(), front);
    EXPECT_EQ(front->m_hovers, 1);
    EXPECT_EQ(puzzle->m_hovers, 0);
    PlaceAt(front, -3.0f);
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPuzzle(), puzzle);
    EXPECT_EQ(puzzle->m_hovers, 1);
    EXPECT_EQ(front->m_hovers, 1);

    // The first puzzle that answers ends the hint search: the later one is not asked.
    front->m_hint = true;
    puzzle->m_hintAsks = 0;
    EXPECT_TRUE(logic->HasHintTarget());
    EXPECT_EQ(puzzle->m_hintAsks, 1);
    EXPECT_EQ(front->m_hintAsks, 0);
}

// A parent item deleted outright while its location lives, not through ScheduleDelete: the hover
// pass and the script lookups pass it by (they hold it weakly), and the frames go on.
TEST_F(LocationLogicTest, AParentItemDeletedOutrightDropsOutOfTheHoverAndTheLookups)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    Hover(hall);
    ASSERT_EQ(logic->GetHoveredPath(), "door");
    delete hall->FindObject("door");
    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box");
    EXPECT_EQ(hall->FindObject("door"), nullptr);
    std::vector<cGameObject*> found;
    hall->FindObjectsByName("door", found);
    EXPECT_TRUE(found.empty());
    Frames(0.3f);
    EXPECT_EQ(logic->GetHoveredPath(), "box");
}

TEST_F(LocationLogicTest, APressRecordsThePathAndTheTooltipIsTheObjectsPhrase)
{
    cXmlDocument texts;
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                "<group name=\"hall\"><phrase name=\"lid\" text=\"A lid\"/></group></group></group>"
                                "</group></group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    PlaceAt(hall->FindObject("box.lid"), -1.0f);

    Hover(hall);
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");
    EXPECT_EQ(logic->GetClickedPath(), "");
    EXPECT_EQ(m_logic.m_logicCursor.m_tooltip, L"A lid");
    Hover(hall, true);
    EXPECT_TRUE(logic->IsClickedThisFrame());
    EXPECT_EQ(logic->GetClickedPath(), "box.lid");
    EXPECT_EQ(logic->GetLastClickedPath(), "box.lid");
    EXPECT_EQ(logic->GetLastClickedObject(), hall->FindObject("box.lid"));

    // Over the panel a press is no click on the location.
    Panel().m_over = true;
    logic->SetClickedThisFrame(false);
    Hover(hall, true);
    EXPECT_TRUE(logic->IsClickedThisFrame());
    EXPECT_EQ(logic->GetClickedPath(), "");
    EXPECT_EQ(logic->GetHoveredPath(), "box.lid");

    // A path without any scriptable ancestor runs to the top of the tree.
    cGameObject loose("loose", nullptr);
    cGameObject* part = new cGameObject("part", &loose);
    std::string path;
    cGameLogic::BuildObjectPath(part, path);
    EXPECT_EQ(path, "loose.part.");
}

TEST_F(LocationLogicTest, ClicksReachTheScriptAndUnwantedItemsGetAWrongClickLine)
{
    cLocationForm* hall = Open("<r><s name=\"startup\"><click name=\"key\"><set_variables result=\"door\">"
                               "<item name=\"hall.opened\" arg=\"yes\"/></set_variables></click></s></r>");
    ASSERT_NE(hall, nullptr);
    PlaceAt(hall->FindObject("door"), -1.0f);
    GetObjectManager()->RefreshFlags(hall);
    std::vector<std::string>& lines = m_logic.m_dialog->m_lines;

    // Empty hands: nothing takes the click and nothing is said.
    Click();
    EXPECT_EQ(Variable("hall.opened"), "");
    EXPECT_TRUE(lines.empty());

    // The wrong item: one of the seven lines, with the click sound once.
    Panel().m_inventory.m_held = "rope";
    const std::string line = NextWrongLine(11);
    SeedRandom(11);
    Click();
    EXPECT_EQ(lines, (std::vector<std::string>{"ask special heroine " + line, "start special " + line}));
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "button_click"), 1u);
    EXPECT_EQ(Variable("hall.opened"), "");

    // Empty space: clicked, but no path and no line.
    lines.clear();
    Point(500.0f, 500.0f);
    Button(true);
    Frame();
    EXPECT_TRUE(lines.empty());
    Button(false);
    Frame();

    // The right item completes the click; nothing is said.
    Point(50.0f, 50.0f);
    Panel().m_inventory.m_held = "key";
    Click();
    EXPECT_EQ(Variable("hall.opened"), "yes");
    EXPECT_TRUE(lines.empty());

    // A puzzle's line comes from the current location's dialogue group.
    HeroineSay("locked");
    EXPECT_EQ(lines, (std::vector<std::string>{"ask hall heroine locked", "start hall locked"}));

    // The script services: handlers by name; without a running thread nothing is pushed or popped.
    cGameLogic* logic = hall->GetLogic();
    EXPECT_EQ(logic->FindScript("startup"), logic->GetScenarioManager().GetScript()->FindCommand("startup"));
    EXPECT_EQ(logic->FindScript("absent"), nullptr);
    EXPECT_EQ(logic->FindScript(""), nullptr);
    logic->CallScript("startup");
    logic->ReturnFromScript();
}

TEST_F(LocationLogicTest, FivePressesOnNothingWithinTwoSecondsOfASearchApplyThePenalty)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    Panel().m_ispy.m_items = {"shelf"};
    auto press = [&](float x) {
        Point(x, 50.0f);
        logic->SetClickedThisFrame(false);
        Hover(hall, true);
    };

    // Outside a search presses are not counted.
    for (int i = 0; i < 6; ++i)
        press(500.0f);
    EXPECT_EQ(m_logic.m_logicCursor.m_penalties, 0);

    Panel().m_ispy.m_search = true;
    for (int i = 0; i < 4; ++i)
        press(500.0f);
    press(50.0f);  // on an object: the count starts again at one
    EXPECT_EQ(logic->GetMissClickCount(), 1u);
    for (int i = 0; i < 3; ++i)
        press(500.0f);
    EXPECT_EQ(m_logic.m_logicCursor.m_penalties, 0);
    press(500.0f);
    EXPECT_EQ(m_logic.m_logicCursor.m_penalties, 1);

    // A press that finds a hidden-object item restarts the count and records no path.
    PlaceAt(hall->FindObject("shelf"), -1.0f);
    press(50.0f);
    EXPECT_EQ(logic->GetMissClickCount(), 1u);
    EXPECT_EQ(logic->GetClickedPath(), "");
    // So does one over the panel.
    for (int i = 0; i < 3; ++i)
        press(500.0f);
    Panel().m_over = true;
    press(500.0f);
    EXPECT_EQ(logic->GetMissClickCount(), 1u);
    EXPECT_EQ(m_logic.m_logicCursor.m_penalties, 1);
}

TEST_F(LocationLogicTest, TheCursorFollowsWhatTheScriptWaitsFor)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    Hover(hall);
    ASSERT_EQ(logic->GetHoveredPath(), "door");

    struct cCase {
        const char* what;
        cScriptAction tree;
        const char* held;
        const char* cursor;  // "-": left alone
        bool lens;
    };
    const cCase cases[] = {
        {"close-up", Node(-1, "", {Node(0, "door", {Node(2, "attic")})}), "", "lens", true},
        {"close-up elsewhere", Node(-1, "", {Node(0, "box", {Node(2, "attic")})}), "", "-", false},
        {"take", Node(-1, "", {Node(0, "door", {Node(6)})}), "", "hand", false},
        {"take with the same item", Node(-1, "", {Node(0, "door", {Node(7, "door")})}), "door", "-", false},
        {"take with another item", Node(-1, "", {Node(0, "door", {Node(7, "door")})}), "rope", "hand", false},
        {"exit", Node(-1, "", {Node(0, "door", {Node(5)})}), "", "down", false},
        {"plain", Node(-1, "", {Node(0, "door")}), "", "finger", false},
        {"plain, an item held", Node(-1, "", {Node(0, "door")}), "rope", "hand", false},
        {"named cursor", Node(-1, "", {Node(0, "door", {Node(16, "talk")})}), "", "talk", false},
        {"a later unit wins", Node(-1, "", {Node(0, "door", {Node(5)}), Node(1, "door", {Node(10)})}), "", "finger", false},
        {"group without children", Node(-1, "", {Node(1, "door")}), "", "-", false},
        {"nested container", Node(-1, "", {Node(12, "", {Node(0, "door", {Node(5)})})}), "", "down", false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cursor = "-";
        logic->ChooseCursor(c.tree, c.held, cursor);
        EXPECT_EQ(cursor, c.cursor);
        EXPECT_EQ(logic->IsLensShown(), c.lens);
    }
}

TEST_F(LocationLogicTest, TheRealClickAndStateCommandsMakeTheKindsTheCursorReads)
{
    cLocationForm* hall = Open("<r><s name=\"startup\"><click><state name=\"next\" result=\"door\"/></click>"
                               "<click name=\"key\"><state name=\"next\" result=\"box\"/></click></s>"
                               "<s name=\"next\"/></r>");
    ASSERT_NE(hall, nullptr);
    cScriptAction tree = Node(-1);
    ResetActionContext();
    hall->GetLogic()->GetScenarioManager().GetScript()->GetCurrentState()->CollectActions(tree);
    ASSERT_EQ(tree.m_children.size(), 2u);
    EXPECT_EQ(tree.m_children[0].m_kind, 1);
    EXPECT_EQ(tree.m_children[0].m_objectPath, "door");
    ASSERT_FALSE(tree.m_children[0].m_children.empty());
    EXPECT_EQ(tree.m_children[0].m_children[0].m_kind, 12);
    EXPECT_EQ(tree.m_children[1].m_kind, 0);
    EXPECT_EQ(tree.m_children[1].m_objectPath, "box");
    ASSERT_FALSE(tree.m_children[1].m_children.empty());
    const cScriptAction& change = tree.m_children[1].m_children[0];
    EXPECT_EQ(change.m_kind, 12);
    EXPECT_EQ(change.m_objectPath, "next");
    ASSERT_FALSE(change.m_children.empty());
    EXPECT_EQ(change.m_children[0].m_kind, 10);
    EXPECT_EQ(change.m_children[0].m_itemName, "key");

    // Over the door the script's own tree asks for the finger, once the show's delay is over.
    Frame();
    EXPECT_EQ(m_logic.m_logicCursor.m_cursors.back(), "finger");
}

TEST_F(LocationLogicTest, ACommandCursorOverItsTargetNamesTheCursor)
{
    cLocationForm* hall = Open("<r><s name=\"startup\"><click><command result=\"door\"><item name=\"cursor\" arg=\"up\"/>"
                               "<location><item name=\"cabinet\"/></location></command></click></s></r>");
    ASSERT_NE(hall, nullptr);
    Frame();
    ASSERT_FALSE(m_logic.m_logicCursor.m_cursors.empty());
    EXPECT_EQ(m_logic.m_logicCursor.m_cursors.back(), "up");
}

TEST_F(LocationLogicTest, OverridesAndTheTimesNoCursorIsAskedFor)
{
    cLocationForm* hall = Open("<r><s name=\"startup\"><click><state name=\"next\" result=\"door\"/></click></s>"
                               "<s name=\"next\"/></r>");
    ASSERT_NE(hall, nullptr);
    std::vector<std::string>& asked = m_logic.m_logicCursor.m_cursors;
    auto frame = [&] {
        asked.clear();
        Frame();
        return asked.empty() ? std::string("none") : asked.back();
    };
    EXPECT_EQ(frame(), "finger");

    // A dialogue of several lines: "hand" over the objects its line waits for, else nothing.
    cTestDialog* dialog = m_logic.m_dialog;
    dialog->m_active = true;
    EXPECT_EQ(frame(), "");
    dialog->m_overClickObject = true;
    EXPECT_EQ(frame(), "hand");
    dialog->m_single = true;
    EXPECT_EQ(frame(), "finger");
    dialog->m_active = false;

    // Outside a close-up in hidden-object mode: "down".
    Panel().m_ispyMode = true;
    EXPECT_EQ(frame(), "finger");  // the pointer is inside as far as the frame knows

    // Over the panel, under another modal form, and within 0.5 s of a show nothing is asked.
    Panel().m_ispyMode = false;
    Panel().m_over = true;
    EXPECT_EQ(frame(), "none");
    Panel().m_over = false;
    cGameObject* modal = new cGameObject("modal", GetObjectManager()->GetRoot());
    modal->SetModal(true);
    EXPECT_EQ(frame(), "none");
    delete modal;
    EXPECT_EQ(frame(), "finger");
    hall->GetLogic()->OnShow();
    EXPECT_EQ(frame(), "none");
    Frames(0.5f);
    EXPECT_EQ(frame(), "finger");

    // A hovered puzzle's own cursor replaces the rules.
    auto* puzzle = new cHoverPuzzle("puzzle", hall->FindObject("shelf"));
    SetClickEnabled(puzzle, true);
    GiveSquare(puzzle);
    PlaceAt(puzzle, -3.0f);
    Frame();  // its in-tree flags come with the update
    EXPECT_EQ(frame(), "puzzle");
}

TEST_F(LocationLogicTest, IdleAnimationsPlayFirstAtOnceThenEveryEightToTwelveSeconds)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    auto* chest = static_cast<cClipObject*>(hall->FindObject("chest"));
    logic->SetIdlePeriod(10.0f);
    Frames(1.0f);  // an empty list only runs the countdown down
    logic->AddIdleAnimation("open", 1.0f);
    Frame();
    EXPECT_EQ(chest->m_clip.m_current, "open");

    chest->m_clip.m_current.clear();
    float waited = 0.0f;
    while (chest->m_clip.m_current.empty() && waited < 20.0f) {
        Frame(0.1f);
        waited += 0.1f;
    }
    EXPECT_GE(waited, 7.9f);
    EXPECT_LE(waited, 12.1f);

    // The pick: only entries weighing strictly more than the drawn threshold are candidates.
    logic->AddIdleAnimation("close", 3.0f);  // weights 1 and 3: threshold = unit x 4 / 2
    int opened = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedRandom(seed);
        const float countdown = RandomFloat(8.0f, 12.0f);
        const float threshold = RandomUnit() * 2.0f;
        static_cast<void>(countdown);
        const bool onlyClose = threshold >= 1.0f && threshold < 3.0f;
        SeedRandom(seed);
        chest->m_clip.m_current.clear();
        logic->Update(13.0f);
        if (onlyClose) {
            EXPECT_EQ(chest->m_clip.m_current, "close") << seed;
        }
        opened += chest->m_clip.m_current == "open" ? 1 : 0;
    }
    EXPECT_GT(opened, 0);
}

// A quit or a switch hides the location with its close-up still open: the close-up's puzzles are
// left with it, and their state is stored as when the close-up closes.
TEST_F(LocationLogicTest, AnOpenCloseUpIsLeftWithItsLocation)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cLocationForm* cabinet = hall->GetSubLocations()->GetOrCreate("cabinet");
    ASSERT_NE(cabinet, nullptr);
    hall->GetSubLocations()->SetOpen(cabinet);
    auto* puzzle = new cSavingPuzzle("saver", cabinet);  // the close-up owns it
    ASSERT_EQ(puzzle->GetOwningLocation(), cabinet);

    hall->Hide();
    EXPECT_EQ(puzzle->m_leaves, 1);
    EXPECT_EQ(Variable("cabinet.__saving_puzzle_state"), "kept");
}

TEST_F(LocationLogicTest, ASelectedObjectIsHiddenAndTheEmptySelectionRestoresEveryLevel)
{
    cLocationForm* hall = Open();
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    cLocationForm* cabinet = hall->GetSubLocations()->GetOrCreate("cabinet");
    ASSERT_NE(cabinet, nullptr);
    hall->GetSubLocations()->SetOpen(cabinet);

    logic->SelectObject("box.lid");
    cGameObject* lid = hall->FindObject("box.lid");
    EXPECT_EQ(logic->GetSelectedObject(), lid);
    EXPECT_EQ(Panel().m_inventory.m_held, "box.lid");
    EXPECT_EQ(lid->GetTransform().m_color[3], 0.0f);
    cabinet->GetLogic()->SelectObject("drawer");
    cGameObject* drawer = cabinet->FindObject("drawer");
    EXPECT_EQ(drawer->GetTransform().m_color[3], 0.0f);

    logic->SelectObject("");
    EXPECT_EQ(lid->GetTransform().m_color[3], 1.0f);
    EXPECT_EQ(drawer->GetTransform().m_color[3], 1.0f);
    EXPECT_EQ(logic->GetSelectedName(), "");
    EXPECT_EQ(cabinet->GetLogic()->GetSelectedName(), "");

    // A name that finds nothing is still held; dropping it has nothing to restore.
    logic->SelectObject("nowhere");
    EXPECT_EQ(logic->GetSelectedObject(), nullptr);
    EXPECT_EQ(Panel().m_inventory.m_held, "nowhere");
    logic->SelectObject("");
    EXPECT_EQ(logic->GetSelectedName(), "");

    // A selected or last clicked object a script deletes is forgotten, never touched again.
    logic->SelectObject("drawer_key");
    cabinet->GetLogic()->SelectObject("drawer");
    cabinet->GetLogic()->SetLastClickedObject(drawer);
    delete drawer;
    EXPECT_EQ(cabinet->GetLogic()->GetSelectedObject(), nullptr);
    EXPECT_EQ(cabinet->GetLogic()->GetLastClickedObject(), nullptr);
    logic->SelectObject("");
    EXPECT_EQ(cabinet->GetLogic()->GetSelectedName(), "");
}

TEST_F(LocationLogicTest, ExpectedObjectsSparkleUnlessExcludedOrHelpIsDeclined)
{
    cLocationForm* hall = Open("<r><s name=\"startup\"><click><state name=\"next\" result=\"door\"/></click></s>"
                               "<s name=\"next\"/></r>");
    ASSERT_NE(hall, nullptr);
    std::vector<std::string>& sparkles = m_logic.m_sparkles;

    // From the script: every frame, until help is declined.
    sparkles.clear();
    Frame();
    Frame();
    EXPECT_EQ(sparkles, (std::vector<std::string>{"door", "door"}));
    GetCurrentGameProfile()->m_helpDeclined = true;
    sparkles.clear();
    Frame();
    EXPECT_TRUE(sparkles.empty());

    sparkles.clear();
    hall->GetLogic()->SparkleExpected(Node(-1, "", {
                                                       Node(0, "door"),
                                                       Node(0, "box", {Node(15, "")}),  // excludes its own unit
                                                       Node(1, "box.lid", {Node(6)}),
                                                       Node(0, "shelf", {Node(5)}),  // exits never sparkle
                                                       Node(0, "chest", {Node(2, "ispy_chest")}),
                                                       Node(3, "", {Node(15, "door")}),  // outside units
                                                       Node(0, "box.hinge", {Node(2, "attic")}),
                                                   }));
    // An "ispy" close-up excludes the close-up's name, not its unit's.
    EXPECT_EQ(sparkles, (std::vector<std::string>{"lid", "chest", "hinge"}));
}

// While a movie form is open the location takes no input and asks for no cursor; once the movie
// has played and the form has closed, hover, clicks and the cursor are the location's again.
TEST_F(LocationLogicTest, AfterAMovieHasClosedTheLocationHoversAndTakesClicksAgain)
{
    WriteScene("movie_screen", "<m><object name=\"movie\" motion=\"anim.move\">"
                               "<add_motion name=\"movie_play\" first=\"0\" last=\"3\" length=\"0.5\" loop=\"0\"/>"
                               "</object><object name=\"skip\"/></m>");
    cLocationForm* hall = Open("<r><s name=\"startup\"><click><state name=\"opened\" result=\"shelf\"/></click></s>"
                               "<s name=\"opened\"/></r>");
    ASSERT_NE(hall, nullptr);
    cGameLogic* logic = hall->GetLogic();
    std::vector<std::string>& asked = m_logic.m_logicCursor.m_cursors;
    Frame();
    EXPECT_EQ(logic->GetHoveredPath(), "door");

    cMovieForm* movie = GetGameMainForm()->GetFormList()->GetMovieForm(true);
    ASSERT_NE(movie, nullptr);
    movie->Play(hall, "intro");
    PlaceAt(hall->FindObject("shelf"), -1.0f);
    asked.clear();
    Click();
    EXPECT_EQ(logic->GetHoveredPath(), "door");  // no hover pass while it plays
    ScenarioScript* script = hall->GetScenarioManager()->GetScript();
    EXPECT_EQ(script->GetStateName(), "startup");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "");

    movie->RequestClose();
    ASSERT_TRUE(FramesUntil([&] { return !movie->IsOpen(); }));
    EXPECT_TRUE(movie->IsFinished());
    asked.clear();
    Frame();
    EXPECT_EQ(logic->GetHoveredPath(), "shelf");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "finger");
    Click();
    EXPECT_EQ(script->GetStateName(), "opened");
}

}  // namespace
