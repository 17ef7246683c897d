#pragma once
// The location tests' stage: scenes and scripts made in code, a game profile over a temporary
// per-user folder, the screen fade, loopback sound with the footsteps, and companions that
// record what the locations ask of the panel and its cursor.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/settings.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/graphics.h"
#include "engine/sound/sound_call_recorder.h"
#include "game/core/commands/script_commands.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_manager.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "tests/game/core/screen_test_support.h"
#include "tests/support/busy_workers.h"
#include "tests/support/sound_builders.h"
#include "tests/support/sound_loopback.h"
#include "tests/support/text_xml_resource.h"

// The cursor manager's double: what is carried, the cursors asked for.
class cRecordingCursor : public cInGameCursor {
public:
    void AttachObject(cGameObject* object, const cMatrix&) override { m_attached.push_back(object); }
    void RemoveAttached(cGameObject* object) override
    {
        if (object == nullptr)
            m_attached.clear();
        std::erase(m_attached, object);
    }
    void RemoveAttachedBelow(cGameObject* root) override
    {
        std::erase_if(m_attached, [root](cGameObject* object) { return object->IsInSubtreeOf(root); });
    }
    void RequestCursor(const std::string& name) override { m_cursors.push_back(name); }
    void SetTooltipText(const std::wstring& text) override { m_tooltips.push_back(text); }

    std::vector<cGameObject*> m_attached;
    std::vector<std::string> m_cursors;
    std::vector<std::wstring> m_tooltips;
};

// The hint's double: where it was pointed.
class cPointedHint : public cInGameHint {
public:
    struct cPoint {
        int32_t kind = 0;
        cVector3 position;
        std::string item;
    };
    void PointAt(int32_t kind, const cVector3& position, const std::string& item) override
    {
        m_points.push_back({kind, position, item});
    }
    std::vector<cPoint> m_points;
};

// The strip's double: the item held in hand.
class cHeldItemInventory : public cInGameInventory {
public:
    const std::string& GetSelectedItemName() const override { return m_held; }
    void HoldItem(const std::string& name) override { m_held = name; }
    std::string m_held;
};

class cTestPanel : public cGameForm, public cInGamePanel {
public:
    // One SwitchMode call.
    struct cModeSwitch {
        int mode = 0;
        float fade = 0.0f;
        float delay = 0.0f;
    };

    cTestPanel(cGameObject* parent, cRecordingCursor& cursor) : cGameForm("game_panel", parent), m_cursor(cursor) {}
    cGameForm* GetForm() override { return this; }
    bool IsModalOpen() const override { return m_modal; }
    void SwitchMode(int mode, float fade, float delay) override { m_modes.push_back({mode, fade, delay}); }
    bool IsEndEffectPlaying() const override { return m_endEffectPlaying; }
    float GetEndEffectProgress() const override { return m_endEffectProgress; }
    cInGameCursor& GetCursorManager() override { return m_cursor; }
    cInGameInventory& GetInventory() override { return m_heldItem; }
    cInGameHint& GetHint() override { return m_hint; }

    cRecordingCursor& m_cursor;
    cHeldItemInventory m_heldItem;
    cPointedHint m_hint;
    std::vector<cModeSwitch> m_modes;
    bool m_modal = false;
    bool m_endEffectPlaying = false;
    float m_endEffectProgress = 0.0f;
};

// The dialogue form's double: the lines started and asked for.
class cTestDialog : public cGameForm, public cInGameDialog {
public:
    explicit cTestDialog(cGameObject* parent) : cGameForm("dialog", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsActive() const override { return m_active; }
    bool IsSingleLine() const override { return m_single; }
    bool IsPointerOverClickObject() override { return m_overClickObject; }
    void Start(const std::string& group, const std::string& id) override { m_lines.push_back("start " + group + " " + id); }
    void SetAskPhrase(const std::string& dialogue, const std::string& speaker, const std::string& id) override
    {
        m_lines.push_back("ask " + dialogue + " " + speaker + " " + id);
    }
    std::vector<std::string> m_lines;
    bool m_active = false;
    bool m_single = false;
    bool m_overClickObject = false;
};

// Plain companions but the panel and the dialogue form; notes the threads the locations were
// built on.
class cRecordingCompanions : public cInGameCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_panel = new cTestPanel(parent, m_cursor);
        return m_panel;
    }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override
    {
        m_dialog = new cTestDialog(parent);
        return m_dialog;
    }
    std::unique_ptr<cActiveAreaStars> MakeActiveAreaStars(cLocationForm* location) override
    {
        std::lock_guard lock(m_mutex);
        m_builtOn[location->GetName()] = std::this_thread::get_id();
        if (m_onBuild)
            m_onBuild();
        return cInGameCompanions::MakeActiveAreaStars(location);
    }

    std::mutex m_mutex;
    std::map<std::string, std::thread::id> m_builtOn;
    std::function<void()> m_onBuild;
    cRecordingCursor m_cursor;
    cTestPanel* m_panel = nullptr;
    cTestDialog* m_dialog = nullptr;
};

