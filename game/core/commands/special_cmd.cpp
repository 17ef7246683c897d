/*
 * Carries out one script command whose behaviour is chosen by a string, m_name, which is compared
 * again in each stage of the command's life. Loading fills the name and the arguments, and
 * attaching looks up the hover target or makes a pop-up form ready. Poll then acts and answers
 * whether the children run, while CanContinue holds the waiting conditions of forms and movies.
 * Only "call" departs from the base step, because its handler runs on the calling thread. The
 * click counters and the hover flag carry over from one poll to the next, and m_ownResult tells
 * apart answers that both let the children run.
 */
#include "game/core/commands/special_cmd.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/core/commands/script_commands.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/location_sounds.h"
#include "game/core/movie_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/pointer_support.h"
#include "game/core/screen_manager.h"
#include "game/core/selection_highlighter.h"
#include "game/scenario/commands/call_cmd.h"
#include "game/scenario/commands/object_cmd_base.h"
#include "game/scenario/scenario_manager.h"

namespace {

// Used only for the warning in Load. A sub-keyword added to Poll but not here works, yet is
// reported as unknown.
constexpr const char* kKnownNames[] = {"add_parent", "play_movie", "output",      "select",     "dont_drop", "take",
                                       "inc",        "dec",        "run_form",    "set_var",    "stop_form", "set_event",
                                       "click",      "mouse_check", "mouse_over", "call",       "abort"};

// Lets scripts write a variable as "#name" or "name". Only one leading # is taken off, so "##a"
// becomes "#a".
std::string WithoutHash(const std::string& name)
{
    return !name.empty() && name[0] == '#' ? name.substr(1) : name;
}

// The variable's integer (as the ascii conversion reads it, clamped to 32 bits) moved by one,
// saturating at the ends.
std::string Stepped(const std::string& text, int delta)
{
    // Text that does not start with a number reads as 0, and "12abc" as 12. Clamping before the
    // addition matters: strtoll can return the largest long long, and adding to that would
    // overflow.
    const long long value = std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX);
    // So "2147483647" stepped by 1 stays as it is, and "abc" stepped by -1 gives "-1".
    return std::to_string(std::clamp<long long>(value + delta, INT_MIN, INT_MAX));
}

cFormList* FormList()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetFormList() : nullptr;
}

// Null while the game form or its panel is missing. The pointer leads into the panel, so callers
// fetch it anew for each use and do not keep it.
cInGameInventory* Inventory()
{
    GameMainForm* game = GetGameMainForm();
    cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr;
    return panel != nullptr ? &panel->GetInventory() : nullptr;
}

// As the screen or over the game.
bool IsGuideOpen()
{
    if (!cScreenManager::IsCreated())
        return false;
    const cScreenManager* screens = GetScreenManager();
    return screens->IsStrategyGuideOpen() || screens->GetOverlay() == cScreenManager::kStrategyGuide;
}

}  // namespace

const std::string& cSpecialCmd::GetArgument(size_t index) const
{
    return PositionalArgument(m_arguments, index);
}

void cSpecialCmd::Run()
{
    // Otherwise a "mouse_leave" or a "true" from an earlier run would still stand as this run's
    // result.
    m_ownResult.clear();
}

void cSpecialCmd::LoadItem(const cXmlNode& item)
{
    ReadItemArguments(item, m_name, m_arguments);
    m_hovering = false;
    if (m_name == "click") {
        // The arguments of "click" are the object's path, the number of clicks and the longest gap
        // in seconds between two of them. A missing gap reads as 0.
        m_interval = static_cast<float>(std::atof(GetArgument(2).c_str()));
        // A count below one would never be reached.
        m_required = std::max(1, std::atoi(GetArgument(1).c_str()));
        m_lastClick = Now();
        m_count = 0;
    }
}

