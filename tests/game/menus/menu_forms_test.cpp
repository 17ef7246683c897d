// The menus' small forms: the high-score window's rows, the about box, the credits roll over the
// main menu, the help question, and the makers the lower layers reach them through.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_profile.h"
#include "game/core/menu_extras.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_forms.h"
#include "game/core/screen_manager.h"
#include "game/menus/about_form.h"
#include "game/menus/credits_form.h"
#include "game/menus/high_scores.h"
#include "game/menus/high_scores_form.h"
#include "game/menus/level_select_form.h"
#include "game/menus/menu_form_makers.h"
#include "tests/game/core/screen_test_support.h"
#include "tests/game/menus/menus_test_support.h"

namespace {

// The menu calls the credits make, as lines.
struct cRecordingMenuCalls : cScreenForms {
    // Both overrides ignore the form and only note the call, so a test can compare the calls and
    // their order in a single check.
    void RefreshButtons(cGameForm*) override { lines.push_back("refresh"); }
    void PlayAmbience(cGameForm*, bool on) override { lines.push_back(on ? "ambience on" : "ambience off"); }
    std::vector<std::string> lines;
};

// What a text object shows.
std::string Text(cGameObject* object)
{
    auto* text = dynamic_cast<cGameText*>(object);
    return text != nullptr ? WideToUtf8String(text->GetTextRenderObject().GetText()) : "<none>";
}

// The rows of a high-score model: `rows` numbers, each row "-" until written.
std::string ScoresScene(const std::vector<int>& rows, bool withBack = true)
{
    // Without back the same rows sit under "panel", so the form does not find them and they keep
    // their "-".
    std::string xml = "<m><object name=\"" + std::string(withBack ? "back" : "panel") + "\">";
    for (int n : rows)
        xml += "<text name=\"high_scores_" + std::to_string(n) + "\" text=\"-\"/><text name=\"player_" +
               std::to_string(n) + "\" text=\"-\"/>";
    return xml + "<object name=\"ok\"/></object></m>";
}

// Writes the scenes the forms load, and adds a hand-driven mouse and a main menu that only records
// what it is told.
class MenuFormsTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        // Otherwise the camera would set the pointer ray itself, and the cursor test places the
        // ray by hand.
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        LoadTexts(DefaultScoreTexts({"1000", "900", "800", "700", "600", "500", "400", "300", "200", "100"}));
        LoadTexts({{"about/about_version", "Version"}});
        WriteScene("about", "<m><object name=\"window\"><object name=\"ok\"/><text name=\"text_version\"/></object></m>");
        // The clip lengths matter to the credits tests: the roll takes 1 s and the disappearing
        // 0.5 s.
        WriteScene("credits_scene", "<m><object name=\"roll\" motion=\"anim.move\">"
                                    "<add_motion name=\"movie_credits\" first=\"0\" last=\"3\" length=\"1\"/>"
                                    "<add_motion name=\"disappear\" first=\"0\" last=\"3\" length=\"0.5\"/>"
                                    "<text name=\"text_version\"/></object></m>");
        WriteScene("select_level", "<m><object name=\"window_profile_small\"><object name=\"yes\"/>"
                                   "<object name=\"no\"/></object></m>");
    }
    // The recorder is a member of the test, so it is unhooked before the base class tears down the
    // objects that may call it. Asking IsCreated first keeps the manager from being created just
    // to stop its loaders.
    void TearDown() override
    {
        SetScreenForms(nullptr);
        if (cScreenManager::IsCreated())
            GetScreenManager()->StopLoaders();
        cScreenStageTest::TearDown();
    }

    // The input tables of a new frame: the primary button down or up, the last frame's kept.
    static void Button(bool down)
    {
        // A press is a change between two frames. Exchange makes the last state the previous one,
        // the copy carries it over, and then only the primary button is changed. Calling this
        // twice with true gives one press followed by a held button.
        cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        mouse.Exchange();
        std::memcpy(mouse.m_current, mouse.m_previous, 256);
        mouse.m_current[0] = down ? 0x80 : 0;
    }
    // One frame: input pass, then the update.
    static void Frame(float dt, bool down = false)
    {
        // Input goes first, so a press acts on the state the form reached in the frame before.
        Button(down);
        GetObjectManager()->DispatchInput();
        GetObjectManager()->Update(dt);
    }
    // The main menu in screen 1's slot, shown, its calls recorded.
    cGameForm* MainMenu()
    {
        WriteScene("rt_screen_fade", EffectScene("fade", "0.3"));
        WriteScene("mainmenu", "<m><object name=\"picture\"/></m>");
        // The recorder has to be in place before the menu is shown, because showing it may already
        // make calls.
        SetScreenForms(&m_menuCalls);
        GetScreenFade();
        // The preload steps run on a thread of their own, as a loader would run them. It is joined
        // at once, so nothing below runs beside it.
        std::thread worker([] {
            for (int i = 0; i < 3; ++i)
                GetScreenManager()->PreloadStep();
        });
        worker.join();
        GetScreenManager()->ShowMainMenu();
        Frame(0.0f);
        // Drops the calls made by showing the menu, so the tests see only those the credits cause.
        m_menuCalls.lines.clear();
        return GetScreenManager()->GetSlot(cScreenManager::kMainMenu).GetForm();
    }

    cRecordingMenuCalls m_menuCalls;
};

