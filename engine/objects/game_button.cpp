/*
 * Shows the button's state by shifting the model's texture offset, which depends on the variant
 * count and the current variant.
 */
#include "engine/objects/game_button.h"

#include "engine/objects/game_geometry.h"

cGameButton::cGameButton(const std::string& name, cGameObject* parent)
    : cGameButtonBase(name, parent)
{
    SetRenderObject(&m_model);
    SetSelectSound("button_select");
}

cGameButton::~cGameButton()
{
    ReleaseModelShape(m_transform, m_model);
    // The base destructor runs after the model member is gone, so the pointer is cleared here.
    m_renderObject = nullptr;
}

const char* cGameButton::GetType() const
{
    return "button";
}

void cGameButton::UpdateLook()
{
    const bool single = m_variantCount == 1;
    // Variant 1 of 4 gives row 0.25.
    const float row = static_cast<float>(m_variant) / static_cast<float>(m_variantCount);
    if (!IsEnabled()) {
        if (single)
            m_model.SetTextureOffset(0.5f, 0.5f);
    } else if (m_pressed) {
        if (single)
            m_model.SetTextureOffset(0.0f, 0.5f);
    } else if (m_over) {
        m_model.SetTextureOffset(0.5f, row);
    } else {
        m_model.SetTextureOffset(0.0f, row);
    }
}
