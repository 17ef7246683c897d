/*
 * Carries out game-level script actions by comparing one sub-keyword string in each step of the
 * command's life. Loading stores the sub-keyword, its arguments and the flags for the action walk,
 * and attaching prepares the forms some sub-keywords show. Run does the immediate work; Poll then
 * holds the script while a form or the beta window is up, and is also where the difficulty menu
 * and the help are opened. What Run and Poll share lies in members that OnDetach resets for the
 * next activation. The action walk reads the loaded data alone and does not depend on Run.
 */
#include "game/core/commands/command_cmd.h"

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "engine/core/xml.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/commands/script_commands.h"
#include "game/core/form_list.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/location_sounds.h"
#include "game/core/modal_popup_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/platform_config.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_forms.h"
#include "game/core/screen_manager.h"
#include "game/scenario/object_path.h"

namespace {

constexpr const char* kDifficultyMenu = "difficultyMenu";

// Serves the warning in Load and nothing else. A new sub-keyword needs an entry here besides its
// branch in Run or Poll; without the entry it would still work but be reported as unknown.
const char* const kSubKeywords[] = {"show_panel",   "hide_panel",    "beta_test",     "finish_game",
                                    "back_mmenu",   "event",         "fly_start",     "comics",
                                    "movie",        "add_to_cursor", "remove_cursor", "enable_mouse",
                                    "clear_inventory_cursor",        "combine",       "exit_to_root",
                                    "ask_need_help", "help",         "hint",          "stop_hint",
                                    "cursor"};

bool IsKnownSubKeyword(const std::string& name)
{
    for (const char* known : kSubKeywords)
        if (name == known)
            return true;
    return false;
}

// Any other word, an empty one included, gives 9, which is also the initial value of m_hintKind.
int32_t HintKind(const std::string& word)
{
    if (word == "use")
        return 0;
    if (word == "location")
        return 5;
    if (word == "kp")
        return 2;
    if (word == "ispy")
        return 3;
    if (word == "fake")
        return 13;
    if (word == "disable_active")
        return 15;
    return 9;
}

cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a.b.c" with "." to "/" becomes "a/b/c". The searched text must not be
// empty, as it would be found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The end window of a beta build: its "button_ok" ends the game.
class cBetaScreen : public cModalForm {
public:
    cBetaScreen(const std::string& name, cGameObject* parent) : cModalForm(name, parent) {}
    void OnOk(cGameObject*) { GetApplication()->Quit(); }
};

}  // namespace

const std::string& cCommandCmd::Argument(size_t index) const
{
    return PositionalArgument(m_arguments, index);
}

void cCommandCmd::LoadItem(const cXmlNode& item)
{
    ReadItemArguments(item, m_subKeyword, m_arguments);
    if (m_subKeyword == "hint") {
        m_hint = true;
        // The first argument picks the kind: "use" gives 0, and a hint without arguments gives 9.
        // A second argument, when there is one, is the target path that CollectActions records.
        m_hintKind = HintKind(Argument(0));
    } else if (m_subKeyword == "stop_hint") {
        m_stopHint = true;
    } else if (m_subKeyword == "cursor") {
        m_cursor = true;
        m_cursorName = Argument(0);
    }
}

bool cCommandCmd::Load(const cXmlNode& node)
{
    // The base load has to come first, because the sub-keyword is set in LoadItem. An unknown one
    // is reported but does not fail the load; a command without an item is reported too, with an
    // empty name.
    const bool loaded = cCommand::Load(node);
    if (!IsKnownSubKeyword(m_subKeyword))
        ENGINE_LOG(LOG_WARNING, "%s: <command> \"%s\" is no sub-keyword it knows; it does nothing",
                   DescribeOrigin().c_str(), m_subKeyword.c_str());
    return loaded;
}

void cCommandCmd::OnAttach()
{
    GameMainForm* game = GetGameMainForm();
    if (game == nullptr)
        return;
    if (m_subKeyword == "comics" || m_subKeyword == "movie") {
        // Made ready here under the same argument that OpenCachedForm later shows it by.
        if (cGameFormCache* cache = game->GetFormCache()) {
            if (m_subKeyword == "comics")
                cache->AddPressKeyForm(Argument(0));
            else
                cache->AddSceneForm(Argument(0));
        }
    } else if (m_subKeyword == "ask_need_help") {
        // Over the script's own location, which for a close-up is not the game's location.
        cFormList* list = game->GetFormList();
        cLocationForm* location = GetCommandForm(*this);
        // The menu has one fixed name, so a second command asking for it finds the listed form and
        // makes no other.
        if (list == nullptr || location == nullptr || list->Find(kDifficultyMenu) != nullptr)
            return;
        if (cGameForm* form = GetScreenForms().CreateLevelSelectForm(kDifficultyMenu, location))
            list->Add(form);
    }
}

