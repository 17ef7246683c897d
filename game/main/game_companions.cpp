#include "game/main/game_companions.h"

#include "game/panel/game_panel.h"

cInGamePanel* cGameCompanions::MakeGamePanel(cGameObject* parent)
{
    return new cGamePanel(parent);
}
