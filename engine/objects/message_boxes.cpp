/*
 * Builds the three shared modal boxes, fills them for each request and turns a button click or key
 * press into a callback. CreateMessageBoxes makes whichever box is missing, stores it in a
 * file-level reference and queues it for the object manager, whose Update attaches it. A show
 * function then fetches its box, gives up if the box is absent or still up, sets texts and
 * handlers, and ends with Present. Clicks and keys meet in Answer, which invokes the bound handler
 * and hides the box. The references are guarded by the scene lock, so the object manager must
 * exist before a box can be created.
 */
#include "engine/objects/message_boxes.h"

#include <mutex>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/text_convert.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"
#include "platform/window/key_codes.h"

namespace {

// Written under the scene lock by whichever thread creates the boxes; read under it too.
cObjectRef<cMessageBoxOk> g_okBox;
cObjectRef<cMessageBoxYesNo> g_yesNoBox;
cObjectRef<cMessageBoxEdit> g_editBox;
// One creator at a time, so a box is never made twice.
std::mutex g_createMutex;

template <class T>
T* Read(const cObjectRef<T>& box)
{
    // The lock belongs to the manager, so without one there is nothing to lock and the box counts
    // as absent.
    if (!cObjectManager::IsCreated())
        return nullptr;
    std::lock_guard lock(GetObjectManager()->GetSceneLock());
    return box.Get();
}

// True only in the frame the key goes down: current state set, previous state clear. A key held
// over from an earlier screen therefore answers nothing.
bool IsEscapePressed()
{
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    return keys.m_current[KEY_ESCAPE] != 0 && keys.m_previous[KEY_ESCAPE] == 0;
}

void QueueUnderDefaultCamera(cGameObject* box)
{
    cObjectManager* manager = GetObjectManager();
    manager->AttachLater(box, manager->GetDefaultCamera(), tEventHandler());
}

// The box is queued here alone (its constructor does not), and the check for an existing one
// and the queueing share one hold of the scene lock: a box queued twice would be attached twice
// and freed twice at shut-down.
template <class T>
void Create(cObjectRef<T>& box)
{
    // Saves loading the model when the box exists. The lock is released again on return, which is
    // why the test is repeated below.
    if (Read(box) != nullptr)
        return;
    // Built without the lock: the model may take a while to load.
    T* made = new T();
    cObjectManager* manager = GetObjectManager();
    std::lock_guard lock(manager->GetSceneLock());
    if (box.Get() != nullptr) {
        delete made; // made meanwhile by another creator; ours was never queued
        return;
    }
    // Stored and queued under the same hold of the lock, so another thread that can read the box
    // also finds its request already in the queue.
    box = made;
    QueueUnderDefaultCamera(made);
}

} // namespace

// ---- the shared part ----------------------------------------------------------------------------

cMessageBox::cMessageBox(const std::string& name, const std::string& model, const std::string& prefix)
    : cModalForm(name, nullptr)
    , m_prefix(prefix)
{
    cResourceHandle scene;
    scene.AssignScene(model);
    const auto* resource = dynamic_cast<const cSceneResource*>(scene.Get());
    // A model that is missing or not a scene leaves the box without children; the path lookups
    // below then find nothing and the text setters do nothing.
    const cSceneNode* root = resource != nullptr ? resource->GetRootNode() : nullptr;
    if (root != nullptr) {
        LoadFromNode(*root);
        PlayAnimationToggle("working", true);
    }
}

std::string cMessageBox::ToUtf8(const std::wstring& text) { return WideToUtf8String(text); }

void cMessageBox::SetObjectText(const std::string& path, const std::string& utf8)
{
    if (cGameObject* object = FindByPath(path))
        SetPropertyValue(object->GetProperties(), "text", utf8);
}

std::string cMessageBox::GetObjectText(const std::string& path) const
{
    cGameObject* object = FindByPath(path);
    return object != nullptr ? GetPropertyValue(object->GetProperties(), "text") : std::string();
}

// Paths are relative to the box: prefix "window_profile_small" and button "ok" give
// "window_profile_small/ok".
void cMessageBox::BindButton(const std::string& button, const tEventHandler& step)
{
    SetEventHandlerByPath(m_prefix + "/" + button, "on_click", step);
}

void cMessageBox::Answer(const tMessageBoxCallback& handler)
{
    if (!IsUp())
        return;
    // Runs while the box still counts as up, so the handler can read the edit field, but a new
    // message it requests for this same box is dropped.
    handler.Invoke(nullptr);
    Hide();
}

void cMessageBox::Present()
{
    MoveInParent(false);
    Show();
}

