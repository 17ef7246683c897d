// The list of a close-up's search on the panel's lines: one line per name in code-unit order with
// its count, fonts for interactive items, strikes as the items land, the end poses when the
// search is opened again, and the record entries that cannot be listed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/search/search_test_support.h"

namespace {

class IspyListTest : public cSearchTest {
protected:
    // k1-k3 "Key", b "Bell", c "Cup" from the bonus chapter's table only, p "apple".
    void WriteSixItems()
    {
        LoadPhrases({{"default", "hog", "k1", "Key"}, {"default", "hog", "k2", "Key"}, {"default", "hog", "k3", "Key"},
                     {"default", "hog", "b", "Bell"}, {"ce", "hog", "c", "Cup"}, {"default", "hog", "p", "apple"}});
        std::string squares;
        const char* names[] = {"k1", "k2", "k3", "b", "c", "p"};
        for (int i = 0; i < 6; ++i)
            squares += Square(names[i], 100.0f + 100.0f * i, 100.0f, -100.0f, true);
        WriteCloseUp(squares);
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (int i = 1; i <= 3; ++i)
            lines.push_back(TextOf(Line(i)) + "/" + TextOf(Line(i), "font_id"));
        return lines;
    }
    // Finds the object and lets its flight land.
    void FindAndLand(cLocationForm* hog, const std::string& name)
    {
        GetObjectManager()->RefreshFlags(hog);
        EXPECT_TRUE(Press(hog->FindObject(name))) << name;
        EXPECT_TRUE(FramesUntil([&] { return List() == nullptr || List()->GetFlights().empty(); })) << name;
    }
    // The clip shows its end pose: current, not playing, at its length.
    static bool AtEndOf(cGameObject* line, const char* clip)
    {
        return line->HasMotionClip(clip) && !line->IsMotionPlaying(clip) &&
               line->GetMotionTime(clip) == line->GetMotionLength(clip) && line->GetMotionLength(clip) > 0.0f;
    }
};

}  // namespace

