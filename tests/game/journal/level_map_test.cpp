// The locations map over a running game: what its build shows and keeps, the saved state it
// replays, the areas it lights from the current location's graph, and the pin names it shows
// beside the cursor.
#include <gtest/gtest.h>

#include "engine/core/xml.h"
#include "game/core/activatable_object.h"
#include "engine/resources/text_manager.h"
#include "tests/game/journal/journal_test_support.h"

namespace {

// The map: the background, three area fills, a child "fill" (no area) and two overlapping pins
// (squares at (100, 100)).
const char* const kMapScene =
    "<m><object name=\"background\"/><object name=\"fill_3_2\"/><object name=\"fill_4_1\"/><object name=\"fill_5_5\"/>"
    "<object name=\"fill\"/><object name=\"pins\"><object name=\"pin_a\" local=\"1 0 0 0 1 0 0 0 1 100 100 0\"/>"
    "<object name=\"pin_b\" local=\"1 0 0 0 1 0 0 0 1 100 100 0\"/></object></m>";
// Three kinds of pin: one with a text key and an offset, one with neither, which gets an empty key
// and a zero offset, and one whose object is not in the scene above.
const char* const kPins =
    "<locations_map><pin object=\"pin_a\" text_id=\"t\\hall\" offset=\"1 2 3\"/><pin object=\"pin_b\"/>"
    "<pin object=\"pin_gone\" text_id=\"t\\gone\"/></locations_map>";

// Adds a map with areas and pins to the journal's stage, and a small set of linked locations for
// the tests that light areas. The map is built along with the game, so its scene and pins must be
// in place before a test opens one.
class LevelMapTest : public cJournalTest {
protected:
    void SetUp() override
    {
        cJournalTest::SetUp();
        // A skip in the base class only returns from its own SetUp, so it has to be checked again
        // here before the stage is used.
        if (IsSkipped())
            return;
        // Replaces the plain map, with a background only, that the base SetUp has just written
        // under the same name.
        WriteScene("locations_map", kMapScene);
        AddXml("locations_map", kPins);
    }
    // location_3_2: a key used on "box", an exit to the never-entered location_4_1 and the
    // close-up desk_cu, where the key opens "drawer"; location_5_5 lies nowhere on the way.
    GameMainForm* OpenPlaces()
    {
        WriteScene("location_3_2", LocationScene("location_3_2", "<object name=\"box\" tooltip=\"true\"/><object name=\"door\" tooltip=\"true\"/>"
                                                                 "<object name=\"desk\" tooltip=\"true\"/>"));
        WriteScene("desk_cu", LocationScene("desk_cu", "<object name=\"drawer\" tooltip=\"true\"/>"));
        WriteScene("location_4_1", LocationScene("location_4_1", ""));
        // The click with "key" gives the box a use for an item, while the plain click leads from
        // the door to location_4_1 and from the desk to the close-up. Together they make the links
        // that the map follows from the current location.
        AddScript("location_3_2",
                  "<r><s name=\"startup\"><click name=\"key\"><set_variables result=\"box\"><item name=\"x.y\" arg=\"1\"/>"
                  "</set_variables></click><click><location result=\"door\"><item name=\"location_4_1\"/></location>"
                  "<sublocation result=\"desk\"><item name=\"desk_cu\"/></sublocation></click></s></r>");
        AddScript("desk_cu", "<r><s name=\"startup\"><click name=\"key\"><set_variables result=\"drawer\">"
                             "<item name=\"x.z\" arg=\"1\"/></set_variables></click></s></r>");
        AddScript("location_4_1", "<r><s name=\"startup\"/></r>");
        AddScript("location_5_5", "<r><s name=\"startup\"/></r>");
        GameMainForm* game = OpenGame("location_3_2");
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation() != nullptr &&
                                             game->GetLocation()->GetState() == cGameForm::kWorking; }));
        // Confirms that the three objects carrying those links are visible before a test relies on
        // them.
        for (const char* name : {"box", "door", "desk"})
            EXPECT_TRUE(game->GetLocation()->FindDescendant(name)->IsVisible()) << name;
        return game;
    }
    cLevelMap* Map() const { return Diary()->GetMapPage(); }
    // Looks only at the map's direct children, in their order in the scene, so the two pins inside
    // "pins" are not reported even when visible.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const auto& child : Map()->GetChildren())
            if (child->IsVisible())
                shown.push_back(child->GetName());
        return shown;
    }
};

