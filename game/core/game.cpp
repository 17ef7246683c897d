/*
 * Drives the program's top level: construction prepares the device state, title and pause form,
 * and then Update and Render advance and draw a frame through the engine's managers. Input is
 * refreshed before anything reads it, and objects move before sound, fades and screens follow.
 * Losing the window's activation brings up the pause form if a location is being played.
 * SaveOnExit writes the player, the profile list and the settings and gathers their failures into
 * one result, while StartFirstLocation picks where play begins.
 */
#include "game/core/game.h"

#include <cerrno>
#include <cstring>

#include "engine/core/files.h"
#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/graphics.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_manager.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/key_codes.h"

namespace {

constexpr float kFastForward = 10.0f;
constexpr const char* kFirstLocation = "location_1_1";

// Down in this frame's table; with `edge`, also up in the previous one.
bool IsKeyDown(uint8_t code, bool edge)
{
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    if (keys.m_current[code] == 0)
        return false;
    return !edge || keys.m_previous[code] == 0;
}

// Up to the first zero byte, exactly as stored; empty when there is no such file. A first run
// has none: it is looked for before it is opened, so its absence logs nothing.
std::string ReadStartupFile()
{
    constexpr const char* kName = "startup.txt";
    if (cDirectoryListing(kName).m_files.empty())
        return {};
    cFileStream file(kName, 3, 2, 2);
    if (!file.IsOpen())
        return {};  // logged by the file layer
    const uint32_t size = file.GetSize();
    std::string bytes(size, '\0');
    // Cut to the bytes really read, so a short read leaves no zero padding; an empty file is not
    // read at all.
    bytes.resize(size != 0 ? file.Read(bytes.data(), size) : 0);
    // Without a zero byte find gives npos, and the whole text is kept.
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

cPauseForm::cPauseForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

void cPauseForm::SelectState(int32_t state)
{
    // Relies on kAppear, kWorking and kDisappear being consecutive values. Unlike a cPopupForm,
    // the pause form stays modal while it disappears and so holds input back until it is gone.
    if (state >= kAppear && state <= kDisappear)
        SetModal(true);
    else if (state == kHidden || state == kDone)
        SetModal(false);
    cGameForm::SelectState(state);
}

Game::Game()
{
    GetApplication()->AddActivationListener(ActivationListener());

    if (cGpuDevice* device = GetGraphics()->GetDevice()) {
        // With a reference of 1 and greater-or-equal, pixels whose alpha is 0 are discarded and
        // the rest pass.
        device->SetRenderState(GPURS_ALPHATESTENABLE, 1);
        device->SetRenderState(GPURS_ALPHAREF, 1);
        device->SetRenderState(GPURS_ALPHAFUNC, GPUCMP_GREATEREQUAL);
    }

    {
        cResourceHandle splashSound;
        splashSound.AssignSound("splash_screen_sounds");
        if (splashSound.Get() != nullptr)
            GetSoundPlayer()->PlaySound(splashSound, false, 0.0f, 1.0f);
    }

    const std::wstring& title = GetTextManager()->GetText("game_title");
    // A missing title text leaves the window's present title alone.
    if (!title.empty())
        GetApplication()->SetTitle(title);

    // Parented to the default camera rather than to a location, so a location switch does not take
    // the form with it.
    auto* pause = new cPauseForm("pause_game", GetObjectManager()->GetDefaultCamera());
    LoadSceneModel(pause, "pause_game");
    m_pauseForm = pause;
}

Game::~Game()
{
    // The application may already be gone when the game is destroyed; there is then no listener to
    // remove.
    if (cWin32Application::IsCreated())
        GetApplication()->RemoveActivationListener(ActivationListener());
}

tActivationListener Game::ActivationListener()
{
    // Built anew for adding and for removing, so both calls must describe the same object and
    // method for the removal to match.
    return MakeCallback<Game, bool>(this, &Game::OnActivate);
}

bool Game::CheckDevice()
{
    return GetGraphics()->IsDeviceReady();
}

bool Game::Update(float dt)
{
    // The statistics and the input manager get the real time step, before fast-forward can stretch
    // dt. The input manager must also run before the key tests below, which read its tables.
    m_statistics.Update(dt);
    GetInputManager()->Update(dt);

    if (GetCheatManager()->IsEnabled()) {
        if (IsKeyDown(KEY_F1, true))
            m_showStatistics = !m_showStatistics;
        if (IsKeyDown(KEY_D, true))
            GetGraphics()->DumpInfo();
        if (IsKeyDown(KEY_F12, true)) {
            cResourceManager* resources = GetResourceManager();
            resources->DumpResourceList(GetGsceneResourceRegistry(), "gscene");
            resources->DumpResourceList(GetTextureResourceRegistry(), "itexture");
        }
        // Tested as held, not as newly pressed, so fast-forward lasts as long as the key is down.
        // A step of 0.016 s becomes 0.16 s for the updates below that take dt.
        if (IsKeyDown(KEY_RIGHT, false))
            dt *= kFastForward;
    }

    cObjectManager* objects = GetObjectManager();
    // Input is dispatched before the objects update, so they react to it in the same frame.
    objects->DispatchInput();
    objects->Update(dt);
    GetCursorSet()->Update(dt);
    GetSoundManager()->Update(dt);
    GetSoundPlayer()->Update();
    GetScreenFade()->Update();
    GetScreenManager()->Update();
    GetPlayStatistics()->Update(dt);
    return true;
}

void Game::Idle()
{
    // A zero step services objects and sounds without letting game time pass; input is not
    // dispatched.
    GetObjectManager()->Update(0.0f);
    GetSoundManager()->Update(0.0f);
    GetSoundPlayer()->Update();
}

void Game::Render()
{
    cGraphics* graphics = GetGraphics();
    graphics->BeginFrame();
    GetObjectManager()->Render();
    // Drawn after the objects so the cursor lies over them; the statistics go on top of both.
    GetCursorSet()->Draw();
    if (m_showStatistics)
        m_statistics.Draw();
    graphics->EndFrame(nullptr);
}

void Game::OnActivate(bool active)
{
    cPauseForm* pause = m_pauseForm.Get();
    if (pause == nullptr)
        return;
    GameMainForm* game = GetGameMainForm();
    if (!active && game != nullptr && game->GetLocation() != nullptr) {
        pause->Show();
        // Going straight to kWorking skips the appear phase, so the pause form is fully up at
        // once.
        pause->SelectState(cGameForm::kWorking);
        return;
    }
    // Reached on activation, and also when the window is deactivated with no location to pause.
    if (pause->IsOpen())
        pause->Hide();
}

bool Game::SaveOnExit()
{
    ENGINE_LOG(0, "Saving...");
    cProfile* profile = GetCurrentProfile();
    // Done before the writes below, so that the files get the restored state.
    GetScreenManager()->RestorePanelOnExit();

    // Each failure as its file and reason.
    std::vector<std::string> failed;
    auto note = [&failed](const std::string& file, const std::string& reason) {
        failed.push_back(file + " (" + reason + ")");
    };
    GameMainForm* game = GetGameMainForm();
    // A location switch at exit keeps the profile as last saved: its state is half made.
    const bool savePlayer = profile != nullptr && (game == nullptr || !game->IsBusy());
    // The location has to store its state before SavePlayerFile runs, or the file would miss the
    // latest progress.
    if (savePlayer && game != nullptr)
        if (cLocationForm* location = game->GetLocation())
            location->SaveState();
    std::string file;
    std::string reason;
    // Earlier failures were reported when they happened: this save answers for its own files.
    if (savePlayer && !SavePlayerFile(*profile, file, reason) && !file.empty())
        note(file, reason);
    // The result is dropped on purpose: a failure of the player file has been noted above, and
    // what is taken after SaveProfileList then belongs to that save.
    TakeFailedReplacements();
    GetProfileManager()->SaveProfileList();
    for (const cFailedReplacement& failure : TakeFailedReplacements())
        note(failure.target, std::strerror(failure.error));
    cSettings* settings = GetSettings();
    // Settings that have no file path are not counted as a failure.
    if (!settings->Save() && !settings->GetSettingsFilePath().empty())
        note(settings->GetSettingsFilePath(), std::strerror(errno));
    // Checked apart from the noted failures: without a profile folder the result is false even
    // when no file reported an error.
    if (!GetProfileManager()->HasProfileFolder()) {
        ENGINE_LOG(LOG_ERROR, "Nothing was saved at exit: %s", NoProfileFolderReason(true).c_str());
        return false;
    }
    if (failed.empty())
        return true;
    std::string files;
    // Two failures come out as "a (reason), b (reason)"; the separator is left off before the
    // first.
    for (const std::string& failure : failed)
        files += (files.empty() ? "" : ", ") + failure;
    ENGINE_LOG(LOG_ERROR, "The exit save failed; these files keep their previous content: %s", files.c_str());
    return false;
}

void Game::StartFirstLocation(cGameObject*)
{
    cGameProfile* profile = GetCurrentGameProfile();
    std::string name = profile != nullptr ? profile->GetCurrentLocation() : std::string();
    // A requested start location wins over the profile's, then comes the startup file, and last
    // kFirstLocation. The request also sets the mode variable from its first two letters: "ce_1"
    // gives "true", "location_1_1" gives "false". The other sources leave that variable alone.
    if (!m_startLocation.empty()) {
        name = m_startLocation;
        if (profile != nullptr)
            profile->GetVariable("global.ce_mode") = name.size() >= 2 && name.compare(0, 2, "ce") == 0 ? "true" : "false";
    } else if (name.empty()) {
        name = ReadStartupFile();
        if (name.empty())
            name = kFirstLocation;
    }
    GetScreenManager()->StartGame(name);
    // The request counts for one start; the next one goes by the profile again.
    m_startLocation.clear();
}

void OnSplashComplete(cGameObject*)
{
    GetScreenManager()->ShowMainMenu();
}