bool cSpecialCmd::Load(const cXmlNode& node)
{
    // m_name is written only by LoadItem, so the checks below have to follow the base load. They
    // only log: the base's result is returned unchanged, and a bad name does not fail the load.
    const bool loaded = cCommand::Load(node);
    bool known = false;
    for (const char* name : kKnownNames)
        known = known || m_name == name;
    if (!known)
        ENGINE_LOG(LOG_WARNING, "%s: <special> has no sub-keyword \"%s\"; it does nothing", DescribeOrigin().c_str(),
                   m_name.c_str());
    else if (m_name == "call" && GetArgument(0).empty())
        ENGINE_LOG(LOG_WARNING, "%s: <special> \"call\" names no handler", DescribeOrigin().c_str());
    return loaded;
}

void cSpecialCmd::OnAttach()
{
    if (m_name == "mouse_over") {
        cLocationForm* form = GetCommandForm(*this);
        // The object is looked up only here. If it is not found at this point, Poll treats the
        // mouse as never over it.
        m_hoverTarget = form != nullptr ? form->FindObject(GetArgument(0)) : nullptr;
        return;
    }
    // The list answers "movie_form" with its movie form, null until made: never a pop-up of it.
    if ((m_name == "run_form" || m_name == "stop_form") && GetArgument(0) != "movie_form")
        if (cFormList* forms = FormList(); forms != nullptr && !GetArgument(0).empty())
            forms->Create(GetArgument(0));
}

void cSpecialCmd::OnDetach()
{
    m_hoverTarget = nullptr;
}

int cSpecialCmd::Poll()
{
    // Either may be null. The branches that need them then do nothing, but still give their usual
    // answer.
    cLocationForm* form = GetCommandForm(*this);
    cGameLogic* logic = form != nullptr ? form->GetLogic() : nullptr;
    const std::string& first = GetArgument(0);
    if (m_name == "add_parent")
        return kStepChildren;
    if (m_name == "play_movie")
        return PollPlayMovie();
    // Copies the variable named by the second argument into the "text" property of the object
    // named by the first. The result of the lookup is not tested, so the text is written either
    // way.
    if (m_name == "output") {
        std::string value;
        GetPathVariable(WithoutHash(GetArgument(1)), value);
        if (cGameObject* object = form != nullptr ? form->FindObject(first) : nullptr)
            SetPropertyValue(object->GetProperties(), "text", value);
        return kStepChildren;
    }
    // With an argument the object is selected; with none the item in hand is let go. A missing
    // logic does not fall through to the release, since the choice hangs on the argument alone.
    if (m_name == "select") {
        if (!first.empty()) {
            if (logic != nullptr)
                logic->SelectObject(first);
        } else if (cInGameInventory* inventory = Inventory()) {
            inventory->ReleaseSelectedItem();
        }
        return kStepSkip;
    }
    // This command only sets the lock and never clears it.
    if (m_name == "dont_drop") {
        if (cInGameInventory* inventory = Inventory())
            inventory->SetHoldLock(true);
        return kStepChildren;
    }
    if (m_name == "take") {
        if (cSelectionHighlighter* highlighter = form != nullptr ? form->GetHighlighter() : nullptr) {
            if (!first.empty())
                highlighter->Select(first);
            else
                highlighter->ClearSelection();
        }
        return kStepSkip;
    }
    // With "#count" holding "4", "inc" stores "5" and "dec" stores "3". A variable that cannot be
    // read is left alone and not created.
    if (m_name == "inc" || m_name == "dec") {
        const std::string name = WithoutHash(first);
        std::string value;
        if (GetPathVariable(name, value))
            SetPathVariable(name, Stepped(value, m_name == "inc" ? 1 : -1));
        return kStepChildren;
    }
    // Answers at once. Waiting for the form to close is the part of CanContinue, which is false
    // while the form is open.
    if (m_name == "run_form") {
        if (cFormList* forms = FormList())
            forms->Open(first);
        return kStepChildren;
    }
    // Unlike "inc" and "dec", this writes no path variable: the arguments are an object, one of
    // its properties and the new value.
    if (m_name == "set_var") {
        if (cGameObject* object = form != nullptr ? form->FindObject(first) : nullptr)
            SetPropertyValue(object->GetProperties(), GetArgument(1), GetArgument(2));
        return kStepChildren;
    }
    if (m_name == "stop_form") {
        if (cFormList* forms = FormList())
            forms->Close(first);
        return kStepChildren;
    }
    // A leading # means that the arrow's name is the value of that variable; otherwise the
    // argument is the name itself. An empty name raises nothing.
    if (m_name == "set_event") {
        std::string arrow = first;
        if (!first.empty() && first[0] == '#')
            GetPathVariable(first.substr(1), arrow);
        if (logic != nullptr && !arrow.empty())
            logic->RaiseEvent(arrow);
        return kStepSkip;
    }
    if (m_name == "click")
        return PollClick();
    // Both outcomes answer kStepChildren; the "true" or "false" in the own result is what tells
    // them apart.
    if (m_name == "mouse_check") {
        m_ownResult = HeldItemResult();
        return kStepChildren;
    }
    if (m_name == "mouse_over")
        return PollMouseOver();
    if (m_name == "call")
        // Without a handler, or once the handler that waited has ended: the children run.
        return kStepChildren;
    if (m_name == "abort") {
        if (cScenarioManager* manager = GetManager())
            manager->KillAllOtherThreads();
        return kStepChildren;
    }
    return kStepSkip;
}

