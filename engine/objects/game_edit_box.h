#pragma once
// "editbox": the one-line text entry. It shows its text with a blinking "_" caret and takes the
// characters typed each frame, Backspace with key repeat (one character at the press, then one
// every 0.25 s while held), Enter and, when allowed, Ctrl+V paste; a typed character it does not
// take (no glyph in its font, "_", past the limit) tints the text for a moment. "on_change"
// follows every change of the text, "on_enter" every press of Enter. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/animated_text_render_object.h"
#include "engine/resources/resource.h"

// Turns stored text into the order it is shown in (right-to-left runs reversed); the caret is
// appended afterwards and the stored text never changes. Identity until the front end sets one;
// null restores the identity.
using tDisplayOrder = std::wstring (*)(const std::wstring& text);
void SetEditBoxDisplayOrder(tDisplayOrder order);

class cGameEditBox : public cGameObject {
public:
    // Properties "max_length", "allow_any_char", "allow_paste", "sound", the text object's
    // "alignment", "text_id" and "font_id", and "text" (UTF-8; setting it replaces the text).
    cGameEditBox(const std::string& name, cGameObject* parent);
    ~cGameEditBox() override;

    // Keeps the loaded local matrix and measures the caret for right and centred text.
    void OnLoaded() override;
    // Always false: other objects see the same input.
    bool OnInput() override;
    const char* GetType() const override;
    void Draw() override;
    // The base's update, then the timers; the caret flips every 0.5 s, first at the first update.
    void Update(float dt) override;
    // Shows the caret now and flips it next a half period later (a box that opens again shows
    // its caret at once, whatever phase it was left in).
    void RestartCaret();

    const std::wstring& GetText() const { return m_text; }
    // Replaces the text (the refusal tint ends), fires "on_change" and shows it.
    void SetText(const std::wstring& text);
    bool IsCaretVisible() const { return m_caretVisible; }
    float GetCaretOffset() const { return m_caretOffset; }
    cAnimatedTextRenderObject& GetTextRenderObject() { return m_textObject; }

private:
    std::wstring GetTextProperty() const { return m_text; }
    std::string GetSoundName() const { return m_soundName; }
    void SetSoundName(const std::string& name);
    // The matrix with the caret's shift (once loaded), and the shown text with the caret.
    void RefreshDisplay();
    // Appends the accepted characters, then plays the sound (when one was taken) or cuts the
    // text to its limit; any character not taken shows the refusal.
    void Insert(const std::wstring& characters);
    // The refusal tint on the own colour (alpha kept) for a moment, then the colour before it.
    void ShowRefusal();
    void EndRefusal();

    cResourceHandle m_sound;
    std::string m_soundName;
    tEventHandler& m_onEnter;
    tEventHandler& m_onChange;
    float m_caretTimer = 0.0f;
    float m_repeatTimer = 0.0f;
    int32_t m_maxLength = 22;
    bool m_allowAnyChar = false;
    bool m_allowPaste = false;
    cAnimatedTextRenderObject m_textObject;
    std::wstring m_text;
    bool m_caretVisible = false;
    cMatrix m_savedMatrix;
    // OnLoaded has kept the placement.
    bool m_loaded = false;
    float m_caretOffset = -1.0f;
    float m_refusalTimer = 0.0f;
    float m_colorBeforeRefusal[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
