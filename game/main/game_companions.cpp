/*
 * Creates the concrete panel, dialogue, bubble, help, journal, search and pause menu objects and
 * hands them out as the abstract interfaces their users work with, which keeps the concrete
 * classes out of those users' includes.
 */
#include "game/main/game_companions.h"

#include "game/dialogue/dialog_manager.h"
#include "game/dialogue/phrase_bubble_form.h"
#include "game/journal/diary_form.h"
#include "game/journal/help_manager.h"
#include "game/menus/in_game_options_form.h"
#include "game/panel/game_panel.h"
#include "game/search/ispy_manager.h"

namespace {

// The pause menu as the panel sees it.
class cPanelPauseMenu : public InGameOptionsForm, public cPanelOptionsForm {
public:
    cPanelPauseMenu() : InGameOptionsForm("in_game_options") {}
    // The form and the panel's interface are one object, so this pointer lives exactly as long as
    // the one MakeOptionsForm returns.
    cGameForm* GetForm() override { return this; }
    // The qualifier is needed: a plain IsOpen() would call this override again without end.
    bool IsOpen() const override { return InGameOptionsForm::IsOpen(); }
};

}  // namespace

cInGamePanel* cGameCompanions::MakeGamePanel(cGameObject* parent)
{
    return new cGamePanel(parent);
}

cInGameDialog* cGameCompanions::MakeDialogManager(cGameObject* parent)
{
    return new cDialogManager(parent);
}

cInGamePhraseBubble* cGameCompanions::MakePhraseBubble(cGameObject* parent)
{
    return new PhraseBubbleForm("phrase_bubble_form", parent);
}

cInGameHelp* cGameCompanions::MakeHelpManager(cGameObject* parent)
{
    return new cHelpManager(parent);
}

cInGameDiary* cGameCompanions::MakeDiary(cGameObject* parent)
{
    return new cDiaryForm("diary", parent);
}

std::unique_ptr<cInGameIspy> cGamePanelParts::MakeIspyManager(cGamePanel* panel)
{
    return std::make_unique<cIspyManager>(panel);
}

cPanelOptionsForm* cGamePanelParts::MakeOptionsForm(cGameObject*)
{
    return new cPanelPauseMenu();
}
