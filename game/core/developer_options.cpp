// Game::ApplyCommandLineOptions: the developer options of the command line. The first word alone
// decides; the words after it are its arguments, and a missing one reads as empty.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/win32_application.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"
#include "game/core/developer_options.h"
#include "game/core/form_seams.h"
#include "game/core/game.h"
#include "game/core/game_profile.h"
#include "game/core/minigame_registry.h"
#include "game/core/scene_form.h"

namespace {

using tWords = std::vector<std::string>;

// The models whose loading "-test_load" times, in this order.
constexpr const char* kTimingModels[] = {"mainmenu",       "gamepanel",    "location_1_1",
                                         "location_2_2_1", "location_2_2_2", "location_2_3",
                                         "location_3_2",   "location_4_2",   "location_4_1"};

const std::string& WordAt(const tWords& words, size_t index)
{
    static const std::string none;
    return index < words.size() ? words[index] : none;
}

const cSceneNode* RootNodeOf(const cResourceHandle& handle)
{
    const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
    return scene != nullptr ? scene->GetRootNode() : nullptr;
}

cGameObject* DefaultCamera()
{
    return GetObjectManager()->GetDefaultCamera();
}

bool SceneExists(const std::string& name)
{
    cResourceHandle scene;
    scene.AssignScene(name);
    const bool found = RootNodeOf(scene) != nullptr;
    ReleaseResourceHandle(&scene);
    return found;
}

// "-location": a new game in the named location once the splash ends, with the items after
// "-inv" (words with a dash skipped) one each. A missing or unknown name ends the run at once,
// before the player's game is reset or a player is made: the start could only fail later, after
// the exit save had replaced a played game with a new one.
void StartInLocation(Game& game, const tWords& words, tEventHandler& splashCompletion)
{
    const std::string& name = WordAt(words, 1);
    if (name.empty() || !SceneExists(name)) {
        ENGINE_LOG(LOG_FATAL, "\"-location\": there is no location \"%s\"", name.c_str());
        return;
    }
    if (GetCurrentProfile() == nullptr) {
        cProfileManager* profiles = GetProfileManager();
        // A player made for this start alone keeps the settings the run has (the settings
        // file's): made current with a new player's defaults it would change the screen mode,
        // and the exit save would write the defaults over the saved settings. Its file is
        // written again, taking the settings as they are, before it is read.
        if (profiles->CreateProfile(L"Test")) {
            cGameProfile made;
            made.SetName(L"Test");
            made.Save();
        }
        profiles->SelectProfile(L"Test");
    }
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr)
        profile->Reset(false);
    game.SetStartLocation(name);
    const auto inventory = FindCommandLineWord(words.begin(), words.end(), "-inv");
    if (profile != nullptr && inventory != words.end())
        for (auto word = inventory + 1; word != words.end(); ++word)
            if (word->find('-') == std::string::npos)
                profile->ChangeInventoryCount(*word, 1);
    splashCompletion = MakeCallback(&game, &Game::StartFirstLocation);
}

// An unknown name ends the run at once, before anything is saved: the option cannot do its job.
bool ShowMinigame(const std::string& name)
{
    cMinigameFactory* minigames = GetMinigameFactory();
    MinigameBase* minigame = minigames->Create(minigames->Find(name), name, DefaultCamera());
    if (minigame == nullptr) {
        ENGINE_LOG(LOG_FATAL, "\"-minigame\": there is no minigame \"%s\"", name.c_str());
        return false;
    }
    cMatrix place;
    place.MakeTranslation({0.0f, 0.0f, -500.0f});
    minigame->GetTransform().SetObjectWorldMatrix(place);
    minigame->Show();
    return true;
}

// A name that finds no scene leaves an empty form; no name at all ends the run at once.
void ShowForm(const tWords& words)
{
    const std::string& model = WordAt(words, 1);
    if (model.empty()) {
        ENGINE_LOG(LOG_FATAL, "\"-form\": no form named");
        return;
    }
    auto* form = new cGameForm(model, DefaultCamera());
    {
        cResourceHandle scene;
        scene.AssignScene(model);
        if (const cSceneNode* root = RootNodeOf(scene))
            form->LoadFromNode(*root);
    }
    form->Show();
    if (words.size() >= 4 && words[2] == "-play") {
        form->PlayAnimation(words[3]);
        form->PlayMotion(words[3]);
    }
}

// Logs each model's load and delete times and the total, then ends the process at once: no exit
// save and no shutdown of the services.
[[noreturn]] void TimeModelLoading()
{
    cWin32Application* application = GetApplication();
    double total = 0.0;
    for (const char* name : kTimingModels) {
        const double t0 = application->GetTime();
        cResourceHandle scene;
        scene.AssignScene(name);
        cGameObject* object = nullptr;
        double t1 = t0;
        if (const cSceneNode* root = RootNodeOf(scene)) {
            object = CreateObjectFromNode(root, DefaultCamera());
            t1 = application->GetTime();
        }
        delete object;
        const double t2 = application->GetTime();
        ENGINE_LOG(0, "%s total: %f load: %f delete: %f", name, t2 - t0, t1 - t0, t2 - t1);
        ReleaseResourceHandle(&scene);
        total += t2 - t0;
    }
    ENGINE_LOG(0, "total time %f", total);
    _exit(0);
}

// "-movie" puts nothing on screen but its scene: once the scene has closed (at its end, or on a
// click or Escape) nothing is left to show, and the program ends as a closed window ends it.
struct cCommandLineSceneEnd {
    void OnClosed(cGameObject*)
    {
        ENGINE_LOG(LOG_INFO, "The scene of \"-movie\" has ended; quitting");
        GetApplication()->Quit();
    }
};

cCommandLineSceneEnd g_commandLineSceneEnd;

} // namespace

tWords::const_iterator FindCommandLineWord(tWords::const_iterator first, tWords::const_iterator last, const char* word)
{
    return std::find(first, last, word);
}

bool Game::ApplyCommandLineOptions(const std::vector<std::string>& words, tEventHandler& splashCompletion)
{
    if (words.empty())
        return false;
    const std::string& option = words[0];
    if (option == "-location") {
        StartInLocation(*this, words, splashCompletion);
        return false;
    }
    if (option == "-minigame")
        return ShowMinigame(WordAt(words, 1));
    if (option == "-form") {
        ShowForm(words);
        return true;
    }
    if (option == "-movie") {
        const std::string& name = WordAt(words, 1);
        cSceneForm* form = SceneExists(name) ? GetSearchDialogueForms().CreateSceneForm(name, DefaultCamera()) : nullptr;
        // Ends the run at once: a quit would run the exit save into a per-user folder this run
        // had no business writing.
        if (form == nullptr) {
            ENGINE_LOG(LOG_FATAL, "\"-movie\": there is no scene \"%s\" to show", name.c_str());
            return true;
        }
        form->SetStateCallback(cGameForm::kDone, MakeCallback(&g_commandLineSceneEnd, &cCommandLineSceneEnd::OnClosed));
        form->Show();
        return true;
    }
    if (option == "-load") {
        cGameProfile* profile = GetCurrentGameProfile();
        if (profile != nullptr && !profile->GetCurrentLocation().empty())
            splashCompletion = MakeCallback(this, &Game::StartFirstLocation);
        return false;
    }
    if (option == "-empty")
        return true;
    if (option == "-test_load")
        TimeModelLoading();
    return false;
}
