#include "engine/objects/game_text.h"

#include "engine/core/property_set.h"

void BindTextProperties(cPropertySet& properties, cAnimatedTextRenderObject& text, bool replaceMissing)
{
    properties.BindStringMember("alignment", &text, nullptr, &cAnimatedTextRenderObject::SetAlignment);
    properties.BindStringMember("text_id", &text, nullptr, &cAnimatedTextRenderObject::SetTextByKey);
    properties.BindIntMember("font_id", &text, nullptr, &cAnimatedTextRenderObject::SetFont);
    properties.BindWideStringMember("text", &text, nullptr, &cAnimatedTextRenderObject::SetText);
    if (replaceMissing)
        properties.BindBoolMember("replaceMissingCharacters", &text, nullptr,
                                  &cAnimatedTextRenderObject::SetReplaceMissing);
}

cGameText::cGameText(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_text);
    BindTextProperties(m_properties, m_text, true);
}

cGameText::~cGameText() = default;

const char* cGameText::GetType() const
{
    return "text";
}
