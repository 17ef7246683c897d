// The game's main routine until the game core exists: the start-up order for the
// services that exist so far, a client that runs the object manager's passes, and the exit save.

#include "engine/core/crash_handler.h"
#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/framework/engine_config_target.h"
#include "engine/framework/start_up.h"
#include "engine/objects/cursor_config_target.h"
#include "engine/objects/object_manager.h"
#include "engine/particles/particle_types.h"
#include "engine/render/frame_statistics.h"
#include "engine/render/graphics.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/video/movie_types.h"

namespace {

class cStandInClient : public cApplicationClient {
public:
    explicit cStandInClient(cPlatformWindow* window)
        : m_window(window)
    {
    }

    bool IsReady() override { return GetGraphics()->IsDeviceReady(); }
    bool Update(float dt) override
    {
        m_statistics.Update(dt);
        GetInputManager()->Update(0.0f);
        cObjectManager* objects = GetObjectManager();
        objects->DispatchInput();
        objects->Update(dt);
        GetSoundManager()->Update(dt);
        GetSoundPlayer()->Update();
        // Nobody can close a window without a display: it closes itself after a few frames.
        if (m_window->IsHeadless() && ++m_frames == kHeadlessFrames) {
            cWindowMessage close;
            close.m_type = WINDOW_MSG_CLOSE;
            m_window->PostMessage(close);
        }
        return true;
    }
    void Idle() override
    {
        GetObjectManager()->Update(0.0f);
        GetSoundManager()->Update(0.0f);
        GetSoundPlayer()->Update();
    }
    // A cleared, letterboxed frame with the scene on it (empty until the game core builds one)
    // and the frame statistics over it.
    void Render() override
    {
        cGraphics* graphics = GetGraphics();
        graphics->BeginFrame();
        GetObjectManager()->Render();
        m_statistics.Draw();
        graphics->EndFrame(nullptr);
    }

private:
    static constexpr int kHeadlessFrames = 10;
    cPlatformWindow* m_window;
    int m_frames = 0;
    cFrameStatistics m_statistics{1024, 768, 1, 2000, {0, 0, 0}};
};

} // namespace

int GameMain(cAppStartParams* params)
{
    cSettings* settings = GetSettings();
    settings->SetValue("short_name", "curio");
    settings->Load();
    GetLog()->Open(true);
    UpdateCrashLogPaths();
    ENGINE_LOG(LOG_INFO, "Data root: %s", GetCurrentDir().c_str());
    ENGINE_LOG(LOG_INFO, "Language: %s", GetLanguage().c_str());

    cWin32Application* application = GetApplication();
    if (!application->CreateAppWindow(*params, "curio", "Loading...")) {
        ENGINE_LOG(LOG_INFO, "Another instance is running");
        return 0;
    }
    ENGINE_LOG(LOG_INFO, "Window: %s", application->GetPlatformWindow()->IsHeadless() ? "headless" : "SDL");
    // The device registers the resource types that decide how a packing run stores each file,
    // the particle kinds among them.
    InstallParticleTypes();
    cGraphics* graphics = GetGraphics();
    graphics->CreateDevice(graphics->GetRequestedMode());
    GetInputManager()->CreateDevices(false);
    // Before the mounts, so that files of the "sound" type are typed so; starts the streaming thread.
    GetSoundManager();
    // Before the mounts too: it registers "scene_resource", so a packing run stores ".rscene"
    // files in their packed layout.
    GetObjectManager();
    // After the object manager, whose destruction it orders before the decode queue's, and
    // before the mounts ("webm" files); starts the movie decode worker.
    RegisterMovieTypes("movie_shader", 0, true);

    // game_config hands the fonts and the text switches to the text service.
    cEngineConfigTarget configTarget;
    cFrameworkUtils::SetGameConfigTarget(&configTarget);
    // Its cursors go to the cursor set; the fonts on to the target above.
    cCursorConfigTarget cursorTarget;
    int exitCode = 0;
    const bool started = StartUpResources(params->m_commandLine, exitCode);
    cFrameworkUtils::SetGameConfigTarget(nullptr);
    if (!started)
        return exitCode; // a packing run ends here
    GetSoundPlayer()->SetMusicFadeTime(3.0f);

    cStandInClient client(application->GetPlatformWindow());
    application->RunClient(&client);
    settings->Save();
    return 0;
}
