/*
 * Runs the script commands that make characters talk, stepped by repeated calls of Poll. A
 * dialogue starts in the first Poll that finds the journal and guide closed, and from then on it
 * waits, as an ask does, by comparing the dialogue manager's current name with its own; a bubble
 * waits on the bubble itself. The game form and its manager are looked up afresh on each call, so
 * no pointer to them outlives a poll.
 */
#include "game/dialogue/dialogue_cmds.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/objects/control_support.h"
#include "engine/resources/resource.h"
#include "game/core/form_list.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/screen_manager.h"
#include "game/scenario/command_factory.h"

namespace {

constexpr const char* kShadowForm = "form_dialog_shadow";

cInGameDialog* DialogManager()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetDialogManager() : nullptr;
}

// Dialogues and remarks belong to the current location's group ("" between locations).
std::string CurrentGroup(const GameMainForm& game)
{
    const cLocationForm* location = game.GetLocation();
    return location != nullptr ? location->GetName() : std::string();
}

bool IsJournalOrGuideOpen(const GameMainForm& game)
{
    cInGameDiary* diary = game.GetDiary();
    if (diary != nullptr && diary->GetForm()->IsOpen())
        return true;
    return cScreenManager::IsCreated() && GetScreenManager()->IsStrategyGuideOpen();
}

std::string Trimmed(std::string text)
{
    TrimString(text);
    return text;
}

template <class tCommand>
cCommand* Make()
{
    return new tCommand();
}

}  // namespace

// ---- dialog -----------------------------------------------------------------------------------

void cDialogCmd::LoadItem(const cXmlNode& item)
{
    const std::string name = GetXmlAttribute(&item, "name");
    if (name == "skip") {
        // Text that is no number gives 0 from atoi, the same keep as having no "skip" item at all.
        const cXmlNode* arg = item.FindAttribute("arg");
        m_skip = arg != nullptr ? std::atoi(arg->m_value.c_str()) : 1;
        return;
    }
    if (name == "silent") {
        m_silent = true;
        return;
    }
    // "skip" and "silent" return before this point, so they may stand before or after the naming
    // item; of several naming items the last decides name and mode.
    m_name = name;
    m_mode = kModeDialogue;
    if (name != "window")
        return;
    const std::string arg = GetXmlAttribute(&item, "arg");
    // Only the first colon splits: "anna : hi:2" gives the speaker "anna" and the text id "hi:2".
    const size_t colon = arg.find(':');
    if (colon == std::string::npos)
        return;
    m_mode = kModeBubble;
    m_speaker = Trimmed(arg.substr(0, colon));
    m_name = Trimmed(arg.substr(colon + 1));
}

bool cDialogCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_name.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <dialog> names no dialogue; it ends at once", DescribeOrigin().c_str());
    return loaded;
}

void cDialogCmd::Run()
{
    m_started = false;
}

// If m_started stayed set, the next Poll would pass over the start and, with the dialogue no
// longer current, end the command.
void cDialogCmd::OnDetach()
{
    m_started = false;
    m_shadowShown = false;
}

int cDialogCmd::Poll()
{
    GameMainForm* game = GetGameMainForm();
    // PollDialogue and PollBubble dereference the game form, and the former its manager, without a
    // test of their own, so this one has to hold on every poll.
    if (m_name.empty() || game == nullptr || game->GetDialogManager() == nullptr)
        return kStepChildren;
    return m_mode == kModeBubble ? PollBubble() : PollDialogue();
}

int cDialogCmd::PollDialogue()
{
    GameMainForm& game = *GetGameMainForm();
    cInGameDialog& dialog = *game.GetDialogManager();
    if (!m_started) {
        if (IsJournalOrGuideOpen(game))
            return kStepWait;
        game.SayHeroine(CurrentGroup(game), m_name);
        // Passed on at each start, 0 included, so that a keep left by an earlier dialogue does not
        // apply to this one.
        dialog.SetSkipKeep(m_skip);
        game.ClearCursorTooltip();
        m_shadowShown = true;
        cFormList* forms = game.GetFormList();
        cGameForm* shadow = forms != nullptr ? forms->Find(kShadowForm) : nullptr;
        if (!m_silent && (shadow == nullptr || !shadow->IsOpen())) {
            cResourceHandle flyout;
            flyout.AssignSound("l02_mv_flyout");
            PlaySoundOnce(flyout);
        }
        if (forms != nullptr)
            forms->Open(kShadowForm);
        m_started = true;
        return kStepWait;
    }
    const bool current = dialog.GetCurrentName() == m_name;
    // The wait has two stages. While the name is current and the manager is not yet idle with
    // characters, the shadow stays; once it is idle the shadow closes, but the thread still waits
    // until the name changes. If the name is gone at once, as with an unknown dialogue, the next
    // poll closes the shadow and ends the command.
    if (m_shadowShown) {
        if (current && !dialog.IsIdleWithCharacters())
            return kStepWait;
        if (cFormList* forms = game.GetFormList())
            forms->Close(kShadowForm);
        m_shadowShown = false;
    }
    return current ? kStepWait : kStepChildren;
}

int cDialogCmd::PollBubble()
{
    GameMainForm& game = *GetGameMainForm();
    cInGamePhraseBubble* bubble = game.GetPhraseBubble();
    if (!m_started) {
        game.ClearCursorTooltip();
        game.ShowPhraseBubble(m_speaker, m_name);
        m_started = true;
        return kStepWait;
    }
    return bubble != nullptr && bubble->IsUp() ? kStepWait : kStepChildren;
}

// ---- changedialog -----------------------------------------------------------------------------

bool cChangeDialogCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_names.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <changedialog> names no speaker; it does nothing", DescribeOrigin().c_str());
    return loaded;
}

void cChangeDialogCmd::Run()
{
    cInGameDialog* dialog = DialogManager();
    // With items "guard", "x", "ghost" the guard's lines go to "ghost" and "x" is ignored. The
    // empty test comes first because front and back need an element.
    if (dialog != nullptr && !m_names.empty())
        dialog->SetSpeakerAlias(m_names.front(), m_names.back());
}

// ---- ask --------------------------------------------------------------------------------------

void cAskCmd::LoadItem(const cXmlNode& item)
{
    m_phrase = GetXmlAttribute(&item, "name");
}

bool cAskCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_phrase.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <ask> names no phrase; it ends at once", DescribeOrigin().c_str());
    return loaded;
}

void cAskCmd::Run()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDialog* dialog = DialogManager();
    if (m_phrase.empty() || dialog == nullptr)
        return;
    const std::string group = CurrentGroup(*game);
    // The table entry is written before the heroine is asked to speak, since SayHeroine gets only
    // the group and the name, not the text.
    dialog->SetAskPhrase(group, "heroine", m_phrase);
    game->SayHeroine(group, m_phrase);
    game->ClearCursorTooltip();
}

int cAskCmd::Poll()
{
    cInGameDialog* dialog = DialogManager();
    if (m_phrase.empty() || dialog == nullptr)
        return kStepChildren;
    // A phrase that never became current, or was replaced by a dialogue of another name, ends the
    // wait here too.
    return dialog->GetCurrentName() == m_phrase ? kStepWait : kStepChildren;
}

void RegisterDialogueCommands()
{
    cCommandFactory* factory = GetCommandFactory();
    factory->Register("ask", &Make<cAskCmd>);
    factory->Register("dialog", &Make<cDialogCmd>);
    factory->Register("changedialog", &Make<cChangeDialogCmd>);
}