void cCommandCmd::OnDetach()
{
    // Both forms and the flags go together: a wait flag left set would make the next Poll act on a
    // form of the previous activation, and m_betaShown left set would keep the beta window from
    // coming back.
    m_openedForm.Reset();
    m_difficultyForm.Reset();
    m_waitingForForm = false;
    m_difficultyAsked = false;
    m_betaShown = false;
}

int cCommandCmd::Step(cCommand*& out)
{
    // A hint with one argument or none takes the normal path: Run has no branch for it and Poll
    // goes straight on to the children.
    if (m_subKeyword == "hint" && m_arguments.size() >= 2)
        return kStepSkip;
    return cCommand::Step(out);
}

cGameObject* cCommandCmd::FindLocationObject(cLocationForm* form, const std::string& path)
{
    // An empty path is an argument left out, so it gives null without a warning.
    if (form == nullptr || path.empty())
        return nullptr;
    cGameObject* object = form->FindObject(path);
    if (object == nullptr) {
        // The second lookup serves the warning; the result stays null whatever it finds.
        cObjectPath resolved;
        ResolveObjectPath(*this, path, resolved);
        m_unknown.Check(*this, path, resolved);
    }
    return object;
}

cGameObject* cCommandCmd::FindHelpTarget(cLocationForm* form, const std::string& text)
{
    // The first colon alone separates the prefix: "gpanel:a.b" gives the prefix "gpanel" and the
    // path "a.b", which becomes "a/b" below. Text without a colon is a location path as a whole.
    const size_t colon = text.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : text.substr(0, colon);
    std::string path = colon == std::string::npos ? text : text.substr(colon + 1);
    if (prefix.empty() || prefix == "loc")
        return FindLocationObject(form, path);
    if (prefix != "gpanel" && prefix != "inventory")
        return nullptr;
    // Panel and inventory paths may be written with backslashes or dots; location paths are passed
    // on as written.
    ReplaceAll(path, "\\", "/");
    ReplaceAll(path, ".", "/");
    cInGamePanel* panel = Panel();
    if (panel == nullptr)
        return nullptr;
    if (prefix == "inventory")
        return panel->GetInventory().FindSlot(path);
    cGameForm* panelForm = panel->GetForm();
    return panelForm != nullptr ? panelForm->FindByPath(path) : nullptr;
}

void cCommandCmd::SetRandomEffects(bool on)
{
    cLocationForm* form = GetCommandForm(*this);
    if (form != nullptr && form->GetSounds() != nullptr)
        form->GetSounds()->SetActive(on);
}