TEST_F(LevelMapTest, BuildShowsOnlyTheBackgroundAndReadsFillsAndPins)
{
    OpenJournalGame();
    // The build hides the direct children other than the background, including the group "pins",
    // which hides the pins with it.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"background"}));
    std::vector<std::string> areas;
    for (const auto& [area, fill] : Map()->GetFills())
        areas.push_back(area);
    // An area's key is what follows "fill" in the child's name, so "fill_3_2" gives "_3_2", the
    // same ending as in "location_3_2". For "fill" nothing is left, so it is not kept as a fill.
    EXPECT_EQ(areas, (std::vector<std::string>{"_3_2", "_4_1", "_5_5"})) << "\"fill\" alone names no area";
    const auto& pins = Map()->GetPins();
    // Two of the three entries remain, in the order of the XML.
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].object.Get()->GetName(), "pin_a");
    EXPECT_EQ(pins[0].textKey, "t\\hall");
    EXPECT_FLOAT_EQ(pins[0].offset.x, 1.0f);
    EXPECT_FLOAT_EQ(pins[0].offset.y, 2.0f);
    EXPECT_FLOAT_EQ(pins[0].offset.z, 3.0f);
    EXPECT_EQ(pins[1].object.Get()->GetName(), "pin_b");
    EXPECT_FLOAT_EQ(pins[1].offset.x + pins[1].offset.y + pins[1].offset.z, 0.0f);
    EXPECT_EQ(LogCount("\"pin_gone\""), 1u) << "a pin naming no object is skipped with one warning";
    EXPECT_EQ(LogCount("Map: Loading state from \"locations_map\""), 1u);
}

TEST_F(LevelMapTest, LoadStateReplaysTheProfilesRecordAndNeedsAProfile)
{
    OpenJournalGame();
    // What a script did to the map, through its owner "locations_map".
    LocationFormProfile& record = Record("locations_map");
    EXPECT_EQ(record.GetRoot(), Map());
    // Adding the command both stores it in the record and carries it out on the bound map, which
    // is why the pins show before any replay.
    record.AddBoolCommand(kJournalVisible, "pins", true);
    EXPECT_TRUE(Map()->FindDescendant("pins")->IsVisible()) << "applied at once";
    Map()->LoadState();
    EXPECT_TRUE(Map()->FindDescendant("pins")->IsVisible()) << "replayed";
    // One message comes from the build and one from the LoadState call above.
    EXPECT_EQ(LogCount("Map: Loading state from \"locations_map\""), 2u);

    // No profile: a map built then hides, and replays nothing.
    delete m_game;
    // Cleared together with the delete, so that nothing later reaches the destroyed game through
    // the fixture.
    m_game = nullptr;
    ASSERT_TRUE(GetProfileManager()->DeleteProfile(L"Anna"));
    ASSERT_EQ(GetCurrentGameProfile(), nullptr);
    // The journal's own map went with the game, so this one is made directly under the root.
    // Shown() asks the journal for its map and cannot be used here, hence the loop below.
    auto* map = new cLevelMap("locations_map", GetObjectManager()->GetRoot());
    std::vector<std::string> shown;
    for (const auto& child : map->GetChildren())
        if (child->IsVisible())
            shown.push_back(child->GetName());
    EXPECT_EQ(shown, (std::vector<std::string>{"background"}));
    // The pins are read from the XML and not from the profile, so they are there without one.
    EXPECT_EQ(map->GetPins().size(), 2u);
    // Still the two messages from before: without a profile the new map does not start loading a
    // state.
    EXPECT_EQ(LogCount("Map: Loading state from"), 2u);
    map->ScheduleDelete();
    Frame();
}

TEST_F(LevelMapTest, LightAreasShowsTheFillsOfAreasWithSomethingLeft)
{
    OpenPlaces();
    // Both values are set wrong on purpose: a fill lit for an area off the way, and a dimmed fill
    // for one on it. The checks after Show then prove that it hides the first and makes the second
    // opaque again, rather than finding them so by chance.
    Map()->GetFill("_5_5")->SetVisible(true);
    Map()->GetFill("_3_2")->GetTransform().m_color[3] = 0.2f;
    Map()->Show();
    EXPECT_TRUE(Map()->GetFill("_3_2")->IsVisible());
    EXPECT_TRUE(Map()->GetFill("_4_1")->IsVisible()) << "a never-entered location is something left";
    EXPECT_FALSE(Map()->GetFill("_5_5")->IsVisible());
    EXPECT_FLOAT_EQ(Map()->GetFill("_3_2")->GetTransform().m_color[3], 1.0f);
    // This child has no area, so lighting passes it over and it stays hidden as the build left it.
    EXPECT_FALSE(Map()->FindChild("fill")->IsVisible());
}

TEST_F(LevelMapTest, DuringALocationSwitchEveryFillHides)
{
    OpenPlaces();
    Map()->LightAreas();
    // The fill has to be lit first, or finding it hidden during the switch would prove nothing.
    ASSERT_TRUE(Map()->GetFill("_3_2")->IsVisible());
    // One frame is enough to start the switch but not to finish it. The game is therefore still
    // busy when LightAreas runs again, and even the area that was lit a moment ago goes dark.
    m_game->SetLocation("location_4_1", "");
    Frame();
    ASSERT_TRUE(m_game->IsBusy());
    Map()->LightAreas();
    for (const auto& [area, fill] : Map()->GetFills())
        EXPECT_FALSE(fill.Get()->IsVisible()) << area;
}

