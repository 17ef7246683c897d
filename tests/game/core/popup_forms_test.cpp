// The forms scripts open over a location and wait on (press-key and scene forms, through the
// form cache), and the loading form the loaders show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/input_manager.h"
#include "engine/objects/game_text.h"
#include "engine/objects/loading_thread.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/dynamic_mesh.h"
#include "game/core/game_form_cache.h"
#include "game/core/loading_form.h"
#include "game/core/press_key_form.h"
#include "game/core/scene_form.h"
#include "platform/window/key_codes.h"
#include "tests/game/core/location_test_support.h"

namespace {

// A scene whose object "root" carries `parts` (none when empty) and, unless `clip` is empty, a
// 3 s motion clip of that name.
std::string PopupScene(const std::string& parts, const std::string& clip, const std::string& rootName = "root")
{
    // The text closes the object's start tag itself and leaves the clip's element open after its
    // slash. The ending shared by both cases in the return line then closes the clip when there is
    // one, and the object's start tag when there is none.
    const std::string motion =
        clip.empty() ? "" : " motion=\"anim.move\"><add_motion name=\"" + clip + "\" first=\"0\" last=\"3\" length=\"3\"/";
    const std::string attribute = parts.empty() ? "" : " parts=\"" + parts + "\"";
    return "<m><object name=\"" + rootName + "\"" + attribute + motion + "></object></m>";
}

// A loader that does nothing but live: the loading form shows while it exists.
class cIdleLoader : public cLoadingThread {
public:
    cIdleLoader() : cLoadingThread(true) {}
    // Stopped here and not left to the base, since by then the part of the object that overrides
    // Run would be gone.
    ~cIdleLoader() override { Stop(); }
    bool Run() override { return false; }
};

// Opens a running game in the location "hall" and works with its form cache, so the forms get
// their input, focus and time through real frames. The helpers separate the input pass from the
// update, because a popup is closed in the one and hidden in the other.
class PopupFormsTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        // All scenes and the script are written before the game opens, since the location is
        // loaded from them.
        WriteScene("hall", LocationScene("hall", "<object name=\"door\"/>"));
        AddScript("hall", "<r><s name=\"startup\"/></r>");
        WriteScene("comic", PopupScene("3", "show"));
        WriteScene("cut", PopupScene("", "main", "picture"));
        GameMainForm* game = OpenGame("hall");
        // Waits until the location is there and settled; a popup shown earlier would compete with
        // the loading. A failure here is fatal, so no test body runs on a half-open game.
        ASSERT_TRUE(FramesUntil([game] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == 2;
        }));
        m_hall = game->GetLocation();
        m_cache = game->GetFormCache();
        ASSERT_NE(m_cache, nullptr);
    }
    // The next input tables: the primary button down or up, Escape down when asked.
    void SetInput(bool press, bool escape = false)
    {
        for (int slot : {cInputManager::SLOT_MOUSE, cInputManager::SLOT_KEYBOARD}) {
            cInputDeviceTable& table = GetInputManager()->m_tables[slot];
            // Exchanged first, so the state of the last step becomes the previous one. The table
            // that comes in may hold older keys and is cleared, leaving down only what is asked
            // for below. Two presses in a row are thus one press held.
            table.Exchange();
            std::fill_n(table.m_current, 256, 0);
        }
        GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[0] = press ? 0x80 : 0;
        GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD].m_current[KEY_ESCAPE] = escape ? 0x80 : 0;
    }
    // A frame on those tables.
    void Step(float dt, bool press = false, bool escape = false)
    {
        SetInput(press, escape);
        Frame(dt);
    }
    // The input pass alone.
    void InputPass(bool press, bool escape = false)
    {
        SetInput(press, escape);
        // Without an update after it, a test can look at the form between the closing press and
        // the hide it causes.
        GetObjectManager()->DispatchInput();
    }
    // A press edge and its release, no time passing.
    void Click()
    {
        // The release has its own frame so that the next Click makes a new press edge.
        Step(0.0f, true);
        Step(0.0f);
    }
    void Steps(int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
            Step(dt);
    }
    static float Alpha(cGameObject* object) { return object->GetTransform().m_color[3]; }
    static bool IsModalTop(cGameObject* form) { return GetObjectManager()->GetModalTop() == form; }
    cPressKeyForm* ShowComic(const std::string& name)
    {
        // A form has to be added to the cache under its name before it can be shown by that name.
        m_cache->AddPressKeyForm(name);
        auto* form = dynamic_cast<cPressKeyForm*>(m_cache->ShowPressKeyForm(name));
        // Not fatal, because a function that returns a value cannot use the fatal form; callers
        // assert the pointer themselves.
        EXPECT_NE(form, nullptr) << name;
        return form;
    }

    cLocationForm* m_hall = nullptr;
    cGameFormCache* m_cache = nullptr;
};

