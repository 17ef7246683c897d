#pragma once
// The game started in-process on the headless window: a data root and a per-user folder in
// temporary folders, the log read back, frames run by hand, and the singletons swept at the end.
// Each test starts the game once (ctest runs every test in a process of its own).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/core/files.h"
#include "engine/core/math.h"
#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/core/win32_application.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource_manager.h"
#include "game/core/game.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/main/game_main.h"
#include "platform/window/headless_window.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/busy_workers.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

// The inventory strip: ten slots 100 apart from x 100 inside a frame 690 wide and 120 high.
inline std::string StripPanelModel()
{
    std::string xml = "<m><object name=\"hide_panel_parent\"/><object name=\"inv_panel\">"
                      "<geometry name=\"cut_frame\" model=\"frame\" local=\"1 0 0 0 1 0 0 0 1 95 0 0\">"
                      "<object name=\"center\" local=\"1 0 0 0 1 0 0 0 1 345 60 0\"/></geometry>"
                      "<object name=\"left\"/><object name=\"right\"/><object name=\"slots_parent\">";
    for (int i = 0; i < 10; ++i)
        xml += "<inventory name=\"inventory_" + std::to_string(i) + "\" model=\"slot\" local=\"1 0 0 0 1 0 0 0 1 " +
               std::to_string(100 + 100 * i) + " 20 0\"/>";
    return xml + "</object></object></m>";
}

// A "box" with a tooltip at (x, y), as a location's child.
inline std::string BoxAt(const std::string& name, float x, float y)
{
    return "<geometry name=\"" + name + "\" model=\"box\" tooltip=\"true\" local=\"1 0 0 0 1 0 0 0 1 " +
           std::to_string(x) + " " + std::to_string(y) + " 0\"/>";
}

// The layout of a message box: title, text and the given controls in the window.
inline std::string BoxModel(const std::string& window, const std::string& controls)
{
    return "<m><object name=\"" + window + "\"><text name=\"text_title\"/><text name=\"text_window\"/>" + controls +
           "</object></m>";
}

class cGameMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (cResourceManager::IsShuttingDown())
            GTEST_SKIP() << "needs a process of its own";
        setenv("XDG_DATA_HOME", m_home.Path().c_str(), 1);
        // The data root is a folder of its own, so that "..\resources" stays inside the test's.
        m_top.WriteFile("game/data/game_config.xml", "<game_config><texts><text name=\"strings\"/></texts></game_config>");
        m_top.WriteFile("game/localization.en/strings.xml", Strings("game_title", "Probe Title"));
        PushCurrentDir(m_top.EnginePath() + "\\game");
        GetSettings()->SetValue("headless", "true");
        m_params.m_singleInstance = 0;
    }
    void TearDown() override
    {
        m_main.reset();
        SingletoneBase::DestroyAll();
        PopCurrentDir();
    }

    // One phrase of the "strings" table, under a key without chapter or section.
    static std::string Strings(const std::string& key, const std::string& text)
    {
        return "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
               "<group name=\"default\"><phrase name=\"" + key + "\" text=\"" + text +
               "\"/></group></group></group></group></group></s>";
    }
    void WriteRoot(const std::string& relative, const std::string& content) { m_top.WriteFile("game/" + relative, content); }
    // The strip's models: an "inventory" of the key, the 100-unit "box", the "slot" and the
    // "frame"; and the move track.
    void WriteStripModels()
    {
        WriteRoot("data/inventory.gscene", SquareModelBytes({{"key", 40, 20}}));
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        WriteMoveTrack();
    }
    // Track "move" of the scene "anim": four keys a second apart, for clips of any length.
    void WriteMoveTrack()
    {
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({10.0f * i, 0, 0});
        WriteRoot("data/anim.gscene", MotionTrackBytes({move}));
    }
    bool RootHas(const std::string& relative) const { return m_top.Exists("game/" + relative); }
    std::string ProfileFolder() const { return "Brindle/VeilmarchCE/"; }

    bool Start(const char* commandLine = "")
    {
        m_params.m_commandLine = commandLine;
        m_main = std::make_unique<cGameMain>();
        const bool started = m_main->StartUp(m_params);
        if (started) {
            m_window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
            GetApplication()->SetActive(true);
            // From here the game's clock is the frames' (Frame's dt), at any load.
            GetApplication()->DriveClock(0.0);
        }
        return started;
    }
    Game& TheGame() { return *m_main->GetGame(); }

    // What the main loop does for one frame: the window's messages, the update and the draw.
    void Frame(float dt = 0.02f)
    {
        cWindowMessage message;
        while (m_window != nullptr && m_window->PeekMessage(message))
            GetApplication()->HandleMessage(message);
        TheGame().Update(dt);
        TheGame().Render();
        GetApplication()->DriveClock(dt);
    }
    // Frames of `dt` until the condition holds, false after `frames` of them; the frames a
    // worker thread works beside are not counted (how many a load takes depends on the machine;
    // one that stays busy is a hang, CountedFramesUntil).
    bool FramesUntil(const std::function<bool()>& done, float dt = 0.02f, int frames = 1500,
                     const std::source_location& where = std::source_location::current())
    {
        return CountedFramesUntil(done, [this, dt] { Frame(dt); }, frames, IsGameWorker, where);
    }

    static cLocationForm* CurrentLocation()
    {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr ? game->GetLocation() : nullptr;
    }
    // The game shows that location, working, with no switch under way.
    static bool IsWorkingAt(const std::string& name)
    {
        cLocationForm* location = CurrentLocation();
        return location != nullptr && !GetGameMainForm()->IsBusy() && location->GetName() == name &&
               location->GetState() == cGameForm::kWorking;
    }
    // The game works at the location (above), then 30 frames more (past the cursor's delay after
    // its show); false when it does not within FramesUntil's frames.
    bool InLocation(const std::string& name)
    {
        const bool in = FramesUntil([&name] { return IsWorkingAt(name); });
        for (int i = 0; i < 30; ++i)
            Frame();
        return in;
    }
    // The window pixel the default camera shows the world point at.
    static std::pair<int, int> ScreenOf(const cVector3& world)
    {
        const cCamera& camera = GetObjectManager()->GetDefaultCamera()->GetCamera();
        const cVector3 o = camera.ScreenToWorld(0.0f, 0.0f, kIdentityMatrix).m_origin;
        const cVector3 x = camera.ScreenToWorld(100.0f, 0.0f, kIdentityMatrix).m_origin;
        const cVector3 y = camera.ScreenToWorld(0.0f, 100.0f, kIdentityMatrix).m_origin;
        return {static_cast<int>((world.x - o.x) * 100.0f / (x.x - o.x) + 0.5f),
                static_cast<int>((world.y - o.y) * 100.0f / (y.y - o.y) + 0.5f)};
    }
    // The headless window's pointer onto the world point, for three frames (the window's reader
    // thread hands moves and buttons on within a few).
    void MovePointerTo(const cVector3& world)
    {
        const auto [x, y] = ScreenOf(world);
        m_window->InjectMouseMove(x, y);
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    // The primary button down or up, for one frame.
    void Press(bool down)
    {
        m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, down);
        Frame();
    }

    cLogCapture m_log;
    cTempDir m_home;
    cTempDir m_top;
    cAppStartParams m_params;
    std::unique_ptr<cGameMain> m_main;
    cHeadlessWindow* m_window = nullptr;
};
