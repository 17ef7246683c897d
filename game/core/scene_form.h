#pragma once
// A cut scene over a location or the menu: the scene of its name shown modally while its
// "main" animation and motion play; the player may close it after its first two seconds with
// Escape or a click. It waits, time standing still, while another form above it holds the
// input. Main thread only.

#include <string>

#include "game/core/modal_popup_form.h"

class cSceneForm : public cModalPopupForm {
public:
    // Built from the scene of its name.
    cSceneForm(const std::string& name, cGameObject* parent);
    ~cSceneForm() override;

    // The cursor "cursor", the message boxes hidden, the form shown in front at z -1200; the
    // player may close it in 2 s.
    void Show() override;
    // Entering "working" plays "main"; entering "disappear" or done clears the open flag and
    // takes the form off the modal stack.
    void OnStateSelected(int32_t state) override;
    void OnInputBegin() override;
    // Notes that the input reached the form; once the close delay has run out, in "working",
    // Escape or a primary-button press asks the form to close.
    bool OnInput() override;
    // Appearing or working without input this frame: no time passes. A cleared open flag hides
    // the working form.
    void Update(float dt) override;
    // Done once neither the animation nor the motion "main" plays.
    bool UpdateWorking(float dt) override;

    float GetCloseDelay() const { return m_closeDelay; }

private:
    float m_closeDelay = 0.0f;
    bool m_inputSeen = false;
};
