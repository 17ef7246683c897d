// Location forms: the first entry and the resume of a location from its journal and script state,
// close-ups fading in under their render target, the i-spy zoom, parking under a full-screen
// close-up, script paths, the sub-location list, and the fatal and the damaged scenes.
#include <gtest/gtest.h>

#include "engine/objects/game_render_target.h"
#include "engine/resources/xml_resource.h"
#include "game/scenario/object_path.h"
#include "game/core/delay_manager.h"
#include "game/core/form_list.h"
#include "game/core/skip_button_form.h"
#include "game/core/game_logic.h"
#include "game/core/location_graph.h"
#include "game/core/sub_location_list.h"
#include "tests/game/core/game_core_test_support.h"
#include "tests/game/core/location_test_support.h"

namespace {

// A script with a single empty startup state, for scenes whose script does nothing the test looks
// at. Each location opened needs some script, since one without a scenario ends the game, as the
// death test below shows.
const char kIdleScript[] = "<r><s name=\"startup\"/></r>";

// A capturing render target hands its alpha to its quad and draws its subtree unfaded.
float QuadAlpha(cGameRenderTarget* target)
{
    // Element 3 of the colour is its alpha.
    return target->GetTargetRenderObject().GetColor()[3];
}

// Gives each test four scenes with scripts and helpers that pump frames until a request has taken
// effect. "loc_a" carries the state to be restored, "loc_b" is the place to switch to, and the
// other two are opened as close-ups of "loc_a", one plain and one i-spy.
class LocationFormTest : public cLocationTest {
protected:
    void SetUp() override
    {
        // The base may skip the test, and then no scene or script is written.
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        // Each object ends the first visit in its own way: the script hides "a", fades "b" out and
        // starts the motion of "c", while "d" starts hidden because of its attribute. ExpectAsLeft
        // checks these four results, so a change here or in the script below needs a change there.
        WriteScene("loc_a", LocationScene("loc_a",
                                          "<object name=\"a\" tooltip=\"true\"/><object name=\"b\" tooltip=\"true\"/>"
                                          "<object name=\"c\" motion=\"anim.move\">"
                                          "<add_motion name=\"open\" first=\"0\" last=\"3\" length=\"100\"/></object>"
                                          "<object name=\"d\" tooltip=\"false\"/>"));
        WriteScene("loc_b", LocationScene("loc_b", "<object name=\"window\"/>"));
        WriteScene("loc_a_cu", LocationScene("loc_a_cu", "<object name=\"frame\"><object name=\"close\"/></object>"));
        WriteScene("loc_a_ispy", LocationScene("loc_a_ispy", "<object name=\"item\"/>"));
        // The hide of "a" holds the fade of "b", which holds the animation of "c" and the step to
        // "idle". Reaching "idle" therefore shows that the whole nest has run.
        AddScript("loc_a",
                  "<r><s name=\"startup\"><hide><item name=\"a\"/><hide><item name=\"fade\"/><item name=\"b\"/>"
                  "<animation><item a=\"start\" b=\"open\" c=\"c\"/><state name=\"idle\"/></animation></hide>"
                  "</hide></s><s name=\"idle\"/></r>");
        for (const char* name : {"loc_b", "loc_a_cu", "loc_a_ispy"})
            AddScript(name, kIdleScript);
    }
    GameMainForm* Open(const std::string& location)
    {
        // Opening takes several frames, so the form is handed back once it is no longer busy. A
        // timeout is reported but does not stop the test, as the helper returns a value and cannot
        // use ASSERT.
        GameMainForm* game = OpenGame(location);
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy(); }));
        return game;
    }
    void SwitchTo(GameMainForm* game, const std::string& name)
    {
        // The request is carried out over later frames. The wait also checks the name, so that it
        // cannot end while the old location is still the current one. A failed ASSERT leaves this
        // helper but not the test that called it.
        ASSERT_TRUE(game->RequestLocation(name, ""));
        ASSERT_TRUE(FramesUntil([&] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetName() == name;
        }));
    }
    // Quits the game form (saving the location) and opens it again over the reloaded profile file.
    GameMainForm* Restart()
    {
        // The form is deleted before the save, so what it writes on quitting reaches the file, and
        // the reload then drops whatever lived in memory alone. Pointers to the old form, its
        // locations and their objects dangle afterwards: callers must take the returned form and
        // look the rest up again.
        delete m_game;
        m_game = nullptr;
        GetCurrentGameProfile()->Save();
        GetCurrentGameProfile()->Reload();
        return Open(GetCurrentGameProfile()->GetCurrentLocation());
    }
    // Looks the object up in the current location at each call, so the result follows a switch or
    // a restart. There must be a current location.
    cGameObject* Object(const std::string& path) { return m_game->GetLocation()->FindObject(path); }
    void ExpectAsLeft(const std::string& when)
    {
        // Adds the caller's label to failures, as the same checks run after the first visit, after
        // a switch and after a restart.
        SCOPED_TRACE(when);
        ASSERT_NE(Object("a"), nullptr);
        EXPECT_FALSE(Object("a")->IsVisible());
        EXPECT_FALSE(Object("b")->IsVisible());
        EXPECT_FLOAT_EQ(Object("b")->GetTransform().m_color[3], 0.0f);
        EXPECT_TRUE(Object("c")->IsMotionPlaying("open"));
        EXPECT_FALSE(Object("d")->IsVisible());  // its "tooltip" is not "true"
    }
};

}  // namespace

