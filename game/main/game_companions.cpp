#include "game/main/game_companions.h"

#include "game/panel/game_panel.h"
#include "game/search/ispy_manager.h"

cInGamePanel* cGameCompanions::MakeGamePanel(cGameObject* parent)
{
    return new cGamePanel(parent);
}

std::unique_ptr<cInGameIspy> cGamePanelParts::MakeIspyManager(cGamePanel* panel)
{
    return std::make_unique<cIspyManager>(panel);
}
