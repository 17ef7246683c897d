#pragma once
// "anim_button": a clickable model that shows its state by the model animation and motion clip
// of the state's name, "normal", "mouse_over", "pushed" or "disabled", with "_<variant + 1>"
// appended when there is more than one variant. A look already current is not restarted.

#include <string>

#include "engine/objects/game_button_base.h"
#include "engine/render/model_render_object.h"

class cGameAnimButton : public cGameButtonBase {
public:
    // The model render object is the object's render object; the select sound is "button_select".
    cGameAnimButton(const std::string& name, cGameObject* parent);
    ~cGameAnimButton() override;

    const char* GetType() const override;
    // Starts the state's animation on the subtree unless the own current animation has that
    // name, and its motion unless the own current clip has it.
    void UpdateLook() override;
    // The look's name for the present state.
    std::string GetLookName() const;

    cModelRenderObject& GetModelRenderObject() { return m_model; }

protected:
    cModelRenderObject m_model{false};
};
