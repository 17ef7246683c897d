#include "game/core/game_main_form.h"

#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_manager.h"

GameMainForm::GameMainForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
    , m_locationSlot("location", this, tFormCreator())
{
}

GameMainForm::~GameMainForm()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void GameMainForm::Publish(GameMainForm* form)
{
    s_instance = form;
}

cLocationForm* GameMainForm::GetLocation() const
{
    return static_cast<cLocationForm*>(m_locationSlot.GetForm());
}

void GameMainForm::Update(float dt)
{
    cGameForm::Update(dt);
    if (m_switchState == kMembersReleased)
        m_switchState = kLeft;  // no movie form to wait for
}

void GameMainForm::Show() { cGameForm::Show(); }
void GameMainForm::Draw() { cGameForm::Draw(); }
bool GameMainForm::RequestLocation(const std::string&, const std::string&) { return false; }
void GameMainForm::SetLocation(const std::string&, const std::string&) {}

void GameMainForm::Leave()
{
    if (GetLocation() == nullptr)
        ReleaseMembers();
}

bool GameMainForm::IsBusy() const
{
    return GetScreenManager()->IsSwitching();
}

bool GameMainForm::IsInputBlocked() const { return false; }
bool GameMainForm::IsLocationInputBlocked() const { return false; }
cLocationForm* GameMainForm::FindSubLocation(const cGameObject*) const { return nullptr; }
void GameMainForm::SayHeroine(const std::string&, const std::string&) {}
void GameMainForm::ClearCursorTooltip() {}
void GameMainForm::SetCursorTooltip(const std::wstring&) {}
void GameMainForm::ShowPhraseBubble(const std::string&, const std::string&) {}
void GameMainForm::SetPanelVisible(bool, bool) {}
void GameMainForm::OpenGameForm(const std::string&) {}
bool GameMainForm::IsPanelVisible() const { return false; }

void GameMainForm::ReleaseMembers()
{
    GetPlayStatistics()->SubmitHighScore();
    m_switchState = kMembersReleased;
}

void GameMainForm::Build() {}
void GameMainForm::PrepareLocationSlot() {}
void GameMainForm::BeginLocationSwitch() {}
void GameMainForm::OnFadeOutFinished() {}
void GameMainForm::PlayLeaveEffects() {}
void GameMainForm::CompleteLocationSwitch(cGameObject*) {}
void GameMainForm::OnLocationLoaded(cGameObject*) {}
void GameMainForm::OnLocationShown(cGameObject*) {}
void GameMainForm::ShowLocation() {}
void GameMainForm::SetLocationVariables(const std::string&) {}
