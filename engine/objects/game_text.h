#pragma once
// "text": a line or block of localised or literal text in one of the game's fonts. The text
// render object lays it out and draws it; the type owns it and binds its properties.

#include <cstdint>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/animated_text_render_object.h"

// The text properties of every text-showing type, each a setter of the render object (reading
// them back gives no text): "alignment" (two letters, horizontal then vertical), "text_id" (the
// text of that key), "font_id", "text" (UTF-8, shown as UTF-16), and with `replaceMissing`
// "replaceMissingCharacters" (bool).
void BindTextProperties(cPropertySet& properties, cAnimatedTextRenderObject& text, bool replaceMissing);

// The text checks of developer mode: a text whose laid-out lines do not fit its box, or that
// rests partly off the screen, logs one warning naming the object, its scene and its text. On
// while any source wants them: cheat mode (the developer switch) or a test of the screens.
enum eTextFitSource : uint32_t { kTextFitDeveloper = 1, kTextFitTest = 2 };
void SetTextFitWarnings(eTextFitSource source, bool on);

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
