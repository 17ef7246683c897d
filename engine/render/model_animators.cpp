#include "engine/render/model_animators.h"

#include <cmath>
#include <cstring>

#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/model_instance.h"

namespace {

tModelAnimatorFactory s_skeletalFactory = nullptr;

// Wraps a time past the length; a length of 0 cannot wrap and stays at its end.
float Wrap(float time, float length)
{
    return length > 0.0f ? std::fmod(time, length) : length;
}

} // namespace

void SetSkeletalAnimatorFactory(tModelAnimatorFactory factory)
{
    s_skeletalFactory = factory;
}

std::unique_ptr<cModelAnimator> CreateModelAnimator(uint32_t kind, cModelInstance& owner)
{
    switch (kind) {
    case cGSceneMeshNode::kMorph: return std::make_unique<cMorphAnimator>(owner);
    case cGSceneMeshNode::kTextureFrames: return std::make_unique<cTextureFrameAnimator>(owner);
    case cGSceneMeshNode::kSkeleton: return s_skeletalFactory != nullptr ? s_skeletalFactory(owner) : nullptr;
    default: return nullptr;
    }
}

// ---- cModelAnimator ----------------------------------------------------------------------------

cModelAnimator::cModelAnimator(cModelInstance& owner)
    : m_owner(owner)
{
}

const cGSceneMeshNode* cModelAnimator::Node() const
{
    return m_owner.GetSceneData() != nullptr ? m_owner.GetMeshNode() : nullptr;
}

const cGSceneData* cModelAnimator::Scene() const
{
    return m_owner.GetSceneData();
}

bool cModelAnimator::FindClip(const std::string& name)
{
    const cGSceneMeshNode* node = Node();
    if (node == nullptr)
        return false;
    const cGSceneData& scene = *Scene();
    for (uint32_t c = node->clips.first; c < node->clips.end; ++c) {
        if (name == scene.GetString(scene.clips[c].name)) {
            m_clip = scene.clips[c];
            return true;
        }
    }
    return false;
}

float cModelAnimator::GetStoredLength(const std::string& name, float fallback) const
{
    auto it = m_lengths.find(name);
    return it != m_lengths.end() ? it->second : fallback;
}

bool cModelAnimator::GetStoredLoop(const std::string& name, bool fallback) const
{
    auto it = m_loops.find(name);
    return it != m_loops.end() ? it->second : fallback;
}

void cModelAnimator::SetLoopBit(bool loop)
{
    if (loop)
        m_clip.flags |= cGSceneClip::kLoop;
    else
        m_clip.flags &= ~static_cast<uint32_t>(cGSceneClip::kLoop);
}

// ---- cMorphAnimator ----------------------------------------------------------------------------

cMorphAnimator::cMorphAnimator(cModelInstance& owner)
    : cModelAnimator(owner)
{
    const cGSceneMeshNode* node = Node();
    const cGSceneMorph* morph = node != nullptr ? Scene()->GetMorph(*node) : nullptr;
    const cDirectXVertexBuffer* buffer = morph != nullptr ? Scene()->GetVertexBuffer(node->vertexBuffer) : nullptr;
    if (buffer == nullptr)
        return;
    for (uint32_t e = morph->elements.first; e < morph->elements.end; ++e) {
        const cGSceneMorphElement& record = Scene()->morphElements[e];
        uint32_t code = 0;
        if (record.kind == cGSceneMorphElement::kPosition) {
            code = GPUFVF_XYZ;
            m_changeMask |= cModelInstance::kPositionsChanged;
        } else if (record.kind == cGSceneMorphElement::kNormal) {
            code = GPUFVF_NORMAL;
            m_changeMask |= cModelInstance::kNormalsChanged;
        } else if (record.kind == cGSceneMorphElement::kDiffuse) {
            code = GPUFVF_DIFFUSE;
        } else {
            code = 0x100u * (record.kind - 2);
            m_changeMask |= cModelInstance::kTexCoordsChanged;
        }
        m_elements.push_back({record.kind, buffer->GetElementOffset(code), record.firstValueRange});
    }
}