TEST_F(LocationFormTest, AFirstEntryJournalsItsParentItemsAndSetsItsVariables)
{
    WriteScene("loc_e", LocationScene("loc_e", "<object name=\"a\" tooltip=\"true\"/><object name=\"d\"/>"
                                                "<object name=\"gem\" ispy=\"true\"/>"));
    AddScript("loc_e", kIdleScript);
    GameMainForm* game = Open("loc_e");
    EXPECT_EQ(JournalLines(Record("loc_e")),
              (std::vector<std::string>{"7 a true", "6 a true", "4 a 1.000000", "7 d false", "6 d false", "4 d 1.000000",
                                        "7 gem true"}));
    EXPECT_EQ(game->GetLocation()->GetIspyItems().size(), 1u);
    EXPECT_EQ(game->GetLocation()->GetLogic()->GetParentItems().size(), 2u);  // not the i-spy item
    EXPECT_FALSE(Object("d")->IsVisible());
    EXPECT_EQ(Variable("loc_e.ispy_started"), "false");
    EXPECT_EQ(Variable("loc_e.music"), "track01");

    // Entering by a switch sets the same variables as opening the game there. All four objects of
    // "loc_a" count as scriptables and as parent items, "d" included although it is hidden.
    SwitchTo(game, "loc_a");
    cLocationForm* location = game->GetLocation();
    EXPECT_EQ(Variable("loc_a.ispy_started"), "false");
    EXPECT_EQ(Variable("loc_a.music"), "track01");
    EXPECT_EQ(location->GetScriptables().size(), 4u);
    EXPECT_EQ(location->GetLogic()->GetParentItems().size(), 4u);

    // The default music by name; a sub-location gets none unless it is a search.
    const struct {
        const char* name;
        const char* music;
    } cases[] = {{"location_1_1", ""}, {"ispy_room", "music_ispy_1"}, {"hall", "track01"}};
    // The name alone decides here, as the three scenes are equally empty and each is entered as a
    // main location: "location_1_1" gets no music, "ispy_room" the search music and "hall" the
    // common track.
    for (const auto& c : cases) {
        WriteScene(c.name, LocationScene(c.name, ""));
        AddScript(c.name, kIdleScript);
        SwitchTo(game, c.name);
        EXPECT_EQ(Variable(std::string(c.name) + ".music"), c.music) << c.name;
    }
    // The loop has left "hall" as the current location, so "hall_cu" is made as its close-up.
    // Variable returns a reference, which lets a test reset a value in place.
    Variable("hall_cu.music").clear();
    WriteScene("hall_cu", LocationScene("hall_cu", ""));
    AddScript("hall_cu", kIdleScript);
    game->GetLocation()->GetSubLocations()->GetOrCreate("hall_cu");
    EXPECT_EQ(Variable("hall_cu.music"), "");
}

