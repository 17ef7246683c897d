#pragma once
// The game's start-up splash: the front end's logos and loading screen over the game's ten
// loading steps, whose progress is the loaded fraction.

#include "engine/frontend/splash_form.h"

class cGameSplashSteps;

class GameSplashForm : public cSplashForm {
public:
    // With the logos and the "game_loading" scene; the steps must outlive the form.
    explicit GameSplashForm(cGameSplashSteps& steps);
    // Stops the worker first: it may be inside a step.
    ~GameSplashForm() override;

    // One of the steps, then their progress as the loaded fraction; false once they are done.
    bool LoadStep() override;
    // The steps' close handler: a window close now quits the game.
    void OnLoadingDone() override;

private:
    cGameSplashSteps& m_steps;
};
