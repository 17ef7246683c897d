#pragma once
// "menu_item": a text that is one choice among its siblings. A release of the primary button
// over its box selects it and fires "on_click"; selecting it deselects the other items of its
// parent, and a selection object (its child "selection", or else the sibling
// "<name>_selection") is visible exactly while it is selected. It never takes the input.

#include <string>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"
#include "engine/render/animated_text_render_object.h"

class cGameMenuItem : public cGameObject {
public:
    // The text render object is the object's render object. Properties: the text properties with
    // "replaceMissingCharacters", and "checked" and "menu_select", two names for the selection.
    cGameMenuItem(const std::string& name, cGameObject* parent);
    ~cGameMenuItem() override;

    // Finds the selection object and shows it as the selection stands. A top-level item (no
    // parent yet, as one built on a loader thread) has only its own child to look at.
    void OnLoaded() override;
    // Hover is the pointer ray hitting the local bounds; a release while hovered selects the
    // item, then fires "on_click". Returns false.
    bool OnInput() override;
    const char* GetType() const override;
    // The base's update, then the outline switch.
    void Update(float dt) override;

    bool IsSelected() const { return m_selected; }
    // Nothing when unchanged. Selecting sets "menu_select" "false" on every other child of the
    // parent; then the selection object follows. Fires nothing.
    void SetSelected(bool selected);
    bool IsHovered() const { return m_hover; }
    cGameObject* GetSelectionObject() const { return m_selection.Get(); }

    cAnimatedTextRenderObject& GetTextRenderObject() { return m_text; }

private:
    tEventHandler& m_onClick;
    cAnimatedTextRenderObject m_text;
    cObjectRef<cGameObject> m_selection;  // not owned
    bool m_hover = false;
    bool m_selected = false;
};