// Follows one form from its construction through its three parts and the fading line to the
// closing press.
TEST_F(PopupFormsTest, APressKeyFormPlaysItsPartsClickByClickThenAsksForAKey)
{
    auto* form = new cPressKeyForm("comic", m_hall);
    cGameText* text = form->GetText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetName(), "press_key");
    EXPECT_EQ(text->GetParent(), form->FindChild("root"));
    EXPECT_EQ(text->GetTextRenderObject().GetAlignment(), cDynamicMesh::kAlignCenter);
    const cVector3 at = text->GetTransform().m_localMatrix.GetTranslation();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 10.0f);
    EXPECT_EQ(at.z, -500.0f);
    // The 3 s of "show" divided by the three parts of the scene.
    EXPECT_FLOAT_EQ(form->GetPartLength(), 1.0f);

    // Shown: the boxes go, the text is transparent, the form in front with its place kept.
    CreateMessageBoxes();
    Frame();
    ShowOkBox(L"title", L"text");
    // The box has to be open first, or finding it on its way out after Show would prove nothing.
    ASSERT_TRUE(GetOkBox()->IsOpen());
    // A place of its own lets the check below tell what Show changes: x and y are kept, while z
    // goes from -3 to -1100, in front of the location.
    form->GetTransform().m_localMatrix.MakeTranslation({5.0f, 7.0f, -3.0f});
    form->GetTransform().m_worldDirty = true;
    GetObjectManager()->RefreshFlags(form);
    form->Show();
    EXPECT_EQ(GetOkBox()->GetState(), cGameForm::kDisappear);
    EXPECT_TRUE(form->IsPopupOpen());
    EXPECT_TRUE(IsModalTop(form));
    EXPECT_EQ(Alpha(text), 0.0f);
    GetObjectManager()->RefreshFlags(form);
    const cVector3 place = form->GetTransform().m_worldMatrix.GetTranslation();
    EXPECT_FLOAT_EQ(place.x, 5.0f);
    EXPECT_FLOAT_EQ(place.y, 7.0f);
    EXPECT_FLOAT_EQ(place.z, -1100.0f);

    // The first working update starts "show"; presses jump to the next part boundary.
    Step(0.0f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(form->IsMotionPlaying("show"));
    // At 0.5 s the clip is in its first part, so the press jumps to 1 s. Two more steps bring it
    // to 1.2 s, and the next press goes to 2 s. The presses pass no time themselves, so the jump
    // is all that moves the clip.
    Steps(5);
    Step(0.0f, true);
    EXPECT_NEAR(form->GetMotionTime("show"), 1.0f, 1e-4f);
    Steps(2);
    Step(0.0f, true);
    EXPECT_NEAR(form->GetMotionTime("show"), 2.0f, 1e-4f);
    EXPECT_TRUE(form->IsPopupOpen());

    // After "show" the line fades in over 0.8 s.
    for (int i = 0; i < 20 && !form->IsTextFading(); ++i)
        Step(0.1f);
    // The last part takes about ten steps from 2 s to the end; the loop allows twice that and
    // stops as soon as the fade begins.
    ASSERT_TRUE(form->IsTextFading());
    EXPECT_FALSE(form->IsMotionPlaying("show"));
    // The fade has begun but no time has gone into it yet.
    EXPECT_EQ(Alpha(text), 0.0f);
    // Four steps are 0.4 s, half of the fade, and four more complete it.
    Steps(4);
    EXPECT_NEAR(Alpha(text), 0.5f, 1e-4f);
    Steps(4);
    EXPECT_NEAR(Alpha(text), 1.0f, 1e-4f);

    // The next press closes it at the following update.
    InputPass(true);
    // The input pass only marks the popup closed. Its state changes in the next update, where it
    // also gives up its place as the top modal form.
    EXPECT_FALSE(form->IsPopupOpen());
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    GetObjectManager()->Update(0.0f);
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
    EXPECT_FALSE(IsModalTop(form));
}

