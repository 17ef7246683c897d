// The extras screen: its sections and their places, the locked music and history tabs, the menu
// music on opening and the stop on closing, the track list's entries, and the paged history.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/activatable_object.h"
#include "game/core/game_profile.h"
#include "game/menus/extra_content_form.h"
#include "game/menus/history_pages_form.h"
#include "game/menus/picture_viewer_form.h"
#include "game/menus/playlist_entry_object.h"
#include "game/menus/slide_show_object.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Tab buttons at x = 0, 2, 4, 6, 8.
constexpr const char* kDiary = R"(<m>
  <geometry name="history" model="quad" local="1 0 0 0 1 0 0 0 1 0 0 0"/>
  <geometry name="outtakes" model="quad" local="1 0 0 0 1 0 0 0 1 2 0 0"/>
  <geometry name="wallpapers" model="quad" local="1 0 0 0 1 0 0 0 1 4 0 0"/>
  <geometry name="music" model="quad" local="1 0 0 0 1 0 0 0 1 6 0 0"/>
  <geometry name="conceptart" model="quad" local="1 0 0 0 1 0 0 0 1 8 0 0"/>
  <object name="close"/>
</m>)";
// The history's controls. The page number is written to the nested object, found by the path
// "scroll/page".
constexpr const char* kScroll = R"(<m><object name="next"/><object name="prev"/><object name="scroll"><object name="page"/></object></m>)";
// One history page holds two texts, and either may be empty.
constexpr const char* kHistoryText = R"(<m><object name="text1"/><object name="text2"/></m>)";
// The viewer layout is shared by the galleries. "set" is the part that must be visible for
// wallpapers only.
constexpr const char* kPreview = R"(<m><object name="set"/></m>)";
// Entries 1, 2 and 4: the gap ends the list at 2.
constexpr const char* kTracks = R"(<m>
  <playlist_entry name="track_1" track="tune_1" text_id="title_1"><object name="play"/><object name="stop"/>
    <object name="selection"/><object name="text"/></playlist_entry>
  <playlist_entry name="track_2" track="tune_2" text_id="title_2"><object name="play"/><object name="stop"/>
    <object name="selection"/><object name="text"/></playlist_entry>
  <playlist_entry name="track_4" track="tune_4"><object name="play"/><object name="stop"/></playlist_entry>
</m>)";

// Supplies everything the extras screen looks up by name: layouts, sounds, texts, message boxes
// and a selected profile. A test then calls Open, drives the form by pointer presses or by firing
// "on_click", and reads the results from the objects and the sound log.
class ExtraContentTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base SetUp returns only from that call, so it has to be checked before
        // anything here uses what the base would have made.
        if (IsSkipped())
            return;
        // The track list's scene has playlist_entry elements, which become PlaylistEntryObject
        // only if the type is registered before the form is built.
        GetObjectManager()->RegisterType("playlist_entry", &CreateObjectOfType<PlaylistEntryObject>);
        AddXmlScene("extracontent_diary", kDiary);
        AddXmlScene("extracontent_history_scroll", kScroll);
        AddXmlScene("extracontent_history_text", kHistoryText);
        AddXmlScene("extracontent_preview", kPreview);
        AddXmlScene("extracontent_tracklist", kTracks);
        AddXmlScene("mb_ok", "<m><object name=\"window_profile_small\"><text name=\"text_title\"/>"
                             "<text name=\"text_window\"/></object></m>");
        // Comes after "mb_ok" is added, since the OK box, which the locked tabs open, takes its
        // layout from that scene.
        CreateMessageBoxes();
        for (const char* name : {"paper", "main_menu_track", "tune_1", "tune_2", "tune_4"})
            AddSound(name);
        // The two numbers are the page and the text on it: "2_2" is the second text of page 2.
        // Page 1 has both, page 2 only its second, and page 3 none, which is where turning must
        // end.
        LoadTexts({{"extracontent_history_1_1", "one"},
                   {"extracontent_history_1_2", "one more"},
                   {"extracontent_history_2_2", "two"},
                   {"extracontent_full_text", "Finish the bonus chapter"}});
        UseProfile();
    }
    // Phrases of the section "strategy_guide" but the last, which is "default"'s.
    static void LoadTexts(const std::vector<std::pair<std::string, std::string>>& phrases)
    {
        std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                          "<group name=\"strategy_guide\">";
        // Stops one short of the end: of the four phrases three go into "strategy_guide", and the
        // last is added to "default" below. The list must not be empty, because its last element
        // is read without a check.
        for (size_t i = 0; i + 1 < phrases.size(); ++i)
            xml += "<phrase name=\"" + phrases[i].first + "\" text=\"" + phrases[i].second + "\"/>";
        xml += "</group><group name=\"default\"><phrase name=\"" + phrases.back().first + "\" text=\"" +
               phrases.back().second + "\"/></group></group></group></group></s>";
        cXmlDocument texts;
        // A failed ASSERT leaves only LoadTexts; SetUp carries on with the profile.
        ASSERT_TRUE(ParseXml(texts, xml));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }
    void UseProfile()
    {
        // Set before the profile manager starts, so that profiles land in the temporary folder and
        // not in the home of whoever runs the tests.
        setenv("XDG_DATA_HOME", (m_userDir.Path() + "/user").c_str(), 1);
        // Writing a file is what makes the "engine" folder exist before the setting names it.
        m_userDir.WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_userDir.EnginePath() + "\\engine");
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Test"));
        // Creating a profile is followed by selecting it, since the tests change a variable of the
        // current one to unlock the tabs.
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Test"));
        ASSERT_NE(GetCurrentGameProfile(), nullptr);
    }
    ExtraContentForm* Open()
    {
        // The form is handed to Root() as its parent, and the tests never delete it. Show leaves
        // it in kAppear, so a test that presses tabs lets a Pass run first.
        auto* form = new ExtraContentForm("extras", Root());
        form->Show();
        return form;
    }
    // A press and release over the tab at x; the extras lie at z -1000.
    void PressTab(float x)
    {
        // The first round, with the button up, brings the pointer over the tab; the next two press
        // and release there. Without it the press would come in the same round as the pointer's
        // arrival.
        for (bool down : {false, true, false}) {
            NextInput();
            SetButton(down);
            // The ray starts at z -2000 and spans 4000, so it crosses the form at z -1000. An x of
            // 6.5 falls on the tab placed at 6, the music one.
            GetObjectManager()->SetPointerRay({{x, 0.5f, -2000.0f}, {0.0f, 0.0f, 4000.0f}});
            Pass();
        }
    }