TEST_F(LocationFormTest, ALocationLooksAsLeftAfterASwitchAReloadAndARestart)
{
    GameMainForm* game = Open("loc_a");
    // "b" turns invisible when its fade ends, so this waits for the script's slowest step. The
    // result is not checked here, because a timeout shows in the journal lines below.
    FramesUntil([&] { return Object("b") != nullptr && !Object("b")->IsVisible(); });
    // The fade of "b" journals its end: visible false, then alpha 0.
    const std::vector<std::string> journal = JournalLines(Record("loc_a"));
    // Stops the test on a short journal, where size() - 2 would wrap round to a huge index.
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[journal.size() - 2], "6 b false");
    EXPECT_EQ(journal.back(), "4 b 0.000000");
    ExpectAsLeft("first visit");
    EXPECT_EQ(game->GetLocation()->GetLogic()->GetScenarioManager().GetScript()->GetStateName(), "idle");

    // A return within one session, before the profile file comes into play.
    SwitchTo(game, "loc_b");
    SwitchTo(game, "loc_a");
    ExpectAsLeft("after loc_b");

    // A close-up open and an object carried at save time.
    cLocationForm* location = game->GetLocation();
    cSubLocationList* list = location->GetSubLocations();
    // The close-up is brought to the working state before the restart, so what is saved is a
    // finished opening and not a fade under way.
    list->Open(list->GetOrCreate("loc_a_cu"));
    ASSERT_TRUE(FramesUntil([&] { return list->GetOpen()->GetState() == cGameForm::kWorking; }));
    location->AttachToCursor("c");
    EXPECT_EQ(m_companions.m_cursor.m_attached, std::vector<cGameObject*>{Object("c")});

    // The old form is gone, and "location" and "list" with it; from here on everything is reached
    // through the new form.
    game = Restart();
    ExpectAsLeft("after a restart");
    cLocationForm* open = game->GetLocation()->GetSubLocations()->GetOpen();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetName(), "loc_a_cu");
    EXPECT_TRUE(open->IsVisible());
    EXPECT_EQ(open->GetState(), cGameForm::kWorking);
    EXPECT_EQ(open->GetParent(), game->GetLocation());  // never went through its render target

    // The carried object comes back once the panel shows.
    m_companions.m_cursor.m_attached.clear();
    // The recorded list was emptied by hand, so an entry found afterwards must come from this
    // show. The panel is hidden first to make the second call a real change.
    game->SetPanelVisible(false, true);
    game->SetPanelVisible(true, true);
    EXPECT_EQ(m_companions.m_cursor.m_attached, std::vector<cGameObject*>{Object("c")});
}

TEST_F(LocationFormTest, ALocationLeftWhileTheCursorCarriesItsObjectsDropsThemFirst)
{
    GameMainForm* game = Open("loc_a");
    // The cursor notes both calls, hence two entries, while the profile keeps the path once.
    // Leaving the location empties the cursor but not the profile's list, whose path starts with
    // the location's name: "loc_a.c".
    game->GetLocation()->AttachToCursor("c");
    game->GetLocation()->AttachToCursor("c");  // listed once
    ASSERT_EQ(m_companions.m_cursor.m_attached.size(), 2u);
    SwitchTo(game, "loc_b");
    EXPECT_TRUE(m_companions.m_cursor.m_attached.empty());
    EXPECT_EQ(GetCurrentGameProfile()->m_panelAttachments.paths, std::vector<std::string>{"loc_a.c"});  // kept for later
}

