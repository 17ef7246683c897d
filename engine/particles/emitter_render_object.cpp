/*
 * Connects an emitter instance to its owner object: it loads the data, answers the animation calls
 * and places the particles in the world. The emitter counts as a single animation named by its
 * data, so calls that take a name are ignored for any other. Update passes the owner's position
 * and colour to the instance, and Render sets the world matrix before drawing. Both must use the
 * same space, either the world's or the followed ancestor's.
 */
#include "engine/particles/emitter_render_object.h"

#include <cmath>

#include "engine/particles/emitter_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/transform_node.h"

cEmitterRenderObject::cEmitterRenderObject() = default;

cEmitterRenderObject::~cEmitterRenderObject()
{
    // The instance keeps a plain pointer to data held by the resource, so it goes before the
    // handle is released.
    m_emitter.reset();
    ReleaseResourceHandle(&m_resource);
}

void cEmitterRenderObject::SetEmitter(const std::string& name)
{
    // Dropped first for the same reason: assigning the new name may free the data the old instance
    // points to.
    m_emitter.reset();
    m_resource.AssignEmitter(name);
    const auto* resource = dynamic_cast<const cEmitterResource*>(m_resource.Get());
    const cEmitterData* data = resource != nullptr ? resource->GetData() : nullptr;
    if (data == nullptr)
        return;
    m_emitter = std::make_unique<cEmitterInstance>(data);
    m_emitter->m_loop = data->m_loop;
    // A new instance has no shader of its own, so the name kept from an earlier SetShader is
    // applied again.
    m_emitter->SetShader(m_shader);
}

void cEmitterRenderObject::SetShader(const std::string& name)
{
    m_shader = name;
    if (m_emitter)
        m_emitter->SetShader(name);
}

void cEmitterRenderObject::SetFollowAncestor(int32_t levels)
{
    m_followAncestor = true;
    m_levels = levels;
}

bool cEmitterRenderObject::IsOwnName(const std::string& name) const
{
    // False without an instance, which is why callers may use m_emitter unchecked once this has
    // returned true.
    return m_emitter && m_emitter->GetData() != nullptr && m_emitter->GetData()->m_name == name;
}

cRenderOwner* cEmitterRenderObject::FollowedAncestor() const
{
    cRenderOwner* ancestor = m_owner;
    // Stops early at the topmost object: with m_levels 5 and two ancestors the result is the
    // second. The owner must not be null; Update and Render check it first.
    for (int32_t level = 0; level < m_levels && ancestor->GetParent() != nullptr; ++level)
        ancestor = ancestor->GetParent();
    return ancestor;
}

float cEmitterRenderObject::GetAnimationLength() const
{
    return m_emitter ? m_emitter->m_speed * m_emitter->m_duration : 0.0f;
}

float cEmitterRenderObject::GetAnimationTime() const
{
    return m_emitter ? m_emitter->m_elapsed : 0.0f;
}

void cEmitterRenderObject::PlayAnimation(const std::string& name)
{
    if (IsOwnName(name))
        m_emitter->Play();
}

void cEmitterRenderObject::SetAnimationLoop(const std::string& name, bool loop)
{
    if (IsOwnName(name))
        m_emitter->m_loop = loop;
}

void cEmitterRenderObject::StopAnimation()
{
    if (m_emitter)
        m_emitter->m_playing = false;
}

bool cEmitterRenderObject::IsAnyAnimationPlaying() const
{
    return m_emitter && m_emitter->m_playing;
}

bool cEmitterRenderObject::IsAnimationPlaying(const std::string& name) const
{
    return IsOwnName(name) && m_emitter->m_playing;
}

bool cEmitterRenderObject::IsCurrentAnimation(const std::string& name) const
{
    return IsOwnName(name);
}

const std::string& cEmitterRenderObject::GetAnimationName() const
{
    return m_emitter && m_emitter->GetData() != nullptr ? m_emitter->GetData()->m_name : EmptyAnimationName();
}

bool cEmitterRenderObject::IsAnimationLooped() const
{
    return m_emitter && m_emitter->m_loop;
}

void cEmitterRenderObject::SetAnimationLength(const std::string& name, float seconds)
{
    // Written as a negated comparison so that a NaN duration is refused as well as zero and
    // negative ones.
    if (!IsOwnName(name) || !(m_emitter->m_duration > 0.0f))
        return;
    // Kept as the emitter reports it: the length then reads `seconds` while the clock runs
    // seconds / duration as fast.
    const float speed = seconds / m_emitter->m_duration;
    // With a duration of 2, asking for 6 seconds stores speed 3, and GetAnimationLength returns 3
    // * 2 = 6.
    if (std::isfinite(speed))
        m_emitter->m_speed = speed;
}

void cEmitterRenderObject::Update(float dt)
{
    if (!m_skipNextUpdate && m_emitter && m_owner != nullptr) {
        const cMatrix& world = m_owner->GetTransform().m_worldMatrix;
        if (m_followAncestor) {
            // The owner's place in the ancestor's space: particles move with the ancestor.
            const cMatrix local = world * FollowedAncestor()->GetTransform().GetInverseWorldMatrix();
            // With an unrotated, unscaled ancestor at x = 100 and the owner at x = 130 this gives
            // 30; Render's ancestor matrix brings it back to 130.
            m_emitter->m_position = local.GetTranslation();
        } else {
            m_emitter->m_position = world.GetTranslation();
        }
        m_emitter->Update(dt, m_owner->GetTransform().m_worldColor);
    }
    // Cleared even when there is no emitter or owner, so the skip uses up exactly one call.
    m_skipNextUpdate = false;
}

void cEmitterRenderObject::Render()
{
    if (!m_emitter || !m_emitter->m_playing || m_owner == nullptr)
        return;
    // Fetched at draw time, so particles already emitted move along with the ancestor.
    if (m_followAncestor)
        m_renderMatrix = FollowedAncestor()->GetTransform().m_worldMatrix;
    GetGraphics()->SetWorldMatrix(m_renderMatrix);
    m_emitter->Draw();
}
