/*
 * Resolves a model name to a mesh node in a scene resource, builds parts and an animator from that
 * node, and issues the draw calls. A single scene reference keeps the node and the scene's buffers
 * alive, so the raw pointers to them are replaced or cleared together with that reference. The
 * drawn range starts in the scene's shared vertex buffer and moves to a private copy when the
 * animator needs to rewrite vertices. Locking follows the same choice, while indices come from the
 * scene in either case. The holder adds registration in the graphics resource list around the
 * instance's lifetime.
 */
#include "engine/render/model_instance.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/shader_resource.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"

// ---- mesh node buffers -------------------------------------------------------------------------

cDirectXVertexBuffer* CopyMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node)
{
    // The caller owns the returned buffer. A null result means no source buffer; a failed lock
    // still returns a buffer, with its contents unfilled.
    cDirectXVertexBuffer* source = scene.GetVertexBuffer(node.vertexBuffer);
    if (source == nullptr)
        return nullptr;
    auto* copy = new cDirectXVertexBuffer();
    // The format has to be taken over before the count is set and the bytes are copied, because
    // the copy below uses the source's stride for both sides.
    copy->CopyFormat(*source);
    const uint32_t count = node.VertexCount();
    copy->SetCount(count);
    if (count > 0 && copy->GetBuffer() != nullptr) {
        const void* from = source->Lock(node.firstVertex, count, 1);
        if (from != nullptr) {
            if (void* to = copy->Lock(0, count, 0)) {
                // The count is widened before the multiplication, so the byte size is not computed
                // in 32 bits. With 1000 vertices of 32 bytes this copies 32000 bytes, from the
                // node's first vertex to the start of the new buffer.
                std::memcpy(to, from, static_cast<size_t>(count) * source->GetStride());
                copy->Unlock();
            }
            source->Unlock();
        }
    }
    return copy;
}

// The returned pointer addresses the node's first vertex, not the start of the shared buffer, so
// callers index from 0. An empty range returns null before Lock is called, and a null result needs
// no unlock.
void* LockMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node, uint32_t flags)
{
    cDirectXVertexBuffer* buffer = scene.GetVertexBuffer(node.vertexBuffer);
    if (buffer == nullptr || node.VertexCount() == 0)
        return nullptr;
    return buffer->Lock(node.firstVertex, node.VertexCount(), flags);
}

// Does not repeat the empty-range test of the lock, so call it only after LockMeshNodeVertices
// returned a pointer.
void UnlockMeshNodeVertices(const cGSceneData& scene, const cGSceneMeshNode& node)
{
    if (cDirectXVertexBuffer* buffer = scene.GetVertexBuffer(node.vertexBuffer))
        buffer->Unlock();
}

uint16_t* LockMeshNodeIndices(const cGSceneData& scene, const cGSceneMeshNode& node, uint32_t flags)
{
    cDirectXIndexBuffer* buffer = scene.GetIndexBuffer(node.indexBuffer);
    // The end is exclusive: indices 30 to 90 lock 60 entries. Testing with <= also keeps a
    // reversed range from wrapping the unsigned subtraction into a huge count.
    if (buffer == nullptr || node.endIndex <= node.firstIndex)
        return nullptr;
    return buffer->Lock(node.firstIndex, node.endIndex - node.firstIndex, flags);
}

void UnlockMeshNodeIndices(const cGSceneData& scene, const cGSceneMeshNode& node)
{
    if (cDirectXIndexBuffer* buffer = scene.GetIndexBuffer(node.indexBuffer))
        buffer->Unlock();
}

// ---- cModelInstance ----------------------------------------------------------------------------

cModelInstance::cModelInstance() = default;

cModelInstance::cModelInstance(const std::string& name)
{
    SetModelEx(name, true);
}

// The members have their default values before Assign runs, so it finds no old scene to release.
cModelInstance::cModelInstance(const cModelInstance& other)
{
    Assign(other);
}

cModelInstance& cModelInstance::operator=(const cModelInstance& other)
{
    Assign(other);
    return *this;
}

cModelInstance::~cModelInstance()
{
    // The animator was created for this instance and goes while the parts still exist. The scene
    // reference goes last, since the node and the shared buffers belong to the scene.
    m_animator.reset();
    m_parts.clear();
    m_vertexCopy.Release();
    m_values.clear();
    SetScene(nullptr);
}

void cModelInstance::SetScene(cGSceneResource* scene)
{
    // The new reference is taken before the old one goes, so the same scene never unloads between.
    if (scene != nullptr)
        scene->Acquire();
    if (m_scene != nullptr)
        ReleaseResource(m_scene);
    m_scene = scene;
}

// Tests the node as well as the scene, because a failed node lookup leaves the scene held with no
// node. A non-null result therefore also tells callers that m_meshNode may be dereferenced.
const cGSceneData* cModelInstance::GetSceneData() const
{
    return m_meshNode != nullptr && m_scene != nullptr ? m_scene->GetData() : nullptr;
}

