// Collision shapes over a model instance's mesh node: triangles read in place through read-only
// locks of the instance's vertices and the node's indices.

#include "engine/render/collision_shape.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/model_instance.h"

namespace {

constexpr uint32_t kReadOnly = 1;

}  // namespace

bool cCollisionShape::HasInstanceNode() const
{
    return m_instance != nullptr && m_instance->GetMeshNode() != nullptr;
}

cBoundingBox cCollisionShape::InstanceBounds() const
{
    if (!HasInstanceNode())
        return cBoundingBox();
    const cGSceneMeshNode& node = *m_instance->GetMeshNode();
    return cBoundingBox(node.boundsMin, node.boundsMax);
}

bool cCollisionShape::BeginInstanceTriangles(cTriangleWalker& walker) const
{
    if (!HasInstanceNode())
        return false;
    const cGSceneData* scene = m_instance->GetSceneData();
    const cGSceneMeshNode& node = *m_instance->GetMeshNode();
    const cDirectXVertexBuffer* sceneBuffer = scene != nullptr ? scene->GetVertexBuffer(node.vertexBuffer) : nullptr;
    if (sceneBuffer == nullptr)
        return false;
    // The comparison stops the unsigned subtraction from wrapping when the range is reversed.
    // Indices 10 to 20 give 10 / 3 = 3 triangles.
    const uint32_t triangles = (node.endIndex > node.firstIndex ? node.endIndex - node.firstIndex : 0) / 3;
    if (triangles == 0)
        return false;
    const uint8_t* vertices = static_cast<const uint8_t*>(m_instance->LockVertices(kReadOnly));
    if (vertices == nullptr)
        return false;
    const uint16_t* indices = m_instance->LockIndices(kReadOnly);
    if (indices == nullptr) {
        // A false result means no lock is held, because callers skip EndTriangles then; the vertex
        // lock must be undone here.
        m_instance->UnlockVertices();
        return false;
    }
    const cDirectXVertexBuffer* copy = m_instance->GetVertexCopy();
    // Offset and stride come from the scene's buffer even when the instance has its own vertex
    // copy, so the copy must keep the same layout.
    walker.base = vertices + sceneBuffer->GetElementOffset(GPUFVF_XYZ);
    walker.stride = sceneBuffer->GetStride();
    walker.indices = indices;
    walker.trianglesLeft = triangles;
    // The index limit follows the vertices in use: the copy's count if there is one, otherwise the
    // node's.
    walker.vertexCount = copy != nullptr ? copy->GetCount() : node.VertexCount();
    walker.lockedInstance = true;
    return true;
}

void cCollisionShape::EndInstanceTriangles(cTriangleWalker&) const
{
    // Unlocks through m_instance, so the source must not change between begin and end.
    m_instance->UnlockIndices();
    m_instance->UnlockVertices();
}
