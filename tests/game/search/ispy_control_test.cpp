// Search controls as the manager keeps them in line with the profile's records: one list per
// "text" record, opened on every OnFind and deleted once its record has gone; the panel's mode
// switches and sounds; completion with and without waiting; closing when the location hides; the
// base control's own rules; the scene changes of an item entered for a search; the hint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/search/search_test_support.h"

namespace {

class IspyControlTest : public cSearchTest {
protected:
    void SetUp() override
    {
        cSearchTest::SetUp();
        if (IsSkipped())
            return;
        LoadPhrases({{"default", "hog", "k1", "Key"}, {"default", "hog", "k2", "Key"}, {"default", "hog", "cup", "Cup"}});
        WriteCloseUp(Square("k1", 100, 100, -100, true) + Square("k2", 300, 100, -100, true) +
                     Square("cup", 500, 100, -100, true) + Square("cup_sh", 500, 100, -90, false, false) +
                     Square("cup_inv", 600, 100, -90, false, true));
    }
    cLocationForm* Start(const std::vector<std::string>& items = {"k1", "k2", "cup"})
    {
        StartRecord(items);
        cLocationForm* hog = OpenCloseUp();
        if (hog != nullptr)
            GetObjectManager()->RefreshFlags(hog);
        return hog;
    }
    std::string Modes()
    {
        std::string text;
        for (const cTestPanel::cModeSwitch& s : Panel().m_modes)
            text += "(" + std::to_string(s.mode) + " " + std::to_string(s.fade).substr(0, 3) + " " +
                    std::to_string(s.delay).substr(0, 3) + ")";
        return text;
    }
    cGameObject* IspyPanel() { return Panel().FindDescendant("ispy_panel"); }
    static IspyRecord* Search() { return GetCurrentGameProfile()->FindIspyRecord("hog"); }
};

}  // namespace

TEST_F(IspyControlTest, ATextRecordHasOneListOpenedOnEveryFindAndClosedOnceTheRecordHasGone)
{
    m_sounds.Clear();
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    ASSERT_EQ(Manager().GetControls().size(), 1u);
    cIspyTextList* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(Manager().HasSearchControls());
    EXPECT_TRUE(Manager().IsSearchRunning());
    EXPECT_TRUE(Search()->open);
    EXPECT_EQ(SoundCount("i_spy_begin"), 1u);
    EXPECT_EQ(SoundCount("panel_change"), 1u);
    // Shown: at once; told by a script: after 0.7 s.
    EXPECT_EQ(Modes(), "(2 0.8 0.0)");
    Manager().OnFind(hog, true);
    EXPECT_EQ(List(), list);
    // "ispy_open", then the list's "show" on the same motion player.
    EXPECT_TRUE(IspyPanel()->IsMotionPlaying("show"));
    EXPECT_EQ(list->GetAppearTime(), 0.7f);
    EXPECT_EQ(Modes(), "(2 0.8 0.0)(2 0.8 0.7)");
    EXPECT_EQ(SoundCount("i_spy_begin"), 2u);

    // A record of a type no one makes gets no control.
    GetCurrentGameProfile()->IspyStarted("room").kind = "other";
    Manager().OnFind(GetGameMainForm()->GetLocation(), true);
    EXPECT_EQ(Manager().GetControls().size(), 1u);
    EXPECT_EQ(LogCount("no search of the type \"other\""), 1u);
    GetCurrentGameProfile()->IspyFinished("room");

    // The record gone: forgotten, closed and deleted at the next find.
    GetCurrentGameProfile()->IspyFinished("hog");
    Manager().OnFind(hog, false);
    EXPECT_TRUE(Manager().GetControls().empty());
    EXPECT_FALSE(Manager().IsSearchRunning());
    EXPECT_TRUE(IspyPanel()->IsMotionPlaying("ispy_close"));
    EXPECT_EQ(SoundCount("panel_change"), 3u);
    EXPECT_EQ(Panel().m_modes.back().mode, 0);
    EXPECT_EQ(Modes().substr(Modes().rfind('(')), "(0 0.5 0.0)");
}

