/*
 * Supplies the answers a render object gives when its kind overrides nothing: attributes are
 * refused, optional parts are null, and the matrix and bounds are shared neutral values. Attach
 * stores the owner that the derived kinds work through. The one drawing routine here clears depth
 * and stencil between other objects' draws.
 */
#include "engine/render/render_object.h"

#include "engine/render/graphics.h"

bool cRenderObject::SetAttribute(int32_t, const std::string&)
{
    return false;
}

bool cRenderObject::GetAttribute(int32_t, std::string&) const
{
    return false;
}

void cRenderObject::PlayAnimationToggle(const std::string& name, bool on)
{
    // The loop mode is set first, so the animation already has it when PlayAnimation starts it.
    SetAnimationLoop(name, on);
    PlayAnimation(name);
}

void cRenderObject::SetAnimationRunning(bool) {}

void cRenderObject::Attach(cRenderOwner* owner)
{
    m_owner = owner;
}

bool cRenderObject::IsPreloadPending() const
{
    return false;
}

bool cRenderObject::IsAnimationRunning() const
{
    return true;
}

cModelInstanceHolder* cRenderObject::GetMesh()
{
    return nullptr;
}

const cModelInstanceHolder* cRenderObject::GetMesh() const
{
    return nullptr;
}

cParticleSystem* cRenderObject::GetParticleSystem() const
{
    return nullptr;
}

cDynamicMesh* cRenderObject::GetDynamicMesh() const
{
    return nullptr;
}

const cMatrix& cRenderObject::GetLocalMatrix() const
{
    return kIdentityMatrix;
}

const cBoundingBox& cRenderObject::GetBounds() const
{
    return EmptyBounds();
}

cEmitterInstance* cRenderObject::GetEmitter() const
{
    return nullptr;
}

void cRenderObject::Preload() {}

const std::string& EmptyAnimationName()
{
    static const std::string empty;
    return empty;
}

const cBoundingBox& EmptyBounds()
{
    // A function-local static lives until the program ends, so callers may keep the returned
    // reference.
    static const cBoundingBox empty;
    return empty;
}

void cEmptyRenderObject::Render()
{
    // Without an owner the clear is skipped, so an unattached object leaves the depth buffer
    // alone.
    if (m_owner != nullptr)
        GetGraphics()->ClearDepthStencil();
}
