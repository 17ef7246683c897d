/*
 * Merges the meshes of many render items into one shared vertex and index buffer, so that children
 * with the same texture go out in one draw call. Build walks the items in order, moves their
 * vertices into the target's space, rebases their indices and records runs as groups; Draw then
 * replays the result. Init must come first, since it sizes the buffers and picks between one
 * shared material and a material per run. Build remembers where each child was placed last time,
 * and rewrites only what changed or moved. Items it cannot merge go to the caller's main list or
 * become groups that draw themselves.
 */
#include "engine/render/target_geometry.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_globals.h"
#include "engine/render/transform_node.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/vertex_format.h"

namespace {

// The stage-0 texture a material draws with: the stage's own texture, else its resource's.
cDirectXTexture* StageTexture(const cMaterial& material)
{
    if (material.m_stages.empty())
        return nullptr;
    const cTextureStage& stage = material.m_stages[0];
    return stage.m_texture != nullptr ? stage.m_texture : GetResourceTexture(stage.m_resource.Get());
}

// Where a buffer's vertices keep their components; invalid for a format without positions.
cGpuVertexLayout LayoutOf(const cDirectXVertexBuffer& buffer)
{
    cGpuVertexLayout layout;
    if (buffer.GetFVF() == -1) {
        if (cGpuVertexDeclaration* declaration = buffer.GetDeclaration())
            GpuLayoutFromElements(declaration->Elements(), &layout);
    } else {
        GpuLayoutFromFvf(static_cast<uint32_t>(buffer.GetFVF()), &layout);
    }
    // A layout larger than the stride would make reads and writes run into the next vertex, so it
    // counts as invalid.
    if (layout.size > buffer.GetStride())
        layout.valid = false;
    return layout;
}

// One component as four floats, whatever its stored type.
void ReadComponent(const uint8_t* vertex, int offset, uint8_t type, float out[4])
{
    GpuReadElement(vertex + offset, type, out);
}

void WriteFloats(uint8_t* vertex, int offset, const float* values, size_t count)
{
    // Copying bytes lets the floats land at an offset that need not be aligned for a float.
    std::memcpy(vertex + offset, values, count * sizeof(float));
}

// The run in progress: appended to the groups when it has indices.
void CloseRun(std::vector<cTargetGroup>& groups, cTargetGroup& run, uint32_t indexCount)
{
    // A run without indices is dropped, so no empty draw call reaches Draw.
    if (run.index_count > 0)
        groups.push_back(run);
    // The reset also clears the material, which makes the next mergeable child start a new run.
    // With 12 indices written so far, that run begins at index 12.
    run = cTargetGroup{};
    run.first_index = static_cast<int32_t>(indexCount);
}

// Works on the run's cloned material, so the child's own material keeps its effect, stage state
// and addressing.
void FinishRunMaterial(cMaterial& material)
{
    material.m_shader.AssignEffect("default_color");
    if (material.m_stageStates.empty())
        material.m_stageStates.resize(1);
    material.m_stageStates[0] = ModulateTexture(GPUTA_DIFFUSE);
    if (!material.m_stages.empty())
        material.m_stages[0].SetAddress(GPUTADDRESS_WRAP, GPUTADDRESS_WRAP);
}

} // namespace

cTargetGeometry::cTargetGeometry() = default;

cTargetGeometry::~cTargetGeometry() = default;

void cTargetGeometry::Init(int32_t vertexFormat, const std::string& textureName)
{
    // A texture name selects single-texture mode: only children with that texture are merged, and
    // Draw uses this one material for them all.
    if (!textureName.empty()) {
        m_singleTexture = true;
        cResourceHandle texture;
        texture.AssignTexture(textureName);
        m_material = cSharedRef<cMaterial>(new cMaterial(texture));
        m_material->m_shader.AssignEffect("default_color");
        m_material->m_stageStates[0] = ModulateTexture(GPUTA_DIFFUSE);
        m_material->SetFilter(1);
    } else {
        // Set up again without a texture: no longer single-texture.
        m_singleTexture = false;
        m_material.Reset();
    }
    m_vertices.SetFormat(vertexFormat, nullptr, 0);
    m_vertices.Reserve(kCapacity);
    m_vertices.SetCount(kCapacity);
    m_indexBuffer.Reserve(kCapacity);
    m_indexBuffer.SetCount(kCapacity);
    // CPU copy of the indices. It outlives each Build, which is what lets an unchanged child skip
    // writing its indices again.
    m_indices.assign(kCapacity, 0);
}

