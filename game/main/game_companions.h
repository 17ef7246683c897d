#pragma once
// The in-game companions this build has: the game panel (cGamePanel, with the inventory strip
// and the cursor manager), the dialogue manager, the phrase bubble, the help manager and the
// journal; the others are the game core's plain stand-ins until their subsystems land. cGameMain
// installs one for its run.

#include "game/core/neighbour_seams.h"
#include "game/panel/panel_parts.h"

class cGameCompanions : public cInGameCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override;
    cInGameDialog* MakeDialogManager(cGameObject* parent) override;
    cInGamePhraseBubble* MakePhraseBubble(cGameObject* parent) override;
    cInGameHelp* MakeHelpManager(cGameObject* parent) override;
    cInGameDiary* MakeDiary(cGameObject* parent) override;
};

// The panel's parts from the libraries above it: the hidden-object search manager
// (cIspyManager) and the pause menu (InGameOptionsForm "in_game_options").
class cGamePanelParts : public cPanelPartMaker {
public:
    std::unique_ptr<cInGameIspy> MakeIspyManager(cGamePanel* panel) override;
    // Places itself under the default camera, not under `parent`.
    cPanelOptionsForm* MakeOptionsForm(cGameObject* parent) override;
};