// ---- ok -------------------------------------------------------------------------------------------

cMessageBoxOk::cMessageBoxOk()
    : cMessageBox("Message Box ( Ok )", "mb_ok", "window_profile_small")
    , m_onOk(GetEventEntry("on_ok"))
{
    BindButton("ok", MakeCallback(this, &cMessageBoxOk::Ok));
}

bool cMessageBoxOk::OnInput()
{
    // No state check is needed here: Answer ignores the key unless the box is up.
    if (IsKeyCodePressed(kKeyEnter))
        Ok(nullptr);
    return false;
}

void cMessageBoxOk::Ok(cGameObject*) { Answer(m_onOk); }

// ---- yes/no -----------------------------------------------------------------------------------------

cMessageBoxYesNo::cMessageBoxYesNo()
    : cMessageBox("Message Box (Yes/No )", "mb_yn", "window_profile_small")
    , m_onYes(GetEventEntry("on_yes"))
    , m_onNo(GetEventEntry("on_no"))
{
    BindButton("yes", MakeCallback(this, &cMessageBoxYesNo::Yes));
    BindButton("no", MakeCallback(this, &cMessageBoxYesNo::No));
}

bool cMessageBoxYesNo::OnInput()
{
    if (IsKeyCodePressed(kKeyEnter)) {
        Yes(nullptr);
        return true;
    }
    // Reached only without Enter, so both keys in one frame count as yes.
    if (IsEscapePressed()) {
        No(nullptr);
        return true;
    }
    return false;
}

void cMessageBoxYesNo::Yes(cGameObject*) { Answer(m_onYes); }

void cMessageBoxYesNo::No(cGameObject*) { Answer(m_onNo); }

// ---- edit -------------------------------------------------------------------------------------------

cMessageBoxEdit::cMessageBoxEdit()
    : cMessageBox("Edit Box", "edit_box", "window_profile_small_q")
    , m_onAccept(GetEventEntry("on_accept"))
    , m_onCancel(GetEventEntry("on_cancel"))
    , m_onEdit(GetEventEntry("on_edit"))
{
    BindButton("ok", MakeCallback(this, &cMessageBoxEdit::Accept));
    BindButton("cancel", MakeCallback(this, &cMessageBoxEdit::Cancel));
    SetEventHandlerByPath(m_prefix + "/edit_box", "on_change", MakeCallback(this, &cMessageBoxEdit::Edit));
}

bool cMessageBoxEdit::OnInput()
{
    if (IsKeyCodePressed(kKeyEnter)) {
        // Accept does not test the field itself; the key needs this check because it bypasses the
        // disabled button.
        if (m_okEnabled)
            Accept(nullptr);
    } else if (IsEscapePressed()) {
        // Tied to the outer test: Enter on a blank field does nothing, and Escape in that same
        // frame is ignored too.
        Cancel(nullptr);
    }
    return false;
}

void cMessageBoxEdit::Accept(cGameObject*) { Answer(m_onAccept); }

void cMessageBoxEdit::Cancel(cGameObject*) { Answer(m_onCancel); }

void cMessageBoxEdit::Edit(cGameObject*)
{
    // Two spaces trim to nothing and disable ok; " a " leaves "a" and enables it.
    m_okEnabled = !TrimWhitespace(ToWide(GetObjectText(m_prefix + "/edit_box"))).empty();
    if (cGameObject* ok = FindByPath(m_prefix + "/ok"))
        ok->SetEnabled(m_okEnabled);
    // Last, so a handler that asks IsOkEnabled gets the state for the new text.
    m_onEdit.Invoke(nullptr);
}

void cMessageBoxEdit::SetEditText(const std::string& utf8)
{
    SetObjectText(m_prefix + "/edit_box", utf8);
    if (auto* field = dynamic_cast<cGameEditBox*>(FindByPath(m_prefix + "/edit_box")))
        field->RestartCaret();
}

void cMessageBoxEdit::GetEditText(std::string& out) const
{
    out = WideToUtf8String(TrimWhitespace(ToWide(GetObjectText(m_prefix + "/edit_box"))));
}

// ---- the free functions -----------------------------------------------------------------------

void CreateMessageBoxes()
{
    // Taken before the scene lock, which Create acquires inside. A caller already holding the
    // scene lock would reverse that order and could deadlock with another creator.
    std::lock_guard creating(g_createMutex);
    Create(g_okBox);
    Create(g_yesNoBox);
    Create(g_editBox);
}

