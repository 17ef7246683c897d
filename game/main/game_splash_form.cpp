/*
 * Passes the splash's loading calls on to the game's steps.
 */
#include "game/main/game_splash_form.h"

#include "game/main/game_splash.h"

GameSplashForm::GameSplashForm(cGameSplashSteps& steps)
    : cSplashForm(true, true)
    , m_steps(steps)
{
}

GameSplashForm::~GameSplashForm()
{
    // Stopped here because the worker's LoadStep uses this class's members.
    StopWorker();
}

bool GameSplashForm::LoadStep()
{
    const bool more = m_steps.LoadStep();
    SetLoadedFraction(m_steps.GetProgress());
    return more;
}

void GameSplashForm::OnLoadingDone()
{
    m_steps.OnLoadingDone();
}
