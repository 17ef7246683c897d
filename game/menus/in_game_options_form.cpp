/*
 * Runs the options menu opened during play, which leads back to the game, to the options window,
 * to the main menu or to the strategy guide. The button handlers go through Leave, which records
 * what should follow the closing and hides the form if asked. OnClosed then reads that record and
 * opens the options window from its slot, so the two windows follow each other instead of
 * overlapping.
 */
#include "game/menus/in_game_options_form.h"

#include "engine/frontend/game_options.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/menu_extras.h"
#include "game/core/neighbour_seams.h"
#include "game/core/platform_config.h"
#include "game/core/screen_manager.h"
#include "platform/window/key_codes.h"

namespace {

const char kFormName[] = "In Game Options Menu";

cInGamePanel* GamePanel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

void RequestPlainCursor()
{
    if (cInGamePanel* panel = GamePanel())
        panel->GetCursorManager().RequestCursor("cursor");
}

}  // namespace

// The slot receives a function that makes the options window rather than a finished one, so it can
// build a fresh window after each deletion.
InGameOptionsForm::InGameOptionsForm(const std::string& sceneName)
    : cModalForm(kFormName, nullptr)
    , m_optionsSlot("options", GetObjectManager()->GetDefaultCamera(),
                    [](const std::string& name) { return static_cast<cGameForm*>(new cGameOptions(name, nullptr)); })
{
    LoadSceneModel(this, sceneName);
    m_toMainMenu = FindByPath("window_options/to_main_menu");
    m_close = FindByPath("window_options/close");
    m_options = FindByPath("window_options/options");
    SetEventHandlerByPath("window_options/to_main_menu", "on_click", MakeCallback(this, &InGameOptionsForm::OnToMainMenu));
    SetEventHandlerByPath("window_options/close", "on_click", MakeCallback(this, &InGameOptionsForm::OnClose));
    SetEventHandlerByPath("window_options/options", "on_click", MakeCallback(this, &InGameOptionsForm::OnOptions));
    if (cGameObject* guide = FindDescendant("strategy_guide")) {
        // Outside the collector's edition the button is hidden and gets no handler.
        if (GetEditionFlags()->IsCollectorsEdition())
            guide->SetEventHandler("on_click", MakeCallback(this, &InGameOptionsForm::OnStrategyGuide));
        else
            guide->SetVisible(false);
    }
    SetShowSound("window");
    SetHideSound("close_window");
    // Each closing deletes the window, so the next opening builds it anew.
    m_optionsSlot.SetDeleteWhenClosed(true);
    GetObjectManager()->AttachLater(this, GetObjectManager()->GetDefaultCamera(), tEventHandler());
}

InGameOptionsForm::~InGameOptionsForm() = default;

bool InGameOptionsForm::OnInput()
{
    RequestPlainCursor();
    // Escape acts like the close button and, like it, counts only in the working state.
    if (m_state == kWorking && IsKeyCodePressed(KEY_ESCAPE))
        Leave(kCloseNothing, true);
    return cModalForm::OnInput();
}

void InGameOptionsForm::Leave(int32_t action, bool hide)
{
    // Set before Hide, because OnClosed reads it once the form has closed.
    m_closeAction = action;
    if (cInGamePanel* panel = GamePanel())
        panel->GetInventory().SetHovered();
    if (hide)
        Hide();
}

void InGameOptionsForm::MoveUnderPanel()
{
    cInGamePanel* panel = GamePanel();
    // Without a panel or its form the parent stays as it is.
    if (cGameForm* form = panel != nullptr ? panel->GetForm() : nullptr)
        SetParent(form, true);
}

void InGameOptionsForm::OnClose(cGameObject*)
{
    if (m_state == kWorking)
        Leave(kCloseNothing, true);
}

void InGameOptionsForm::OnOptions(cGameObject*)
{
    // The state check here and in OnClose protects the first choice: once this click has taken the
    // form out of kWorking, a click on close cannot overwrite the pending action.
    if (m_state == kWorking)
        Leave(kCloseOpenOptions, true);
}

void InGameOptionsForm::OnToMainMenu(cGameObject*)
{
    // Not hidden: the menu leaves the scene with the game screen.
    MoveUnderPanel();
    Leave(kCloseNothing, false);
    GetScreenManager()->ShowMainMenu();
}

void InGameOptionsForm::OnStrategyGuide(cGameObject*)
{
    MoveUnderPanel();
    // The hide is held back until the guide has been requested, and kCloseNothing keeps OnClosed
    // from opening the options window afterwards.
    Leave(kCloseNothing, false);
    GetScreenManager()->ShowStrategyGuide(true);
    Hide();
}

void InGameOptionsForm::OnClosed()
{
    cModalForm::OnClosed();
    if (m_closeAction != kCloseOpenOptions)
        return;
    // Cleared before the check below, so a request that meets a window still being built is
    // dropped and not carried over to a later closing.
    m_closeAction = kCloseNothing;
    // Nothing while a window is still being built.
    if (m_optionsSlot.IsCreating())
        return;
    m_optionsSlot.Show();
    cGameForm* window = m_optionsSlot.GetForm();
    if (window == nullptr)
        return;
    // Each opening may bring a newly built window, so its buttons are bound every time.
    GetMenuExtrasHandler()->BindButtons(window);
    RequestPlainCursor();
}

bool InGameOptionsForm::IsOpen() const
{
    // This form has already closed when the options window comes up, so either one being visible
    // counts as open.
    if (IsVisible())
        return true;
    const cGameForm* window = m_optionsSlot.GetForm();
    return window != nullptr && window->IsVisible();
}
