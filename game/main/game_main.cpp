#include "game/main/game_main.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/core/crash_handler.h"
#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/framework/framework_utils.h"
#include "engine/objects/cursor_config_target.h"
#include "engine/frontend/right_to_left.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/magic_emitter.h"
#include "engine/objects/message_boxes.h"
#include "engine/particles/particle_types.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/rating_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/text_renderer.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/video/movie_types.h"
#include "game/core/character.h"
#include "game/core/commands/script_commands.h"
#include "game/core/game.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/light_object.h"
#include "game/core/location_form.h"
#include "game/core/platform_config.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_manager.h"
#include "game/dialogue/dialogue_cmds.h"
#include "game/main/game_splash_form.h"
#include "game/menus/guide_slide_show_object.h"
#include "game/menus/high_scores.h"
#include "game/menus/playlist_entry_object.h"
#include "game/minigames/minigame_list.h"
#include "game/panel/game_panel.h"
#include "game/panel/inventory_cmds.h"
#include "game/panel/inventory_slot.h"
#include "game/puzzles/hc_ce_l2_rotary_dial_lock.h"
#include "game/puzzles/hc_ce_l3_death_door.h"
#include "game/puzzles/hc_l11_crane.h"
#include "game/puzzles/hc_l11_octopus_door.h"
#include "game/puzzles/hc_l11_table_injector.h"
#include "game/puzzles/hc_l2_kiosk.h"
#include "game/puzzles/hc_l4_combination_lock.h"
#include "game/puzzles/hc_l5_lock.h"
#include "game/puzzles/hc_l6_book_injector.h"
#include "game/puzzles/hc_l6_crystal_ball.h"
#include "game/puzzles/hc_l6_tomb_plate_injector.h"
#include "game/puzzles/hc_l7_piano.h"
#include "game/puzzles/hc_l8_chest_injector.h"
#include "game/puzzles/hc_l9_bell_injector.h"
#include "game/puzzles/hc_l9_buttons_injector.h"
#include "game/puzzles/hc_l9_safe_injector.h"
#include "game/puzzles/morphing_object.h"