void cCommandCmd::Run()
{
    // Cleared on each run, so the next Poll opens the difficulty menu again even without a detach
    // in between.
    m_difficultyAsked = false;
    // Like every game-core keyword: nothing off a location form (a script being checked).
    cLocationForm* form = GetCommandForm(*this);
    if (form == nullptr)
        return;
    GameMainForm* game = GetGameMainForm();
    cGameProfile* profile = GetCurrentGameProfile();
    if (m_subKeyword == "show_panel" || m_subKeyword == "hide_panel") {
        if (game != nullptr)
            game->SetPanelVisible(m_subKeyword == "show_panel", false);
    } else if (m_subKeyword == "beta_test") {
        // The variable is set in every edition, while the window appears in a beta build alone.
        if (profile != nullptr)
            profile->GetVariable("global.__beta_complete") = "true";
        if (GetEditionFlags()->IsBeta())
            ShowBetaScreen();
    } else if (m_subKeyword == "finish_game") {
        FinishGame();
    } else if (m_subKeyword == "back_mmenu") {
        GetScreenManager()->ShowMainMenu();
    } else if (m_subKeyword == "event") {
        // Without a second argument the event goes to the script's own location. With one, it goes
        // to the sub-location of that object, and if the object or its sub-location is not found
        // the event is dropped instead of falling back to the own location.
        cLocationForm* target = form;
        if (!Argument(1).empty()) {
            cGameObject* object = FindLocationObject(form, Argument(1));
            target = object != nullptr && game != nullptr ? game->FindSubLocation(object) : nullptr;
        }
        if (target != nullptr)
            target->RaiseEvent(Argument(0));
    } else if (m_subKeyword == "fly_start") {
        // A path that finds nothing sets the last clicked object to null; the previous one is not
        // kept.
        if (form->GetLogic() != nullptr)
            form->GetLogic()->SetLastClickedObject(FindLocationObject(form, Argument(0)));
    } else if (m_subKeyword == "comics" || m_subKeyword == "movie") {
        OpenCachedForm();
    } else if (m_subKeyword == "add_to_cursor" || m_subKeyword == "remove_cursor") {
        // The lookup is a check with a warning: an unknown object leaves the cursor alone. The
        // cursor calls take the path, not the object found.
        if (FindLocationObject(form, Argument(0)) == nullptr)
            return;
        if (m_subKeyword == "add_to_cursor")
            form->AttachToCursor(Argument(0));
        else
            form->DetachFromCursor(Argument(0));
    } else if (m_subKeyword == "enable_mouse") {
        const std::string& value = Argument(0);
        // Values other than these two leave the mouse as it is, unlike "exit_to_root" below, where
        // anything but "1" or "true" clears the flag.
        if (cInGamePanel* panel = Panel(); panel != nullptr && (value == "true" || value == "false"))
            panel->GetCursorManager().EnableMouse(value == "true");
    } else if (m_subKeyword == "clear_inventory_cursor") {
        if (cInGamePanel* panel = Panel())
            panel->GetInventory().ReleaseSelectedItem();
    } else if (m_subKeyword == "combine") {
        if (cInGamePanel* panel = Panel())
            panel->GetInventory().Combine(m_arguments);
    } else if (m_subKeyword == "exit_to_root") {
        form->SetExitToRoot(Argument(0) == "1" || Argument(0) == "true");
    }
}

void cCommandCmd::FinishGame()
{
    // In the collector's edition an end outside CE mode sets global.game_finished and the pending
    // flag, and an end in CE mode sets global.ce_finished and leaves the pending flag alone; both
    // set global.ce_mode. In other editions just the pending flag is set.
    const bool collectors = GetEditionFlags()->IsCollectorsEdition();
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        if (!collectors) {
            profile->m_finishPending = true;
        } else {
            if (profile->IsCeMode()) {
                profile->GetVariable("global.ce_finished") = "true";
            } else {
                profile->GetVariable("global.game_finished") = "true";
                profile->m_finishPending = true;
            }
            profile->GetVariable("global.ce_mode") = "true";
        }
    }
    // Reached without a profile as well: the statistics are closed and the main menu shown in any
    // case.
    GetPlayStatistics()->FinishChapter(collectors);
    GetScreenManager()->ShowMainMenu();
}

void cCommandCmd::ShowBetaScreen()
{
    // Set before the model is loaded, so Poll, which tests it, does not make a second window after
    // Run has made one.
    m_betaShown = true;
    cGameObject* camera = GetObjectManager()->GetDefaultCamera();
    auto* form = new cBetaScreen("beta screen", camera);
    // Without the model there is no button to end the game with, so the game is ended here
    // directly.
    if (!LoadSceneModel(form, "beta_window")) {
        ENGINE_LOG(LOG_ERROR, "beta_window model not found!");
        delete form;
        GetApplication()->Quit();
        return;
    }
    form->SetChildEventHandler("button_ok", "on_click", MakeCallback(form, &cBetaScreen::OnOk));
    form->Show();
}

void cCommandCmd::OpenCachedForm()
{
    // Switched off before the form shows; Poll switches the effects on again once the form is
    // closed.
    SetRandomEffects(false);
    GameMainForm* game = GetGameMainForm();
    cGameFormCache* cache = game != nullptr ? game->GetFormCache() : nullptr;
    cModalPopupForm* form = nullptr;
    if (cache != nullptr)
        form = m_subKeyword == "comics" ? cache->ShowPressKeyForm(Argument(0)) : cache->ShowSceneForm(Argument(0));
    m_openedForm = form;
    m_waitingForForm = form != nullptr;
    // Nothing to wait on: the effects would otherwise stay off for good.
    if (form == nullptr)
        SetRandomEffects(true);
}

