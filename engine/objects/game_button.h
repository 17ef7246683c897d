#pragma once
// "button": a clickable model whose texture is a grid of looks chosen by texture offset. One
// variant: four cells, normal (0, 0), over (0.5, 0), pushed (0, 0.5), disabled (0.5, 0.5). With
// n variants: n rows of two cells, normal (0, i / n) and over (0.5, i / n) for variant i; pushed
// and disabled keep the offset shown last.

#include <string>

#include "engine/objects/game_button_base.h"
#include "engine/render/model_render_object.h"

class cGameButton : public cGameButtonBase {
public:
    // The model render object is the object's render object; the select sound is "button_select".
    cGameButton(const std::string& name, cGameObject* parent);
    ~cGameButton() override;

    const char* GetType() const override;
    void UpdateLook() override;

    cModelRenderObject& GetModelRenderObject() { return m_model; }

protected:
    cModelRenderObject m_model{false};
};