// Spread over several polls: the first starts the movie, the next ones wait, and the one that
// finds it finished closes the form and lets the children run. The command stores no stage of its
// own, but reads it from the movie form's open state and movie name.
int cSpecialCmd::PollPlayMovie()
{
    // While the guide is open the movie is neither started nor closed; the stage is looked at
    // again on a later poll.
    if (IsGuideOpen())
        return kStepWait;
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
    cMovieForm* movie = location != nullptr ? game->GetFormList()->GetMovieForm(true) : nullptr;
    if (movie == nullptr)
        return kStepSkip;
    const std::string& name = GetArgument(0);
    cLocationForm* own = GetCommandForm(*this);
    // The movie plays over the game's current location, while the sounds suspended and resumed are
    // those of this command's own form. The two are fetched separately and either may be missing.
    cLocationSounds* sounds = own != nullptr ? own->GetSounds() : nullptr;
    if (!movie->IsOpen() || movie->GetMovieName() != name) {
        movie->Play(location, name);
        if (sounds != nullptr) {
            sounds->SuspendLoopSounds();
            sounds->SuspendMusic();
        }
        return kStepWait;
    }
    if (!movie->IsFinished())
        return kStepWait;
    // With "keep_movie" the form stays open after the end, and the loop sounds and music stay
    // suspended as well.
    if (GetArgument(1) != "keep_movie") {
        game->GetFormList()->Close("movie_form");
        if (sounds != nullptr) {
            sounds->ResumeMusic();
            sounds->ResumeLoopSounds();
        }
    }
    return kStepChildren;
}

double cSpecialCmd::Now()
{
    // The location's own clock, as "delay" counts: a stalled frame or a pause is no time the
    // player had for the next click.
    cScriptLocation* location = GetLocation();
    return location != nullptr ? location->GetElapsedTime() : 0.0;
}