void cModelInstance::SetModelEx(const std::string& name, bool bindNow)
{
    if (name.empty()) {
        m_meshNode = nullptr;
        m_vertexBuffer = nullptr;
        return;
    }
    // Only the first dot separates: "town.house.roof" gives scene "town" and node "house.roof",
    // and plain "town" gives node "dummy".
    const size_t dot = name.find('.');
    const std::string sceneName = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string nodeName = dot == std::string::npos ? std::string("dummy") : name.substr(dot + 1);

    // The node pointer goes before the old scene may unload.
    m_meshNode = nullptr;
    m_vertexBuffer = nullptr;
    // The lookup brings a reference of its own and SetScene takes another. Setting the same scene
    // again, held once before, runs 1, 2 after the lookup, 3 after Acquire, then 2 and 1 after the
    // two releases.
    cGSceneResource* scene = FindGSceneResource(sceneName);
    SetScene(scene);
    if (scene != nullptr)
        ReleaseResource(scene);  // the lookup's own reference
    const cGSceneData* data = m_scene != nullptr ? m_scene->GetData() : nullptr;
    const cGSceneMeshNode* node = data != nullptr ? data->FindMeshNode(nodeName) : nullptr;
    // Draw stops on the null vertex buffer and GetSceneData on the null node, so both have to be
    // cleared by the time this returns.
    if (node == nullptr) {
        // The object then draws nothing and cannot be hit: content naming a model that is not
        // there says so, as a missing texture does.
        ENGINE_LOG(2, "model missing: %s", name.c_str());
        return;
    }

    m_meshNode = node;
    m_vertexBuffer = data->GetVertexBuffer(node->vertexBuffer);
    m_firstVertex = node->firstVertex;
    m_endVertex = node->endVertex;
    m_indexBuffer = data->GetIndexBuffer(node->indexBuffer);

    // Parts are rebuilt in the order of the node's part range, which BindMaterials relies on to
    // match them up again. The animator is created only after the node, range and parts are in
    // place, because it receives this instance.
    m_parts.clear();
    m_animator.reset();
    m_materialsBound = bindNow;
    for (uint32_t p = node->parts.first; p < node->parts.end; ++p)
        m_parts.emplace_back(*data, data->parts[p], bindNow);
    m_animator = CreateModelAnimator(node->animationKind, *this);
    // An existing copy holds the previous node's vertices, and CreateVertexCopy does nothing while
    // one exists, so it must be released first.
    m_vertexCopy.Release();
    if (m_animator && m_animator->NeedsPrivateVertices())
        CreateVertexCopy();
}

void cModelInstance::Assign(const cModelInstance& other)
{
    // Without this test, self-assignment would reset the animator and then find nothing to clone.
    if (&other == this)
        return;
    // m_values and m_changeFlags are not taken over; they keep the values this instance already
    // had.
    SetScene(other.m_scene);
    m_meshNode = other.m_meshNode;
    m_firstVertex = other.m_firstVertex;
    m_endVertex = other.m_endVertex;
    m_vertexBuffer = other.m_vertexBuffer;
    m_indexBuffer = other.m_indexBuffer;
    m_parts = other.m_parts;
    m_materialsBound = other.m_materialsBound;
    m_animator.reset();
    if (other.m_animator)
        m_animator = other.m_animator->Clone(*this);
    // Never share the other's private copy: two instances would write into one buffer.
    m_vertexCopy.Release();
    // Until here the vertex pointer and range may still be those of the other's private copy.
    // CreateVertexCopy redirects them to a new buffer filled from the scene's vertices, not from
    // the other's current pose.
    if (m_animator && m_animator->NeedsPrivateVertices())
        CreateVertexCopy();
}

// Materials are shared between assigned instances, so the change shows in those as well. Parts
// without a material are skipped.
void cModelInstance::SetShader(const cResourceHandle& shader)
{
    for (cMaterialController& part : m_parts)
        if (part.m_material)
            part.m_material->m_shader = shader;
}

cResource* cModelInstance::GetShaderEffect() const
{
    // A resource in the handle is no effect while nothing can apply one.
    if (!IsShaderPipelineOn() || m_parts.empty() || !m_parts[0].m_material)
        return nullptr;
    return m_parts[0].m_material->m_shader.Get();
}

void cModelInstance::BindMaterials()
{
    if (m_materialsBound)
        return;
    // Set before the data is checked, so an instance without a node also counts as bound and is
    // not tried again.
    m_materialsBound = true;
    const cGSceneData* data = GetSceneData();
    if (data == nullptr)
        return;
    // Part i belongs to scene part first + i: with a range of 4 to 6, m_parts[0] binds from
    // parts[4] and m_parts[1] from parts[5]. Both limits are tested so that neither array is
    // overrun.
    for (size_t i = 0; i < m_parts.size() && m_meshNode->parts.first + i < m_meshNode->parts.end; ++i)
        m_parts[i].Bind(*data, data->parts[m_meshNode->parts.first + i]);
}

