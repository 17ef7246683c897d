/*
 * Runs the shared Ok, Yes/No and edit boxes through their free functions, with key presses and
 * clicks, and notes which callbacks come back. A test first adds the layouts and then creates the
 * boxes, which wait in a queue until a frame puts them under the default camera. A shown box goes
 * from kAppear to kWorking; an answer sends it to kDisappear and at last to kDone. While it is up
 * it takes no other message, and one use gives at most one closing answer.
 */
#include "engine/objects/message_boxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/control_support.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/game_text.h"
#include "engine/render/model_render_object.h"
#include "platform/window/key_codes.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

// "<answer>" for each callback run.
struct cAnswers {
    void Note(const std::string& line) { lines.push_back(line); }
    void Ok(cGameObject*) { Note("ok"); }
    void Yes(cGameObject*) { Note("yes"); }
    void No(cGameObject*) { Note("no"); }
    void Accept(cGameObject*) { Note("accept"); }
    void Cancel(cGameObject*) { Note("cancel"); }
    void Edit(cGameObject*) { Note("edit"); }
    void OtherEdit(cGameObject*) { Note("other edit"); }
    // Returns the notes and empties the list in one step, so a check sees just what came since the
    // last one.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// The layout of a box: title, text, the given controls, and a 0.5 s "disappear" motion.
std::string BoxModel(const std::string& window, const std::string& controls)
{
    // The window name becomes the first part of the paths the tests use, such as
    // "window_profile_small/ok". The 0.5 s motion lasts about five of the 0.1 s frames that Keys
    // runs by default, which leaves time to press and click on a box that is going.
    return "<m><object name=\"" + window +
           "\" motion=\"anim.move\"><add_motion name=\"disappear\" first=\"0\" last=\"3\" length=\"0.5\" loop=\"0\"/>"
           "<text name=\"text_title\"/><text name=\"text_window\"/>" +
           controls + "</object></m>";
}

class MessageBoxTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        AddMoveTrack();
    }
    void AddModel(const std::string& name, const std::string& xml) { AddXmlScene(name, xml); }
    void AddStandardModels()
    {
        AddModel("mb_ok", BoxModel("window_profile_small", "<button name=\"ok\"/>"));
        AddModel("mb_yn", BoxModel("window_profile_small", "<button name=\"yes\"/><button name=\"no\"/>"));
        AddModel("edit_box", BoxModel("window_profile_small_q",
                                      "<editbox name=\"edit_box\"/><button name=\"ok\"/><button name=\"cancel\"/>"));
    }
    // Creates the boxes and lets them enter the scene.
    void CreateBoxes()
    {
        // Creation only queues the boxes; the pass runs the update that attaches them.
        CreateMessageBoxes();
        Pass();
        // An ASSERT here leaves only this helper, not the test that called it.
        ASSERT_NE(GetOkBox(), nullptr);
    }
    // A frame with Enter and Escape as given.
    void Keys(bool enter, bool escape = false, float dt = 0.1f)
    {
        NextInput();
        SetKey(kKeyEnter, enter);
        // Escape goes straight into the keyboard's current table, in the same frame as Enter, so a
        // test can have both keys down at once.
        GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD].m_current[KEY_ESCAPE] = escape ? 0x80 : 0;
        Pass(dt);
    }
    // The text shown by the text object at the path ("text" of a text object is write-only).
    static std::wstring Text(cMessageBox* box, const std::string& path)
    {
        auto* text = dynamic_cast<cGameText*>(box->FindByPath(path));
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"<none>";
    }
    // Counts instead of looking up one child, since a lookup would succeed just as well with a
    // doubled box.
    static size_t CountNamed(cGameObject* parent, const std::string& name)
    {
        std::vector<cGameObject*> found;
        parent->CollectChildren(found, name);
        return found.size();
    }
    tMessageBoxCallback Answer(void (cAnswers::*step)(cGameObject*)) { return MakeCallback(&m_answers, step); }

    cAnswers m_answers;
};

} // namespace