TEST_F(IspyListTest, EachNameIsOneLineWithItsCountAndStrikesOutWhenItsLastItemLands)
{
    WriteSixItems();
    StartRecord({"k1", "k2", "k3", "b", "c", "p"}, {"b"});
    cLocationForm* hog = OpenCloseUp();
    ASSERT_NE(hog, nullptr);
    cIspyTextList* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Bell/17", "Cup/62", "Key x 3/62"}));
    // "apple" sorts after the capitals: counted, without a line.
    EXPECT_EQ(list->GetTextCounts(), (std::map<std::wstring, int>{{L"Bell", 1}, {L"Cup", 1}, {L"Key", 3}, {L"apple", 1}}));
    EXPECT_EQ(list->GetItems().size(), 6u);

    FindAndLand(hog, "k1");
    EXPECT_EQ(TextOf(Line(3)), "Key x 2");
    FindAndLand(hog, "k2");
    EXPECT_EQ(TextOf(Line(3)), "Key");
    EXPECT_EQ(SoundCount("i_spy_strike_out"), 0u);
    EXPECT_FALSE(Line(3)->HasMotionClip("complete"));
    FindAndLand(hog, "k3");
    EXPECT_TRUE(Line(3)->HasMotionClip("complete"));
    EXPECT_EQ(SoundCount("i_spy_strike_out"), 1u);
    EXPECT_EQ(list->GetTextCounts().at(L"Key"), -1);
    EXPECT_EQ(TextOf(Line(3)), "Key");
    for (const char* name : {"k1", "k2", "k3"})
        EXPECT_FALSE(hog->FindObject(name)->IsVisible()) << name;

    // A name without a line starts no flight.
    GetObjectManager()->RefreshFlags(hog);
    EXPECT_TRUE(Press(hog->FindObject("p")));
    EXPECT_TRUE(list->GetFlights().empty());
    EXPECT_EQ(list->GetItems().size(), 2u);

    // Opened again: the found name in the end pose of "complete", the others of "show"; only the
    // items left are listed.
    cLocationForm* room = GetGameMainForm()->GetLocation();
    room->GetSubLocations()->Close(false);
    ASSERT_TRUE(FramesUntil([&] { return room->GetSubLocations()->GetOpen() == nullptr; }));
    EXPECT_EQ(List(), nullptr);
    room->GetSubLocations()->Open(hog);
    ASSERT_TRUE(FramesUntil([&] { return hog->GetState() == cGameForm::kWorking; }));
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(AtEndOf(Line(3), "complete"));
    EXPECT_TRUE(AtEndOf(Line(1), "show"));
    EXPECT_TRUE(AtEndOf(Line(2), "show"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Bell/17", "Cup/62", "Key/62"}));
    ASSERT_EQ(List()->GetItems().size(), 2u);
    EXPECT_EQ(List()->GetItems()[0].object->GetName(), "b");

    // A record that is not open lists nothing to find.
    GetCurrentGameProfile()->FindIspyRecord("hog")->open = false;
    List()->LayoutText(hog->GetIspyItems());
    EXPECT_TRUE(List()->GetItems().empty());
    GetObjectManager()->RefreshFlags(hog);
    EXPECT_FALSE(Press(hog->FindObject("b")));
}

TEST_F(IspyListTest, AnItemWithoutTextIsListedByItsNameAndAnUnknownOneHoldsNothingOpen)
{
    LoadPhrases({{"default", "hog", "k1", "Key"}});
    WriteCloseUp(Square("k1", 100, 100, -100, true) + Square("q", 200, 100, -100, true));
    StartRecord({"k1", "q", "ghost"});
    cLocationForm* hog = OpenCloseUp();
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(TextOf(Line(1)), "Key");
    EXPECT_EQ(TextOf(Line(2)), "q");
    EXPECT_EQ(LogCount("\"ghost\" in the location; it counts as found"), 1u);
    EXPECT_EQ(LogCount("\"q\" has no text"), 1u);

    FindAndLand(hog, "k1");
    FindAndLand(hog, "q");
    ASSERT_TRUE(FramesUntil([&] { return GetCurrentGameProfile()->FindIspyRecord("hog") == nullptr; }));
    EXPECT_EQ(LogCount("Ispy \"hog\" finished"), 1u);
    EXPECT_EQ(Variable("hog.ispy_started"), "false");
    EXPECT_EQ(LogCount("counts as found"), 1u);
    // Closed with its search: the panel back in inventory mode.
    ASSERT_FALSE(Panel().m_modes.empty());
    EXPECT_EQ(Panel().m_modes.back().mode, 0);
    EXPECT_EQ(List(), nullptr);
}

TEST_F(IspyListTest, WithoutTheListsPanelObjectFindsStillCountAndTheSearchEnds)
{
    WriteScene("search_panel", "<m><object name=\"elsewhere\"/></m>");
    LoadPhrases({{"default", "hog", "k1", "Key"}, {"default", "hog", "cup", "Cup"}});
    WriteCloseUp(Square("k1", 100, 100, -100, true) + Square("cup", 300, 100, -100, true));
    StartRecord({"k1", "cup"});
    cLocationForm* hog = OpenCloseUp();
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(List()->GetLines().empty());
    EXPECT_EQ(LogCount("the game panel has no \"ispy_panel\""), 1u);

    FindAndLand(hog, "k1");
    FindAndLand(hog, "cup");
    ASSERT_TRUE(FramesUntil([&] { return GetCurrentGameProfile()->FindIspyRecord("hog") == nullptr; }));
    EXPECT_EQ(LogCount("Ispy \"hog\" finished"), 1u);
    EXPECT_EQ(LogCount("the game panel has no \"ispy_panel\""), 1u);
    EXPECT_EQ(List(), nullptr);
}
