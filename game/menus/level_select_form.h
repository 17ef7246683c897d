#pragma once
// The question whether the player wants help, asked as a new game starts: "yes" keeps the
// normal play, "no" makes the profile an expert one (the hint recharges twice as slowly). Both
// answers turn the help on and set "global.show_help". Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/objects/game_form.h"

class LevelSelectForm : public cModalForm {
public:
    // Built under `parent` from the model "select_level", hidden; sounds "window" on showing and
    // "close_window" on hiding.
    LevelSelectForm(const std::string& name, cGameObject* parent);

    // The game's cursor "cursor" while the pointer is over "yes" or "no", then the form's update.
    void Update(float dt) override;

    // Only while the form works: the answer into the current profile, then the form hides.
    // Without a profile the answer only hides the form.
    void OnYes(cGameObject* sender);
    void OnNo(cGameObject* sender);

private:
    void Answer(bool expert);

    cObjectRef<cGameObject> m_yesButton;
    cObjectRef<cGameObject> m_noButton;
};