TEST_F(LocationFormTest, AShowRaisesOnShowForTheScriptUnlessACloseUpIsOpen)
{
    WriteScene("loc_s", LocationScene("loc_s", ""));
    AddScript("loc_s", "<r><s name=\"startup\"><event name=\"on_show\"><set_variables>"
                       "<item name=\"shown\" arg=\"yes\"/></set_variables></event></s></r>");
    // Opening the game shows the location, which raises the event and sets the variable. The
    // waiter is still registered after it has fired, so a later show could set the variable again.
    GameMainForm* game = Open("loc_s");
    EXPECT_EQ(Variable("loc_s.shown"), "yes");
    cLocationForm* location = game->GetLocation();
    EXPECT_EQ(location->GetLogic()->GetEventWaiters().GetCommands().size(), 1u);

    // Cleared so that a second "on_show" would be noticed.
    Variable("loc_s.shown").clear();
    WriteScene("loc_s_cu", LocationScene("loc_s_cu", ""));
    AddScript("loc_s_cu", kIdleScript);
    cSubLocationList* list = location->GetSubLocations();
    // SetOpen marks the close-up as the open one without running the opening through Open, so the
    // Show below meets it not yet working and has to bring it there itself.
    list->SetOpen(list->GetOrCreate("loc_s_cu"));
    location->Show();
    EXPECT_EQ(Variable("loc_s.shown"), "");
    EXPECT_EQ(list->GetOpen()->GetState(), cGameForm::kWorking);  // shown again, straight to working
}

TEST_F(LocationFormTest, TheUpdateAfterTheFirstAfterALoadRunsWithNoTime)
{
    GameMainForm* game = Open("loc_a");
    cLocationForm* location = game->GetLocation();
    location->LoadScenario();  // a fresh load
    // Taken after the load, so the differences count from there. Three updates of 0.25 give 0.25,
    // 0.25 and 0.5: the first counts in full, the second adds nothing, the third counts again.
    const double before = location->GetElapsedTime();
    location->Update(0.25f);
    EXPECT_NEAR(location->GetElapsedTime() - before, 0.25, 1e-6);
    location->Update(0.25f);
    EXPECT_NEAR(location->GetElapsedTime() - before, 0.25, 1e-6);
    location->Update(0.25f);
    EXPECT_NEAR(location->GetElapsedTime() - before, 0.5, 1e-6);
}