TEST_F(IspyControlTest, TheWaitFlagHoldsTheSearchOpenWhileAnItemFliesOrALineMoves)
{
    cLocationForm* hog = Start({"k1"});
    ASSERT_NE(hog, nullptr);
    ASSERT_TRUE(Press(hog->FindObject("k1")));
    cIspyTextList* list = List();
    EXPECT_TRUE(list->IsComplete(false));
    EXPECT_FALSE(list->IsComplete(true));
    EXPECT_FALSE(Manager().IsSearchComplete(hog));
    // Landed: the line's "complete" still moves for 0.5 s.
    while (!list->GetFlights().empty())
        list->UpdateFlights(0.05f);
    ASSERT_TRUE(Line(1)->IsMotionPlaying("complete"));
    EXPECT_FALSE(list->IsComplete(true));
    EXPECT_TRUE(Manager().IsComplete("hog", false));
    ASSERT_TRUE(FramesUntil([&] { return Search() == nullptr; }));
    EXPECT_EQ(LogCount("Ispy \"hog\" finished"), 1u);
}

TEST_F(IspyControlTest, HidingTheLocationDeletesItsControlAndEffectsButKeepsTheRecordClosed)
{
    WriteScene("ispy_item_found", "<m><object name=\"spark\" motion=\"anim.move\">"
                                  "<add_motion name=\"ispy\" first=\"0\" last=\"3\" length=\"5\"/></object></m>");
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    ASSERT_TRUE(Press(hog->FindObject("k1")));
    Frame(0.05f);
    ASSERT_EQ(Manager().GetEffects().size(), 1u);
    Manager().CloseSearch(hog);
    EXPECT_TRUE(Manager().GetControls().empty());
    Frame(0.05f);
    EXPECT_TRUE(Manager().GetEffects().empty());
    EXPECT_EQ(hog->FindChild("ispy_item_found"), nullptr);
    ASSERT_NE(Search(), nullptr);
    EXPECT_FALSE(Search()->open);
    EXPECT_TRUE(Search()->items["k1"].IsFound());

    // A record dropped behind the manager's back (a new game, a load) still lets the close-up's
    // control go when it hides.
    Manager().OnFind(hog, false);
    ASSERT_EQ(Manager().GetControls().size(), 1u);
    GetCurrentGameProfile()->m_ispyRecords.clear();
    Manager().CloseSearch(hog);
    EXPECT_TRUE(Manager().GetControls().empty());
}

TEST_F(IspyControlTest, TheBaseControlListsEachObjectOnceAndCompletesByItsRecord)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    IspyRecord record;
    record.name = "hog";
    record.kind = "ispy_control";
    record.items["k1"] = IspyItemState();
    GetCurrentGameProfile()->m_ispyRecords.push_back(record);
    IspyItemQuery k1;
    IspyItemQuery k2;
    ASSERT_TRUE(hog->FindIspyItem("k1", k1));
    ASSERT_TRUE(hog->FindIspyItem("k2", k2));

    cIspyControl control("hog", &Manager());
    EXPECT_STREQ(control.GetTypeName(), "ispy_control");
    ASSERT_NE(control.FindRecord(), nullptr);
    EXPECT_EQ(control.FindRecord()->kind, "ispy_control");
    EXPECT_TRUE(control.AddItem(k1));
    EXPECT_FALSE(control.AddItem(k1));
    EXPECT_TRUE(control.AddItem(k2));
    // Found: only that description leaves; its entry is made found though the record had none.
    control.Found(k2);
    ASSERT_EQ(control.GetItems().size(), 1u);
    EXPECT_EQ(control.GetItems()[0], k1);
    EXPECT_TRUE(control.FindRecord()->items.at("k2").IsFound());
    EXPECT_FALSE(control.IsComplete(false));

    // A manual item is never taken by a click.
    SetPropertyValue(hog->FindObject("k1")->GetProperties(), "manual", "true");
    for (int i = 0; i < 3; ++i) {
        IspyItemQuery query;
        PointAt(hog->FindObject("k1"));
        EXPECT_FALSE(control.TakeClick(query));
    }
    EXPECT_EQ(control.GetItems().size(), 1u);

    // Without a record: complete as soon as nothing is listed.
    cIspyControl orphan("nowhere", &Manager());
    EXPECT_TRUE(orphan.AddItem(k1));
    EXPECT_FALSE(orphan.IsComplete(false));
    orphan.Found(k1);
    EXPECT_TRUE(orphan.IsComplete(false));
}