// A location scene: the root object named after the location and its children.
inline std::string LocationScene(const std::string& name, const std::string& children)
{
    return "<m><object name=\"" + name + "\">" + children + "</object></m>";
}

class cLocationTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/user").c_str(), 1);
        m_dir.WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_dir.EnginePath() + "\\engine");
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        GetProfileManager()->CreateProfile(L"Anna");
        GetProfileManager()->SelectProfile(L"Anna");
        SetInGameCompanions(&m_companions);
        WriteScene("rt_screen_fade", EffectScene("fade", "0.3"));
        GetScreenFade();
        RegisterGameCoreCommands();
        UseSounds({"top1", "top2", "top3"});
        GetSoundPlayer()->SetCallListener(&m_sounds);
        SeedRandom(7);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            if (cScreenManager::IsCreated())
                GetScreenManager()->StopLoaders();
            // The forms save into the profile as they go: before the singletons.
            delete m_game;
            if (GameMainForm* game = GetGameMainForm(); game != nullptr && game != m_game)
                delete game;
            GetSoundPlayer()->SetCallListener(nullptr);
            // Script commands hold handles to the sounds.
            if (cScenarioScriptCache::IsCreated())
                GetScenarioScriptCache()->Clear();
            DestroySoundServices(m_soundResources);
            m_scripts.clear();
            SetInGameCompanions(nullptr);
        }
        cScreenStageTest::TearDown();
    }

    // Sounds the test counts, each a short silent WAV (one that is missing plays nothing).
    void UseSounds(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            m_soundResources.push_back(
                RegisterSoundBytes(name, sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0'))));
    }
    void AddScript(const std::string& name, const std::string& text)
    {
        m_scripts.push_back(std::make_unique<cTextXmlResource>(name, text));
    }
    // A game form made here on the main thread (the screen manager's loader makes it otherwise),
    // published and shown at the profile's current location.
    GameMainForm* OpenGame(const std::string& location)
    {
        GetCurrentGameProfile()->SetCurrentLocation(location);
        m_game = new GameMainForm("game_main_form", GetObjectManager()->GetDefaultCamera());
        GameMainForm::Publish(m_game);
        m_game->Show();
        return m_game;
    }
    // One frame in the game's order; `afterInput` runs between the input pass and the update.
    void Frame(float dt = 0.1f, const std::function<void()>& afterInput = {})
    {
        GetObjectManager()->DispatchInput();
        if (afterInput)
            afterInput();
        GetObjectManager()->Update(dt);
        GetScreenFade()->Update();
        if (cScreenManager::IsCreated())
            GetScreenManager()->Update();
        GetGraphics()->BeginFrame();
        GetObjectManager()->Render();
        GetGraphics()->EndFrame(nullptr);
    }
    // Frames of `dt` covering `seconds`.
    void Run(float seconds, float dt = 0.1f)
    {
        for (float t = 0.0f; t < seconds - 0.0001f; t += dt)
            Frame(dt);
    }

    // ---- the mouse --------------------------------------------------------------------------------

    // The pointer ray straight down the z axis through (x, y).
    static void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // The next frame's mouse table: this frame's state becomes the previous one and stays, but
    // for the button given (0 the primary, 1 the secondary).
    static void Button(bool down, int button = 0)
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.Exchange();
        std::copy(table.m_previous, table.m_previous + 8, table.m_current);
        table.m_current[button] = down ? 0x80 : 0;
    }
    // Both buttons up and no wheel, now and in the previous frame.
    static void ReleaseButtons()
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.m_current[0] = table.m_previous[0] = 0;
        table.m_current[1] = table.m_previous[1] = 0;
        GetInputManager()->m_axes[cInputManager::SLOT_MOUSE][2] = 0.0f;
    }
    // A press at the point in one frame and the release in the next.
    void ClickAt(float x, float y, float dt = 0.1f)
    {
        Point(x, y);
        Button(true);
        Frame(dt);
        Button(false);
        Frame(dt);
    }
    // Frames with the button held as it is.
    void Hold(int frames, float dt = 0.1f)
    {
        for (int i = 0; i < frames; ++i) {
            Button(GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[0] != 0);
            Frame(dt);
        }
    }
    // Frames until `done`, at most 400 (loaders run on their own threads: the frames one works
    // beside are not counted; one that stays busy is a hang, CountedFramesUntil).
    bool FramesUntil(const std::function<bool()>& done, float dt = 0.1f,
                     const std::source_location& where = std::source_location::current())
    {
        return CountedFramesUntil(done, [this, dt] { Frame(dt); }, 400, IsLoader, where);
    }
    size_t LogCount(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : m_log)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::string& Variable(const std::string& name) { return GetCurrentGameProfile()->GetVariable(name); }
    LocationFormProfile& Record(const std::string& name) { return GetCurrentGameProfile()->GetLocationProfile(name); }

    cLoopbackSound m_device;
    cSoundCallRecorder m_sounds;
    std::vector<std::unique_ptr<cSoundResource>> m_soundResources;
    std::vector<std::unique_ptr<cTextXmlResource>> m_scripts;
    cRecordingCompanions m_companions;
    GameMainForm* m_game = nullptr;
};
