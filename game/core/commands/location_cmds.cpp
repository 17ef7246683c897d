/*
 * Moves the player between places and holds the script until a close-up or minigame is done.
 * Loading sorts the "item" children into flags, a sound and a target; Run asks the game screen,
 * the sub-location list or the minigame for the change, and Poll then tells the script whether to
 * wait or go on to the children. The commands share the leaving-to-root flag on the current
 * location: "location" writes it, and an opening "sublocation" reads and clears it. Poll may also
 * come without a Run before it, which is why OnAttach prepares some of the state.
 */
#include "game/core/commands/location_cmds.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "game/core/commands/script_commands.h"
#include "game/core/delay_manager.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/minigame_base.h"
#include "game/core/sub_location_list.h"

namespace {

constexpr float kDeferredCloseSeconds = 1.3f;

// The name and "arg" of an "item" child.
void ReadItem(const cXmlNode& item, std::string& name, std::string& arg)
{
    name = GetXmlAttribute(&item, "name");
    arg = GetXmlAttribute(&item, "arg");
}

}  // namespace

// ---- "location" -------------------------------------------------------------------------------

void cLocationCmd::LoadItem(const cXmlNode& item)
{
    std::string name;
    std::string arg;
    ReadItem(item, name, arg);
    if (name == "exit_to_root") {
        m_exitToRoot = true;
    } else if (name == "with_sound") {
        m_sound = arg;
    } else if (!name.empty()) {
        // Target and transition change together, so a later target item without an "arg" does not
        // inherit the transition of an earlier one.
        m_target = name;
        m_transition = arg;
    }
}

bool cLocationCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_target.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <location> names no location to go to; it does nothing", DescribeOrigin().c_str());
    return loaded;
}

void cLocationCmd::Run()
{
    cLocationForm* form = GetCommandForm(*this);
    GameMainForm* game = GetGameMainForm();
    if (form == nullptr || game == nullptr)
        return;
    // Works on a copy: m_target keeps its "#" name, so each run reads the variable's value of that
    // moment.
    std::string target = m_target;
    if (!target.empty() && target[0] == '#')
        GetPathVariable(target.substr(1), target);
    // An empty name would empty "global.location" and freeze the game with no switch to come.
    if (target.empty() || target[0] == '#') {
        if (!m_warnedNoTarget)
            ENGINE_LOG(LOG_WARNING, "%s: <location> target \"%s\" reads no location; nothing happens",
                       DescribeOrigin().c_str(), m_target.c_str());
        m_warnedNoTarget = true;
        return;
    }

    // Written even when false, which clears a flag left by an earlier command. It belongs to the
    // location being left, so it is set before SetLocation asks for the new one.
    if (cLocationForm* current = game->GetLocation())
        current->SetLeavingToRoot(m_exitToRoot);

    std::string sound = m_sound;
    if (sound.empty()) {
        // The cursor the player sees over the exit decides the footsteps; the outermost wins.
        std::string cursor = "down";
        // Each enclosing command may overwrite the same string, from the inside outwards. If none
        // does, "down" remains and gives "footsteps_outdoors"; a cursor such as "left" gives
        // "footsteps_indoors".
        for (const cCommand* up = GetParent(); up != nullptr; up = up->GetParent())
            up->GetCursorName(cursor);
        sound = cursor == "down" ? "footsteps_outdoors" : "footsteps_indoors";
    }
    // The name is compared after the variable has been read, so a "#" variable that holds
    // "dollhouse" is silent as well.
    if (sound != "no_sound" && target != "dollhouse")
        PlayCommandSound(sound, true);

    game->SetLocation(target, m_transition);
}

int cLocationCmd::Poll()
{
    return kStepDone;
}

void cLocationCmd::CollectActions(cScriptAction& record)
{
    std::string target;
    ExpandValue(m_target, target);
    // The children are walked into the new record rather than the caller's, so the records nest
    // the way the commands do.
    cScriptAction& action = AppendAction(record, 5, GetActionContext().m_path, target);
    cCommand::CollectActions(action);
}

// ---- "sublocation" ----------------------------------------------------------------------------

void cSublocationCmd::LoadItem(const cXmlNode& item)
{
    std::string name;
    std::string arg;
    ReadItem(item, name, arg);
    if (name == "instant_close") {
        m_instantClose = true;
    } else if (name == "no_fade") {
        m_noFade = true;
    } else if (name == "fullscreen") {
        m_fullscreen = true;
    } else if (!name.empty()) {
        m_target = name;
        m_windowSound = GetXmlAttribute(&item, "arg", "window");
    }
}