TEST_F(IspyControlTest, AClosedListFinishesOnlyOnceItsRecordIsGoneAndItsCloseHasPlayed)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    cIspyTextList* list = List();
    list->Close();
    EXPECT_FALSE(list->IsFinished());
    list->Forget();
    EXPECT_EQ(Search(), nullptr);
    ASSERT_TRUE(IspyPanel()->IsMotionPlaying("ispy_close"));
    EXPECT_FALSE(list->IsFinished());
    EXPECT_EQ(list->GetPanelObject(), IspyPanel());
    for (int i = 0; i < 20 && IspyPanel()->IsMotionPlaying("ispy_close"); ++i)
        IspyPanel()->Update(0.05f);
    ASSERT_FALSE(IspyPanel()->IsMotionPlaying("ispy_close"));
    EXPECT_TRUE(list->IsFinished());
    EXPECT_EQ(list->GetPanelObject(), nullptr);
    // The manager's update deletes a finished control.
    Manager().UpdateControls(0.0f);
    EXPECT_TRUE(Manager().GetControls().empty());
}

TEST_F(IspyControlTest, AnItemEnteredForASearchShowsItsObjectAndShadowAndHidesItsPicture)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    IspyItemQuery cup;
    ASSERT_TRUE(hog->FindIspyItem("cup", cup));
    EXPECT_EQ(cup.shadow.Get(), hog->FindObject("cup_sh"));
    EXPECT_EQ(cup.inventoryPicture.Get(), hog->FindObject("cup_inv"));
    EXPECT_EQ(cup.text, L"Cup");
    cup.ShowForSearch();
    std::vector<std::string> lines;
    const std::vector<cJournalCommand>& commands = Record("hog").m_commands;
    ASSERT_GE(commands.size(), 6u);
    for (size_t i = commands.size() - 6; i < commands.size(); ++i)
        lines.push_back(std::to_string(commands[i].kind) + " " + commands[i].path + " " + commands[i].params[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"4 cup 1.000000", "6 cup true", "4 cup_sh 1.000000", "6 cup_sh true",
                                               "4 cup_inv 0.000000", "6 cup_inv false"}));
    EXPECT_TRUE(hog->FindObject("cup_sh")->IsVisible());
    EXPECT_FALSE(hog->FindObject("cup_inv")->IsVisible());
}

TEST_F(IspyControlTest, TheHintPointsAtTheHelpsTargetOrTheFirstItemThatCanBeClicked)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    std::vector<cPointedHint::cPoint>& points = Panel().m_hint.m_points;
    cTestHelp& help = *m_search.m_help;
    cGameObject* target = hog->FindObject("cup_inv");

    help.m_busy = true;
    EXPECT_FALSE(Manager().ShowHint());
    help.m_target = target;
    ASSERT_TRUE(Manager().ShowHint());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].kind, 2);
    EXPECT_EQ(points[0].position, target->GetTransform().m_worldMatrix.GetTranslation());
    EXPECT_EQ(points[0].item, "");

    // The first listed item (in name order: cup, k1, k2) that is visible, enabled and
    // click-enabled.
    help.m_busy = false;
    SetClickEnabled(hog->FindObject("cup"), false);
    ASSERT_TRUE(Manager().ShowHint());
    EXPECT_EQ(points.back().position, hog->FindObject("k1")->GetTransform().m_worldMatrix.GetTranslation());
    hog->FindObject("k1")->SetEnabled(false);
    hog->FindObject("k2")->SetVisible(false);
    GetObjectManager()->RefreshFlags(hog);
    EXPECT_FALSE(Manager().ShowHint());
    EXPECT_EQ(points.size(), 2u);
}