float cMorphAnimator::KeyTime(uint32_t key) const
{
    return Scene()->keyTimes[Node()->keyTimes.first + key];
}

void cMorphAnimator::Advance(float keyTime)
{
    while (m_next < m_last && KeyTime(m_next) < keyTime) {
        m_previous = m_next;
        ++m_next;
    }
}

bool cMorphAnimator::Play(uint32_t, const cPlayRequest& request)
{
    if (request.name == m_name && IsLooped() && m_playing)
        return true;
    if (!FindClip(request.name))
        return false;
    m_name = request.name;
    ApplyLoop(GetStoredLoop(m_name, (m_clip.flags & cGSceneClip::kLoop) != 0));
    const uint32_t keys = Node()->keyTimes.Size();
    m_hasKeys = keys > 0;
    if (m_hasKeys) {
        m_first = 0;
        while (m_first + 1 < keys && KeyTime(m_first) < m_clip.start)
            ++m_first;
        m_last = m_first;
        while (m_last + 1 < keys && KeyTime(m_last) < m_clip.end)
            ++m_last;
        RestartKeySearch();
    }
    m_playing = true;
    m_length = GetStoredLength(m_name, m_clip.length);
    m_clip.length = m_length;
    SetTime(0.0f);
    return true;
}

void cMorphAnimator::SetLoop(const std::string& name, bool loop)
{
    cModelAnimator::SetLoop(name, loop);
    if (name == m_name)
        ApplyLoop(loop);
}

void cMorphAnimator::Resume()
{
    if (m_hasKeys)
        m_playing = true;
}

void cMorphAnimator::SetTime(float seconds)
{
    m_time = seconds;
    if (!m_hasKeys || Node() == nullptr)
        return;
    if (seconds > m_length)
        m_time = IsLooped() ? Wrap(seconds, m_length) : m_length;
    RestartKeySearch();
    const float ratio = m_length > 0.0f ? m_time / m_length : 0.0f;
    Advance(m_clip.start + ratio * (m_clip.end - m_clip.start));
    // A stopped morph still shows the new pose.
    const bool playing = m_playing;
    m_playing = true;
    Update(0.0f);
    m_playing = playing;
}

void cMorphAnimator::Update(float dt)
{
    const cGSceneMeshNode* node = Node();
    if (node == nullptr || !m_hasKeys)
        return;
    const cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
    if (!m_playing && !(copy != nullptr && copy->IsContentsLost()))
        return;
    m_owner.SetChangeFlags(static_cast<uint8_t>(m_changeMask));
    m_time += dt;
    if (m_time > m_length) {
        m_playing = IsLooped();
        m_time = IsLooped() ? Wrap(m_time, m_length) : m_length;
        RestartKeySearch();
    }
    const float c = m_length > 0.0f ? m_time / m_length : 0.0f;
    const float low = std::fmin(m_clip.start, m_clip.end), high = std::fmax(m_clip.start, m_clip.end);
    const float k = std::fmin(std::fmax(m_clip.start + (m_clip.end - m_clip.start) * c, low), high);
    Advance(k);
    float f = 0.0f;
    if (m_previous != m_next) {
        const float tPrevious = KeyTime(m_previous), tNext = KeyTime(m_next);
        f = 1.0f - (tNext - k) / (tNext - tPrevious);
    }
    if (m_clip.flags & cGSceneClip::kStep)
        f = std::trunc(f + 0.5f);
    m_factor = f;
    m_dirty = true;
}

