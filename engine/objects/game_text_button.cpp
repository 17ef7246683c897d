/*
 * Shows hover by pushing one of two font and colour pairs into the text and the object's own
 * colour. UpdateLook reads the base's hover and enabled state and changes nothing else.
 */
#include "engine/objects/game_text_button.h"

#include "engine/objects/game_text.h"

cGameTextButton::cGameTextButton(const std::string& name, cGameObject* parent)
    : cGameButtonBase(name, parent)
{
    SetRenderObject(&m_text);
    BindTextProperties(m_properties, m_text, false);
    m_properties.BindHex("color_s", &m_colorSelected);
    m_properties.BindHex("color_n", &m_colorNormal);
    m_properties.BindInt("fontid_s", &m_fontSelected);
    m_properties.BindInt("fontid_n", &m_fontNormal);
}

cGameTextButton::~cGameTextButton() = default;

const char* cGameTextButton::GetType() const
{
    return "button_text";
}

void cGameTextButton::UpdateLook()
{
    if (!IsEnabled())
        return;
    const int32_t font = m_over ? m_fontSelected : m_fontNormal;
    const uint32_t color = m_over ? m_colorSelected : m_colorNormal;
    if (font != -1)
        m_text.SetFont(font);
    if (color == 0)
        return;
    float* own = m_transform.m_color;
    // The bytes are alpha, red, green, blue from the top, stored as red, green, blue, alpha:
    // 2000ff00 gives 0, 1, 0 and about 0.125.
    own[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    own[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    own[2] = static_cast<float>(color & 0xFF) / 255.0f;
    own[3] = static_cast<float>(color >> 24) / 255.0f;
    m_transform.m_colorDirty = true;
}