public:
    // Returns the music calls since the last call and empties the whole log, other sounds
    // included, so sound counts must be read before it. It is public because the recorder in the
    // closing test reaches it through an ExtraContentTest pointer, which protected access would
    // not allow.
    std::vector<std::string> MusicLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_sounds.Lines())
            if (line.find("Music") != std::string::npos)
                lines.push_back(line.substr(0, line.find(" loop")));
        m_sounds.Clear();
        return lines;
    }
protected:
    static std::string Text(cGameObject* object, const char* property = "text")
    {
        return object != nullptr ? GetPropertyValue(object->GetProperties(), property) : "<none>";
    }

    cTempDir m_userDir;
};

TEST_F(ExtraContentTest, TheSectionsOpenOnConceptArtWithTheMenuMusic)
{
    ExtraContentForm* form = Open();
    ActivatableObject* tabs = form->GetTabControl();
    ASSERT_EQ(tabs->GetTabCount(), 5);
    // In tab order, with each page's depth. The "music" button, index 3, opens the page named
    // "video form".
    const std::vector<std::pair<std::string, float>> pages = {
        {"history", -50.0f}, {"outtakes gallery form", -100.0f}, {"wallpapers form", -125.0f},
        {"video form", -150.0f}, {"concept-art form", -200.0f}};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->GetTabPage(i)->GetName(), pages[i].first);
        // Element 14 is the z of the translation and element 10, checked below, the z scale.
        EXPECT_EQ(tabs->GetTabPage(i)->GetTransform().m_localMatrix.m[14], pages[i].second);
    }
    EXPECT_EQ(tabs->GetCurrent(), 4);
    EXPECT_EQ(tabs->GetTabPage(4)->GetState(), cGameForm::kWorking) << "concept art works without a fade";
    EXPECT_EQ(form->GetTransform().m_localMatrix.m[14], -1000.0f);
    // The form squeezes depth to a hundredth: the page at -200 ends up only 2 units from the
    // form's own plane, so the pages keep their order within a thin slice.
    EXPECT_EQ(form->GetTransform().m_localMatrix.m[10], 0.01f);
    // "set" only in the wallpapers' viewer.
    for (int32_t i : {1, 2, 4}) {
        auto* gallery = dynamic_cast<SlideShowObject*>(tabs->GetTabPage(i)->FindChild("gallery"));
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(gallery->GetViewer()->GetLayout()->FindChild("set")->IsVisible(), i == 2) << i;
    }
    EXPECT_NE(dynamic_cast<VideoGalleryObject*>(tabs->GetTabPage(3)->FindChild("gallery")), nullptr);
    EXPECT_EQ(MusicLines(), std::vector<std::string>{"SwitchToMusic main_menu_track"});
}

