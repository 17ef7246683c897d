#pragma once
// The game's client of the main loop: the fixed order of every subsystem's per-frame work, the
// developer keys, the pause form shown while the window is inactive over a location, the first
// location of a new run and the save at exit. Main thread only.

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/callback.h"
#include "engine/objects/game_form.h"
#include "engine/render/frame_statistics.h"
#include "engine/render/graphics_resource.h"

// The form over a location while the window is inactive: modal in its appear, working and
// disappear states, off the modal stack when hidden or done.
class cPauseForm : public cGameForm {
public:
    cPauseForm(const std::string& name, cGameObject* parent);
    void SelectState(int32_t state) override;
};

class Game : public cApplicationClient, public cGraphicsResource {
public:
    // The frame statistics, the activation listener, the alpha-test states, the splash sound,
    // the window title from "game_title" and the pause form from the scene "pause_game".
    Game();
    // Removes the activation listener. The pause form stays with the scene tree.
    ~Game() override;

    bool IsReady() override { return CheckDevice(); }
    bool CheckDevice();
    // Always true.
    bool Update(float dt) override;
    // Only the scene (without time) and the sound player step; input, fades and screens wait.
    void Idle() override;
    void Render() override;
    void OnReserved3() override { SaveOnExit(); }

    void OnActivate(bool active);
    // "Saving...", the guide's panel back, the location state and profile (unless a location
    // switch runs), the profile list and the settings. False, after one error line naming the
    // files that kept their old content and why, when a file could not be written; false, after
    // one error line saying why, without a per-user folder (nothing is written then). The
    // player's file's result goes to the screen manager's save notice, as at a switch.
    bool SaveOnExit();
    // The start location, else the profile's location, else "startup.txt" up to its first zero
    // byte, else "location_1_1"; opens the game screen there.
    void StartFirstLocation(cGameObject* sender = nullptr);
    // The developer options of the command line, built in developer_options.cpp. True when an
    // option has put its own content on screen (no splash then); "-test_load" ends the process.
    bool ApplyCommandLineOptions(const std::vector<std::string>& words, tEventHandler& splashCompletion);

    bool IsShowingStatistics() const { return m_showStatistics; }
    const std::string& GetStartLocation() const { return m_startLocation; }
    void SetStartLocation(const std::string& name) { m_startLocation = name; }
    cPauseForm* GetPauseForm() const { return m_pauseForm.Get(); }
    cFrameStatistics& GetStatistics() { return m_statistics; }

private:
    tActivationListener ActivationListener();

    cFrameStatistics m_statistics{1024, 768, 1, 2000, {0, 0, 0}};
    bool m_showStatistics = false;
    std::string m_startLocation;
    cObjectRef<cPauseForm> m_pauseForm;
};

// The splash's default completion: the main menu.
void OnSplashComplete(cGameObject* sender);