// Returns the number of merged indices. Forwarded items are appended to mainList, which is not
// cleared here. The cache in m_previous is matched by position in items, so a different object at
// the same position counts as a change.
uint32_t cTargetGeometry::Build(const std::vector<cRenderItem>& items, std::vector<cRenderItem>& mainList)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const cGpuVertexLayout target = LayoutOf(m_vertices);
    const uint32_t targetStride = m_vertices.GetStride();
    const uint32_t capacity = m_vertices.GetCount();
    uint8_t* vertices = nullptr;
    // The lock is held over the whole loop and released after it, so the loop has to be left with
    // break, not return. If there is no pointer, placement and grouping still run but no vertices
    // are written.
    if (target.valid && capacity > 0)
        vertices = static_cast<uint8_t*>(m_vertices.Lock(0, 0, 0));
    // The loop writes raw floats or a packed colour, so a target component is filled only if it
    // has exactly the type written.
    const bool targetPositions = target.positionOffset >= 0 && target.positionType == GPUDECLTYPE_FLOAT3;
    const bool targetNormals = target.normalOffset >= 0 && target.normalType == GPUDECLTYPE_FLOAT3;
    const bool targetColours = target.diffuseOffset >= 0 && target.diffuseType == GPUDECLTYPE_D3DCOLOR;
    const bool targetTexture = target.texOffset[0] >= 0 && target.texType[0] == GPUDECLTYPE_FLOAT2;
    cDirectXTexture* sharedTexture = m_singleTexture && m_material ? StageTexture(*m_material) : nullptr;

    m_previous.resize(items.size());
    m_groups.clear();
    cTargetGroup run;
    bool anyChanged = false;

    for (size_t i = 0; i < items.size(); ++i) {
        const cRenderItem& item = items[i];
        cRenderOwner* object = item.object;
        cTransformNode& node = object->GetTransform();
        // A child with almost no alpha takes no room in the buffers. Later children then move
        // down, and the comparison of their bases below has them rewritten.
        if (node.m_worldColor[3] < 0.0001f)
            continue;
        cPosition& previous = m_previous[i];
        // The change is sticky: once one child has changed, those processed after it are rewritten
        // too, because their place may depend on it.
        bool changed = anyChanged || previous.object != object;
        previous.object = object;

        cRenderObject* renderObject = object->GetRenderObject();
        cModelInstanceHolder* model = renderObject != nullptr ? renderObject->GetMesh() : nullptr;
        const cGSceneMeshNode* mesh = model != nullptr ? model->GetMeshNode() : nullptr;
        cMaterial* material = nullptr;
        if (mesh != nullptr && !model->GetParts().empty())
            material = model->GetParts()[0].m_material.Get();

        if (item.flags & cRenderItem::kOpaque) {
            mainList.push_back(item);
            anyChanged = changed;
            continue;
        }
        // The material test comes first because a non-null material implies that model and mesh
        // are non-null, which the later tests and the code below rely on.
        const bool mergeable = material != nullptr && material->m_stages.size() == 1 &&
                               (object->GetDrawFlags() & cRenderOwner::kDrawUnmerged) == 0 &&
                               model->GetVertexBuffer() != nullptr && model->GetIndexBuffer() != nullptr &&
                               (!m_singleTexture || StageTexture(*material) == sharedTexture);
        if (!mergeable) {
            anyChanged = changed;
            if (m_singleTexture) {
                mainList.push_back(item);
                continue;
            }
            // Closing the run before adding the object's own group keeps the draw order: earlier
            // merged children, this object, then later ones.
            CloseRun(m_groups, run, m_indexCount);
            cTargetGroup group;
            group.object = object;
            m_groups.push_back(group);
            continue;
        }

        const uint32_t vertexCount = model->GetEndVertex() - model->GetFirstVertex();
        // The counts are unsigned, so an empty or reversed range is turned into 0 instead of
        // wrapping to a huge number.
        const uint32_t indexCount = mesh->endIndex > mesh->firstIndex ? mesh->endIndex - mesh->firstIndex : 0;
        // A child that moved in the buffers (one before it was skipped, forwarded or changed its
        // vertex count) must not be left on a neighbour's old vertices.
        changed = changed || previous.node != mesh || previous.vertexBase != m_vertexCount ||
                  previous.indexBase != m_indexCount;
        anyChanged = changed;
        previous.node = mesh;
        previous.vertexBase = m_vertexCount;
        previous.indexBase = m_indexCount;

        // The flags are read into locals before they are cleared below. Each component has its own
        // condition, so a colour change alone does not transform positions again.
        const uint8_t modelChanges = model->GetChangeFlags();
        const bool positions = changed || node.m_worldChanged || (modelChanges & cModelInstance::kPositionsChanged);
        const bool normals = changed || node.m_worldChanged || (modelChanges & cModelInstance::kNormalsChanged);
        const bool texture = changed || (modelChanges & cModelInstance::kTexCoordsChanged);
        const bool colours = changed || node.m_colorChanged;
        node.m_worldChanged = false;
        node.m_colorChanged = false;
        model->SetChangeFlags(0);

        // Only neighbours share a run, which preserves order: textures A, A, B, A give three runs.
        // The material is cloned because its offset is reset here and its effect and states are
        // replaced later.
        if (!run.material || StageTexture(*run.material) != StageTexture(*material)) {
            CloseRun(m_groups, run, m_indexCount);
            run.material = material->Clone();
            run.material->SetTextureOffset(0.0f, 0.0f);
        }

        if (m_vertexCount + vertexCount > capacity) {
            ENGINE_LOG(LOG_FATAL, "targetgeometry vb overflow %d/%d", static_cast<int>(m_vertexCount + vertexCount),
                       static_cast<int>(capacity));
            break;
        }
        if (m_indexCount + indexCount > m_indices.size()) {
            ENGINE_LOG(LOG_FATAL, "targetgeometry ib overflow %d/%d", static_cast<int>(m_indexCount + indexCount),
                       static_cast<int>(m_indices.size()));
            break;
        }

        if (vertices != nullptr && (positions || normals || texture || colours)) {
            const cGpuVertexLayout source = LayoutOf(*model->GetVertexBuffer());
            const uint32_t sourceStride = model->GetVertexBuffer()->GetStride();
            const uint8_t* from = source.valid ? static_cast<const uint8_t*>(model->LockVertices(1)) : nullptr;
            if (from != nullptr) {
                const cMatrix transform = node.m_worldMatrix * m_toTarget;
                const cVector3 offset = model->GetParts()[0].GetTextureOffset();
                const bool animatesTexture = mesh->animationKind == cGSceneMeshNode::kTextureFrames;
                const bool addOffset = animatesTexture || m_textureUpdate;
                const uint32_t colour = PackColorARGB(node.m_worldColor[3], node.m_worldColor[0],
                                                      node.m_worldColor[1], node.m_worldColor[2]);
                uint8_t* to = vertices + static_cast<size_t>(m_vertexCount) * targetStride;
                // Both pointers advance by their own stride, so the two formats may differ. A
                // component that is not written keeps its value from an earlier Build.
                for (uint32_t v = 0; v < vertexCount; ++v, from += sourceStride, to += targetStride) {
                    float value[4];
                    if (positions && targetPositions && source.positionOffset >= 0) {
                        ReadComponent(from, source.positionOffset, source.positionType, value);
                        cVector3 p{value[0], value[1], value[2]};
                        TransformCoord(p, p, transform);
                        const float xyz[3] = {p.x, p.y, p.z};
                        WriteFloats(to, target.positionOffset, xyz, 3);
                    }
                    if (normals && targetNormals && source.normalOffset >= 0) {
                        ReadComponent(from, source.normalOffset, source.normalType, value);
                        // Only the 3x3 part is applied, so translation does not bend the normal.
                        // The result is not rescaled to unit length.
                        const float* m = transform.m;
                        const float n[3] = {value[0] * m[0] + value[1] * m[4] + value[2] * m[8],
                                            value[0] * m[1] + value[1] * m[5] + value[2] * m[9],
                                            value[0] * m[2] + value[1] * m[6] + value[2] * m[10]};
                        WriteFloats(to, target.normalOffset, n, 3);
                    }
                    if (colours && targetColours) {
                        // The node's colour is a fallback for sources without a diffuse component;
                        // otherwise the vertex colour wins. A D3DCOLOR is already packed and is
                        // copied bit for bit.
                        uint32_t packed = colour;
                        if (source.diffuseOffset >= 0) {
                            if (source.diffuseType == GPUDECLTYPE_D3DCOLOR) {
                                std::memcpy(&packed, from + source.diffuseOffset, 4);
                            } else {
                                ReadComponent(from, source.diffuseOffset, source.diffuseType, value);
                                packed = PackColorARGB(value[3], value[0], value[1], value[2]);
                            }
                        }
                        std::memcpy(to + target.diffuseOffset, &packed, 4);
                    }
                    if (texture && targetTexture) {
                        // A source without texture coordinates gets 0, 0, and no offset is added
                        // to it.
                        float uv[2] = {0.0f, 0.0f};
                        if (source.texOffset[0] >= 0) {
                            ReadComponent(from, source.texOffset[0], source.texType[0], value);
                            uv[0] = value[0];
                            uv[1] = value[1];
                            if (addOffset) {
                                uv[0] += offset.x;
                                uv[1] += offset.y;
                            }
                        }
                        WriteFloats(to, target.texOffset[0], uv, 2);
                    }
                }
                model->UnlockVertices();
            }
        }
        // An unchanged child at an unchanged place left the same indices there last time.
        if (changed && indexCount > 0) {
            // With 4 vertices already placed, a child's index 2 becomes 6; if the child has 4
            // vertices itself, a stray index 9 becomes 4. Indices are 16 bits wide, so the
            // buffer's vertex capacity must not exceed 65536.
            if (const uint16_t* indices = model->LockIndices(1)) {
                // An index past the child's own vertices would reach a neighbour's (or past the
                // buffer): it collapses onto the child's first vertex.
                for (uint32_t k = 0; k < indexCount; ++k)
                    m_indices[m_indexCount + k] =
                        static_cast<uint16_t>((indices[k] < vertexCount ? indices[k] : 0) + m_vertexCount);
                model->UnlockIndices();
            }
        }
        // The counters advance even when nothing was copied, so an unchanged child keeps its place
        // and the next one gets the right base.
        run.index_count += static_cast<int32_t>(indexCount);
        run.vertex_count += static_cast<int32_t>(vertexCount);
        m_vertexCount += vertexCount;
        m_indexCount += indexCount;
    }
    // The last run has no following child to close it. Groups that hold an object have no material
    // and are passed over below.
    CloseRun(m_groups, run, m_indexCount);
    for (cTargetGroup& group : m_groups)
        if (group.material)
            FinishRunMaterial(*group.material);
    if (vertices != nullptr)
        m_vertices.Unlock();
    // The used range is uploaded as a whole from the CPU copy, which still holds the indices of
    // unchanged children. If nothing changed, the GPU buffer is left as it is.
    if (m_indexCount > 0 && anyChanged) {
        if (uint16_t* indices = m_indexBuffer.Lock(0, m_indexCount, 0)) {
            std::memcpy(indices, m_indices.data(), m_indexCount * sizeof(uint16_t));
            m_indexBuffer.Unlock();
        }
    }
    return m_indexCount;
}

