// The game's main routine until the game core exists: the start-up order for the
// services that exist so far, an empty client, and the exit save.

#include "engine/core/crash_handler.h"
#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/framework/start_up.h"
#include "engine/render/graphics.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"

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
        GetInputManager()->Update(0.0f);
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
        GetSoundManager()->Update(0.0f);
        GetSoundPlayer()->Update();
    }
    // A cleared, letterboxed frame: nothing draws on it until the game core exists.
    void Render() override
    {
        cGraphics* graphics = GetGraphics();
        graphics->BeginFrame();
        graphics->EndFrame(nullptr);
    }

private:
    static constexpr int kHeadlessFrames = 10;
    cPlatformWindow* m_window;
    int m_frames = 0;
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
    // The device registers the resource types that decide how a packing run stores each file.
    cGraphics* graphics = GetGraphics();
    graphics->CreateDevice(graphics->GetRequestedMode());
    GetInputManager()->CreateDevices(false);
    // Before the mounts, so that files of the "sound" type are typed so; starts the streaming thread.
    GetSoundManager();

    int exitCode = 0;
    if (!StartUpResources(params->m_commandLine, exitCode))
        return exitCode; // a packing run ends here
    GetSoundPlayer()->SetMusicFadeTime(3.0f);

    cStandInClient client(application->GetPlatformWindow());
    application->RunClient(&client);
    settings->Save();
    return 0;
}