// With a gap of 0.5 s and three clicks required, clicks at 1.0, 1.4 and 1.8 complete the series.
// If the third comes at 2.0, the 0.6 s since the second has cleared the count, and that click is
// the first of a new series. After completion the count stays up until the gap runs out or another
// object is clicked.
int cSpecialCmd::PollClick()
{
    const double now = Now();
    if (m_interval < now - m_lastClick) {
        m_lastClick = now;
        m_count = 0;
    }
    const cScriptLocation* location = GetLocation();
    // The conditional yields a temporary string, and binding it to the reference keeps it alive to
    // the end of the function.
    const std::string& clicked = location != nullptr ? location->GetClickedPath() : std::string();
    if (!clicked.empty() && clicked == GetArgument(0)) {
        m_lastClick = now;
        // Exactly the count: clicks past it in the same run do not complete it again.
        if (++m_count == m_required)
            return kStepChildren;
    } else if (!clicked.empty()) {
        // A click on another object breaks the series, whereas a poll without a click leaves it
        // standing.
        m_lastClick = now;
        m_count = 0;
    }
    return kStepSkip;
}

int cSpecialCmd::PollMouseOver()
{
    cGameObject* target = m_hoverTarget.Get();
    // The reference is weak, so a target deleted while the mouse was over it reads as null and is
    // reported below as a leave.
    if (target != nullptr && IsClickEnabled(target) && IsObjectHit(target)) {
        m_hovering = true;
        return kStepChildren;
    }
    if (m_hovering) {
        // Lowering the flag makes the leave a single report; later polls skip until the mouse has
        // been over the target again.
        m_hovering = false;
        m_ownResult = "mouse_leave";
        return kStepChildren;
    }
    return kStepSkip;
}

// Shared by Poll and CollectActions, so that the listing follows the same branch a run would take.
std::string cSpecialCmd::HeldItemResult() const
{
    return GetHeldItemName() == GetArgument(0) ? "true" : "false";
}

int cSpecialCmd::Step(cCommand*& out)
{
    // The two flags mark a call whose handler has been started and had to wait. Starting it again
    // would run the handler twice, so such a step goes to the base.
    if (m_name != "call" || m_processing || m_blocked)
        return cCommand::Step(out);
    int answer = kStepSkip;
    switch (StepHandlerCall(*this, GetArgument(0), out, answer)) {
    case kHandlerNotCalled:
        return cCommand::Step(out);
    case kHandlerRefused:
        return kStepSkip;
    case kHandlerEndedThread:
        return kStepDone;
    case kHandlerFinished:
        // The handler's answer, the children not run; the thread goes on from here.
        out = this;
        // kStepChildren would send the thread into this command's own children, so it becomes
        // kStepDone; other answers pass through unchanged.
        return answer == kStepChildren ? kStepDone : answer;
    case kHandlerWaits:
        break;
    }
    m_processing = true;
    SetBlocked(true);
    return kStepWait;
}

bool cSpecialCmd::CanContinue()
{
    if (m_name == "run_form") {
        cFormList* forms = FormList();
        // Without a form list there is nothing to wait for, so the thread is not held up.
        return forms == nullptr || !forms->IsOpen(GetArgument(0));
    }
    if (m_name == "play_movie") {
        GameMainForm* game = GetGameMainForm();
        if (game != nullptr && game->GetLocation() != nullptr) {
            const cMovieForm* movie = game->GetFormList()->GetMovieForm(false);
            // A movie replaced by one of another name counts as over; otherwise the command would
            // wait for an end that is no longer coming.
            return movie == nullptr || movie->GetMovieName() != GetArgument(0) || movie->IsFinished();
        }
    }
    return cCommand::CanContinue();
}

void cSpecialCmd::CollectActions(cScriptAction& record)
{
    if (m_name == "mouse_check") {
        // Depends on the item in hand at the moment of asking, so the listing can change as the
        // player picks things up.
        CollectMatchingActions(record, HeldItemResult());
        return;
    }
    // Without an object "take" only clears the selection, so it adds no record and falls through
    // to the base walk.
    if (m_name == "take" && !GetArgument(0).empty()) {
        cCommand::CollectActions(AppendAction(record, 7, GetArgument(0), ""));
        return;
    }
    if (m_name == "call") {
        CollectHandlerActions(*this, GetArgument(0), record);
        return;
    }
    cCommand::CollectActions(record);
}