// Climbs from the script's form through its parents until a name matches. For a script in "box"
// inside "attic", the target "attic" differs from "box" but matches one step up and is refused.
// The result is worked out afresh on each call, while m_refused stays set once true: it holds back
// a second error line and lets Poll go on without waiting.
bool cSublocationCmd::Refuses(const cLocationForm& form)
{
    bool nested = false;
    for (const cLocationForm* up = &form; up != nullptr && !nested; up = up->GetParentLocation())
        nested = up->GetName() == m_target;
    if (nested && !m_refused)
        ENGINE_LOG(LOG_ERROR, "%s: <sublocation> \"%s\" is the script's own location or one around it; not opened",
                   DescribeOrigin().c_str(), m_target.c_str());
    m_refused = m_refused || nested;
    return nested;
}

void cSublocationCmd::OnAttach()
{
    cLocationForm* form = GetCommandForm(*this);
    // Refuses comes last because it may log and set m_refused, and because the closing targets ""
    // and "!" are no location names to compare.
    if (form == nullptr || !IsOpening() || Refuses(*form))
        return;
    cSubLocationList* list = form->GetSubLocations();
    if (list == nullptr)
        return;
    {
        // Made ahead of its opening, possibly on a loader thread: its textures bind when shown.
        cImmediateBindingScope lazily(false);
        list->GetOrCreate(m_target);
    }
    // Set here as well as in Run, so that a Poll with no Run before it looks for this close-up by
    // name and not for whichever one is open.
    m_openedHere = true;
}

void cSublocationCmd::Run()
{
    cLocationForm* form = GetCommandForm(*this);
    GameMainForm* game = GetGameMainForm();
    if (form == nullptr || game == nullptr)
        return;
    cLocationForm* current = game->GetLocation();
    if (IsOpening()) {
        // Set by a "location" command with "exit_to_root"; while it is set, nothing is opened on
        // the way out.
        const bool leavingToRoot = current != nullptr && current->IsLeavingToRoot();
        cSubLocationList* list = form->GetSubLocations();
        if (!leavingToRoot && list != nullptr && !Refuses(*form)) {
            cLocationForm* closeUp = list->GetOrCreate(m_target);
            m_openedHere = true;
            // Every form holds "hidden"; a close-up without a scene has nothing to show.
            if (closeUp != nullptr && closeUp->GetSceneRoot() != nullptr) {
                closeUp->Preload();
                closeUp->SetFullscreen(m_fullscreen);
                list->Open(closeUp);
                // Selected after Open, so that it replaces the state the opening has chosen.
                if (m_noFade)
                    closeUp->SelectState(cGameForm::kWorking);
                if (!m_fullscreen)
                    PlayCommandSound(m_windowSound, false);
            }
        }
        // The first opening command to run uses the flag up, whether or not it opened anything;
        // later ones open normally.
        if (current != nullptr)
            current->SetLeavingToRoot(false);
        return;
    }
    // A second Run during the wait would start the timer anew and push the close back.
    if (m_closing)
        return;
    // A command with no parent, one directly under a "delay" and one with the target "!" skip this
    // branch and close at once.
    if (m_target.empty() && m_parent != nullptr && std::strcmp(m_parent->GetKeyword(), "delay") != 0) {
        // Under a click the close waits for the click's own effects (the close button's
        // animation, a line said) to be seen.
        m_closing = true;
        cDelayManager* delays = form->GetDelayManager();
        // Without a delay manager there is no timer, and Poll, which tests for the manager too,
        // closes the next time it is called.
        m_closeTimer = delays != nullptr ? delays->StartTimer(kDeferredCloseSeconds) : -1;
        return;
    }
    Close(*form);
}

void cSublocationCmd::Close(cLocationForm& form)
{
    cSubLocationList* list = form.GetSubLocations();
    if (list == nullptr)
        return;
    // The close-up open below the script's form comes first. With none open, a script that itself
    // lives in a close-up means its own form; on an outermost location nothing is left to flag.
    cLocationForm* closing = list->GetOpen();
    if (closing == nullptr && form.GetParentLocation() != nullptr)
        closing = &form;
    // Only a form that will change its state takes the flag: one left set would turn its next
    // opening into a close.
    if (closing != nullptr && (closing->GetState() == cGameForm::kAppear || closing->GetState() == cGameForm::kWorking))
        closing->SetCloseInstantly(m_noFade);
    list->Close(false);
}

