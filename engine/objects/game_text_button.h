#pragma once
// "button_text": a clickable text that shows hover by font and colour. Hovered it takes
// "fontid_s" and "color_s", otherwise "fontid_n" and "color_n"; a font of -1 and a colour of 0
// change nothing, so the look shown last stays. A disabled text button keeps its look.

#include <cstdint>
#include <string>

#include "engine/objects/game_button_base.h"
#include "engine/render/animated_text_render_object.h"

class cGameTextButton : public cGameButtonBase {
public:
    // The text render object is the object's render object. Properties: the text properties
    // (without "replaceMissingCharacters"), "color_s" and "color_n" (hexadecimal ARGB, defaults
    // 2000ff00 and ffffffff), "fontid_s" and "fontid_n" (defaults -1).
    cGameTextButton(const std::string& name, cGameObject* parent);
    ~cGameTextButton() override;

    const char* GetType() const override;
    void UpdateLook() override;

    cAnimatedTextRenderObject& GetTextRenderObject() { return m_text; }

private:
    cAnimatedTextRenderObject m_text;
    int32_t m_fontSelected = -1;
    int32_t m_fontNormal = -1;
    uint32_t m_colorSelected = 0x2000FF00u;
    uint32_t m_colorNormal = 0xFFFFFFFFu;
};