void cMorphAnimator::BeforeDraw(cResource*)
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const cGSceneMeshNode* node = Node();
    cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
    if (node == nullptr || copy == nullptr)
        return;
    uint8_t* vertices = static_cast<uint8_t*>(m_owner.LockVertices(0));
    if (vertices == nullptr)
        return;
    const cGSceneData& scene = *Scene();
    const uint32_t stride = m_owner.GetVertexBuffer()->GetStride();
    const uint32_t capacity = copy->GetCount();
    const float f = m_factor;
    for (const Element& e : m_elements) {
        if (e.kind == cGSceneMorphElement::kDiffuse)
            continue;
        const cGSceneRange& a = scene.valueRanges[e.firstValueRange + m_previous];
        const cGSceneRange& b = scene.valueRanges[e.firstValueRange + m_next];
        const uint32_t count = std::min(a.Size(), capacity);
        uint8_t* target = vertices + e.offset;
        for (uint32_t i = 0; i < count; ++i, target += stride) {
            if (e.kind <= cGSceneMorphElement::kNormal) {
                const cVector3& from = scene.vectors3[a.first + i];
                const cVector3& to = scene.vectors3[b.first + i];
                const float value[3] = {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y),
                                        from.z + f * (to.z - from.z)};
                std::memcpy(target, value, sizeof(value));
            } else {
                const cGSceneVector2& from = scene.vectors2[a.first + i];
                const cGSceneVector2& to = scene.vectors2[b.first + i];
                const float value[2] = {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
                std::memcpy(target, value, sizeof(value));
            }
        }
    }
    m_owner.UnlockVertices();
}

std::unique_ptr<cModelAnimator> cMorphAnimator::Clone(cModelInstance& owner) const
{
    return std::make_unique<cMorphAnimator>(owner);
}

// ---- cTextureFrameAnimator ---------------------------------------------------------------------

uint32_t cTextureFrameAnimator::FrameAt(float ratio) const
{
    const double frame = std::trunc(m_clip.start + (m_clip.end - m_clip.start) * static_cast<double>(ratio) + 0.5);
    if (!(frame > 0.0))
        return 0;
    return frame >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(frame);
}

bool cTextureFrameAnimator::Play(uint32_t, const cPlayRequest& request)
{
    if (!FindClip(request.name))
        return false;
    m_name = request.name;
    ApplyLoop(GetStoredLoop(m_name, (m_clip.flags & cGSceneClip::kLoop) != 0));
    m_playing = true;
    m_forward = true;
    m_length = GetStoredLength(m_name, m_clip.length);
    m_clip.length = m_length;
    SetTime(0.0f);
    return true;
}

void cTextureFrameAnimator::SetTime(float seconds)
{
    const float d = m_length > 0.0f ? std::fmin(seconds, m_length) / m_length : 0.0f;
    m_frame = FrameAt(d);
    m_time = seconds;
    ApplyFrame();
}

void cTextureFrameAnimator::Update(float dt)
{
    if (!m_playing || Node() == nullptr)
        return;
    m_owner.SetChangeFlags(cModelInstance::kTexCoordsChanged);
    if (m_forward) {
        m_time += dt;
        if (m_time > m_length) {
            m_time = IsLooped() ? Wrap(m_time, m_length) : m_length;
            m_playing = IsLooped();
        }
    } else {
        m_time -= dt;
        if (m_time < 0.0f) {
            m_time = IsLooped() ? m_length - Wrap(-m_time, m_length) : 0.0f;
            m_playing = IsLooped();
        }
    }
    m_frame = FrameAt(m_length > 0.0f ? m_time / m_length : 0.0f);
    if (const cGSceneTextureFrames* frames = Scene()->GetTextureFrames(*Node()))
        if (frames->frameCount > 0 && m_frame > frames->frameCount - 1)
            m_frame = frames->frameCount - 1;
    ApplyFrame();
}

void cTextureFrameAnimator::ApplyFrame()
{
    const cGSceneMeshNode* node = Node();
    const cGSceneTextureFrames* frames = node != nullptr ? Scene()->GetTextureFrames(*node) : nullptr;
    if (frames == nullptr || frames->columns == 0)
        return;
    m_owner.SetTextureOffset(static_cast<float>(m_frame % frames->columns) * frames->uStep,
                             static_cast<float>(m_frame / frames->columns) * frames->vStep);
}

std::unique_ptr<cModelAnimator> cTextureFrameAnimator::Clone(cModelInstance& owner) const
{
    return std::make_unique<cTextureFrameAnimator>(owner);
}
