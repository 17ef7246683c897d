/*
 * Drives forms and loaders through their life a frame at a time and compares the states, hook
 * calls, sounds and mouse events they leave behind. Show selects state 1 and Hide state 3 at once,
 * while the steps from 1 to 2, from 3 to 4 and, after a one-shot working motion, from 2 to 3 need
 * an update, which Pass gives to the visible forms under Root(). Hooks, callbacks and recorded
 * calls go into the fixture's one m_journal, so a single comparison checks their order too.
 * Loaders reach their form through a static pointer and show or hide it as they are constructed
 * and destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_button.h"
#include "engine/objects/game_form.h"
#include "engine/objects/loading_thread.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/gscene_test_support.h"

namespace {

// A form that notes its hooks: "closed", "state <n>", and the callbacks' "callback <n>".
class cNotingForm : public cGameForm {
public:
    cNotingForm(const std::string& name, cGameObject* parent, std::vector<std::string>& journal)
        : cGameForm(name, parent)
        , m_journal(journal)
    {
    }
    void OnClosed() override { m_journal.push_back("closed"); }
    void OnStateSelected(int32_t state) override { m_journal.push_back("state " + std::to_string(state)); }

    // A reference to the fixture's vector, so the notes can still be read after the form is
    // deleted.
    std::vector<std::string>& m_journal;
};

// Target of a state callback. MakeCallback is given the note's address, so the note has to stay in
// place for as long as the callback may fire.
struct cCallbackNote {
    std::vector<std::string>* journal;
    std::string text;
    void On(cGameObject*) { journal->push_back(text); }
};

class FormTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to check and
        // stop by itself.
        if (IsSkipped())
            return;
        AddMoveTrack();
    }

    // A child under the form with a "working" motion of `seconds`.
    cGameObject* AddWorkingMotion(cGameObject* form, float seconds, bool loop = false)
    {
        // The clip's name ties it to the form: a form in kWorking follows the "working" motion of
        // its child. to_string writes six decimals, so 0.5 becomes length="0.500000".
        return BuildScene("<m><object name=\"part\" motion=\"anim.move\"><add_motion name=\"working\" first=\"0\" "
                          "last=\"3\" length=\"" +
                              std::to_string(seconds) + "\" loop=\"" + (loop ? "1" : "0") + "\"/></object></m>",
                          form);
    }

    std::vector<std::string> m_journal;
};

TEST_F(FormTest, AFormWithoutAnimationsStepsThroughItsStates)
{
    auto* form = new cNotingForm("form", Root(), m_journal);
    EXPECT_EQ(form->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(form->IsVisible());
    std::vector<int32_t> states;
    std::vector<bool> open;
    form->Show();
    states.push_back(form->GetState());
    open.push_back(form->IsOpen());
    for (int frame = 0; frame < 3; ++frame) {
        Pass(0.1f);
        states.push_back(form->GetState());
        open.push_back(form->IsOpen());
    }
    // Hide only selects state 3. The form stays visible and open until the next pass takes it to
    // 4, which is why visibility is checked on both sides of that pass.
    form->Hide();
    states.push_back(form->GetState());
    open.push_back(form->IsOpen());
    EXPECT_TRUE(form->IsVisible());
    Pass(0.1f);
    states.push_back(form->GetState());
    open.push_back(form->IsOpen());
    EXPECT_FALSE(form->IsVisible());
    // Show gives 1, the three passes 2, 2, 2, Hide 3 and the last pass 4. Without a working motion
    // nothing ends state 2 but Hide.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 2, 2, 3, 4}));
    EXPECT_EQ(open, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"state 1", "state 2", "state 3", "closed", "state 4"}));

    // An invisible form is not updated by its parent; its owner's update takes it to 0.
    Pass(0.1f);
    EXPECT_EQ(form->GetState(), cGameForm::kDone);
    form->Update(0.1f);
    EXPECT_EQ(form->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(form->IsOpen());
}

TEST_F(FormTest, UnknownStatesAreRefusedAndLogged)
{
    auto* form = new cNotingForm("form", Root(), m_journal);
    cCallbackNote notes[cGameForm::kStateCount];
    for (int32_t state = 0; state < cGameForm::kStateCount; ++state) {
        notes[state] = {&m_journal, "callback " + std::to_string(state)};
        form->SetStateCallback(state, MakeCallback(&notes[state], &cCallbackNote::On));
    }
    form->Show();
    Pass();
    // Show and one pass have already run the hooks and callbacks of 1 and 2; clearing leaves only
    // what the refused calls might add.
    m_journal.clear();
    m_log.clear();
    // 5 is the first value past kDone, -1 lies just below kHidden, and 100 is far outside.
    for (int32_t state : {5, -1, 100}) {
        form->SelectState(state);
        EXPECT_TRUE(Logged("cGameForm::SelectState : unknown state " + std::to_string(state) + " received"))
            << state;
    }
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(form->IsVisible());
    EXPECT_TRUE(m_journal.empty());

    // A valid state still reaches the hook and then its callback, so the empty journal above comes
    // from the refusal and not from callbacks that were never connected.
    form->SelectState(0);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"state 0", "callback 0"}));
}

TEST_F(FormTest, AFormDeletedOnCloseRunsItsHooksFirst)
{
    auto* form = new cNotingForm("form", Root(), m_journal);
    cCallbackNote done{&m_journal, "callback 4"};
    form->SetStateCallback(4, MakeCallback(&done, &cCallbackNote::On));
    form->m_deleteOnClose = true;
    // The reference turns empty when the form is deleted, so the test can ask about the form
    // without touching a dangling pointer.
    cObjectRef<cGameForm> alive(form);
    form->Show();
    Pass();
    form->Hide();
    m_journal.clear();
    Pass();  // 3 to 4 inside the form's own update
    EXPECT_EQ(m_journal, (std::vector<std::string>{"closed", "state 4", "callback 4"}));
    ASSERT_TRUE(alive);
    Pass();  // the parent's next pass over its children
    EXPECT_FALSE(alive);
    EXPECT_EQ(Root()->FindChild("form"), nullptr);
}

TEST_F(FormTest, AOneShotWorkingMotionClosesTheFormWhenItEnds)
{
    auto* form = new cGameForm("form", Root());
    cGameObject* part = AddWorkingMotion(form, 1.0f);
    ASSERT_NE(part, nullptr);
    form->Show();
    Pass(0.1f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(form->m_hasStateAnimation);
    std::vector<int32_t> states;
    for (int frame = 0; frame < 6; ++frame) {
        Pass(0.25f);
        states.push_back(form->GetState());
    }
    // The clip plays through 1 s: 0.25, 0.5, 0.75 play, 1.0 has ended it, and that frame moves on.
    EXPECT_EQ(states, (std::vector<int32_t>{2, 2, 2, 3, 4, 4}));

    // With m_stayWorking the form works until Hide; a looping clip keeps it working too.
    auto* staying = new cGameForm("staying", Root());
    AddWorkingMotion(staying, 0.5f);
    staying->m_stayWorking = true;
    auto* looping = new cGameForm("looping", Root());
    AddWorkingMotion(looping, 0.5f, true);
    staying->Show();
    looping->Show();
    // The first pass goes into reaching state 2; the other seven make 1.75 s, more than three
    // lengths of the 0.5 s clip, so a form that followed a one-shot clip would have closed by now.
    for (int frame = 0; frame < 8; ++frame)
        Pass(0.25f);
    EXPECT_FALSE(staying->m_hasStateAnimation);
    EXPECT_EQ(staying->GetState(), cGameForm::kWorking);
    EXPECT_EQ(looping->GetState(), cGameForm::kWorking);
}

TEST_F(FormTest, ShowAndHidePlayTheirSoundsAndTheMusic)
{
    GetSoundPlayer()->SetMusicFadeTime(3.0f);
    auto* form = new cGameForm("form", Root());
    form->SetShowSound("show");
    form->SetHideSound("hide");
    form->SetMusic("theme");
    form->Show();
    Pass();
    form->Hide();
    // The fade time set on the player comes back as the music's time 3, and the music loops while
    // the sounds do not. Hide adds its sound but no call for the music.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound show loop 0 time 0 volume 1",
                                                          "PlayMusic theme loop 1 time 3 volume 1",
                                                          "PlaySound hide loop 0 time 0 volume 1"}));
    EXPECT_EQ(GetSoundPlayer()->GetEffects().size(), 2u);  // played for real

    // Unknown names leave the handles empty: nothing reaches the player.
    auto* silent = new cGameForm("silent", Root());
    silent->SetShowSound("no_such_sound");
    silent->SetMusic("");
    m_sounds.Clear();
    silent->Show();
    silent->Hide();
    EXPECT_TRUE(m_sounds.Lines().empty());
}

TEST_F(FormTest, AModalFormIsOnTheStackOnceFromShowToHide)
{
    auto* below = new cGameButton("below", Root());
    below->SetModel("quad");
    auto* modal = new cModalForm("modal", Root());
    auto* inside = new cGameButton("inside", modal);
    inside->SetModel("quad");
    m_events.Watch(below, {"on_mouse_over"});
    m_events.Watch(inside, {"on_mouse_over"});
    cObjectManager* manager = GetObjectManager();
    modal->Show();
    // A second Show must not push the form again, or one Hide would leave an entry behind that
    // keeps blocking the buttons below.
    modal->Show();
    EXPECT_EQ(manager->GetModalStack(), (std::vector<cGameObject*>{modal}));
    Frame(false, 0.5f, 0.5f);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_mouse_over inside"}));
    modal->Hide();
    // The form leaves the stack in Hide itself, while it is still disappearing, and not when it
    // closes.
    EXPECT_TRUE(manager->GetModalStack().empty());
    EXPECT_EQ(modal->GetState(), cGameForm::kDisappear);
    // The pointer leaves first, so that coming back to the same spot counts as a new entry for
    // "below".
    Frame(false, 5.0f, 5.0f);
    Frame(false, 0.5f, 0.5f);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_mouse_over below"}));
}

// ---- loading threads --------------------------------------------------------------------------

// Notes "show" and "hide"; the states follow the base's.
class cRecordingForm : public cGameForm {
public:
    cRecordingForm(const std::string& name, cGameObject* parent, std::vector<std::string>& journal)
        : cGameForm(name, parent)
        , m_journal(journal)
    {
    }
    void Show() override
    {
        m_journal.push_back("show");
        cGameForm::Show();
    }
    // Noted before the base call and whatever the state, so a repeated Hide shows in the journal
    // even where the state does not change.
    void Hide() override
    {
        m_journal.push_back("hide");
        cGameForm::Hide();
    }
    std::vector<std::string>& m_journal;
};

// A loader whose work is one step that ends it.
class cOneStepLoader : public cLoadingThread {
public:
    explicit cOneStepLoader(bool showLoading)
        : cLoadingThread(showLoading)
    {
    }
    // Stop has to run here: by the time the base destructor runs, m_steps and this Run override
    // are already gone.
    ~cOneStepLoader() override { Stop(); }
    bool Run() override
    {
        ++m_steps;
        return false;
    }
    std::atomic<int> m_steps{0};
};

class LoadingThreadTest : public FormTest {
protected:
    void TearDown() override
    {
        // The loading form is static and outlasts a fixture, so it is cleared to keep one test's
        // form out of the next.
        cLoadingThread::SetLoadingForm(nullptr);
        FormTest::TearDown();
    }
};

TEST_F(LoadingThreadTest, TheLoadingFormShowsWhileLoadersLive)
{
    {
        cOneStepLoader unseen(true);  // no loading form set: nothing to call
        unseen.Start();
    }
    auto* form = new cRecordingForm("loading", Root(), m_journal);
    cLoadingThread::SetLoadingForm(form);
    EXPECT_EQ(cLoadingThread::GetLoadingForm(), form);

    auto first = std::make_unique<cOneStepLoader>(true);
    first->Start();
    auto second = std::make_unique<cOneStepLoader>(true);  // visible and appearing: left alone
    EXPECT_EQ(m_journal, (std::vector<std::string>{"show"}));
    // The first loader to go hides the form, although the second is still alive.
    first.reset();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear);
    // No pass has run since, so the form is still in state 3 and not yet done, and Hide is called
    // once more.
    second.reset();  // disappearing: hidden again
    EXPECT_EQ(m_journal, (std::vector<std::string>{"show", "hide", "hide"}));

    // A disappearing form is brought back; a done one is not hidden again.
    m_journal.clear();
    // This loader is never started: constructing it is enough to show the form.
    auto third = std::make_unique<cOneStepLoader>(true);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"show"}));
    form->SelectState(cGameForm::kDone);
    third.reset();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"show"}));

    // showLoading false shows nothing, and still hides.
    form->SelectState(cGameForm::kWorking);
    m_journal.clear();
    auto quiet = std::make_unique<cOneStepLoader>(false);
    quiet->Start();
    EXPECT_TRUE(m_journal.empty());
    quiet.reset();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"hide"}));

    // A loading form a script deleted is nobody's to show.
    delete form;
    EXPECT_EQ(cLoadingThread::GetLoadingForm(), nullptr);
    // Asks for the loading form once more, now that the static pointer reads null, and must get by
    // without calling it.
    cOneStepLoader after(true);
}

}  // namespace