// Each row object shows the entry of its own number, however many rows the model has.
TEST_F(MenuFormsTest, HighScoreRowsShowTheBestEntriesWhereTheModelHasRows)
{
    // 1500 becomes the first row and pushes out the tenth default, so Name 01 moves to row 2 and
    // the list ends with Name 09 at 200.
    ASSERT_TRUE(GetHighScores()->AddScore(1500, L"Ann"));
    // In the expected rows an empty pair means the model has no such row, and "-" means the form
    // must leave the text alone. Without row 3, row 4 still shows the fourth entry, 800: the
    // entries do not close up.
    const struct {
        const char* what;
        std::string scene;
        std::vector<std::pair<std::string, std::string>> rows;  // row objects' texts, by number
    } cases[] = {
        {"all ten", ScoresScene({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         {{"1500", "Ann"}, {"1000", "Name 01"}, {"900", "Name 02"}, {"800", "Name 03"}, {"700", "Name 04"},
          {"600", "Name 05"}, {"500", "Name 06"}, {"400", "Name 07"}, {"300", "Name 08"}, {"200", "Name 09"}}},
        {"rows 1 to 5", ScoresScene({1, 2, 3, 4, 5}),
         {{"1500", "Ann"}, {"1000", "Name 01"}, {"900", "Name 02"}, {"800", "Name 03"}, {"700", "Name 04"}}},
        {"no row 3", ScoresScene({1, 2, 4}), {{"1500", "Ann"}, {"1000", "Name 01"}, {"", ""}, {"800", "Name 03"}}},
        {"no back", ScoresScene({1, 2}, false), {{"-", "-"}, {"-", "-"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScene("high_scores", c.scene);
        // The constructor only queues the form under the root. It has no parent until the next
        // frame, which also fills the rows and leaves the form hidden.
        auto* form = new HighScoresForm(GetObjectManager()->GetRoot());
        EXPECT_EQ(form->GetName(), "highscore_screen");
        EXPECT_EQ(form->GetParent(), nullptr);  // queued
        Frame(0.0f);
        EXPECT_EQ(form->GetParent(), GetObjectManager()->GetRoot());
        EXPECT_EQ(form->GetState(), cGameForm::kHidden);
        cGameObject* panel = form->FindChild(c.scene.find("\"back\"") != std::string::npos ? "back" : "panel");
        ASSERT_NE(panel, nullptr);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            if (c.rows[i].first.empty()) {
                EXPECT_EQ(panel->FindChild("high_scores_" + n), nullptr);
                continue;
            }
            EXPECT_EQ(Text(panel->FindChild("high_scores_" + n)), c.rows[i].first) << n;
            EXPECT_EQ(Text(panel->FindChild("player_" + n)), c.rows[i].second) << n;
        }
        // "back/ok" hides it.
        form->Show();
        // In the case without "back" the path finds nothing and the click is left out.
        if (cGameObject* ok = form->FindByPath("back/ok")) {
            ok->FireEvent("on_click");
            EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
        }
        delete form;
    }
}

// Both forms write the same version line. The about box is made through the creator the lower
// layer uses, the credits directly.
TEST_F(MenuFormsTest, TheAboutBoxAndTheCreditsShowTheVersionLine)
{
    EXPECT_EQ(GetVersionLine(), "Version 1.0.0");
    // The maker lives on this stack, so the creator is set back to null as soon as the form has
    // been made.
    cMenuFormMakers makers;
    SetAboutFormCreator(&makers);
    cGameForm* made = GetAboutFormCreator().CreateAboutForm();
    SetAboutFormCreator(nullptr);
    auto* about = dynamic_cast<AboutForm*>(made);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetName(), "about");
    Frame(0.0f);
    EXPECT_EQ(about->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_EQ(Text(about->FindDescendant("text_version")), "Version 1.0.0");
    // The reference turns null when the form is destroyed, which the end of this check relies on:
    // after the click the about box disappears and deletes itself, with no delete here.
    cObjectRef<cGameForm> alive(about);
    about->Show();
    Frame(0.1f);
    EXPECT_EQ(about->GetState(), cGameForm::kWorking);
    about->FindDescendant("ok")->FireEvent("on_click");
    EXPECT_EQ(about->GetState(), cGameForm::kDisappear);
    for (int i = 0; i < 4 && alive.Get() != nullptr; ++i)
        Frame(0.1f);
    EXPECT_EQ(alive.Get(), nullptr);

    auto* credits = new CreditsForm();
    EXPECT_EQ(credits->GetName(), "credits_scene");
    // Unlike the about box, the credits have their parent and their text without a frame in
    // between.
    EXPECT_EQ(credits->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_EQ(Text(credits->FindDescendant("text_version")), "Version 1.0.0");
    delete credits;
}

// Follows both ways out of the credits. Each must bring the menu back once, with the buttons
// refreshed before the ambience starts again.
TEST_F(MenuFormsTest, TheCreditsHideTheMenuWhileTheyWorkAndCloseOnAPressOrAtTheEnd)
{
    cGameForm* menu = MainMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsVisible());
    const struct {
        const char* what;
        float pressAfter;  // seconds of working before the press; < 0: none
    } cases[] = {{"the end of the roll", -1.0f}, {"a press", 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The menu is shared by both cases, so the calls of the previous one are cleared.
        m_menuCalls.lines.clear();
        auto* credits = new CreditsForm();
        cObjectRef<cGameForm> alive(credits);
        credits->Show();
        EXPECT_TRUE(credits->IsMotionPlaying(CreditsForm::kClip));
        Frame(0.0f);
        ASSERT_EQ(credits->GetState(), cGameForm::kWorking);
        // The menu is hidden only when the credits reach the working state, and the ambience stops
        // at the same moment.
        EXPECT_FALSE(menu->IsVisible());
        EXPECT_EQ(m_menuCalls.lines, std::vector<std::string>{"ambience off"});
        if (c.pressAfter >= 0.0f) {
            // This frame has the button up, so the next one counts as a press.
            Frame(c.pressAfter);
            Frame(0.0f, true);
        } else {
            // The 1 s roll.
            int frames = 0;
            // The roll takes 1 s, so ten steps of 0.1 s are the least it can need. Up to two more
            // are allowed for rounding and for the frame that notices the end, and the limit of 15
            // keeps a stuck roll from looping on.
            for (; frames < 15 && credits->GetState() == cGameForm::kWorking; ++frames)
                Frame(0.1f);
            EXPECT_GE(frames, 10);
            EXPECT_LE(frames, 12);
        }
        EXPECT_EQ(credits->GetState(), cGameForm::kDisappear);
        // The menu is back as soon as the credits start to disappear, not when they are gone.
        EXPECT_TRUE(menu->IsVisible());
        // A second press while it disappears changes nothing.
        Frame(0.0f, false);
        Frame(0.0f, true);
        EXPECT_EQ(m_menuCalls.lines, (std::vector<std::string>{"ambience off", "refresh", "ambience on"}));
        // Disappearing takes 0.5 s, about five of these frames. After it the form must have
        // destroyed itself.
        for (int i = 0; i < 10 && alive.Get() != nullptr; ++i)
            Frame(0.1f);
        EXPECT_EQ(alive.Get(), nullptr);
    }
}

// Credits closed before they work have not hidden the menu or stopped its ambience, so they must
// not restore anything either.
TEST_F(MenuFormsTest, APressWhileTheCreditsAppearClosesThemAndLeavesTheMenuAlone)
{
    cGameForm* menu = MainMenu();
    ASSERT_NE(menu, nullptr);
    auto* credits = new CreditsForm();
    credits->Show();
    ASSERT_EQ(credits->GetState(), cGameForm::kAppear);
    // Only the input pass runs here. A whole frame would end with an update, and the point is to
    // have the press arrive while the form is still in kAppear.
    Button(true);
    GetObjectManager()->DispatchInput();
    EXPECT_EQ(credits->GetState(), cGameForm::kDisappear);
    Frame(0.1f);
    Frame(0.1f);
    // Checked after two more frames, so a late change to the menu would also be caught.
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_TRUE(m_menuCalls.lines.empty());
}

// Adds a profile manager to the menu fixture, because the answers are written to the current
// profile.
class LevelSelectTest : public MenuFormsTest {
protected:
    void SetUp() override
    {
        MenuFormsTest::SetUp();
        if (IsSkipped())
            return;
        GetSettings()->SetValue("engine_directory", m_dir.EnginePath() + "\\engine");
        m_dir.WriteFile("engine/.keep", "");
        GetProfileManager()->Init(&CreateGameProfile, nullptr, 7, 1);
    }
    // A working form asked through the screen forms' maker, the profile's help state set apart.
    LevelSelectForm* Ask()
    {
        cMenuFormMakers makers;
        // The maker hands back the base type, so the cast also checks that it built the right form
        // under the name it was given.
        auto* form = dynamic_cast<LevelSelectForm*>(makers.CreateLevelSelectForm("difficultyMenu", GetObjectManager()->GetRoot()));
        EXPECT_NE(form, nullptr);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so the check is an EXPECT and an early return.
        if (form == nullptr)
            return nullptr;
        EXPECT_EQ(form->GetName(), "difficultyMenu");
        EXPECT_EQ(form->GetParent(), GetObjectManager()->GetRoot());
        // Leaves the form in kAppear. Callers run one frame to get it working, or use the state
        // before that on purpose.
        form->Show();
        return form;
    }
    static cGameProfile* Player()
    {
        // The profile is created on the first call only. Later calls reuse it, so the help state
        // is cleared each time to undo the previous answer.
        if (GetCurrentGameProfile() == nullptr) {
            GetProfileManager()->CreateProfile(L"Ann");
            GetProfileManager()->SelectProfile(L"Ann");
        }
        cGameProfile* profile = GetCurrentGameProfile();
        profile->m_tutorialEnabled = false;
        profile->m_helpDeclined = false;
        profile->GetVariable("global.show_help") = "";
        return profile;
    }
};

// Both answers enable the tutorial and set global.show_help. They differ only in m_helpDeclined,
// which is set by "no".
TEST_F(LevelSelectTest, BothAnswersTurnTheHelpOnOnlyNoMakesAnExpert)
{
    for (const char* answer : {"yes", "no"}) {
        SCOPED_TRACE(answer);
        cGameProfile* profile = Player();
        LevelSelectForm* form = Ask();
        ASSERT_NE(form, nullptr);
        cGameObject* button = form->FindByPath(std::string("window_profile_small/") + answer);
        // Not yet working: ignored.
        button->FireEvent("on_click");
        EXPECT_EQ(form->GetState(), cGameForm::kAppear);
        EXPECT_FALSE(profile->m_tutorialEnabled);
        // One empty frame takes the form from kAppear to kWorking, where the same click counts.
        Frame(0.0f);
        ASSERT_EQ(form->GetState(), cGameForm::kWorking);
        button->FireEvent("on_click");
        EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
        EXPECT_TRUE(profile->m_tutorialEnabled);
        EXPECT_EQ(profile->m_helpDeclined, std::string(answer) == "no");
        EXPECT_EQ(profile->FindVariable("global.show_help"), "true");
        // While it disappears a second answer changes nothing.
        profile->m_helpDeclined = !profile->m_helpDeclined;
        button->FireEvent("on_click");
        EXPECT_EQ(profile->m_helpDeclined, std::string(answer) != "no");
        delete form;
    }
}

// With no current profile there is nowhere to store the answer. The form must still close and must
// not fail on the null profile.
TEST_F(LevelSelectTest, WithoutAPlayerAnAnswerOnlyHides)
{
    ASSERT_EQ(GetCurrentGameProfile(), nullptr);
    LevelSelectForm* form = Ask();
    ASSERT_NE(form, nullptr);
    Frame(0.0f);
    form->FindByPath("window_profile_small/no")->FireEvent("on_click");
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
    delete form;
}

// The cursor is asked for only while the pointer is over one of the two buttons, not over the gap
// between them.
TEST_F(LevelSelectTest, TheCursorIsAskedOverEitherButton)
{
    LevelSelectForm* form = Ask();
    ASSERT_NE(form, nullptr);
    for (const char* name : {"yes", "no"}) {
        cGameObject* button = form->FindDescendant(name);
        // The scene gives the buttons no model, so each gets a flat square as its collision shape:
        // "yes" covers x from 0 to 100 and "no" from 200 to 300, both with y from 0 to 100.
        cCollisionPart square;
        square.kind = cCollisionPart::kPolygon;
        const float x = std::strcmp(name, "yes") == 0 ? 0.0f : 200.0f;
        square.points = {{x, 0, 0}, {x + 100, 0, 0}, {x + 100, 100, 0}, {x, 100, 0}};
        square.bounds = cBoundingBox({x, 0, 0}, {x + 100, 100, 0});
        button->GetTransform().m_collisionShape.SetPartData(square);
    }
    // The first point has the x of "yes" but lies far outside in y, and the second falls between
    // the squares. The last two are inside one button each.
    const struct {
        float x, y;
        const char* cursor;
    } points[] = {{50.0f, 500.0f, ""}, {150.0f, 50.0f, ""}, {50.0f, 50.0f, "cursor"}, {250.0f, 50.0f, "cursor"}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.x);
        // Cleared before each point, so a name found afterwards was asked for by this update.
        GetCursorSet()->SetCursor("");
        // The ray starts at z -10000 and runs 20000 along z, so it crosses the squares, which lie
        // at z 0.
        GetObjectManager()->SetPointerRay({{p.x, p.y, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
        form->Update(0.0f);
        EXPECT_EQ(GetCursorSet()->GetRequestedName(), p.cursor);
    }
    delete form;
}

} // namespace