TEST_F(LocationFormTest, ACloseUpFadesInUnderItsRenderTargetAndComesBackUnderItsParent)
{
    GameMainForm* game = Open("loc_a");
    cLocationForm* location = game->GetLocation();
    cSubLocationList* list = location->GetSubLocations();
    cLocationForm* closeUp = list->GetOrCreate("loc_a_cu");
    EXPECT_EQ(list->GetOrCreate("loc_a_cu"), closeUp);  // made once
    EXPECT_EQ(list->GetSubLocations().size(), 1u);
    // The target is made along with the close-up, as a child of the parent location. It waits
    // there until Open moves the close-up under it.
    cGameRenderTarget* target = closeUp->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetName(), "rt");
    EXPECT_EQ(target->GetParent(), location);
    EXPECT_EQ(Record("loc_a_cu").GetParentLocation(), "loc_a");
    // Each form asks its own way from itself.
    ASSERT_NE(closeUp->GetGraph(), nullptr);
    EXPECT_EQ(location->GetGraph()->GetLocationName(), "loc_a");
    EXPECT_EQ(closeUp->GetGraph()->GetLocationName(), "loc_a_cu");

    list->Open(closeUp);
    EXPECT_EQ(closeUp->GetParent(), target);
    EXPECT_TRUE(target->IsVisible());
    // The first value is read before a frame has run: the fade starts fully clear. Each 0.1 step
    // is half of the fade, so 0.5 follows, then 0.5 again for the update without time, then 1.
    std::vector<float> alphas{QuadAlpha(target)};
    for (int i = 0; i < 3; ++i) {
        Frame(0.1f);
        alphas.push_back(QuadAlpha(target));
    }
    // The second update after the load runs with no time.
    EXPECT_EQ(alphas, (std::vector<float>{0.0f, 0.5f, 0.5f, 1.0f}));
    ASSERT_TRUE(FramesUntil([&] { return closeUp->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(closeUp->GetParent(), location);
    EXPECT_FALSE(target->IsVisible());

    // "skip_fade": opaque at once. Closing with nothing open above hides the close-up itself.
    list->Close(false);
    // The close-up fades out over some frames, so it has to be gone before it is opened again.
    ASSERT_TRUE(FramesUntil([&] { return !closeUp->IsVisible(); }));
    SetPropertyText(closeUp->GetProperties(), "skip_fade", "true");
    list->Open(closeUp);
    // Read straight after Open with no frame between, so the alpha comes from the opening itself
    // and not from an update.
    EXPECT_FLOAT_EQ(QuadAlpha(target), 1.0f);
    ASSERT_TRUE(FramesUntil([&] { return closeUp->GetState() == cGameForm::kWorking; }));
    closeUp->GetSubLocations()->Close(false);
    EXPECT_EQ(closeUp->GetState(), cGameForm::kDisappear);
}

// The captured close-up covers the screen while it appears, not one pixel at the origin.
TEST_F(LocationFormTest, ACloseUpAppearsAsAWholePictureOverTheScreen)
{
    UseScreenPictures();
    // The matrix scales by 1024 and 768 with no offset, so the quad reaches from the origin to the
    // far corner at 1023, 767.
    WriteScene("loc_a_pic", LocationScene("loc_a_pic", "<geometry name=\"picture\" tooltip=\"true\" model=\"quad\" "
                                                       "local=\"1024 0 0 0 768 0 0 0 1 0 0 0\"/>"));
    AddScript("loc_a_pic", kIdleScript);
    GameMainForm* game = Open("loc_a");
    cSubLocationList* list = game->GetLocation()->GetSubLocations();
    cLocationForm* closeUp = list->GetOrCreate("loc_a_pic");
    list->Open(closeUp);
    // One 0.1 step puts the fade at half. The two ASSERTs below pin that moment, as the expected
    // colour holds for no other.
    Frame(0.1f);
    ASSERT_EQ(closeUp->GetState(), cGameForm::kAppear);
    ASSERT_FLOAT_EQ(QuadAlpha(closeUp->GetRenderTarget()), 0.5f);
    // The white picture at alpha 0.5 gives about 128 in each channel, which is 0x80. The points
    // lie in opposite corners, the centre and near the right edge, so a picture shrunk to the
    // origin would miss them.
    const std::vector<uint32_t> pixels = Pixels();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {512, 384}, {1000, 20}, {1023, 767}})
        EXPECT_TRUE(ScreenPixelNear(pixels, x, y, 0x808080u)) << x << ", " << y;
    // Working, it draws directly, opaque.
    ASSERT_TRUE(FramesUntil([&] { return closeUp->GetState() == cGameForm::kWorking; }));
    Frame(0.1f);
    EXPECT_TRUE(ScreenPixelNear(Pixels(), 1000, 20, 0xFFFFFFu));
}

