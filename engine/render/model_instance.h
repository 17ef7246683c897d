#pragma once
// One drawable use of a mesh node of a "gscene" resource: keeps the resource referenced, owns the
// parts with their materials, the node's animator and, when the animator rewrites vertices, a
// private copy of the node's vertices. A model name is the scene name, a dot and the node name;
// without a dot the node is "dummy".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/shared_ref.h"
#include "engine/render/graphics_resource.h"
#include "engine/render/gscene.h"
#include "engine/render/material.h"
#include "engine/render/model_animators.h"

class cDirectXIndexBuffer;
class cDirectXVertexBuffer;

// A new static buffer in the format of the node's buffer holding a copy of the node's vertices;
// null when the node has no vertex buffer.
cDirectXVertexBuffer* CopyMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node);
// The node's vertex or index range locked in the scene's buffers; null when that fails.
void* LockMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node, uint32_t flags);
void UnlockMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node);
uint16_t* LockMeshNodeIndices(const cGSceneData& scene, const cGSceneMeshNode& node, uint32_t flags);
void UnlockMeshNodeIndices(const cGSceneData& scene, const cGSceneMeshNode& node);

class cModelInstance {
public:
    enum : uint8_t { kPositionsChanged = 1, kNormalsChanged = 2, kTexCoordsChanged = 4 };

    cModelInstance();
    explicit cModelInstance(const std::string& name);
    cModelInstance(const cModelInstance& other);
    cModelInstance& operator=(const cModelInstance& other);
    virtual ~cModelInstance();

    void SetModel(const std::string& name) { SetModelEx(name, true); }
    // An unknown scene or node leaves the instance without a node and without a vertex buffer.
    void SetModelEx(const std::string& name, bool bindNow);
    // Takes the other's node, scene and parts (materials shared) and a fresh animator; an animator
    // that rewrites vertices gets a vertex copy of this instance's own.
    void Assign(const cModelInstance& other);
    // Every part's material takes the handle's shader.
    void SetShader(const cResourceHandle& shader);
    // The first part's shader (the resource stands for its effect), or null; null whenever the
    // shader pipeline is off, whatever the parts hold, so skinned nodes keep skinning in software.
    cResource* GetShaderEffect() const;
    // Binds the parts' textures once, when the instance was made without binding them.
    void BindMaterials();
    void SetTextureOffset(float u, float v);
    void CreateVertexCopy();
    // Draws from the node's shared buffer and range again.
    void RefreshGeometry();
    // The private copy whole, else the node's range of the scene buffer; null without a node.
    void* LockVertices(uint32_t flags);
    void UnlockVertices();
    uint16_t* LockIndices(uint32_t flags);
    void UnlockIndices();

    cGSceneResource* GetScene() const { return m_scene; }
    // Null without a node.
    const cGSceneData* GetSceneData() const;
    const cGSceneMeshNode* GetMeshNode() const { return m_meshNode; }
    std::vector<cMaterialController>& GetParts() { return m_parts; }
    const std::vector<cMaterialController>& GetParts() const { return m_parts; }
    cModelAnimator* GetAnimator() const { return m_animator.get(); }
    std::vector<uint32_t>& GetValues() { return m_values; }
    cDirectXVertexBuffer* GetVertexCopy() const { return m_vertexCopy.Get(); }
    cDirectXVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    cDirectXIndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    uint32_t GetFirstVertex() const { return m_firstVertex; }
    uint32_t GetEndVertex() const { return m_endVertex; }
    uint8_t GetChangeFlags() const { return m_changeFlags; }
    void SetChangeFlags(uint8_t flags) { m_changeFlags = flags; }
    bool AreMaterialsBound() const { return m_materialsBound; }

protected:
    void SetScene(cGSceneResource* scene);

    cGSceneResource* m_scene = nullptr;  // one reference held
    const cGSceneMeshNode* m_meshNode = nullptr;
    std::vector<uint32_t> m_values;
    cSharedRef<cDirectXVertexBuffer> m_vertexCopy;
    uint32_t m_firstVertex = 0;
    uint32_t m_endVertex = 0;
    cDirectXVertexBuffer* m_vertexBuffer = nullptr;
    cDirectXIndexBuffer* m_indexBuffer = nullptr;
    std::vector<cMaterialController> m_parts;
    std::unique_ptr<cModelAnimator> m_animator;
    uint8_t m_changeFlags = 0xFF;
    bool m_materialsBound = true;
};

// The instance listed as a device-loss object (its reset operations do nothing), with the draw.
class cModelInstanceHolder : public cGraphicsResource, public cModelInstance {
public:
    cModelInstanceHolder();
    explicit cModelInstanceHolder(const std::string& name);
    cModelInstanceHolder(const cModelInstanceHolder& other);
    cModelInstanceHolder& operator=(const cModelInstanceHolder& other);
    ~cModelInstanceHolder() override;

    // One indexed triangle list per part, with the node's first vertex as base vertex, in the
    // colour (r, g, b, a); nothing without a vertex buffer or parts.
    void Draw(const float color[4]);
};