bool cCommandCmd::IsDifficultyFormOpen() const
{
    // A menu that was never opened or has been deleted counts as closed, so a script waiting on it
    // goes on.
    const cGameForm* form = m_difficultyForm.Get();
    return form != nullptr && form->IsOpen();
}

bool cCommandCmd::IsHelpBusy() const
{
    // False without a game form or a help manager, so nothing waits for a help that cannot show.
    GameMainForm* game = GetGameMainForm();
    const cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr;
    return help != nullptr && help->IsBusy();
}

int cCommandCmd::Poll()
{
    if (m_waitingForForm) {
        // A form deleted while it is waited on reads as null and ends the wait just like a closed
        // one.
        if (const cModalPopupForm* form = m_openedForm.Get(); form != nullptr && form->IsPopupOpen())
            return kStepWait;
        m_waitingForForm = false;
        m_openedForm.Reset();
        SetRandomEffects(true);
        return kStepChildren;
    }
    // The one branch that returns kStepDone instead of going on to the children.
    if (m_subKeyword == "back_mmenu")
        return kStepDone;
    if (m_subKeyword == "ask_need_help") {
        if (!m_difficultyAsked) {
            // The first poll opens the menu and waits, even when nothing could be opened; the next
            // poll then finds no open form and goes on to the children.
            m_difficultyAsked = true;
            GameMainForm* game = GetGameMainForm();
            cFormList* list = game != nullptr ? game->GetFormList() : nullptr;
            m_difficultyForm = list != nullptr ? list->Open(kDifficultyMenu) : nullptr;
            return kStepWait;
        }
        if (IsDifficultyFormOpen())
            return kStepWait;
        m_difficultyForm.Reset();
        return kStepChildren;
    }
    if (m_subKeyword == "help") {
        cLocationForm* form = GetCommandForm(*this);
        // A location still being built or shown would cover the help again when it shows.
        if ((form != nullptr && form->GetState() != cGameForm::kWorking) || IsHelpBusy())
            return kStepWait;
        // The third argument is the anchor and the optional fourth the target; the first two go to
        // the help unchanged. Either object may be null.
        cGameObject* anchor = FindHelpTarget(form, Argument(2));
        cGameObject* target = m_arguments.size() >= 4 ? FindHelpTarget(form, Argument(3)) : nullptr;
        GameMainForm* game = GetGameMainForm();
        if (cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr)
            help->ShowHelp(Argument(0), Argument(1), anchor, target, false);
        // Does not wait for the help to close: CanContinue holds the script back while it is busy.
        return kStepChildren;
    }
    if (m_subKeyword == "beta_test" && GetEditionFlags()->IsBeta()) {
        // A game loaded while the window was up shows it again.
        if (!m_betaShown)
            ShowBetaScreen();
        // Waits for good: in a beta build the script does not get past this command, and the
        // window's button quits the application.
        return kStepWait;
    }
    return kStepChildren;
}

bool cCommandCmd::CanContinue()
{
    // The parent is not asked until the menu, or the help below, is gone.
    if (m_subKeyword == "ask_need_help")
        return !IsDifficultyFormOpen() && cCommand::CanContinue();
    if (m_subKeyword == "help")
        return !IsHelpBusy() && cCommand::CanContinue();
    return cCommand::CanContinue();
}

void cCommandCmd::CollectActions(cScriptAction& record)
{
    // An index, not a reference: the cursor record may grow the vector.
    size_t hint = record.m_children.size();
    if (m_hint) {
        // With two arguments or more the record names the second argument as its path and the item
        // of the surrounding action context; otherwise both are empty.
        const bool targeted = m_arguments.size() >= 2;
        AppendAction(record, m_hintKind, targeted ? Argument(1) : std::string(),
                     targeted ? GetActionContext().m_item : std::string());
    }
    // Added after the hint record, beside it and not under it: with three children already in the
    // record, the hint gets index 3 and the cursor 4, and the children are walked under index 3.
    if (m_cursor)
        AppendAction(record, 16, m_cursorName, std::string());
    // The records above are already added, so "stop_hint" cuts off the children but not the hint
    // or cursor of the same command.
    if (m_stopHint)
        return;
    cCommand::CollectActions(m_hint ? record.m_children[hint] : record);
}

bool cCommandCmd::GetCursorName(std::string& name) const
{
    // The caller's string is left untouched when there is no cursor item.
    if (m_cursor)
        name = m_cursorName;
    return m_cursor;
}