int cSublocationCmd::Poll()
{
    cLocationForm* form = GetCommandForm(*this);
    if (form == nullptr || GetGameMainForm() == nullptr || m_refused)
        return kStepChildren;
    if (m_closing) {
        if (!m_target.empty())
            return kStepWait;
        const cDelayManager* delays = form->GetDelayManager();
        if (delays != nullptr && !delays->IsTimerDone(m_closeTimer))
            return kStepWait;
        // From now on this command closes at once.
        m_target = "!";
        // Run returns early while m_closing is set, and with an empty target it would start
        // another wait. Both have to change before the call for it to reach Close.
        m_closing = false;
        Run();
        return kStepChildren;
    }
    cSubLocationList* list = form->GetSubLocations();
    cLocationForm* closeUp = nullptr;
    // An opening command follows its own close-up by name. A closing one has opened nothing, so it
    // follows whatever is still open and waits for that to disappear.
    if (list != nullptr)
        closeUp = m_openedHere ? list->Find(m_target) : list->GetOpen();
    if (m_instantClose || closeUp == nullptr)
        return kStepChildren;
    // Visibility decides, not existence: OnAttach makes the close-up early, so it can be found in
    // the list without being shown.
    return closeUp->IsVisible() ? kStepWait : kStepChildren;
}

void cSublocationCmd::CollectActions(cScriptAction& record)
{
    if (!IsOpening()) {
        cCommand::CollectActions(record);
        return;
    }
    cScriptAction& action = AppendAction(record, 2, m_target, std::string());
    cCommand::CollectActions(action);
}

// ---- "game" -----------------------------------------------------------------------------------

void cGameCmd::LoadItem(const cXmlNode& item)
{
    std::string name;
    std::string arg;
    ReadItem(item, name, arg);
    if (name == "fullscreen") {
        m_fullscreen = true;
    } else if (name == "with_sound") {
        m_sound = arg;
    } else {
        m_name = name;
        m_argument = arg;
    }
}

void cGameCmd::OnAttach()
{
    // An ordinary Run clears this before Poll sees it. If Poll still finds it set, the script was
    // attached in the middle of this command and the minigame has to be shown again.
    m_reopen = true;
}

void cGameCmd::OnDetach()
{
    m_minigame.Reset();
}

void cGameCmd::Run()
{
    m_reopen = false;
    cLocationForm* form = GetCommandForm(*this);
    GameMainForm* game = GetGameMainForm();
    if (form == nullptr || game == nullptr)
        return;
    const std::string sound = m_sound.empty() ? "show_score" : m_sound;
    if (sound != "no_sound")
        PlayCommandSound(sound, true);
    // The reference is weak, so a minigame destroyed since the last run reads as null and is
    // fetched again; a living one is reused.
    if (m_minigame.Get() == nullptr)
        if (cGameFormCache* cache = game->GetFormCache())
            m_minigame = cache->GetMinigame(m_name);
    MinigameBase* minigame = m_minigame.Get();
    if (minigame == nullptr)
        return;
    game->ClearCursorTooltip();
    cLocationForm* current = game->GetLocation();
    if (m_fullscreen)
        minigame->SetOwnerLocation(current);
    minigame->Show();
    if (!m_argument.empty())
        minigame->ShowLocked(current != nullptr ? current->GetName() : form->GetName(), m_argument);
}

int cGameCmd::Poll()
{
    cLocationForm* form = GetCommandForm(*this);
    if (form != nullptr && GetGameMainForm() != nullptr && m_reopen) {
        Run();
        // A reopened minigame goes straight to the working state, so the player does not sit
        // through its appearing again.
        if (MinigameBase* minigame = m_minigame.Get())
            minigame->SelectState(cGameForm::kWorking);
        m_reopen = false;
    }
    // Read after the reopening, so a minigame just fetched counts. One that has died since reads
    // as null and ends the wait with "win".
    MinigameBase* minigame = form != nullptr && GetGameMainForm() != nullptr ? m_minigame.Get() : nullptr;
    if (minigame == nullptr) {
        m_ownResult = "win";
        return kStepChildren;
    }
    const int32_t state = minigame->GetState();
    // Any state other than these two counts as finished, and only then is the result read.
    if (state == cGameForm::kAppear || state == cGameForm::kWorking)
        return kStepWait;
    m_ownResult = minigame->GetResult();
    if (cGameLogic* logic = form->GetLogic())
        logic->SetLastClickedObject(nullptr);
    return kStepChildren;
}

void cGameCmd::CollectActions(cScriptAction& record)
{
    cScriptAction& action = AppendAction(record, 4, m_name, std::string());
    cCommand::CollectActions(action);
}