// Relies on the counts and groups left by the last Build. Lighting is switched off for the merged
// geometry and put back to its former state on the way out.
void cTargetGeometry::Draw()
{
    cGraphics* graphics = GetGraphics();
    if (m_singleTexture) {
        if (m_indexCount == 0 || !m_material)
            return;
        const bool lighting = graphics->GetLighting();
        graphics->SetLighting(false);
        m_indexBuffer.Bind();
        m_vertices.Bind();
        graphics->SetWorldMatrix(m_world);
        m_material->Apply();
        // One call covers all merged children and ignores the groups. The count passed is
        // triangles: 12 indices give 4.
        graphics->DrawIndexed(m_vertexCount, m_indexCount / 3, 0);
        m_material->AfterDraw();
        graphics->SetLighting(lighting);
        return;
    }
    const bool lighting = graphics->GetLighting();
    graphics->SetLighting(false);
    bool bound = false;
    for (cTargetGroup& group : m_groups) {
        if (group.object != nullptr) {
            group.object->Draw();
            // The object's own Draw may bind other buffers and another world matrix, so the shared
            // ones are set again before the next merged run. Consecutive runs bind them once.
            bound = false;
            continue;
        }
        if (!bound) {
            m_indexBuffer.Bind();
            m_vertices.Bind();
            graphics->SetWorldMatrix(m_world);
            bound = true;
        }
        group.material->Apply();
        graphics->DrawIndexed(static_cast<uint32_t>(group.vertex_count), static_cast<uint32_t>(group.index_count) / 3,
                              static_cast<uint32_t>(group.first_index));
        group.material->AfterDraw();
    }
    graphics->SetLighting(lighting);
}
