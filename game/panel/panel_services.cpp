/*
 * Climbs the parent chain, the object itself first, and stops at the first one that implements
 * cPanelServices.
 */
#include "game/panel/panel_services.h"

#include "engine/objects/game_object.h"

cGameObject* FindPanelObject(cGameObject* object)
{
    for (cGameObject* up = object; up != nullptr; up = up->GetParent())
        if (dynamic_cast<cPanelServices*>(up) != nullptr)
            return up;
    return nullptr;
}

cPanelServices* FindPanelServices(cGameObject* object)
{
    // A dynamic_cast of null gives null, so no panel needs no test.
    return dynamic_cast<cPanelServices*>(FindPanelObject(object));
}
