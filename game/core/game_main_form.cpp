#include "game/core/game_main_form.h"

#include "game/core/play_statistics.h"
#include "game/core/screen_manager.h"

GameMainForm::GameMainForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
    // No location form class yet: the slot stays empty.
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

void GameMainForm::Update(float dt)
{
    cGameForm::Update(dt);
    if (m_leaveState == kMembersReleased)
        m_leaveState = kLeft;  // no movie form to wait for
}

void GameMainForm::Leave()
{
    if (GetLocation() == nullptr)
        ReleaseMembers();
}

bool GameMainForm::IsBusy() const
{
    return GetScreenManager()->IsSwitching();
}

void GameMainForm::ReleaseMembers()
{
    GetPlayStatistics()->SubmitHighScore();
    m_leaveState = kMembersReleased;
}
