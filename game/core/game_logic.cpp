#include "game/core/game_logic.h"

#include "game/core/location_form.h"

cGameLogic::cGameLogic(cLocationForm* location)
    : cNavigationArrows(location), m_location(location), m_scenarioManager(location)
{
}

cGameLogic::~cGameLogic() = default;

void cGameLogic::AddParentItem(cGameObject* object) { m_parentItems.push_back(object); }
void cGameLogic::AddIdleAnimation(const std::string& name, float weight)
{
    m_idleWeightSum += weight;
    m_idleAnimations.push_back({name, weight});
}
bool cGameLogic::LoadScenario() { return m_scenarioManager.LoadScript(); }
void cGameLogic::SetScriptState(const std::string& state) { m_scenarioManager.SetState(state); }
bool cGameLogic::LoadScriptState() { return false; }
void cGameLogic::StartLevel() {}
bool cGameLogic::ResumeOrStartLevel() { StartLevel(); return false; }
bool cGameLogic::UpdateHover() { return false; }
void cGameLogic::Update(float) {}
void cGameLogic::OnShow() {}
void cGameLogic::OnLocationEnter(cLocationForm*) {}
void cGameLogic::OnLocationLeave(cLocationForm*) {}
void cGameLogic::RunScripts() {}
void cGameLogic::SayWrongClick() {}
void cGameLogic::SelectObject(const std::string&) {}
void cGameLogic::ClearSelection() {}
bool cGameLogic::HasHintTarget() const { return false; }
cCommand* cGameLogic::FindScript(const std::string&) const { return nullptr; }
void cGameLogic::CallScript(const std::string&) {}
void cGameLogic::ReturnFromScript() {}
