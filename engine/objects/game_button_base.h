#pragma once
// The clickable base of "button", "api_button", "anim_button" and "button_text": hit-tests the
// pointer against the object's collision shape every input pass and turns the primary mouse
// button into "on_mouse_over", "on_mouse_out", "on_mouse_down", "on_mouse_up" and "on_click",
// with a select sound on hover and a click sound on press. A click ends the frame's input pass.
// How each state looks is the derived type's (UpdateLook). Main thread only.

#include <cstdint>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"

class cGameButtonBase : public cGameObject {
public:
    // Click sound "button_click", no select sound, one variant, draw flag 8 cleared. Properties:
    // "click_snd" and "select_snd" (write-only: the sounds of those names, none for an unknown
    // name), "check_model" (bool), and "variants", a plain text read at the first visible update.
    cGameButtonBase(const std::string& name, cGameObject* parent);
    // The select sound, then the click sound, then the base's teardown.
    ~cGameButtonBase() override;

    // At a world alpha of at most 0.0001 only the base's step ("on_input"). Otherwise: hover
    // changes (select sound and "on_mouse_over", or "on_mouse_out" and the press forgotten),
    // "on_input", then a press over the object (click sound unless still pressed,
    // "on_mouse_down"), or a release: a release over the object, or in the frame the pointer
    // left it, after a press over it is a click (OnClick, the click report, the input pass
    // stopped, true); "on_mouse_up" follows every release. A press elsewhere, or a frame with the
    // button up before and now, forgets an earlier press, so a release never seen cannot leave
    // the object armed.
    bool OnInput() override;
    // Turning the own enabled flag off forgets the hover; the look follows either way.
    void OnEnabledChanged() override;
    // The base's update, the outline switch, and once, at the first update with the own visible
    // flag set, "variants" read (at least 1 when not empty), the showing report and the look.
    void Update(float dt) override;

    // Fires "on_click" with the object.
    virtual void OnClick();
    // Shows the hover, press, variant and enabled state.
    virtual void UpdateLook() = 0;

    bool IsOver() const { return m_over; }
    bool IsPressed() const { return m_pressed; }
    bool IsArmed() const { return m_armed; }
    int32_t GetVariantCount() const { return m_variantCount; }
    int32_t GetVariant() const { return m_variant; }
    // The look variant in use (the game's buttons choose it); the look follows.
    void SetVariant(int32_t variant);
    bool IsCheckModel() const { return m_checkModel; }

    void SetClickSound(const std::string& name);
    void SetSelectSound(const std::string& name);

protected:
    // Event 24 (click) or 25 (shown) with "<name>_<variant>"; only with more than one variant.
    void ReportVariant(int32_t eventId);

    int32_t m_variantCount = 1;
    int32_t m_variant = 0;
    bool m_over = false;
    bool m_pressed = false;
    bool m_armed = false;
    bool m_variantsRead = false;
    bool m_checkModel = false;
    cResourceHandle m_clickSound;
    cResourceHandle m_selectSound;
    tEventHandler& m_onClick;
    tEventHandler& m_onMouseDown;
    tEventHandler& m_onMouseUp;
    tEventHandler& m_onMouseOver;
    tEventHandler& m_onMouseOut;
};
