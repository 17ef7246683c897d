#pragma once
// "radio": one of a set of exclusive choices among siblings. A click checks an unchecked radio
// (a checked one cannot be unchecked by clicking); checking one unchecks the others through
// their property "radio". Input and look as the check box's.

#include <string>

#include "engine/objects/game_check_box.h"

class cGameRadio : public cGameCheckBase {
public:
    // Properties "checked" and "radio", both the state ("true"/"false") through SetChecked.
    cGameRadio(const std::string& name, cGameObject* parent);
    ~cGameRadio() override;

    const char* GetType() const override;
    // Nothing when unchanged. Checking sets "radio" "false" on every other child of the parent
    // first (those radios uncheck and fire their own "on_click"), then the look and "on_click".
    // A radio without a parent changes alone.
    void SetChecked(bool checked) override;

protected:
    // Only an unchecked radio arms.
    bool CanArm() const override { return !m_checked; }
    void OnArmedRelease() override;
};