cMessageBoxOk* GetOkBox() { return Read(g_okBox); }
cMessageBoxYesNo* GetYesNoBox() { return Read(g_yesNoBox); }
cMessageBoxEdit* GetEditBox() { return Read(g_editBox); }

namespace {

// The boxes that exist.
std::vector<cMessageBox*> ExistingBoxes()
{
    std::vector<cMessageBox*> boxes;
    for (cMessageBox* box : {static_cast<cMessageBox*>(GetOkBox()), static_cast<cMessageBox*>(GetYesNoBox()),
                             static_cast<cMessageBox*>(GetEditBox())}) {
        if (box != nullptr)
            boxes.push_back(box);
    }
    return boxes;
}

} // namespace

void HideMessageBoxes()
{
    for (cMessageBox* box : ExistingBoxes()) {
        if (box->IsVisible())
            box->Hide();
    }
}

void ShowOkBox(const std::wstring& title, const std::wstring& text)
{
    // The empty callback replaces the handler left by the previous message, since the box is
    // reused.
    ShowOkBoxThen(title, text, tMessageBoxCallback());
}

void ShowOkBoxThen(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onOk)
{
    cMessageBoxOk* box = GetOkBox();
    // Checked before anything is changed, so the message on screen keeps its own texts and
    // handler.
    if (box == nullptr || !box->IsReusable())
        return;
    box->SetTitle(title);
    box->SetText(text);
    box->SetEventHandler("on_ok", onOk);
    box->Present();
}

void ShowYesNoBox(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onYes,
                  const tMessageBoxCallback& onNo)
{
    cMessageBoxYesNo* box = GetYesNoBox();
    if (box == nullptr || !box->IsReusable())
        return;
    box->SetTitle(title);
    box->SetText(text);
    box->SetEventHandler("on_yes", onYes);
    box->SetEventHandler("on_no", onNo);
    box->Present();
}

void ShowEditBox(const std::wstring& title, const std::wstring& text, const std::string& initialInput,
                 const tMessageBoxCallback& onAccept, const tMessageBoxCallback& onCancel,
                 const tMessageBoxCallback& onEdit)
{
    cMessageBoxEdit* box = GetEditBox();
    if (box == nullptr || !box->IsReusable())
        return;
    box->SetTitle(title);
    box->SetText(text);
    // Bound first: setting the input reports a change, which must reach this caller's handler.
    box->SetEventHandler("on_accept", onAccept);
    box->SetEventHandler("on_cancel", onCancel);
    box->SetEventHandler("on_edit", onEdit);
    box->SetEditText(initialInput);
    // Shown last, once texts, handlers and input are in place.
    box->Present();
}

void SetMessageBoxShowSound(const std::string& name)
{
    // Reaches only the boxes existing now; one created later does not get this sound.
    for (cMessageBox* box : ExistingBoxes())
        box->SetShowSound(name);
}

void SetMessageBoxHideSound(const std::string& name)
{
    for (cMessageBox* box : ExistingBoxes())
        box->SetHideSound(name);
}

std::wstring TrimWhitespace(const std::wstring& text)
{
    size_t first = 0, last = text.size();
    // The cast makes the comparison unsigned: where wchar_t is signed, a negative value would
    // otherwise pass as a blank.
    while (first < last && static_cast<uint32_t>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<uint32_t>(text[last - 1]) <= 32)
        --last;
    // For " a b ", first stops at 1 and last at 4, giving the three characters "a b"; inner blanks
    // stay. In an all-blank text first meets last and the result is empty.
    return text.substr(first, last - first);
}

bool IsMessageBoxVisible()
{
    cMessageBoxOk* ok = GetOkBox();
    cMessageBoxYesNo* yesNo = GetYesNoBox();
    cMessageBoxEdit* edit = GetEditBox();
    // One missing box makes the answer false even if another is showing.
    if (ok == nullptr || yesNo == nullptr || edit == nullptr)
        return false;
    return ok->IsVisible() || yesNo->IsVisible() || edit->IsVisible();
}

void cMessageBoxService::ShowOkById(const std::string& titleKey, const std::string& textKey)
{
    // Both keys are looked up before the box is checked, so this happens even for a message that
    // is then dropped.
    ShowOkBox(GetTextManager()->GetText(titleKey), GetTextManager()->GetText(textKey));
}

void cMessageBoxService::ShowYesNoById(const std::string& titleKey, const std::string& textKey,
                                       const tMessageBoxCallback& onYes, const tMessageBoxCallback& onNo)
{
    ShowYesNoBox(GetTextManager()->GetText(titleKey), GetTextManager()->GetText(textKey), onYes, onNo);
}