TEST_F(LocationFormTest, AnIspyCloseUpZoomsItsParentTowardsTheClickAndStaysClearAtFirst)
{
    GameMainForm* game = Open("loc_a");
    cLocationForm* location = game->GetLocation();
    cSubLocationList* list = location->GetSubLocations();
    cLocationForm* search = list->GetOrCreate("loc_a_ispy");
    Frame(0.1f);  // past the zero step after its load
    Frame(0.1f);
    // The zoom aims at the last clicked object, so its world position is set by hand to a point
    // near the far corner of the screen.
    cGameObject* clicked = Object("d");
    clicked->GetTransform().m_worldMatrix.MakeTranslation({900.0f, 700.0f, 0.0f});
    location->GetLogic()->SetLastClickedObject(clicked);
    list->Open(search);
    cGameRenderTarget* target = search->GetRenderTarget();
    float elapsed = 0.0f;
    // The frames are short so that the alpha is sampled many times: the search stays fully clear
    // for the first 0.75 seconds while the parent zooms.
    while (elapsed < 0.75f) {
        Frame(0.05f);
        elapsed += 0.05f;
        EXPECT_FLOAT_EQ(QuadAlpha(target), 0.0f) << elapsed;
    }
    ASSERT_TRUE(FramesUntil([&] { return search->GetState() == cGameForm::kWorking; }, 0.05f));
    EXPECT_FALSE(location->GetCamera().IsAnimating());
    // The click at 900, 700 is not the final centre. At zoom 2 the view is 512 by 384, so to stay
    // on the screen its centre can go no further than 1024 - 256 = 768 and 768 - 192 = 576.
    EXPECT_NEAR(location->GetCamera().GetPosition().x, 768.0f, 1e-3f);
    EXPECT_NEAR(location->GetCamera().GetPosition().y, 576.0f, 1e-3f);
    EXPECT_NEAR(location->GetCamera().GetZoom(), 2.0f, 1e-4f);

    // Hiding the search puts the parent's camera back at the screen centre, 512, 384. UpdateView
    // with no time is enough to bring the view matrix in line, and its x and y shifts are 0 again.
    search->Hide();
    location->UpdateView(0.0f);
    EXPECT_NEAR(location->GetCamera().GetPosition().x, 512.0f, 1e-3f);
    EXPECT_NEAR(location->GetCamera().GetPosition().y, 384.0f, 1e-3f);
    const cMatrix& view = location->GetViewMatrix();
    EXPECT_FLOAT_EQ(view.m[12], 0.0f);
    EXPECT_FLOAT_EQ(view.m[13], 0.0f);
    EXPECT_FLOAT_EQ(view.m[14], 0.5f);
    // This fade time is a global, so a changed value would carry over to other close-ups. At 0.2 a
    // step of 0.1 gives the alpha 0.5 that the plain fade test expects.
    EXPECT_FLOAT_EQ(g_subLocationFadeTime, 0.2f);
}

TEST_F(LocationFormTest, AFullScreenCloseUpParksItsAncestorsAndReturnsThemInReverse)
{
    GameMainForm* game = Open("loc_a");
    cLocationForm* location = game->GetLocation();
    cSubLocationList* list = location->GetSubLocations();
    cLocationForm* closeUp = list->GetOrCreate("loc_a_cu");
    // Set before Open, as the parking belongs to the opening. The names are gathered without the
    // holder of parked children and without the close-up, the two that stay under the location.
    closeUp->SetFullscreen(true);
    std::vector<std::string> before;
    for (const auto& child : location->GetChildren())
        if (child.get() != location->GetHidden() && child.get() != closeUp)
            before.push_back(child->GetName());

    list->Open(closeUp);
    ASSERT_TRUE(FramesUntil([&] { return closeUp->GetState() == cGameForm::kWorking; }));
    std::vector<std::string> parked;
    for (const auto& child : location->GetHidden()->GetChildren())
        parked.push_back(child->GetName());
    EXPECT_EQ(parked, before);
    EXPECT_EQ(closeUp->GetParent(), location);  // never parked
    EXPECT_EQ(location->GetHidden()->GetParent(), location);

    // The children are back as soon as Close returns, with no frame in between, although the
    // close-up may still be fading. They return last one first: x, y, z parked come back as z, y,
    // x.
    list->Close(false);
    EXPECT_TRUE(location->GetHidden()->GetChildren().empty());
    std::vector<std::string> after;
    for (const auto& child : location->GetChildren())
        if (child.get() != location->GetHidden() && child.get() != closeUp)
            after.push_back(child->GetName());
    EXPECT_EQ(after, std::vector<std::string>(before.rbegin(), before.rend()));
}

