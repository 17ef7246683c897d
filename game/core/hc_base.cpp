#include "game/core/hc_base.h"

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
