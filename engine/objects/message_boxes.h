#pragma once
// The three modal message boxes every notice and question goes through: ok (title, text, one
// button), yes/no (title, text, two buttons) and edit (title, text, a one-line field, ok and
// cancel). Each exists once per process, lives under the default camera from the object
// manager's next update on, and is reused for every message; a box that is up drops a new
// message. Answers come back through callbacks bound to the box's events, called with no sender.
//
// CreateMessageBoxes may run on a loader thread (not from inside a frame pass); everything else
// is the main thread's.

#include <string>

#include "engine/objects/game_form.h"

using tMessageBoxCallback = tEventHandler;

// The shared part of the boxes: the contents from a scene model and the texts of the layout's
// objects.
class cMessageBox : public cModalForm {
public:
    // The "text" property (UTF-8) of the object at the path below the box; nothing when missing.
    void SetObjectText(const std::string& path, const std::string& utf8);
    std::string GetObjectText(const std::string& path) const;
    void SetTitle(const std::wstring& title) { SetObjectText(m_prefix + "/text_title", ToUtf8(title)); }
    void SetText(const std::wstring& text) { SetObjectText(m_prefix + "/text_window", ToUtf8(text)); }
    // Moves the box to the end of its parent's children and shows it on top of the modal stack.
    void Present();
    // A box that is not up takes a new message.
    bool IsReusable() const { return !IsUp(); }

protected:
    // Hidden, no parent; the model's tree is built below the box and plays "working".
    cMessageBox(const std::string& name, const std::string& model, const std::string& prefix);
    // "on_click" of the button at prefix/button.
    void BindButton(const std::string& button, const tEventHandler& step);
    // The box is up: appearing or working.
    bool IsUp() const { return m_state == kAppear || m_state == kWorking; }
    // Only while up (a disappearing box is off the modal stack yet still gets input, and must
    // not answer twice): the handler with no sender, then Hide.
    void Answer(const tMessageBoxCallback& handler);
    static std::string ToUtf8(const std::wstring& text);

    std::string m_prefix;
};

class cMessageBoxOk : public cMessageBox {
public:
    // CreateMessageBoxes queues the box under the default camera.
    cMessageBoxOk();
    // Enter runs the OK step; false, so the button sees the input too.
    bool OnInput() override;
    // In state 1 or 2 only: "on_ok", then Hide.
    void Ok(cGameObject* sender);

    tMessageBoxCallback& m_onOk;
};

class cMessageBoxYesNo : public cMessageBox {
public:
    // CreateMessageBoxes queues the box under the default camera.
    cMessageBoxYesNo();
    // Enter runs YES, else Escape runs NO; true when either was pressed.
    bool OnInput() override;
    // In state 1 or 2 only: the handler, then Hide.
    void Yes(cGameObject* sender);
    void No(cGameObject* sender);

    tMessageBoxCallback& m_onYes;
    tMessageBoxCallback& m_onNo;
};

class cMessageBoxEdit : public cMessageBox {
public:
    cMessageBoxEdit();
    // Enter runs ACCEPT while the field holds more than blanks, else Escape runs CANCEL; false.
    bool OnInput() override;
    // In state 1 or 2 only: the handler, then Hide.
    void Accept(cGameObject* sender);
    void Cancel(cGameObject* sender);
    // Each change of the field: the ok button follows the trimmed text, then "on_edit".
    void Edit(cGameObject* sender);
    // The field's text without blanks and control characters at either end, UTF-8.
    void GetEditText(std::string& out) const;
    // Sets the field's text (UTF-8) and shows its caret at once, as a box that opens shows it.
    void SetEditText(const std::string& utf8);
    bool IsOkEnabled() const { return m_okEnabled; }

    tMessageBoxCallback& m_onAccept;
    tMessageBoxCallback& m_onCancel;
    tMessageBoxCallback& m_onEdit;

private:
    bool m_okEnabled = false;
};

// Creates the boxes that do not exist yet and queues them under the default camera.
void CreateMessageBoxes();
// Hides every box that is visible.
void HideMessageBoxes();
// Nothing when the box does not exist or is up (state 1 or 2). An empty callback handle binds none.
void ShowOkBox(const std::wstring& title, const std::wstring& text);
void ShowOkBoxThen(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onOk);
void ShowYesNoBox(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onYes,
                  const tMessageBoxCallback& onNo);
// The handlers are bound before the initial input is set, so "on_edit" first runs for this use.
void ShowEditBox(const std::wstring& title, const std::wstring& text, const std::string& initialInput,
                 const tMessageBoxCallback& onAccept, const tMessageBoxCallback& onCancel,
                 const tMessageBoxCallback& onEdit);
void SetMessageBoxShowSound(const std::string& name);
void SetMessageBoxHideSound(const std::string& name);
// True when a box is up: all three exist and one of them is visible.
bool IsMessageBoxVisible();
// Without every character of code 32 or below at either end.
std::wstring TrimWhitespace(const std::wstring& text);

// The boxes; null until created and once the scene has deleted them. Main thread.
cMessageBoxOk* GetOkBox();
cMessageBoxYesNo* GetYesNoBox();
cMessageBoxEdit* GetEditBox();

// Forwards to the functions above; the ById forms look their keys up in the text tables.
class cMessageBoxService {
public:
    void ShowOk(const std::wstring& title, const std::wstring& text) { ShowOkBox(title, text); }
    void ShowOkThen(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onOk)
    {
        ShowOkBoxThen(title, text, onOk);
    }
    void ShowYesNo(const std::wstring& title, const std::wstring& text, const tMessageBoxCallback& onYes,
                   const tMessageBoxCallback& onNo)
    {
        ShowYesNoBox(title, text, onYes, onNo);
    }
    void ShowEdit(const std::wstring& title, const std::wstring& text, const std::string& initialInput,
                  const tMessageBoxCallback& onAccept, const tMessageBoxCallback& onCancel,
                  const tMessageBoxCallback& onEdit)
    {
        ShowEditBox(title, text, initialInput, onAccept, onCancel, onEdit);
    }
    void ShowOkById(const std::string& titleKey, const std::string& textKey);
    void ShowYesNoById(const std::string& titleKey, const std::string& textKey, const tMessageBoxCallback& onYes,
                       const tMessageBoxCallback& onNo);
};
