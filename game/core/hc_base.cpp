#include "game/core/hc_base.h"

#include <algorithm>

HcBase::HcBase(const std::string& name, cGameObject* parent) : cGameGeometry(name, parent) {}

HcBase::~HcBase() = default;

void HcBase::OnHover() {}
void HcBase::GetCursor(std::string&) {}
bool HcBase::HitTest() { return false; }
bool HcBase::IsHintAvailable() { return false; }
void HcBase::OnLeave() {}
void HcBase::OnEnter() {}
void HcBase::SaveState(std::string&) {}
void HcBase::LoadState(const std::string&) {}

std::string& HcBase::GetVariable(const std::string&)
{
    static std::string empty;
    empty.clear();
    return empty;
}

void HcBase::StoreState() {}
void HcBase::RestoreState() {}
bool HcBase::IsClickEnabled() const { return false; }

cLocationForm* FindOwningLocation(cGameObject*)
{
    return nullptr;
}

cPuzzleSet::~cPuzzleSet()
{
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
