#pragma once
// The scene's draw list: collects the drawable objects of a tree, sorts them into draw order and
// draws them, switching cameras and lighting only where an item asks for a change. The object
// manager holds one. Main thread only, inside the frame's draw.

#include <vector>

#include "engine/render/render_object.h"

class cRenderList {
public:
    // Reserves room for 50000 items, so collecting does not allocate in the usual frame.
    cRenderList();

    // The frame's draw of the scene: resets the scene lights, draws the tree with the own items
    // and no camera, and leaves device lighting as it found it.
    void Render(cRenderOwner* root);
    // Collects, sorts and draws one subtree into the current target, starting with `camera`
    // (null: the current one). Items are appended to `items`, which the caller empties; lighting
    // is not restored afterwards.
    void DrawTree(cRenderOwner* root, std::vector<cRenderItem>& items, cCamera* camera);

    // Draw order: smaller "sort" first; then opaque items; then the larger world z (back to front),
    // a NaN z counting as nearest. Items equal in all three keys keep no defined order.
    static bool DrawsBefore(const cRenderItem& a, const cRenderItem& b);

    const std::vector<cRenderItem>& GetItems() const { return m_items; }
    // The device lighting taken at the last Render; while it is off items never switch lighting.
    bool GetLightingSwitch() const { return m_lighting; }

private:
    std::vector<cRenderItem> m_items;
    bool m_lighting = true;
};
