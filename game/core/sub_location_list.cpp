#include "game/core/sub_location_list.h"

cSubLocationList::cSubLocationList(cLocationForm* owner) : m_owner(owner) {}

void cSubLocationList::Add(cLocationForm* subLocation) { m_subLocations.push_back(subLocation); }
cLocationForm* cSubLocationList::GetOrCreate(const std::string&) { return nullptr; }
void cSubLocationList::Open(cLocationForm*) {}
void cSubLocationList::SetOpen(cLocationForm*) {}
void cSubLocationList::Close(bool) {}
bool cSubLocationList::Update(float) { return true; }
void cSubLocationList::HideDisappearing() {}
cLocationForm* cSubLocationList::Find(const std::string&) const { return nullptr; }
cLocationForm* cSubLocationList::FindLocationOf(const cGameObject*) const { return nullptr; }
void cSubLocationList::StartLevelAll() {}
void cSubLocationList::DetachAll() {}
void cSubLocationList::AttachAll() {}
void cSubLocationList::SaveAll() {}