TEST_F(MessageBoxTest, TheOkBoxIsReusedOnlyOnceItIsDown)
{
    AddStandardModels();
    CreateBoxes();
    // A second creation must leave the boxes as they are: the counts below stay at one each.
    CreateMessageBoxes();
    Pass();
    cGameObject* camera = GetObjectManager()->GetDefaultCamera();
    EXPECT_EQ(CountNamed(camera, "Message Box ( Ok )"), 1u);
    EXPECT_EQ(CountNamed(camera, "Message Box (Yes/No )"), 1u);
    EXPECT_EQ(CountNamed(camera, "Edit Box"), 1u);

    cMessageBoxOk* box = GetOkBox();
    ShowOkBoxThen(L"Title", L"Text", Answer(&cAnswers::Ok));
    EXPECT_EQ(box->GetState(), cGameForm::kAppear);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), box);
    EXPECT_EQ(camera->GetChildren().back().get(), box) << "drawn over everything under the camera";
    // Sent once in kAppear and once more in kWorking. The box drops both, and its title stays
    // "Title".
    ShowOkBox(L"Other", L"Dropped");
    Pass(0.1f);
    EXPECT_EQ(box->GetState(), cGameForm::kWorking);
    ShowOkBox(L"Other", L"Dropped");
    EXPECT_EQ(Text(box, "window_profile_small/text_title"), L"Title");

    // Enter answers once, and nothing more while the box disappears: key or click.
    Keys(true);
    EXPECT_EQ(box->GetState(), cGameForm::kDisappear);
    // Enter is let up before it is pressed again, so a box that stays silent cannot owe that to a
    // key merely held down.
    Keys(false);
    Keys(true);
    box->FindByPath("window_profile_small/ok")->FireEvent("on_click");
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(box->GetState(), cGameForm::kDisappear);

    // Disappearing, it takes the new message and appears again, without the old callback.
    ShowOkBox(L"Second", L"Message");
    EXPECT_EQ(box->GetState(), cGameForm::kAppear);
    EXPECT_EQ(Text(box, "window_profile_small/text_title"), L"Second");
    EXPECT_EQ(Text(box, "window_profile_small/text_window"), L"Message");
    // This message was shown without a callback. Enter still closes the box, but an "ok" noted
    // here would mean that the first caller's callback had been kept.
    Keys(false);
    Keys(true);
    EXPECT_TRUE(m_answers.Take().empty());
    EXPECT_EQ(box->GetState(), cGameForm::kDisappear);
}

TEST_F(MessageBoxTest, YesNoAnswersEnterBeforeEscape)
{
    AddStandardModels();
    CreateBoxes();
    cMessageBoxYesNo* box = GetYesNoBox();
    ShowYesNoBox(L"Q", L"Sure?", Answer(&cAnswers::Yes), Answer(&cAnswers::No));
    // Both keys go down in one frame. Only "yes" is noted, so Enter is looked at first and ends
    // the use before Escape can count.
    Keys(true, true);
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"yes"}));
    EXPECT_EQ(box->GetState(), cGameForm::kDisappear);
    Keys(false);
    Keys(true, true);
    EXPECT_TRUE(m_answers.Take().empty()) << "a disappearing box answers nothing";

    // Escape alone says no; the no button does the same. The texts may come from the tables.
    for (int i = 0; i < 10; ++i)
        Keys(false);
    // The ten frames above add up to 1 s, twice the length of the "disappear" motion, so this use
    // starts with the box down.
    LoadPhrase("quit", "Quit now?");
    cMessageBoxService().ShowYesNoById("quit", "no_such_key", Answer(&cAnswers::Yes), Answer(&cAnswers::No));
    EXPECT_EQ(Text(box, "window_profile_small/text_title"), L"Quit now?");
    EXPECT_EQ(Text(box, "window_profile_small/text_window"), L"");
    Keys(false, true);
    // Escape has already answered, so the click adds nothing and a single "no" is expected.
    box->FindByPath("window_profile_small/no")->FireEvent("on_click");
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"no"}));
}

TEST_F(MessageBoxTest, TheEditBoxWaitsForMoreThanBlanks)
{
    AddStandardModels();
    CreateBoxes();
    cMessageBoxEdit* box = GetEditBox();
    cGameObject* ok = box->FindByPath("window_profile_small_q/ok");
    ASSERT_NE(ok, nullptr);

    // Blanks alone leave nothing after trimming, so the ok button stays disabled, and Enter
    // neither answers nor closes the box.
    ShowEditBox(L"Name", L"Your name", " \t ", Answer(&cAnswers::Accept), Answer(&cAnswers::Cancel),
                Answer(&cAnswers::Edit));
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"edit"})) << "the initial input reaches this use's handler";
    EXPECT_FALSE(box->IsOkEnabled());
    EXPECT_FALSE(ok->IsEnabled());
    Keys(true);
    EXPECT_TRUE(m_answers.Take().empty());
    EXPECT_TRUE(box->IsOpen());

    // One word among blanks is enough to enable ok, and GetEditText gives it without the blanks at
    // its ends: " \tword " comes back as "word".
    box->SetEditText(" \tword ");
    std::string text;
    box->GetEditText(text);
    EXPECT_EQ(text, "word");
    EXPECT_TRUE(box->IsOkEnabled());
    EXPECT_TRUE(ok->IsEnabled());
    // Drops what setting the text may have noted, so the next check holds closing answers only.
    m_answers.Take();
    Keys(false);
    Keys(true);
    // Enter has already accepted, so neither click may add to the single "accept".
    ok->FireEvent("on_click");
    box->FindByPath("window_profile_small_q/cancel")->FireEvent("on_click");
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"accept"}));

    // The next use: the last caller's "on_edit" never runs again.
    ShowEditBox(L"Name", L"Again", "abc", Answer(&cAnswers::Accept), Answer(&cAnswers::Cancel),
                Answer(&cAnswers::OtherEdit));
    // The box was still disappearing when it was shown again. One note, from the new handler,
    // means that the old one was replaced before the initial text went in.
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"other edit"}));
    Keys(false, true);
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"cancel"}));
}