TEST_F(ExtraContentTest, MusicAndHistoryStayLockedUntilTheBonusChapterIsDone)
{
    ExtraContentForm* form = Open();
    ActivatableObject* tabs = form->GetTabControl();
    // A press while the form still appears reaches nothing.
    ASSERT_EQ(form->GetState(), cGameForm::kAppear);
    NextInput();
    SetButton(true);
    GetObjectManager()->SetPointerRay({{0.5f, 0.5f, -2000.0f}, {0.0f, 0.0f, 4000.0f}});
    // Only the dispatch runs here, so the form is still in kAppear when the press is handed out.
    // The Pass below, with the button already up, takes it to kWorking.
    GetObjectManager()->DispatchInput();
    EXPECT_FALSE(GetOkBox()->IsOpen());
    SetButton(false);
    Pass();
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_EQ(GetOkBox()->GetState(), cGameForm::kHidden);
    // First music, then history. Both must leave concept art, tab 4, current and open the box
    // instead.
    for (float x : {6.5f, 0.5f}) {
        PressTab(x);
        EXPECT_EQ(tabs->GetCurrent(), 4) << x;
        EXPECT_TRUE(GetOkBox()->IsOpen()) << x;
        auto* text = dynamic_cast<cGameText*>(GetOkBox()->FindByPath("window_profile_small/text_window"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetTextRenderObject().GetText(), L"Finish the bonus chapter");
        // Closed and given 1.5 s to go, so that an open box in the next round can only come from
        // the next press.
        GetOkBox()->Hide();
        for (int i = 0; i < 3; ++i)
            Pass(0.5f);
    }
    // The earlier presses may have left sounds in the log; from here the count covers this one
    // press.
    m_sounds.Clear();
    PressTab(2.5f);
    EXPECT_EQ(tabs->GetCurrent(), 1) << "the galleries are open to all";
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "paper"), 1u);

    // The flag is the string "true" in the current profile. The same two presses that opened the
    // box before must now switch tabs.
    GetCurrentGameProfile()->GetVariable("global.ce_finished") = "true";
    form->Hide();
    form->Show();
    // Presses reach nothing while the form appears, so one Pass has to run after Show.
    Pass();
    PressTab(6.5f);
    EXPECT_EQ(tabs->GetCurrent(), 3);
    PressTab(0.5f);
    EXPECT_EQ(tabs->GetCurrent(), 0);
    EXPECT_FALSE(GetOkBox()->IsOpen());
}

TEST_F(ExtraContentTest, CloseStopsTheMusicAtOnceBeforeTheCallback)
{
    ExtraContentForm* form = Open();
    std::vector<std::string> order;
    // Writes down the music calls already logged when the close callback runs, then "closed". The
    // resulting order proves that the music was stopped before the callback and not after it.
    struct cOrder {
        ExtraContentTest* test;
        std::vector<std::string>* order;
        void On(cGameObject*)
        {
            for (const std::string& line : test->MusicLines())
                order->push_back(line);
            order->push_back("closed");
        }
    } recorder{this, &order};
    form->SetCloseCallback(MakeCallback(&recorder, &cOrder::On));
    // Throws away the menu music's start from opening, which would otherwise be the first entry in
    // the order.
    MusicLines();
    form->FindChild("close")->FireEvent("on_click");
    // A log line is the call, a space and the track. A fade-out names no track, so the line ends
    // in the space.
    EXPECT_EQ(order, (std::vector<std::string>{"FadeOutMusic ", "closed"}));
    // Hiding the form stops the music by itself too, without the close button. The recorder has
    // emptied the log, so this line is a new call.
    form->Hide();
    EXPECT_EQ(MusicLines(), std::vector<std::string>{"FadeOutMusic "});
}

