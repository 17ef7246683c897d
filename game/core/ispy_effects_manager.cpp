#include "game/core/ispy_effects_manager.h"

#include <algorithm>

#include "game/core/location_form.h"
#include "game/core/object_animation.h"

cIspyEffectsManager::cIspyEffectsManager(cLocationForm* location) : cGameObject("ispy effects manager", location)
{
    Collect(location);
}

cIspyEffectsManager::~cIspyEffectsManager() = default;

void cIspyEffectsManager::Reset()
{
    HideHovered();
    m_effects.clear();
}

void cIspyEffectsManager::Collect(cGameObject* root)
{
    if (root == nullptr)
        return;
    std::vector<cGameObject*> found;
    root->CollectNumberedDescendants(found, "ispyeffect_", 0);
    for (cGameObject* effect : found)
        m_effects.emplace_back(effect);
    if (cGameObject* single = root->FindDescendant("ispyeffect")) {
        const auto same = [single](const cObjectRef<cGameObject>& effect) { return effect.Get() == single; };
        if (std::none_of(m_effects.begin(), m_effects.end(), same))
            m_effects.emplace_back(single);
    }
    for (cObjectRef<cGameObject>& effect : m_effects)
        if (cGameObject* object = effect.Get())
            if (cGameObject* inner = object->FindChild("hog_effect"))
                effect = inner;
}

std::vector<cGameObject*> cIspyEffectsManager::GetEffects() const
{
    std::vector<cGameObject*> effects;
    for (const cObjectRef<cGameObject>& effect : m_effects)
        if (cGameObject* object = effect.Get())
            effects.push_back(object);
    return effects;
}

void cIspyEffectsManager::StartEmitters()
{
    for (cGameObject* effect : GetEffects())
        if (effect->FindChild("emitter") != nullptr)
            PlayObjectAnimationFlagged(effect, "main", true);
}

bool cIspyEffectsManager::OnInput()
{
    bool hitFound = false;
    for (cGameObject* effect : GetEffects()) {
        if (!hitFound && effect->IsVisibleInTree() &&
            effect->GetTransform().m_collisionShape.HitTest(effect->GetPointerRay())) {
            hitFound = true;
            if (effect != m_hovered.Get()) {
                HideHovered();
                m_hovered = effect;
                ShowHovered();
            }
        } else if (effect == m_hovered.Get()) {
            HideHovered();
        }
    }
    return cGameObject::OnInput();
}

void cIspyEffectsManager::ShowHovered()
{
    if (cGameObject* hovered = m_hovered.Get()) {
        hovered->PlayMotion("hog_eye_appear");
        hovered->PlayAnimation("hog_eye_appear");
    }
}

void cIspyEffectsManager::HideHovered()
{
    if (cGameObject* hovered = m_hovered.Get()) {
        hovered->PlayMotion("hog_eye_disappear");
        hovered->PlayAnimation("hog_eye_disappear");
    }
    m_hovered.Reset();
}
