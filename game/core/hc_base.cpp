/*
 * Ties a scene puzzle to the location above it: construction finds the location and joins its
 * logic's puzzle set, destruction leaves that set again. A puzzle's state travels as one string,
 * which StoreState and RestoreState keep in a location variable through GetVariable. Puzzle and
 * set may die in either order, because each clears its side of the link. HeroineSay works apart
 * from this, through the main form's dialogue manager.
 */
#include "game/core/hc_base.h"

#include <algorithm>
#include <cstring>

#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"

HcBase::HcBase(const std::string& name, cGameObject* parent) : cGameGeometry(name, parent)
{
    m_location = FindOwningLocation(this);
    if (m_location != nullptr)
        if (cGameLogic* logic = m_location->GetLogic())
            logic->AddPuzzle(this);
}

HcBase::~HcBase()
{
    if (m_location != nullptr)
        if (cGameLogic* logic = m_location->GetLogic())
            logic->RemovePuzzle(this);
}

void HcBase::OnHover() {}

void HcBase::GetCursor(std::string&) {}

bool HcBase::HitTest()
{
    return m_transform.m_collisionShape.HitTest(GetPointerRay());
}

bool HcBase::IsHintAvailable()
{
    return false;
}

void HcBase::OnLeave() {}

void HcBase::OnEnter() {}

void HcBase::SaveState(std::string&) {}

void HcBase::LoadState(const std::string&) {}

std::string& HcBase::GetVariable(const std::string& name)
{
    if (m_location != nullptr) {
        if (LocationFormProfile* profile = m_location->GetProfile())
            return profile->GetVariable(name);
        // The location takes its record only once its scene is built: a puzzle that reads its
        // variables as it loads finds them in the same record, by the location's name.
        if (cGameProfile* game = GetCurrentGameProfile())
            return game->GetLocationProfile(m_location->GetName()).GetVariable(name);
    }
    static std::string empty;
    empty.clear();  // a caller may have written to it
    return empty;
}

namespace {

// The name depends on the type alone, so puzzles of one type in the same location share one
// variable.
std::string StateVariableName(const HcBase& puzzle)
{
    return std::string("__") + puzzle.GetType() + "_state";
}

}  // namespace

void HcBase::StoreState()
{
    std::string state;
    SaveState(state);
    if (!state.empty())
        GetVariable(StateVariableName(*this)) = state;
}

void HcBase::RestoreState()
{
    // A copy, not a reference: LoadState may itself call GetVariable, which can empty the shared
    // fallback string or change the stored one.
    const std::string state = GetVariable(StateVariableName(*this));
    LoadState(state);
}

bool HcBase::IsClickEnabled() const
{
    // The leading :: is needed because this member hides the free function of the same name.
    return ::IsClickEnabled(const_cast<HcBase*>(this));
}

cPuzzleSet::~cPuzzleSet()
{
    // With the location nulled, a puzzle destroyed later skips RemovePuzzle instead of reaching
    // for a logic that is gone.
    for (HcBase* puzzle : m_puzzles)
        puzzle->m_location = nullptr;
}

void cPuzzleSet::Add(HcBase* puzzle)
{
    if (puzzle != nullptr && !Contains(puzzle))
        m_puzzles.push_back(puzzle);
}

void cPuzzleSet::Remove(HcBase* puzzle)
{
    std::erase(m_puzzles, puzzle);
}

bool cPuzzleSet::Contains(const HcBase* puzzle) const
{
    return std::find(m_puzzles.begin(), m_puzzles.end(), puzzle) != m_puzzles.end();
}

cLocationForm* FindOwningLocation(cGameObject* object)
{
    // The walk starts at the object itself and ends at the first type match, even if the cast then
    // yields null.
    for (cGameObject* at = object; at != nullptr; at = at->GetParent())
        if (std::strcmp(at->GetType(), "location_form") == 0)
            return dynamic_cast<cLocationForm*>(at);
    return nullptr;
}

void HeroineSay(const std::string& id)
{
    GameMainForm* main = GetGameMainForm();
    if (main == nullptr)
        return;
    cLocationForm* location = main->GetLocation();
    const std::string group = location != nullptr ? location->GetName() : std::string();
    if (cInGameDialog* dialog = main->GetDialogManager()) {
        // The phrase is set before Start, which is given the same group and id.
        dialog->SetAskPhrase(group, "heroine", id);
        dialog->Start(group, id);
    }
    main->ClearCursorTooltip();
}
