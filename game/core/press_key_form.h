#pragma once
// A "comics" form: a scene whose motion "show" plays in parts, each click jumping to the next
// part, then a line of text asking for a key, which fades in; the click after that closes the
// form. Made by name with the location form as parent. Main thread only.

#include <string>

#include "engine/core/callback.h"
#include "game/core/modal_popup_form.h"

class cGameText;

class cPressKeyForm : public cModalPopupForm {
public:
    // Built from the scene of its name. The text "press_key" goes under the scene's "root" (none
    // without one), and "show" is split into the "parts" of "root": at least one, whatever the
    // property holds.
    cPressKeyForm(const std::string& name, cGameObject* parent);
    ~cPressKeyForm() override;

    // Fills a chapter's end card's score (ShowFinishingScore), hides the message boxes, shows the
    // form with the text transparent, in front at z -1100; "show" starts with the first working
    // update.
    void Show() override;
    // Once working: "show" is started, then the text fades in over 0.8 s after every animation
    // and motion has ended; a cleared open flag hides the form.
    void Update(float dt) override;
    // A primary-button press jumps "show" to its next part boundary (never past its end), or,
    // once the text is fading in, asks the form to close. Never takes the input.
    bool OnInput() override;

    cGameText* GetText() const { return m_text.Get(); }
    // 0 without a "show" motion: presses then jump nowhere.
    float GetPartLength() const { return m_partLength; }
    bool IsTextFading() const { return m_fading; }

private:
    void SetTextAlpha(float alpha);

    cObjectRef<cGameText> m_text;
    float m_partLength = 0.0f;
    float m_fadeLeft = 0.0f;
    // Set once the text starts fading in; stays set while it shows.
    bool m_fading = false;
    bool m_startPending = false;
};
