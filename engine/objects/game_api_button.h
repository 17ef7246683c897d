#pragma once
// "api_button": a "button" whose click performs the action its name names instead of firing
// "on_click": "subscribe" nothing; "more_games" opens the catalogue link, hides its child "mark"
// and reports token 3; "rate" asks for the rating prompt and hides the button once the player
// has answered it; "invite_friend" reports token 20 when the text of its "text_id" is not empty.
// Any other name does nothing.

#include <cstdint>
#include <string>

#include "engine/objects/game_button.h"

class cGameApiButton : public cGameButton {
public:
    cGameApiButton(const std::string& name, cGameObject* parent);
    ~cGameApiButton() override;

    const char* GetType() const override;
    void OnClick() override;

    // The rating prompt closed: visible only while the rating is not answered. A completion for
    // a button that is gone does nothing (the callback is weak).
    void OnRatingComplete(int32_t answer);
};
