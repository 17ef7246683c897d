/*
 * Lets lights compete for a single shared "current" slot. During input each light tests its parent
 * against the pointer and either claims the slot, leaves it to a nearer light, or gives it up.
 * Changing the slot switches the "light" loop off on the old holder and on for the new one, and
 * drawing follows from the slot and the running animations.
 */
#include "game/core/light_object.h"

#include "engine/core/callback.h"

namespace {

constexpr const char* kLightClip = "light";

// Weak: a light deleted with its location reads as none even before its destructor clears it.
cObjectRef<cLightObject> g_currentLight;

float Depth(cGameObject* object)
{
    // Element 14 is the z translation of the world matrix; the smaller value wins the comparison
    // in OnInput.
    return object->GetTransform().m_worldMatrix.m[14];
}

}  // namespace

cLightObject::cLightObject(const std::string& name, cGameObject* parent)
    : cGameEmitter(name, parent)
{
}

cLightObject::~cLightObject()
{
    if (g_currentLight == this)
        g_currentLight = nullptr;
}

const char* cLightObject::GetType() const
{
    return "light";
}

bool cLightObject::OnInput()
{
    cGameObject* parent = GetParent();
    if (IsEnabled() && parent != nullptr && parent->IsEnabled() &&
        parent->GetTransform().m_collisionShape.HitTest(parent->GetPointerRay())) {
        cLightObject* current = g_currentLight.Get();
        // A light at depth 3 replaces one at 5, while equal depths keep the present holder, so two
        // lights at one depth do not swap back and forth.
        if (current == nullptr || Depth(current) > Depth(this))
            MakeCurrent();
    } else if (IsCurrent()) {
        ClearCurrentLight();
    }
    cGameEmitter::OnInput();
    return false;
}

void cLightObject::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // A light that has lost the slot is still drawn until its animation ends.
    CollectDrawItemsAs(items, camera, IsCurrent() || IsAnyAnimationPlaying());
}

bool cLightObject::IsCurrent() const
{
    return g_currentLight == this;
}

void cLightObject::MakeCurrent()
{
    if (IsCurrent())
        return;
    if (cLightObject* previous = g_currentLight.Get())
        previous->PlayAnimationToggle(kLightClip, false);
    g_currentLight = this;
    PlayAnimationToggle(kLightClip, true);
    // A clip still running from an earlier turn is kept rather than restarted.
    if (!IsAnyAnimationPlaying())
        PlayAnimation(kLightClip);
}

cLightObject* GetCurrentLight()
{
    return g_currentLight.Get();
}

void ClearCurrentLight()
{
    if (cLightObject* current = g_currentLight.Get())
        current->PlayAnimationToggle(kLightClip, false);
    g_currentLight = nullptr;
}