// Runs scenes with missing or senseless part counts through the same clicks. Whatever the scene
// says, a press may only move the clip forward, never beyond its end, and the form must still be
// possible to close.
TEST_F(PopupFormsTest, BadPartsNeverJumpPastTheEndOrBackwards)
{
    struct cCase {
        const char* what;
        std::string scene;
        float partLength;  // "show" lasts 3 s
        bool text;
    };
    // A count that is zero, negative, absent or no number is treated as one part, so the first
    // press goes straight to the end at 3 s. Without "show" there is no length to divide, and
    // without "root" there is nothing to hang the text on.
    const cCase cases[] = {
        {"parts 0", PopupScene("0", "show"), 3.0f, true},
        {"parts -2", PopupScene("-2", "show"), 3.0f, true},
        {"parts x", PopupScene("x", "show"), 3.0f, true},
        {"no parts", PopupScene("", "show"), 3.0f, true},
        {"parts 2", PopupScene("2", "show"), 1.5f, true},
        {"no show", PopupScene("3", ""), 0.0f, true},
        {"no root", PopupScene("3", "show", "frame"), 3.0f, false},
    };
    int index = 0;
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a name of its own, so the cache cannot hand back the form of an earlier
        // scene.
        const std::string name = "comic_" + std::to_string(index++);
        WriteScene(name, c.scene);
        cPressKeyForm* form = ShowComic(name);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GetParent(), m_hall);
        EXPECT_EQ(form->GetText() != nullptr, c.text);
        EXPECT_FLOAT_EQ(form->GetPartLength(), c.partLength);
        Step(0.0f);
        // Brings the clip to 0.2 s, inside the first part in every case that has a clip.
        Steps(2);
        // Presses while "show" runs: the first to the next boundary, later ones at most to the end.
        for (int press = 0; press < 2 && !form->IsTextFading(); ++press) {
            // With two parts the presses go from 0.2 s to 1.5 s and then to 3 s. With one part the
            // first press is already at the end.
            const float before = form->GetMotionTime("show");
            Click();
            const float after = form->GetMotionTime("show");
            // A division by a part count of zero would show up here as an infinite time.
            EXPECT_TRUE(std::isfinite(after));
            EXPECT_GE(after, before);
            EXPECT_LE(after, 3.0f);
        }
        // Two presses pass two parts but stop at the end of the clip: two parts of 1.5 s give 3 s,
        // and with one part the 6 s are cut to 3 s. Without a clip there is no time to compare.
        if (c.partLength > 0.0f) {
            EXPECT_NEAR(form->GetMotionTime("show"), std::min(3.0f, 2.0f * c.partLength), 1e-4f);
        }
        // It still ends: the line fades in and a press closes the form.
        for (int i = 0; i < 40 && !form->IsTextFading(); ++i)
            Step(0.1f);
        EXPECT_TRUE(form->IsTextFading());
        // A whole click runs the update as well, so the form is both closed and out of kWorking
        // afterwards.
        Click();
        EXPECT_FALSE(form->IsPopupOpen());
        EXPECT_NE(form->GetState(), cGameForm::kWorking);
        EXPECT_FALSE(IsModalTop(form));
    }
}

