#pragma once
// The game's main routine in three parts, so that tests can run frames between them: the
// start-up (every service in its order, the game's types, the mounts, the packing switches, the
// client, the screen camera and the splash), the main loop, and the shut-down (the loaders
// stopped, the open location closed, the exit save). GameMain runs all three.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/entry.h"
#include "engine/framework/engine_config_target.h"
#include "engine/frontend/front_end.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource.h"
#include "game/core/game_script_world.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_fade.h"
#include "game/main/game_companions.h"
#include "game/main/game_profile_host.h"
#include "game/main/game_splash.h"
#include "game/menus/menu_screen_forms.h"

class Game;
class GameSplashForm;

// The program's exit status after an exit save that left a file unwritten (or had no per-user
// folder to write to).
inline constexpr int kExitSaveFailedCode = 2;

// One of the game's own object types; a row whose class has not landed has no creator and is
// not registered, so scenes naming it build no object.
struct cGameTypeRow {
    const char* keyword;
    ObjectTypeCreator creator;
};

// The 21 game types in their registration order.
const std::vector<cGameTypeRow>& GetGameTypeTable();
// Registers every row that has a creator, in table order; returns how many.
int RegisterGameTypes();

// Mounts "..\resources\editor\pictures" when a file "use_editor" is in the current folder.
void MountEditorPictures();
// The localisation folder's name with its leading "localization" replaced by "wallpapers".
std::string GetWallpapersFolderName();
// True for a command line that only packs ("-pack") or times the model loading ("-test_load"):
// such runs take no single-instance lock.
bool IsToolRun(const std::string& commandLine);

class cGameMain {
public:
    cGameMain();
    // Runs the shut-down when it has not run yet.
    ~cGameMain();

    // The start-up steps. False when the program ends here (another instance runs, or a packing
    // run), with the exit code in GetExitCode.
    bool StartUp(cAppStartParams& params);
    // The main loop until the window closes or a quit is asked for.
    void Run();
    // After the loop, once: the screen loaders stopped, one frame, the location closed, the exit
    // save and "Saved on Exit", or kExitSaveFailedCode as the exit code when it failed. When the
    // player's game was not saved (and not told yet) after a quit the player asked for, with the
    // window and device still there for an answer, the box that says so is put up alone and the
    // quit taken back: true then, and Run goes on until the box is answered (its button quits)
    // or the window closes. False when nothing waits.
    bool ExitSave();
    // ExitSave unless it has run (not waiting for anything), then the client goes. Nothing when
    // the start-up stopped.
    void ShutDown();

    int GetExitCode() const { return m_exitCode; }
    Game* GetGame() const { return m_game.get(); }
    // The effect objects the splash's steps made ahead of time.
    const cEmitterHolder& GetEmitterHolder() const { return m_emitters; }
    cGameSplashSteps& GetSplashSteps() { return m_splashSteps; }
    // The start-up splash while it lives; null with a developer option and once it has gone.
    GameSplashForm* GetSplash() const { return m_splash.Get(); }
    const std::vector<std::string>& GetWords() const { return m_words; }

private:
    void CreateGraphics();
    void MountResources();
    void SetUpCursors();
    void SetUpScreenCamera();
    void StartSplash();
    void OnSplashCompleted(cGameObject* sender);
    void OnExitNoticeAnswered(cGameObject* sender);

    // The fade's cursor request goes to the cursor set.
    class cCursorSetFadeCursor : public cFadeCursor {
    public:
        void RequestCursor(const std::string& name) override;
    };

    int m_exitCode = 0;
    bool m_started = false;
    bool m_exitSaved = false;
    std::unique_ptr<Game> m_game;
    std::unique_ptr<cMenuScreenForms> m_screenForms;
    std::vector<std::string> m_words;
    tEventHandler m_splashCompletion;
    cObjectRef<GameSplashForm> m_splash;
    cResourceHandle m_effect;
    cGameProfileHost m_profileHost;
    cGameProfileScriptWorld m_scriptWorld;
    cCursorSetFadeCursor m_fadeCursor;
    cGameCompanions m_companions;
    cGamePanelParts m_panelParts;
    cFrontEnd m_frontEnd;
    // Declared before the steps, which fill it.
    cEmitterHolder m_emitters;
    cGameSplashSteps m_splashSteps{m_emitters};
};
