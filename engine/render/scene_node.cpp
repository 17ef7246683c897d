/*
 * Resolves the string indices, table indices and ranges held in node and clip records against the
 * scene data each record points back to. SetBackPointers has to run before matrices, colours,
 * children or ranges are asked for, since those go through the pointer without testing it; names
 * merely read as "" until then. Only string lookups check their index here, so the other indices
 * must already lie within their tables.
 */
#include "engine/render/scene_node.h"

#include <cstring>

const char* cSceneData::GetString(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_stringOffsets.size())
        return "";
    const uint32_t offset = m_stringOffsets[static_cast<size_t>(index)];
    // Checked here as well as on loading: offsets converted for a big-endian pack stay swapped.
    if (offset >= m_strings.size() || std::memchr(m_strings.data() + offset, 0, m_strings.size() - offset) == nullptr)
        return "";
    // Points into the pool itself, so it lasts only while m_strings is neither changed nor
    // destroyed.
    return m_strings.data() + offset;
}

// Each record stores the address of this object, so after a copy or move of the cSceneData this
// has to run again.
void cSceneData::SetBackPointers()
{
    for (cSceneNode& node : m_nodes)
        node.m_sceneData = this;
    for (cSceneClip& clip : m_clips)
        clip.m_sceneData = this;
}

namespace {
// A record not (yet) attached to loaded data has no strings.
const char* Resolve(const cSceneData* data, int32_t index)
{
    return data != nullptr ? data->GetString(index) : "";
}
} // namespace

const char* cSceneNode::GetName() const { return Resolve(m_sceneData, m_name); }
const char* cSceneNode::GetType() const { return Resolve(m_sceneData, m_type); }
const char* cSceneNode::GetModel() const { return Resolve(m_sceneData, m_model); }
const char* cSceneNode::GetMotion() const { return Resolve(m_sceneData, m_motion); }
const cMatrix& cSceneNode::GetMatrix() const { return m_sceneData->m_matrices[m_matrix]; }
const cSceneColor& cSceneNode::GetColor() const { return m_sceneData->m_colors[m_color]; }
// i counts within the node's own children: with m_firstChild 3, child 1 is node 4.
const cSceneNode& cSceneNode::GetChild(uint32_t i) const { return m_sceneData->m_nodes[m_firstChild + i]; }

const cSceneAnimationSpeed* cSceneNode::AnimationSpeedsBegin() const
{
    // Pointer arithmetic instead of indexing, because an empty range may start one past the last
    // element.
    return m_sceneData->m_animationSpeeds.data() + m_firstAnimationSpeed;
}

const cSceneAnimationSpeed* cSceneNode::AnimationSpeedsEnd() const
{
    return m_sceneData->m_animationSpeeds.data() + m_endAnimationSpeed;
}

const cSceneProperty* cSceneNode::PropertiesBegin() const { return m_sceneData->m_properties.data() + m_firstProperty; }
const cSceneProperty* cSceneNode::PropertiesEnd() const { return m_sceneData->m_properties.data() + m_endProperty; }
const cSceneClip* cSceneNode::ClipsBegin() const { return m_sceneData->m_clips.data() + m_firstClip; }
const cSceneClip* cSceneNode::ClipsEnd() const { return m_sceneData->m_clips.data() + m_endClip; }

const char* cSceneClip::GetName() const { return Resolve(m_sceneData, m_name); }