TEST_F(LocationFormTest, PathsPreferAScriptableOwnerAndNameListsKeepRegistrationOrder)
{
    // Names repeat on purpose: two "box" objects at different depths, and two "lid" objects of
    // which one lies in the nested scriptable "jar".
    WriteScene("loc_p", LocationScene("loc_p",
                                      "<object name=\"box\"><object name=\"lid\"/></object>"
                                      "<object name=\"shelf\"><object name=\"jar\" scriptable=\"true\">"
                                      "<object name=\"lid\"/></object><object name=\"box\" scriptable=\"true\"/>"
                                      "</object>"));
    AddScript("loc_p", kIdleScript);
    GameMainForm* game = Open("loc_p");
    cLocationForm* location = game->GetLocation();
    cGameObject* root = location->GetSceneRoot();
    cGameObject* jar = root->FindChild("shelf")->FindChild("jar");
    cGameObject* shelfBox = root->FindChild("shelf")->FindChild("box");

    // A child added to the scene root later is not scriptable: the scriptable "jar" is taken
    // over it, while a name no scriptable has is a path below the root.
    auto* lateJar = new cGameObject("jar", root);
    new cGameObject("lid", lateJar);
    // The first name of a path is looked up among the scriptables, so "jar" means the one on the
    // shelf although "lateJar" sits directly under the root. The full path from "shelf" leads to
    // the same lid, and an unknown first name gives null.
    EXPECT_EQ(location->FindScriptable("jar.lid"), jar->FindChild("lid"));
    EXPECT_EQ(location->FindScriptable("jar"), jar);
    EXPECT_EQ(location->FindScriptable("shelf.jar.lid"), jar->FindChild("lid"));
    EXPECT_EQ(location->FindScriptable("nothing.lid"), nullptr);
    EXPECT_EQ(location->FindObject("jar.lid"), jar->FindChild("lid"));

    std::vector<cGameObject*> boxes;
    location->FindObjectsByName("box", boxes);
    EXPECT_EQ(boxes, (std::vector<cGameObject*>{root->FindChild("box"), shelfBox}));
    std::string path;
    // A path starts below the scene root and leaves out the root's own name. The location form is
    // not in its scene, so asking for its path fails.
    EXPECT_TRUE(location->GetPath(jar->FindChild("lid"), path));
    EXPECT_EQ(path, "shelf.jar.lid");
    EXPECT_FALSE(location->GetPath(location, path));
    // The record keeps the short name of the nested scriptable with its full path.
    EXPECT_EQ(Record("loc_p").m_aliases.at("jar"), "shelf.jar");
}

TEST_F(LocationFormTest, FadesJournalInListOrderAndACancelJournalsNothing)
{
    GameMainForm* game = Open("loc_b");
    cLocationForm* location = game->GetLocation();
    WriteScene("loc_f", LocationScene("loc_f", "<object name=\"p\"/><object name=\"q\"/><object name=\"r\"/>"));
    AddScript("loc_f", kIdleScript);
    SwitchTo(game, "loc_f");
    location = game->GetLocation();
    // The first entry has journaled lines of its own; this marks where they end, so that just the
    // lines of the fades are compared.
    const size_t start = Record("loc_f").m_commands.size();
    // "q" is started before "p", against their order in the scene, so the journal shows which of
    // the two orders counts.
    location->StartFade(Object("q"), false, 0, 0.2f);
    location->StartFade(Object("p"), true, 0, 0.2f);
    location->StartFade(Object("r"), false, 0, 0.2f);
    location->CancelFade(Object("r"));
    // One step longer than the 0.2 second fades ends both in the same update. "r" was cancelled
    // before it, so it leaves no lines.
    location->GetDelayManager()->Update(0.3f);
    const std::vector<std::string> journal = JournalLines(Record("loc_f"));
    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<std::ptrdiff_t>(start), journal.end()),
              (std::vector<std::string>{"6 q false", "4 q 0.000000", "6 p true", "4 p 1.000000"}));
    EXPECT_FALSE(Object("r")->IsVisible());
}

