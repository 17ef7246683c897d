#pragma once
// The game's own main menu, screen 1: the engine main menu with the two chapter buttons
// ("start_se" the main chapter, "start_ce" the bonus chapter), the extras, the strategy guide,
// the credits and the high scores, an intro movie on the first showing of each run, the menu's
// ambience and music, and the choice a start makes: continue the chapter's saved game, start it
// anew, or only say that both chapters are finished. Its console takes two chapter words beside
// the engine's cheat word.
//
// Built on the screen loader's thread like the engine menu; everything else on the main thread.

#include <string>
#include <vector>

#include "engine/frontend/game_main_menu.h"
#include "engine/objects/game_object.h"

class MainMenuForm : public cGameMainMenu {
public:
    // The console's chapter words: the main chapter's and both chapters' (typed whole, or after
    // one leading character).
    static constexpr const wchar_t* kMainChapterWord = L"inkwells";
    static constexpr const wchar_t* kBothChaptersWord = L"parchment";

    MainMenuForm();
    ~MainMenuForm() override;

    // ---- The overrides, in their slot order ------------------------------------------------------
    // A press on the disabled extras button tells how to open them; then the engine menu's input.
    bool OnInput() override;
    // Starts "music_menu_1" when no music plays and none waits stopped; then the engine menu's.
    void Update(float dt) override;
    // The intro on the first showing of the run, the menu otherwise.
    void Show() override;
    // The engine menu's hide; the ambience stops.
    void Hide() override;
    // The intro until it ends (a press ends it only with a current profile, never in the frame it
    // began), then "firstrun" while it plays.
    bool UpdateAppear(float dt) override;
    // The options window's extra buttons bound, then shown.
    void ShowOptions(cGameObject* sender = nullptr) override;
    // The chapter words, then the cheat word.
    void OnConsoleEnter(cGameObject* console) override;
    // The painted scene's bonus-chapter look and which start buttons show.
    void RefreshButtons(cGameObject* sender = nullptr) override;

    // Shows the start button of the chapter, enables the extras for the bonus chapter, plays the
    // unlock clip the first time (later the reset clip) and starts a new game in that chapter
    // when the profile plays the other one or has finished its chapter. A beta build always
    // takes the main chapter.
    void UpdateStartButtons(bool bonus);
    // False: the ambience loops (each started only when it is not already playing) and the menu
    // track; true: the loops stop and the music fades out at once, kept on the stack.
    void PlayAmbience(bool stop);
    void StopAmbience();
    void StartIntro();
    void EnterMenu();

    // "on_game": the repeat question of a finished beta, the finished message of both chapters,
    // or the game at the profile's location (the chapter's first one for a new game). Without a
    // profile it warns and starts nothing.
    void OnGame(cGameObject* sender);
    void OnRepeatGameYes(cGameObject* sender);
    void OnExtraContentClick(cGameObject* sender);
    void OnStrategyClick(cGameObject* sender);
    void OnCreditsClick(cGameObject* sender);
    void OnHighScoreClick(cGameObject* sender);

    bool IsIntroPlaying() const { return m_introPlaying; }
    cGameObject* GetIntroMovie() const { return m_introMovie; }
    cGameForm* GetHighScores() const { return m_highScores.Get(); }
    // The first showing of a run plays the intro; tests start a new run.
    static void ResetFirstRun();
    static bool IsFirstRun();

private:
    bool IsIntroClipPlaying();

    cObjectRef<cGameForm> m_highScores;
    cGameObject* m_introMovie = nullptr;  // the model's child "movie"
    bool m_introPlaying = false;
    bool m_skipFirstFrame = false;
    // The direct children the intro hid, shown again when the menu is entered.
    std::vector<cObjectRef<cGameObject>> m_hiddenForIntro;
    cResourceHandle m_ambience;
    cResourceHandle m_rain;
    cResourceHandle m_menuTrack;
};