TEST_F(LevelMapTest, ThePinUnderThePointerNamesTheTooltipAndTheInputPassesOn)
{
    OpenJournalGame();
    cXmlDocument texts;
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                "<group name=\"t\"><phrase name=\"hall\" text=\"The hall\"/></group></group></group></group>"
                                "</group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    cGameObject* pins = Map()->FindChild("pins");
    cGameObject* a = Map()->FindDescendant("pin_a");
    cGameObject* b = Map()->FindDescendant("pin_b");
    // The build hid this group, and a pin inside a hidden parent cannot be seen, so the group is
    // shown as well as each pin.
    pins->SetVisible(true);
    a->SetVisible(true);
    b->SetVisible(true);
    GiveSquares({a, b});
    Variable("global.map_enabled") = "true";
    // With this id recorded as shown, an unforced help for it does not appear and cannot take the
    // pointer's input during the test.
    GetCurrentGameProfile()->m_shownHelp["14"] = true;
    Diary()->Show();
    Diary()->GetTabControl()->SelectTab(cDiaryForm::kTabMap, false);
    Frames(1.0f);
    // The cases below need the map's whole chain of parents visible, not just the map itself.
    ASSERT_TRUE(Map()->IsVisibleInTree());
    struct cCase {
        const char* what;
        bool aShown;
        float aAlpha;
        bool pointerOn;
        const char* key;
    };
    // Both pins cover (150, 150). The earlier one wins while it is visible and opaque; hidden or
    // with alpha 0 it is passed over and the pointer finds pin_b, which has no text, so the key is
    // empty although there is a target.
    const cCase cases[] = {{"both: the earlier", true, 1.0f, true, "t\\hall"},
                           {"a hidden", false, 1.0f, true, ""},
                           {"a transparent", true, 0.0f, true, ""},
                           {"none under the pointer", true, 1.0f, false, ""}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        a->SetVisible(c.aShown);
        a->GetTransform().m_color[3] = c.aAlpha;
        HoverAt(c.pointerOn ? 150.0f : 700.0f, c.pointerOn ? 150.0f : 700.0f);
        EXPECT_FALSE(Map()->OnInput()) << "never consumed";
        // An empty key alone is ambiguous: with the pointer on the pins it means pin_b, and away
        // from them it means no pin at all.
        const bool expectB = c.pointerOn && std::string(c.key).empty();
        EXPECT_EQ(Map()->GetTooltipKey(), c.key);
        EXPECT_EQ(Map()->GetTooltipTarget(), expectB ? b : c.pointerOn ? a : nullptr);
    }
    // Emptied so that the last tooltip read below must come from this hover and not from one of
    // the cases above.
    m_journal.m_cursor.m_tooltips.clear();
    a->SetVisible(true);
    a->GetTransform().m_color[3] = 1.0f;
    HoverAt(150, 150);
    ASSERT_FALSE(m_journal.m_cursor.m_tooltips.empty());
    // The cursor receives the phrase found under the pin's key "t\hall", not the key itself.
    EXPECT_EQ(m_journal.m_cursor.m_tooltips.back(), L"The hall");
}

TEST_F(LevelMapTest, ShowAndHidePlayTheMapsClips)
{
    // Replaces the fixture's map before the game opens. The clips belong to the background child,
    // yet the checks below find them through the map.
    WriteScene("locations_map", "<m><object name=\"background\" motion=\"anim.move\"><add_motion name=\"map_show\" "
                                "first=\"0\" last=\"3\" length=\"1\"/><add_motion name=\"map_hide\" first=\"3\" last=\"0\" "
                                "length=\"1\"/></object></m>");
    OpenJournalGame();
    Map()->Show();
    EXPECT_TRUE(IsObjectAnimationPlaying(Map(), "map_show"));
    // The show clip lasts 1 s, so Hide comes while it is still running and has to take over from
    // it.
    Frames(0.3f);
    Map()->Hide();
    EXPECT_TRUE(IsObjectAnimationPlaying(Map(), "map_hide"));
}

TEST_F(LevelMapTest, TheJournalsEndUnbindsTheMapsRecord)
{
    OpenJournalGame();
    LocationFormProfile& record = Record("locations_map");
    // The record must be bound to the map first, so that the null root at the end shows an
    // unbinding and not a link that was never made.
    ASSERT_EQ(record.GetRoot(), Map());
    delete m_game;
    m_game = nullptr;
    // The record outlives the game that held the map, so its root has to be null by now or it
    // would point to a deleted object.
    EXPECT_EQ(Record("locations_map").GetRoot(), nullptr);
}

}  // namespace