// However the caret's blink stood when the box last went, it opens with its field whole: the
// text and the caret at once, not the caret half a second later.
TEST_F(MessageBoxTest, AnEditBoxOpensWithItsCaretShown)
{
    AddStandardModels();
    CreateBoxes();
    auto* field = dynamic_cast<cGameEditBox*>(GetEditBox()->FindByPath("window_profile_small_q/edit_box"));
    ASSERT_NE(field, nullptr);
    ShowEditBox(L"Rename", L"Your name", "Tobias", Answer(&cAnswers::Accept), Answer(&cAnswers::Cancel),
                tMessageBoxCallback());
    // The first frame shows the caret; the other two add 0.6 s, past the half second after which
    // it hides.
    for (int i = 0; i < 3; ++i)
        Keys(false, false, 0.3f);
    ASSERT_FALSE(field->IsCaretVisible()) << "shown at the first update, hidden half a second later";
    // A short frame: it lets Escape through without giving the caret time to blink on again.
    Keys(false, true, 0.01f);
    ASSERT_EQ(GetEditBox()->GetState(), cGameForm::kDisappear);
    ASSERT_FALSE(field->IsCaretVisible()) << "going with its caret hidden";
    ShowEditBox(L"Rename", L"Your name", "Tobias", Answer(&cAnswers::Accept), Answer(&cAnswers::Cancel),
                tMessageBoxCallback());
    EXPECT_TRUE(field->IsCaretVisible());
    // The caret is part of the shown text, an underscore after the last letter, so "Tobias" reads
    // "Tobias_" while it is visible.
    EXPECT_EQ(field->GetTextRenderObject().GetText(), L"Tobias_");
}

TEST_F(MessageBoxTest, ABoxWithoutLayoutStillAnswers)
{
    // An empty model leaves the box without texts, button or motion. Enter must still be answered,
    // since a modal box that could not be closed would keep the input for good.
    AddModel("mb_ok", "<m/>");
    CreateBoxes();
    cMessageBoxOk* box = GetOkBox();
    ShowOkBoxThen(L"Title", L"Text", Answer(&cAnswers::Ok));
    EXPECT_TRUE(box->GetChildren().empty());
    EXPECT_EQ(GetObjectManager()->GetModalTop(), box);
    Keys(true);
    EXPECT_EQ(m_answers.Take(), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(box->GetState(), cGameForm::kDone) << "nothing to play: gone within the frame";
    // Control characters go along with the blanks at both ends, here the character 1, a tab, a
    // carriage return and a line feed; the space between x and y stays.
    EXPECT_EQ(TrimWhitespace(L"\x01 \tx y\r\n "), L"x y");
}

TEST_F(MessageBoxTest, BoxesMadeOnALoaderThreadEnterAtTheNextUpdate)
{
    AddStandardModels();
    std::atomic<bool> done{false};
    std::thread loader([&done] {
        CreateMessageBoxes();
        done = true;
    });
    // The frames run here while the loader makes the boxes, so its requests may come in between
    // any two updates.
    WaitUntil([&done] { return done.load(); }, "the boxes made on the loader", [this] { Pass(0.01f); });
    loader.join();
    cGameObject* camera = GetObjectManager()->GetDefaultCamera();
    // The flag may be set after the last of those frames ran its update, so one more pass is
    // needed before the boxes are counted.
    Pass();
    EXPECT_EQ(CountNamed(camera, "Message Box ( Ok )"), 1u);
    EXPECT_EQ(CountNamed(camera, "Message Box (Yes/No )"), 1u);
    EXPECT_EQ(CountNamed(camera, "Edit Box"), 1u);
    ASSERT_NE(GetEditBox(), nullptr);
    EXPECT_EQ(GetEditBox()->GetParent(), camera);

    // The scene deletes them: the pointers go empty with it.
    SingletoneBase::Destroy(GetObjectManager());
    EXPECT_EQ(GetOkBox(), nullptr);
    // With no box left the call just has to return; reaching the end of the test is the check.
    ShowOkBox(L"No box", L"Nothing happens");
}

TEST_F(MessageBoxTest, EachBoxIsQueuedOnceAndGoesOnceWithTheCameraItWaitsFor)
{
    AddStandardModels();
    CreateMessageBoxes();
    // The second call comes while the first boxes still wait in the queue and are not yet under
    // the camera; it must not queue them again.
    CreateMessageBoxes();
    // The camera goes before the boxes entered (nothing runs a frame after this): each box
    // waiting to go under it is deleted with it, once.
    delete GetObjectManager()->GetDefaultCamera();
    EXPECT_EQ(GetOkBox(), nullptr);
    EXPECT_EQ(GetYesNoBox(), nullptr);
    EXPECT_EQ(GetEditBox(), nullptr);
}