TEST_F(PopupFormsTest, ASceneFormPlaysMainAndClosesOnEscapeOnlyAfterTwoSeconds)
{
    m_cache->AddSceneForm("cut");
    // Forgets the cursors requested while the game opened, so the list below holds only what
    // showing the form asked for.
    m_companions.m_cursor.m_cursors.clear();
    auto* form = dynamic_cast<cSceneForm*>(m_cache->ShowSceneForm("cut"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), m_hall);
    EXPECT_EQ(m_companions.m_cursor.m_cursors, std::vector<std::string>{"cursor"});
    EXPECT_TRUE(form->IsPopupOpen());
    EXPECT_TRUE(IsModalTop(form));
    GetObjectManager()->RefreshFlags(form);
    // Further in front than a press-key form, which goes to -1200's neighbour at -1100.
    EXPECT_FLOAT_EQ(form->GetTransform().m_worldMatrix.GetTranslation().z, -1200.0f);

    Step(0.0f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(form->IsMotionPlaying("main"));
    Steps(15);
    // Both a button press and Escape are tried before the delay has run out, and neither may close
    // the form.
    Step(0.0f, true);  // 1.5 s: too early
    Step(0.0f, false, true);
    EXPECT_TRUE(form->IsPopupOpen());

    // A modal form above takes the input: "main" and the delay stand still.
    auto* above = new cModalForm("above", m_hall);
    above->Show();
    // The clip's time and the remaining delay are kept from the moment the other form goes on top;
    // a full second of frames must leave both exactly as they were.
    const float time = form->GetMotionTime("main");
    const float delay = form->GetCloseDelay();
    Steps(10);
    EXPECT_EQ(form->GetMotionTime("main"), time);
    EXPECT_EQ(form->GetCloseDelay(), delay);
    above->Hide();

    // The second spent under the other form does not count: 1.5 s and 0.6 s make 2.1 s. The 3 s
    // clip is still running then, so it can only be Escape that closes the form below.
    Steps(6);  // 2.1 s
    EXPECT_LT(form->GetCloseDelay(), 0.0f);
    InputPass(false, true);
    EXPECT_FALSE(form->IsPopupOpen());
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    GetObjectManager()->Update(0.0f);
    // As with the press-key form, the input pass closes the popup and the update after it hides
    // it.
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
    EXPECT_FALSE(IsModalTop(form));
}

TEST_F(PopupFormsTest, ASceneFormLeavesWhenMainEndsOrAtOnceWithoutIt)
{
    // A scene without any clip, so there is no "main" to wait for.
    WriteScene("still", PopupScene("", ""));
    for (const char* name : {"cut", "still"}) {
        SCOPED_TRACE(name);
        m_cache->AddSceneForm(name);
        cModalPopupForm* form = m_cache->ShowSceneForm(name);
        ASSERT_NE(form, nullptr);
        Step(0.0f);
        ASSERT_EQ(form->GetState(), cGameForm::kWorking);
        // Thirty steps of 0.1 s play the whole 3 s and the form is still working after them; the
        // following frame notices the end and hides it. The still scene has nothing to play and
        // goes in its first frame after the one that made it work.
        const int frames = std::string(name) == "cut" ? 30 : 0;
        Steps(frames);
        if (frames > 0) {
            EXPECT_EQ(form->GetState(), cGameForm::kWorking);
        }
        Step(0.1f);
        EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
        EXPECT_FALSE(form->IsPopupOpen());
        EXPECT_FALSE(IsModalTop(form));
    }
}

TEST_F(PopupFormsTest, TheLoadingFormShowsItsProgressWhileALoaderLives)
{
    // The scene's name is the one the loading form asks for, and its clip is the progress that is
    // started with a loader.
    WriteScene("loading", PopupScene("", "progress", "spinner"));
    // Clears any form registered earlier, so the check below can tell that creating one does not
    // register it yet.
    cLoadingThread::SetLoadingForm(nullptr);
    cLoadingForm* form = CreateLoadingForm();
    EXPECT_EQ(form->GetParent(), nullptr);
    EXPECT_EQ(cLoadingThread::GetLoadingForm(), nullptr) << "registered only once attached";
    // The frame attaches the form to the camera and only then registers it, so no loader can show
    // a form that is not yet in the scene.
    Frame();
    EXPECT_EQ(form->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_EQ(form->GetName(), "loading");
    EXPECT_NE(form->FindChild("spinner"), nullptr);
    ASSERT_EQ(cLoadingThread::GetLoadingForm(), form);
    EXPECT_FALSE(form->IsVisible());
    {
        // The loader lives just for this block. Creating it shows the form and destroying it hides
        // the form, both at once and without a frame in between.
        cIdleLoader loader;
        EXPECT_EQ(form->GetState(), cGameForm::kAppear);
        EXPECT_TRUE(form->IsMotionPlaying("progress"));
    }
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
    // Hiding takes time: the form is in kDisappear first and invisible only after these two steps.
    Steps(2);
    EXPECT_FALSE(form->IsVisible());
    // The registration is static and would outlive this test, leaving later loaders with a form
    // that is gone.
    cLoadingThread::SetLoadingForm(nullptr);
}

}  // namespace
