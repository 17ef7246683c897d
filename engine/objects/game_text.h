#pragma once
// "text": a line or block of localised or literal text in one of the game's fonts. The text
// render object lays it out and draws it; the type owns it and binds its properties.

#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/animated_text_render_object.h"

// The text properties of every text-showing type, each a setter of the render object (reading
// them back gives no text): "alignment" (two letters, horizontal then vertical), "text_id" (the
// text of that key), "font_id", "text" (UTF-8, shown as UTF-16), and with `replaceMissing`
// "replaceMissingCharacters" (bool).
void BindTextProperties(cPropertySet& properties, cAnimatedTextRenderObject& text, bool replaceMissing);

class cGameText : public cGameObject {
public:
    // The text render object is the object's render object; the text properties above, with
    // "replaceMissingCharacters".
    cGameText(const std::string& name, cGameObject* parent);
    ~cGameText() override;

    const char* GetType() const override;

    cAnimatedTextRenderObject& GetTextRenderObject() { return m_text; }

private:
    cAnimatedTextRenderObject m_text;
};
