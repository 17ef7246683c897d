/*
 * Puts the animation calls of a render object onto a single cParticleSystem, which exists once
 * SetModel has found particle data; without one, playback calls return early and the queries give
 * zero or false. Playing an effect first picks the shape to emit over, then starts it by name.
 * Update hands the owner's world matrix to the system before advancing it, so emission follows the
 * owner.
 */
#include "engine/particles/particle_system_render_object.h"

#include "engine/particles/particle_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/model_instance.h"
#include "engine/render/transform_node.h"

cParticleSystemRenderObject::~cParticleSystemRenderObject()
{
    // The handle is released here in the body, before the members are destroyed, so declaration
    // order alone would not get the system out ahead of its data.
    m_system.reset();
    ReleaseResourceHandle(&m_particles);
}

float cParticleSystemRenderObject::GetAnimationLength() const
{
    return m_system ? m_system->m_length : 0.0f;
}

float cParticleSystemRenderObject::GetAnimationTime() const
{
    return m_system ? m_system->m_remaining : 0.0f;
}

void cParticleSystemRenderObject::PlayAnimation(const std::string& name)
{
    if (!m_system)
        return;
    BindParentShape();
    m_system->Start(name);
}

void cParticleSystemRenderObject::BindParentShape()
{
    if (!m_system)
        return;
    cModelInstance* shape = nullptr;
    if (m_parentMode != 0 && m_owner != nullptr && m_owner->GetParent() != nullptr) {
        cRenderObject* parent = m_owner->GetParent()->GetRenderObject();
        cModelInstanceHolder* model = parent != nullptr ? parent->GetMesh() : nullptr;
        // A holder without a mesh node counts as no shape, which leaves the system emitting at its
        // world position.
        if (model != nullptr && model->GetMeshNode() != nullptr)
            shape = model;
    }
    m_system->SetShapeSource(shape);
}

void cParticleSystemRenderObject::PlayAnimationToggle(const std::string& name, bool on)
{
    // Start takes the effect's own flag, so the switch is applied after it.
    if (!m_system || m_system->m_effects.count(name) == 0)
        return;
    PlayAnimation(name);
    m_system->m_loop = on;
}

void cParticleSystemRenderObject::SetAnimationLoop(const std::string&, bool loop)
{
    if (m_system)
        m_system->m_loop = loop;
}

void cParticleSystemRenderObject::StopAnimation()
{
    if (!m_system || !m_system->m_loop)
        return;
    m_system->m_loop = false;
    m_system->m_remaining = m_system->m_length;
}

bool cParticleSystemRenderObject::IsAnyAnimationPlaying() const
{
    return m_system && m_system->m_playing;
}

bool cParticleSystemRenderObject::IsAnimationLooped() const
{
    return m_system && m_system->m_loop;
}

void cParticleSystemRenderObject::Render()
{
    if (!m_system)
        return;
    cGraphics* graphics = GetGraphics();
    const bool depth = graphics->IsDepthOn();
    graphics->EnableDepth(false);
    m_system->Render();
    graphics->EnableDepth(depth);
}

void cParticleSystemRenderObject::Update(float dt)
{
    // The flag is cleared below even without a system, so the skipped update is the first call,
    // not the first one with a system.
    if (!m_skipNextUpdate && m_system && m_owner != nullptr) {
        m_system->SetWorldMatrix(m_owner->GetTransform().m_worldMatrix);
        m_system->Update(dt);
    }
    m_skipNextUpdate = false;
}

void cParticleSystemRenderObject::SetModel(const std::string& name)
{
    m_particles.AssignParticle(name);
    m_system.reset();
    // A resource of another type gives null here and leaves the object without a system.
    const auto* resource = dynamic_cast<const cParticleResource*>(m_particles.Get());
    const cParticleData* data = resource != nullptr ? resource->GetData() : nullptr;
    if (data != nullptr)
        m_system = std::make_unique<cParticleSystem>(data);
}

void cParticleSystemRenderObject::SetAnimationLength(const std::string&, float seconds)
{
    if (!m_system)
        return;
    m_system->m_length = seconds;
    m_system->m_remaining = seconds;
}
