#pragma once
// The merged geometry of a target object: the children's model vertices, transformed into the
// target's space and coloured, copied into one vertex and one index buffer, so that each run of
// consecutive children with the same texture is one draw. Children that cannot be merged are
// drawn in place between the runs or handed to the main draw list. With one shared texture the
// whole geometry is one draw. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/render_object.h"

class cMaterial;
struct cGSceneMeshNode;

// A run of merged children (no object, its material a clone of the run's first), or a child
// drawn by itself at this place (no material).
struct cTargetGroup {
    cRenderOwner* object = nullptr;  // not owned
    cSharedRef<cMaterial> material;
    int32_t first_index = 0;
    int32_t index_count = 0;
    int32_t vertex_count = 0;
};

class cTargetGeometry {
public:
    // Vertices and indices one target holds.
    enum : uint32_t { kCapacity = 30000 };

    cTargetGeometry();
    ~cTargetGeometry();
    cTargetGeometry(const cTargetGeometry&) = delete;
    cTargetGeometry& operator=(const cTargetGeometry&) = delete;

    // Vertices of the FVF code (the target object passes 322: position, colour, one texture
    // coordinate set) and room for kCapacity vertices and indices. A texture name selects
    // single-texture mode: one shared material on that texture, texture x vertex colour; an
    // empty name leaves it (also when an earlier Init chose it). May be called again.
    void Init(int32_t vertexFormat, const std::string& textureName);
    // Rebuilds the merged geometry from the target's sorted child items; opaque items, and in
    // single-texture mode every child that cannot be merged, are appended to `mainList`.
    // Vertices are rewritten only from the first child whose object, place, transform, colour or
    // model changed. More than kCapacity vertices or indices is fatal. Returns the index count.
    uint32_t Build(const std::vector<cRenderItem>& items, std::vector<cRenderItem>& mainList);
    // Draws the runs (and the children drawn in place) with lighting off, restored afterwards.
    void Draw();

    // The inverse of the target's world matrix, set before each build.
    void SetToTarget(const cMatrix& toTarget) { m_toTarget = toTarget; }
    // The target's world matrix, set before drawing.
    void SetWorld(const cMatrix& world) { m_world = world; }
    // Always add each child's texture offset to its texture coordinates.
    void SetTextureUpdate(bool on) { m_textureUpdate = on; }

    const std::vector<cTargetGroup>& GetGroups() const { return m_groups; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetIndexCount() const { return m_indexCount; }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }
    cDirectXVertexBuffer& GetVertexBuffer() { return m_vertices; }
    bool IsSingleTexture() const { return m_singleTexture; }
    const cSharedRef<cMaterial>& GetMaterial() const { return m_material; }

private:
    // What each position of the child list held at the last build: a child whose object, model
    // or place in the buffers differs has to be written again.
    struct cPosition {
        cRenderOwner* object = nullptr;
        const cGSceneMeshNode* node = nullptr;
        uint32_t vertexBase = 0;
        uint32_t indexBase = 0;
    };

    cSharedRef<cMaterial> m_material;
    std::vector<cPosition> m_previous;
    std::vector<uint16_t> m_indices;
    std::vector<cTargetGroup> m_groups;
    cDirectXVertexBuffer m_vertices;
    cDirectXIndexBuffer m_indexBuffer;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexCount = 0;
    cMatrix m_toTarget;
    cMatrix m_world;
    bool m_textureUpdate = false;
    bool m_singleTexture = false;
};