TEST_F(LocationFormTest, EachLocationMakesTheSkipFormOnceForTheFormList)
{
    // Written before the game opens, because the location makes its skip form from this scene
    // while it is being set up.
    WriteScene("form_dialog_shadow", "<m><object name=\"shadow\"><object name=\"skip\"/></object></m>");
    GameMainForm* game = Open("loc_a");
    cLocationForm* location = game->GetLocation();
    cSkipButtonForm* skip = location->GetSkipForm();
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->GetName(), "form_dialog_shadow");
    EXPECT_EQ(skip->GetParent(), location);
    EXPECT_NE(skip->GetSkip(), nullptr);
    EXPECT_EQ(game->GetFormList()->Find("form_dialog_shadow"), skip);
    // Listed already: a close-up makes none.
    EXPECT_EQ(location->GetSubLocations()->GetOrCreate("loc_a_cu")->GetSkipForm(), nullptr);
    // The switch clears the list; the next location makes its own.
    SwitchTo(game, "loc_b");
    ASSERT_NE(game->GetLocation()->GetSkipForm(), nullptr);
    EXPECT_EQ(game->GetFormList()->Find("form_dialog_shadow"), game->GetLocation()->GetSkipForm());
}

TEST_F(LocationFormTest, ASceneWithoutANodeGetsNoLogicAndLoadsNoScenario)
{
    WriteScene("empty_loc", "<m/>");
    // Cleared so that the count below covers this location alone: two lines name it by the time
    // LoadScenario has failed.
    m_log.clear();
    auto* location = new cLocationForm("empty_loc", GetObjectManager()->GetRoot());
    EXPECT_EQ(location->GetLogic(), nullptr);
    EXPECT_EQ(location->GetSceneRoot(), nullptr);
    EXPECT_NE(location->GetIspyEffects(), nullptr);
    EXPECT_FALSE(location->LoadScenario());
    EXPECT_EQ(LogCount("empty_loc"), 2u);
    // The form must stand a full round of show, update and hide without logic or scene root. The
    // update after Hide covers the closing state as well.
    location->Show();
    location->Update(0.1f);
    location->Hide();
    location->Update(0.1f);
    delete location;
}

using LocationFormDeathTest = LocationFormTest;

// The suite's name ends in "DeathTest", which makes googletest run it ahead of the ordinary
// suites.
TEST_F(LocationFormDeathTest, AMissingSceneOrScenarioEndsTheGame)
{
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, SetUp included, up to the statement under test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's stderr, so the log has to be sent there first. No
    // scene "loc_x" has been written yet, which makes the constructor itself end the process with
    // code 3.
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            new cLocationForm("loc_x", nullptr);
        }, ::testing::ExitedWithCode(3), "missing location scene: loc_x");
    // With the scene in place the next start gets further and stops at the missing script.
    WriteScene("loc_x", LocationScene("loc_x", ""));
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            OpenGame("loc_x");
        }, ::testing::ExitedWithCode(3),
                "Can not load scenario for location \"loc_x\" - check the scenario \\(there is no script of that name\\)");
    // A script file cut before its first element: the warning and the fatal line name the file.
    m_dir.WriteFile("scripts/loc_x.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- the study");
    // The death test's process has a folder of its own: its path ends the same.
    const std::string pattern = "\\\\scripts\\\\loc_x\\.xml";
    // The script is registered inside the statement, so it exists in the child alone. In the
    // expected text "(.|\n)*" lets other lines stand between the warning and the fatal line, and
    // the path is matched by its end in both.
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            (new cXmlResource("loc_x", cResourceLocation(cSharedRef<cStream>(),
                                                         m_dir.EnginePath() + "\\scripts\\loc_x.xml", "", false)))
                ->Register();
            OpenGame("loc_x");
        }, ::testing::ExitedWithCode(3),
                pattern + "\" is cut short: its data ends inside a comment of line 2(.|\n)*"
                "Can not load scenario for location \"loc_x\" - check the scenario \\([^)]*" + pattern + "\\)");
}
