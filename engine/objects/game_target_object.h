#pragma once
// "target_object": draws its whole subtree as one batch of merged quads through a target
// geometry, when its own draw item comes up in the outer order, instead of drawing the
// descendants one by one.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/render/target_geometry.h"

class cGameTargetObject : public cGameObject {
public:
    // Property "texture_update" (write-only bool): always add each child's texture offset. The
    // geometry starts without a shared texture.
    cGameTargetObject(const std::string& name, cGameObject* parent);
    ~cGameTargetObject() override;

    // Reads the plain property "texture": the shared texture of the quads (none when empty).
    void OnLoaded() override;
    const char* GetType() const override;
    // The geometry built at the collection, drawn with the object's world matrix.
    void Draw() override;
    // Adds the object itself to `items` (unless it is hidden or fully transparent), then builds
    // the geometry from its subtree's items, sorted, the object itself left out; what the geometry
    // does not merge goes to `items`.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    // Sets the geometry up for vertices of format 322 (position, colour, one texture coordinate
    // set), whatever `vertexFormat` says, with the named texture shared by all quads (none when
    // empty).
    virtual void SetTexture(int32_t vertexFormat, const std::string& textureName);

    cTargetGeometry& GetGeometry() { return m_geometry; }
    // The subtree's items of the last collection, in draw order.
    const std::vector<cRenderItem>& GetItems() const { return m_items; }

private:
    void SetTextureUpdate(bool on) { m_geometry.SetTextureUpdate(on); }

    cTargetGeometry m_geometry;
    std::vector<cRenderItem> m_items;
};