namespace {

// True from the end of the start-up to the start of the shut-down, and while the box of a failed
// exit save waits. A library that ends the process with exit() meanwhile (Xlib, when the display
// goes away) would have the exit-time sweep tear the live game down after static objects it still
// calls into were destroyed.
std::atomic<bool> g_gameRunning{false};

// Registered after every static object was made, so it runs before they are destroyed.
void EndOutsideTheShutDown()
{
    if (!g_gameRunning.load())
        return;
    ENGINE_LOG(LOG_ERROR, "The process is ending outside the game's shut-down (the display is gone?): nothing "
                          "more is saved, the files keep what was last saved");
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

namespace {

constexpr const char* kStartTitle = "Loading...";
constexpr const char* kPlatforms = "pc";
constexpr const char* kEditorPictures = "..\\resources\\editor\\pictures";
// The profile manager's numbers for this game: the game profile's version and the record's.
constexpr int32_t kGameProfileVersion = 12;
constexpr int32_t kRecordVersion = 1;
constexpr float kMusicFadeTime = 3.0f;

// The program's own cursor images (ids 101 to 109) under the cursor names.
struct cHardwareCursorRow {
    const char* name;
    int resourceId;
};
constexpr cHardwareCursorRow kHardwareCursors[] = {
    {"cursor", 102}, {"light", 101}, {"lens", 105}, {"hand", 104}, {"finger", 109},
    {"down", 103},   {"up", 107},    {"ul", 106},   {"ur", 108},   {"hot_animation", 102},
};

}  // namespace

const std::vector<cGameTypeRow>& GetGameTypeTable()
{
    // The classes arrive with their subsystems; until then each row is the keyword alone.
    static const std::vector<cGameTypeRow> table = {
        {"light", &CreateObjectOfType<cLightObject>},
        {"inventory", &CreateObjectOfType<cInventorySlot>},
        {"character", &CreateObjectOfType<cCharacter>},
        {"morphing_object", &CreateObjectOfType<MorphingObject>},
        {"playlist_entry", &CreateObjectOfType<PlaylistEntryObject>},
        {"hc_l5_lock", &CreateObjectOfType<HcL5Lock>},
        {"hc_l2_kiosk", &CreateObjectOfType<HcL2Kiosk>},
        {"hc_ce_l2_rotary_dial_controller", &CreateObjectOfType<HcCeL2RotaryDialLock>},
        {"hc_l4_combination_lock", &CreateObjectOfType<HcL4CombinationLock>},
        {"hc_ce_l3_death_door", &CreateObjectOfType<HcCeL3DeathDoor>},
        {"l9_2_buttons_injector", &CreateObjectOfType<HcL9ButtonsInjector>},
        {"l6_4_book_injector", &CreateObjectOfType<HcL6BookInjector>},
        {"l8_2_chest_injector", &CreateObjectOfType<HcL8ChestInjector>},
        {"hc_l6_crystal_ball", &CreateObjectOfType<HcL6CrystalBall>},
        {"l6_4_plate_injector", &CreateObjectOfType<HcL6TombPlateInjector>},
        {"hc_l7_piano", &CreateObjectOfType<HcL7Piano>},
        {"hc_l11_octopus_door", &CreateObjectOfType<HcL11OctopusDoor>},
        {"l9_3_safe_injector", &CreateObjectOfType<HcL9SafeInjector>},
        {"l11_5_table_injector", &CreateObjectOfType<HcL11TableInjector>},
        {"l11_0_crane", &CreateObjectOfType<HcL11Crane>},
        {"hc_l9_bell_injector", &CreateObjectOfType<HcL9BellInjector>},
    };
    return table;
}

int RegisterGameTypes()
{
    int registered = 0;
    cObjectManager* objects = GetObjectManager();
    for (const cGameTypeRow& row : GetGameTypeTable()) {
        if (row.creator == nullptr)
            continue;
        objects->RegisterType(row.keyword, row.creator);
        ++registered;
    }
    return registered;
}

void MountEditorPictures()
{
    // Looked for before it is opened: its absence is the usual case and logs nothing.
    if (cDirectoryListing("use_editor").m_files.empty())
        return;
    cFileStream probe("use_editor", 3, 2, 2);
    if (probe.IsOpen())
        GetResourceManager()->AddResourceFile(kEditorPictures);
}

std::string GetWallpapersFolderName()
{
    static const std::string kLocalisation = "localization";
    std::string name = cFrameworkUtils::SelectLocalization(std::string());
    if (name.compare(0, kLocalisation.size(), kLocalisation) == 0)
        name.replace(0, kLocalisation.size(), "wallpapers");
    return name;
}

void cGameMain::cCursorSetFadeCursor::RequestCursor(const std::string& name)
{
    GetCursorSet()->SetCursor(name);
}

bool IsToolRun(const std::string& commandLine)
{
    // The packer looks for its switch anywhere, the developer options at the first word only.
    if (commandLine.find("-pack") != std::string::npos)
        return true;
    std::vector<std::string> words;
    SplitCommandLine(words, commandLine.c_str());
    return !words.empty() && words[0] == "-test_load";
}

cGameMain::cGameMain() = default;

cGameMain::~cGameMain()
{
    ShutDown();
}

bool cGameMain::StartUp(cAppStartParams& params)
{
    m_exitCode = 0;
    GetEditionFlags()->SetFlags(1);
    cPlatformConfig* platform = GetPlatformConfig();
    const std::string& productId = platform->GetProductId();

    cSettings* settings = GetSettings();
    settings->SetValue("short_name", productId);
    settings->Load();
    GetLog()->Open(true);
    UpdateCrashLogPaths();
    ENGINE_LOG(LOG_INFO, "Data root: %s", ToSystemPath(GetCurrentDir()).c_str());
    ENGINE_LOG(LOG_INFO, "Language: %s", GetLanguage().c_str());

    GetProfileManager()->GetListenerRegistry().SetDefaultWindowed(false);
    SeedRandom();

    // Tool runs (packing, the load timing) show no game and write no player's files, so they
    // run beside a game: only a start that plays takes the single-instance lock.
    if (IsToolRun(params.m_commandLine != nullptr ? params.m_commandLine : ""))
        params.m_singleInstance = 0;
    cWin32Application* application = GetApplication();
    if (!application->CreateAppWindow(params, productId, kStartTitle)) {
        if (application->AnotherInstanceRuns())
            ENGINE_LOG(LOG_INFO, "Another instance is running");
        m_exitCode = 1;
        return false;
    }
    ENGINE_LOG(LOG_INFO, "Window: %s", application->GetPlatformWindow()->IsHeadless() ? "headless" : "SDL");

    // The device registers the resource types that decide how a packing run stores each file,
    // the particle kinds among them.
    InstallParticleTypes();
    CreateGraphics();
    GetInputManager()->CreateDevices(false);
    GetGraphics()->SetAmbient(0.1f, 0.1f, 0.1f, 0.1f);
    // Before the mounts, so that "sound" files are typed so; starts the streaming thread.
    GetSoundManager();
    GetResourceManager();
    // Registers "scene_resource", so a packing run stores ".rscene" files in their packed layout.
    cObjectManager* objects = GetObjectManager();
    objects->m_cullingEnabled = true;
    GetTextManager();
    RegisterGameTypes();
    // After the object manager, whose destruction it orders before the decode queue's, and
    // before the mounts ("webm" files); starts the movie decode worker.
    RegisterMovieTypes("movie_shader", 0, true);
    // Before any loader thread: the kit's lock and types must exist when a form loads an effect.
    RegisterMagicTypes();
    if (platform->GetVariant() != kDesktopVariant)
        SetCurrentDir(platform->GetBuildFolder());
    MountResources();

    {
        // game_config hands the fonts and text switches to the text service, the cursors to the
        // cursor set (which passes the fonts on).
        cEngineConfigTarget configTarget;
        cFrameworkUtils::SetGameConfigTarget(&configTarget);
        cCursorConfigTarget cursorTarget;
        const bool go = cFrameworkUtils::ParseCommandLine(params.m_commandLine != nullptr ? params.m_commandLine : "",
                                                          platform->GetDataFolder(), platform->GetPackPrefix(),
                                                          m_exitCode);
        if (go)
            cFrameworkUtils::LoadGameConfig(kPlatforms);
        cFrameworkUtils::SetGameConfigTarget(nullptr);
        if (!go)
            return false;  // a packing run ends here
    }

    GetRatingManager();
    // The installation's high scores, read back with the profile list as its shared record.
    cHighScores* highScores = GetHighScores();
    SetHighScoreTable(highScores);
    // The controls' seams into the front end: store links open through it, and edit boxes show
    // names that hold Hebrew letters in display order.
    SetFrontEndHost(&m_frontEnd);
    SetEditBoxDisplayOrder(&ReorderRightToLeft);
    SetScriptWorld(&m_scriptWorld);
    // Before any script is read: the keywords of the game core, the inventory and the dialogues
    // are not in the registry yet.
    RegisterGameCoreCommands();
    RegisterInventoryCommands();
    RegisterDialogueCommands();
    SetInGameCompanions(&m_companions);
    SetPanelPartMaker(&m_panelParts);
    // The guide's thumbnails open their pictures in the extras' viewer.
    SetGuideSlideShowMaker(&MakeGuideSlideShowObject);
    SetProfileHost(&m_profileHost);
    GetProfileManager()->Init(&CreateGameProfile, highScores, kGameProfileVersion, kRecordVersion);
    SetUpCursors();
    GetScreenFade();
    SetFadeCursor(&m_fadeCursor);
    // Here, on the main thread: the splash worker's steps are their first users otherwise, and
    // the main thread's first frame would race them into making a second one.
    GetScreenManager();
    GetPlayStatistics();
    GetSoundPlayer()->SetMusicFadeTime(kMusicFadeTime);

    m_game = std::make_unique<Game>();
    // Before the splash's worker builds screen 1: the game's main menu.
    m_screenForms = std::make_unique<cMenuScreenForms>();
    SetScreenForms(m_screenForms.get());
    SetAboutFormCreator(m_screenForms.get());
    m_started = true;
    static const bool endRegistered = std::atexit(EndOutsideTheShutDown) == 0;
    (void)endRegistered;
    g_gameRunning = true;
    GetTextRenderer()->m_box = GetGraphics()->GetDesignRect();
    SetUpScreenCamera();
    SplitCommandLine(m_words, params.m_commandLine);
    CreateMessageBoxes();
    // Before "-minigame" asks the registry for one.
    RegisterMinigames(*GetMinigameFactory());
    if (!m_game->ApplyCommandLineOptions(m_words, m_splashCompletion))
        StartSplash();
    // Held while the loop runs; effect files load but are never applied by this renderer.
    m_effect.AssignEffect("default");
    return true;
}

void cGameMain::CreateGraphics()
{
    cGraphics* graphics = GetGraphics();
    const cViewRect view = GetPlatformConfig()->GetViewRect();
    graphics->SetDesignRect({view.x, view.y, view.x + view.width, view.y + view.height});
    graphics->m_defaultFilterKind = 1;
    const cVideoMode mode = graphics->GetRequestedMode();
    graphics->CreateDevice(mode);
    graphics->PushRenderTarget(nullptr);
    graphics->PopRenderTarget();
    graphics->SetLighting(false);
}

void cGameMain::MountResources()
{
    // Later mounts win over earlier ones for same-named resources.
    cResourceManager* resources = GetResourceManager();
    resources->AddResourceFile("data");
    MountEditorPictures();
    resources->AddResourceFile(cFrameworkUtils::SelectLocalization(std::string()));
    resources->AddResourceFile("SaveSlots");
    resources->AddResourceFile("splash");
    resources->AddResourceFile(GetWallpapersFolderName());
}

void cGameMain::SetUpCursors()
{
    cCursorSet* cursors = GetCursorSet();
    const int32_t variant = GetPlatformConfig()->GetVariant();
    const bool desktop = variant == kDesktopVariant || variant == 0;
    if (desktop) {
        // The hardware pointer shows the game's own pictures; the program's drawn images only
        // stand in for names without one.
        cursors->AddPictureCursors();
        for (const cHardwareCursorRow& row : kHardwareCursors)
            cursors->AddHardwareCursor(row.name, row.resourceId);
        cursors->LoadCursorModels(true);
    }
    cursors->SetCursor("cursor");
    cursors->SetupCamera();
    cursors->Show(true);
    if (!desktop)
        cursors->SetSystemCursor(true);
}

void cGameMain::SetUpScreenCamera()
{
    const cViewRect view = GetPlatformConfig()->GetViewRect();
    cCamera& camera = GetObjectManager()->GetDefaultCamera()->GetCamera();
    camera.SetOrtho(0.5f, -0.5f, static_cast<float>(view.width), static_cast<float>(view.height), 1.0f, 2000.0f);
    cMatrix place;
    place.MakeTranslation({0.0f, 0.0f, -1800.0f});
    place.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetWorldMatrix(place);
}

void cGameMain::StartSplash()
{
    auto* splash = new GameSplashForm(m_splashSteps);
    splash->SetEventHandler("on_complete", MakeCallback<cGameMain, cGameObject*>(this, &cGameMain::OnSplashCompleted));
    if (m_splashCompletion)
        splash->SetEventHandler("on_complete", m_splashCompletion);
    splash->Start();
    m_splash = splash;
}

void cGameMain::OnSplashCompleted(cGameObject* sender)
{
    OnSplashComplete(sender);

}

void cGameMain::Run()
{
    if (m_started)
        GetApplication()->RunClient(m_game.get());
}

bool cGameMain::ExitSave()
{
    if (!m_started || m_exitSaved)
        return false;
    m_exitSaved = true;
    g_gameRunning = false;
    // A loader still building a screen would hand the scene a form nobody waits for; the splash's
    // preloading is one too. The main loop has stopped every thread already, a test's frames not.
    if (GameSplashForm* splash = m_splash.Get())
        splash->StopWorker();
    GetScreenManager()->StopLoaders();
    if (GameMainForm* game = GetGameMainForm()) {
        m_game->Update(0.0f);
        if (cLocationForm* location = game->GetLocation()) {
            location->Hide();
            delete location;  // its slot's on_delete clears the form's location
        }
    }
    // The exit save must not reach the options form through the panel any more.
    if (cGamePanel* panel = GetCurrentGamePanel())
        panel->ForgetOptionsForm();
    if (m_game->SaveOnExit())
        ENGINE_LOG(0, "Saved on Exit");
    else
        m_exitCode = kExitSaveFailedCode;  // the player was told in the game; a launcher is told here
    // The player who asked to quit hears that the game was not saved before the window goes.
    cScreenManager* screens = GetScreenManager();
    if (!screens->HasSaveFailureToTell() || !m_game->CheckDevice() || !GetApplication()->ResumeAfterQuit())
        return false;
    screens->TellSaveFailureAlone(MakeCallback(this, &cGameMain::OnExitNoticeAnswered));
    // Frames run again, and with them what can end the process from inside one.
    g_gameRunning = true;
    return true;
}

void cGameMain::OnExitNoticeAnswered(cGameObject*)
{
    GetApplication()->Quit();
}

void cGameMain::ShutDown()
{
    ExitSave();
    if (!m_started)
        return;
    m_started = false;
    g_gameRunning = false;
    // The handler quits through the steps, which go with this object.
    GetApplication()->SetCloseHandler(tCloseHandler());
    m_splashCompletion.Release();
    m_words.clear();
    ReleaseResourceHandle(&m_effect);
    SetScreenForms(nullptr);
    SetAboutFormCreator(nullptr);
    m_game.reset();
    m_screenForms.reset();
    SetFadeCursor(nullptr);
    SetInGameCompanions(nullptr);
    SetPanelPartMaker(nullptr);
    SetGuideSlideShowMaker(nullptr);
    SetProfileHost(nullptr);
    SetScriptWorld(nullptr);
    SetEditBoxDisplayOrder(nullptr);
    SetFrontEndHost(nullptr);
}

int GameMain(cAppStartParams* params)
{
    cGameMain game;
    if (!game.StartUp(*params))
        return game.GetExitCode();
    game.Run();
    if (game.ExitSave())
        game.Run();  // until the failed save's box is answered or the window closes
    game.ShutDown();
    return game.GetExitCode();
}
