/*
 * Joins the location's object tree as its child and hands input on to the base class unchanged.
 * Reset only forgets the listed pointers; the objects themselves are not deleted.
 */
#include "game/core/ispy_effects_manager.h"

#include "game/core/location_form.h"

cIspyEffectsManager::cIspyEffectsManager(cLocationForm* location) : cGameObject("ispy effects manager", location) {}
cIspyEffectsManager::~cIspyEffectsManager() = default;

void cIspyEffectsManager::Reset() { m_effects.clear(); }
void cIspyEffectsManager::Collect(cGameObject*) {}
void cIspyEffectsManager::StartEmitters() {}

bool cIspyEffectsManager::OnInput()
{
    return cGameObject::OnInput();
}

void cIspyEffectsManager::ShowHovered() {}
void cIspyEffectsManager::HideHovered() {}
