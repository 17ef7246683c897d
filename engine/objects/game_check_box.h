#pragma once
// "checkbox" toggles a flag on each click; cGameCheckBase holds what it shares with "radio":
// hover is the pointer ray hitting the local bounds, a press while hovered arms the control, a
// release while armed acts, and leaving disarms it. The look is a texture offset on the model,
// a grid of four columns and two rows: unchecked normal (0, 0), over (0.25, 0), pushed (0.5, 0),
// checked normal (0.75, 0); checked over (0, 0.5), pushed (0.25, 0.5), unchecked disabled
// (0.5, 0.5), checked disabled (0.75, 0.5). Neither ever takes the input.

#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

class cGameCheckBase : public cGameObject {
public:
    // Unchecked, unarmed, unhovered; the model render object is the object's render object.
    cGameCheckBase(const std::string& name, cGameObject* parent);
    ~cGameCheckBase() override;

    // Hover changes (leaving disarms; the look follows unless armed), then a press while hovered
    // arms (CanArm), or a release while armed acts (OnArmedRelease). A press elsewhere, or a
    // frame with the button up before and now, disarms as well. Returns false.
    bool OnInput() override;
    // The look follows.
    void OnEnabledChanged() override;

    bool IsChecked() const { return m_checked; }
    // Nothing when unchanged; otherwise the state, the look and "on_click" (each type its own way).
    virtual void SetChecked(bool checked) = 0;
    bool IsHovered() const { return m_hover; }
    bool IsArmed() const { return m_armed; }
    // The offset of the present state.
    void UpdateLook();

    cModelRenderObject& GetModelRenderObject() { return m_model; }

protected:
    // Whether a press while hovered arms the control.
    virtual bool CanArm() const { return true; }
    // A release while armed.
    virtual void OnArmedRelease() = 0;

    tEventHandler& m_onClick;
    cModelRenderObject m_model{false};
    bool m_hover = false;
    bool m_armed = false;
    bool m_checked = false;
};

class cGameCheckBox : public cGameCheckBase {
public:
    // Property "checked" ("true"/"false"): reads the state, writes through SetChecked.
    cGameCheckBox(const std::string& name, cGameObject* parent);
    ~cGameCheckBox() override;

    const char* GetType() const override;
    void SetChecked(bool checked) override;

protected:
    // Toggles.
    void OnArmedRelease() override;
};