void cModelInstance::SetTextureOffset(float u, float v)
{
    // Adds its bit and leaves the others set; SetChangeFlags is what replaces the whole value.
    m_changeFlags |= kTexCoordsChanged;
    for (cMaterialController& part : m_parts)
        part.SetTextureOffset(u, v);
}

void cModelInstance::CreateVertexCopy()
{
    const cGSceneData* data = GetSceneData();
    if (m_vertexCopy || data == nullptr)
        return;
    m_vertexCopy = cSharedRef<cDirectXVertexBuffer>(CopyMeshNodeVertices(*data, *m_meshNode));
    if (!m_vertexCopy)
        return;
    // The copy holds just this node's vertices, so a range of 100 to 160 becomes 0 to 60. The
    // index buffer needs no change, because Draw passes the first vertex separately.
    m_firstVertex = 0;
    m_endVertex = m_vertexCopy->GetCount();
    m_vertexBuffer = m_vertexCopy.Get();
}

// Resets only the buffer and range used for drawing. The private copy is kept, and LockVertices
// still prefers it.
void cModelInstance::RefreshGeometry()
{
    const cGSceneData* data = GetSceneData();
    if (data == nullptr)
        return;
    m_vertexBuffer = data->GetVertexBuffer(m_meshNode->vertexBuffer);
    m_firstVertex = m_meshNode->firstVertex;
    m_endVertex = m_meshNode->endVertex;
}

void* cModelInstance::LockVertices(uint32_t flags)
{
    if (m_vertexCopy)
        return m_vertexCopy->Lock(0, 0, flags);
    const cGSceneData* data = GetSceneData();
    return data != nullptr ? LockMeshNodeVertices(*data, *m_meshNode, flags) : nullptr;
}

// Chooses the buffer by the same test as LockVertices, so the private copy must not be created or
// released between the two calls.
void cModelInstance::UnlockVertices()
{
    if (m_vertexCopy) {
        m_vertexCopy->Unlock();
        return;
    }
    if (const cGSceneData* data = GetSceneData())
        UnlockMeshNodeVertices(*data, *m_meshNode);
}

uint16_t* cModelInstance::LockIndices(uint32_t flags)
{
    const cGSceneData* data = GetSceneData();
    return data != nullptr ? LockMeshNodeIndices(*data, *m_meshNode, flags) : nullptr;
}

void cModelInstance::UnlockIndices()
{
    if (const cGSceneData* data = GetSceneData())
        UnlockMeshNodeIndices(*data, *m_meshNode);
}

// ---- cModelInstanceHolder ----------------------------------------------------------------------

cModelInstanceHolder::cModelInstanceHolder()
{
    // Registration comes after both bases are constructed, so the list receives a complete
    // instance.
    AddGraphicsResource(this);
}

cModelInstanceHolder::cModelInstanceHolder(const std::string& name)
    : cModelInstance(name)
{
    AddGraphicsResource(this);
}

// The resource base is default-constructed rather than copied, and the new object is listed under
// its own address.
cModelInstanceHolder::cModelInstanceHolder(const cModelInstanceHolder& other)
    : cGraphicsResource()
    , cModelInstance(other)
{
    AddGraphicsResource(this);
}

// Assigns the model only. This holder is already in the resource list, so it must not be added
// again.
cModelInstanceHolder& cModelInstanceHolder::operator=(const cModelInstanceHolder& other)
{
    Assign(other);
    return *this;
}

cModelInstanceHolder::~cModelInstanceHolder()
{
    // Leave the list first, so a reset walk on another thread never reaches a half-destroyed holder.
    RemoveGraphicsResource(this);
}

void cModelInstanceHolder::Draw(const float color[4])
{
    if (m_vertexBuffer == nullptr || m_parts.empty())
        return;
    cGraphics* graphics = GetGraphics();
    m_vertexBuffer->Bind();
    if (m_indexBuffer != nullptr)
        m_indexBuffer->Bind();
    for (int i = 0; i < 4; ++i)
        graphics->m_materialColor[i] = color[i];
    // The effect passed is null while the shader pipeline is off, and the animator has to cope
    // with that.
    if (m_animator)
        m_animator->BeforeDraw(GetShaderEffect());
    cRenderGlobals& globals = GetRenderGlobals();
    cGpuDevice* device = graphics->GetDevice();
    for (cMaterialController& part : m_parts) {
        part.m_material->Apply();
        // Both totals grow even when the device call below is skipped, so they count the parts
        // walked through.
        globals.drawCalls += 1;
        globals.triangles += static_cast<int32_t>(part.m_primitiveCount);
        // The device core's indexed draw has no base vertex; a node's vertices start at its first.
        if (device != nullptr && !graphics->IsResetPending())
            device->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, static_cast<int32_t>(m_firstVertex), 0,
                                         m_endVertex - m_firstVertex, part.m_startIndex, part.m_primitiveCount);
        part.m_material->AfterDraw();
    }
    // Vertex blending is only turned on by hardware skinning, which no device here offers.
}
