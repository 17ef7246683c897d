#include "game/core/location_form.h"

#include "game/core/closeup_frame.h"
#include "game/core/delay_manager.h"
#include "game/core/game_logic.h"
#include "game/core/ispy_effects_manager.h"
#include "game/core/location_sounds.h"
#include "game/core/selection_highlighter.h"
#include "game/core/sub_location_list.h"

float g_subLocationFadeTime = 0.2f;
tFloatKeys g_subLocationFadeCurve = {{0.0f, 0.0f}, {0.2f, 0.2f}};

cLocationForm::cLocationForm(const std::string& name, cGameObject* parent) : cGameForm(name, parent) {}

cLocationForm::cLocationForm(cLocationForm* parent, const std::string& name)
    : cGameForm(name, parent), m_parentLocation(parent)
{
}

cLocationForm::~cLocationForm() = default;

void cLocationForm::OnInputBegin() { m_inputSeen = false; }
bool cLocationForm::OnInput() { return cGameForm::OnInput(); }
void cLocationForm::Update(float dt) { cGameForm::Update(dt); }
void cLocationForm::Show() { cGameForm::Show(); }
void cLocationForm::Hide() { cGameForm::Hide(); }
void cLocationForm::SelectState(int32_t state) { cGameForm::SelectState(state); }
bool cLocationForm::UpdateAppear(float dt) { return cGameForm::UpdateAppear(dt); }
bool cLocationForm::UpdateDisappear(float dt) { return cGameForm::UpdateDisappear(dt); }
bool cLocationForm::LoadScenario() { return false; }
cGameObject* cLocationForm::FindObject(const std::string&) { return nullptr; }
bool cLocationForm::GetPath(const cGameObject*, std::string&) const { return false; }
void cLocationForm::AddParentItem(const std::string&) {}
void cLocationForm::AddScriptable(cGameObject*) {}
bool cLocationForm::FindIspyItem(const std::string&, cIspyItemRecord&) const { return false; }
std::wstring cLocationForm::GetObjectText(const std::string&) const { return std::wstring(); }
void cLocationForm::AddInventoryItem(cInventoryItemRequest) {}
void cLocationForm::AttachToCursor(const std::string&) {}
void cLocationForm::DetachFromCursor(const std::string&) {}
bool cLocationForm::IsInputActive() const { return false; }
bool cLocationForm::ScriptsMustWait() const { return false; }
bool cLocationForm::IsTopModal(const cGameObject*) const { return true; }
void cLocationForm::SaveState() {}
void cLocationForm::BeginZoomTransition() {}
void cLocationForm::ResetZoom() {}
void cLocationForm::UpdateView(float) {}
void cLocationForm::ParkChildren(bool, const std::set<cGameObject*>&) {}
void cLocationForm::ParkAncestors(bool) {}
cScriptLocation* cLocationForm::FindTreeForm(const std::string& name) { return cScriptLocation::FindTreeForm(name); }
cGameObject* cLocationForm::FindScriptable(const std::string&) { return nullptr; }
cScenarioManager* cLocationForm::GetScenarioManager() { return nullptr; }
std::unique_ptr<cScriptDelayManager> cLocationForm::MakeDelayManager() { return std::make_unique<cDelayManager>(this); }
double cLocationForm::GetElapsedTime() { return 0.0; }
void cLocationForm::StartFade(cGameObject*, bool, int, float) {}
void cLocationForm::CancelFade(cGameObject*) {}
void cLocationForm::FindObjectsByName(const std::string&, std::vector<cGameObject*>&) {}
bool cLocationForm::IsClickedThisFrame() const { return false; }
const std::string& cLocationForm::GetClickedPath() const { return cScriptLocation::GetClickedPath(); }
bool cLocationForm::IsLensShown() const { return false; }
void cLocationForm::SetClickUsed() {}
void cLocationForm::AddEventWaiter(cEventCmd*) {}
void cLocationForm::RemoveEventWaiter(cEventCmd*) {}
void cLocationForm::RaiseEvent(const std::string&) {}
void cLocationForm::ResetEvent(const std::string&) {}
void cLocationForm::SetIdlePeriod(float) {}
void cLocationForm::AddIdleAnimation(const std::string&, float) {}
std::string cLocationForm::GetOpenSubLocationName() const { return std::string(); }
bool cLocationForm::GetEntryObjectName(std::string&) const { return false; }
void cLocationForm::Build(const std::string&) {}
void cLocationForm::StartScenario() {}
void cLocationForm::CollectScriptables(cGameObject*) {}
cGameObject* cLocationForm::FindChildByPath(cGameObject*, const std::string&) const { return nullptr; }
void cLocationForm::MoveUnderRenderTarget(bool) {}
void cLocationForm::SetCloseButtonOfParent(bool) {}
void cLocationForm::FinishIspySearch(cLocationForm*) {}