TEST_F(ExtraContentTest, TracksPlayOneAtATimeAndStoppingBringsTheMenuMusicBack)
{
    ExtraContentForm* form = Open();
    cGameObject* video = form->GetTabControl()->GetTabPage(3);
    auto* first = dynamic_cast<PlaylistEntryObject*>(video->FindDescendant("track_1"));
    auto* second = dynamic_cast<PlaylistEntryObject*>(video->FindDescendant("track_2"));
    auto* fourth = dynamic_cast<PlaylistEntryObject*>(video->FindDescendant("track_4"));
    // Each cast gives null for an entry that is missing or of another class, so one check covers
    // both before the pointers are used.
    ASSERT_TRUE(first && second && fourth);
    EXPECT_STREQ(first->GetType(), "playlist_entry");
    EXPECT_EQ(Text(first->FindDescendant("text"), "text_id"), "title_1");
    // An idle entry shows only its play button: stop and selection have alpha 0, and stop is
    // disabled too, so it can't be clicked while invisible. Playing swaps the two buttons.
    for (PlaylistEntryObject* entry : {first, second}) {
        EXPECT_EQ(entry->GetStopButton()->GetTransform().m_color[3], 0.0f);
        EXPECT_EQ(entry->GetSelection()->GetTransform().m_color[3], 0.0f);
        EXPECT_FALSE(entry->GetStopButton()->IsEnabled());
        EXPECT_TRUE(entry->GetPlayButton()->IsEnabled());
    }
    // Watched from before the first click, so a stop event sent when another track takes over
    // would be recorded.
    cEventLog events;
    events.Watch(first, {"on_stop"});
    events.Watch(fourth, {"on_stop"});

    MusicLines();
    first->GetPlayButton()->FireEvent("on_click");
    // Only the last call counts here; others may come before it.
    EXPECT_EQ(MusicLines().back(), "PlayMusic tune_1");
    EXPECT_EQ(first->GetPlayButton()->GetTransform().m_color[3], 0.0f);
    EXPECT_EQ(first->GetStopButton()->GetTransform().m_color[3], 1.0f);
    EXPECT_EQ(first->GetSelection()->GetTransform().m_color[3], 1.0f);
    EXPECT_TRUE(first->GetStopButton()->IsEnabled());
    EXPECT_FALSE(first->GetPlayButton()->IsEnabled());

    second->GetPlayButton()->FireEvent("on_click");
    EXPECT_EQ(MusicLines().back(), "PlayMusic tune_2");
    EXPECT_FALSE(first->GetStopButton()->IsEnabled()) << "the first is idle again";
    EXPECT_EQ(first->GetSelection()->GetTransform().m_color[3], 0.0f);
    // Being replaced by another track resets the first entry silently. An event here would be
    // taken for a real stop, which brings the menu music back.
    EXPECT_TRUE(events.Take().empty()) << "without its on_stop";

    second->GetStopButton()->FireEvent("on_click");
    // The order matters: the track is stopped first, then the menu music starts.
    EXPECT_EQ(MusicLines(), (std::vector<std::string>{"StopMusic ", "SwitchToMusic main_menu_track"}));
    EXPECT_FALSE(second->GetStopButton()->IsEnabled());

    // "track_4" lies beyond the gap: its stop brings nothing back.
    fourth->Stop(nullptr);
    EXPECT_EQ(MusicLines(), std::vector<std::string>{"StopMusic "});
}

TEST_F(ExtraContentTest, HistoryTurnsBetweenThePagesThatHaveText)
{
    ExtraContentForm* form = Open();
    auto* history = dynamic_cast<HistoryPagesForm*>(form->GetTabControl()->GetTabPage(0));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetPageNumber(), 1);
    EXPECT_EQ(Text(history->GetFrontPage()->FindDescendant("text1")), "one");
    EXPECT_EQ(Text(history->GetFrontPage()->FindDescendant("text2")), "one more");
    EXPECT_EQ(Text(history->FindByPath("scroll/page")), "1");
    EXPECT_EQ(history->GetFrontPage()->GetState(), cGameForm::kWorking);
    EXPECT_EQ(history->GetFrontPage()->GetTransform().m_localMatrix.m[14], -100.0f);

    // On page 1 there is nothing before, so "prev" must leave the number as it is.
    history->FindChild("prev")->FireEvent("on_click");
    EXPECT_EQ(history->GetPageNumber(), 1);
    // Kept before turning, because GetFrontPage gives the other page afterwards and the outgoing
    // one is checked too.
    cFadingForm* one = history->GetFrontPage();
    history->FindChild("next")->FireEvent("on_click");
    EXPECT_EQ(history->GetPageNumber(), 2) << "a page with only its second text shows";
    EXPECT_EQ(Text(history->GetFrontPage()->FindDescendant("text1")), "");
    EXPECT_EQ(Text(history->GetFrontPage()->FindDescendant("text2")), "two");
    EXPECT_EQ(Text(history->FindByPath("scroll/page")), "2");
    // Both pages are on screen during the turn: the new one fades in while the old one, moved back
    // from z -100 to 0, fades out behind it.
    EXPECT_EQ(history->GetFrontPage()->GetState(), cGameForm::kAppear);
    EXPECT_EQ(one->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(one->GetTransform().m_localMatrix.m[14], 0.0f);
    // Page 3 has neither text, so the turn is refused and page 2 stays.
    history->FindChild("next")->FireEvent("on_click");
    EXPECT_EQ(history->GetPageNumber(), 2) << "no page after the last";
}

}  // namespace
