#pragma once
// The stage of the game core's script keywords: the location tests' game with "loc_a" ("door",
// "box"), its close-up "loc_a_cu" ("close") and "loc_b" ("back"), the sounds the commands play,
// and clicks handed to a location's logic between the input pass and the update.

#include <string>

#include "engine/objects/object_manager.h"
#include "game/core/game_logic.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/scenario_manager.h"
#include "tests/game/core/location_test_support.h"

// The kinds, paths and items of the walk's records, children in brackets.
inline std::string Moves(const cScriptAction& record)
{
    std::string out;
    for (const cScriptAction& action : record.m_children) {
        out += out.empty() ? "" : " ";
        out += std::to_string(action.m_kind) + ":" + action.m_objectPath + ":" + action.m_itemName;
        if (!action.m_children.empty())
            out += "[" + Moves(action) + "]";
    }
    return out;
}

inline constexpr const char* kStartupOnly = "<r><s name=\"startup\"/></r>";

class cGameCommandsTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : {"footsteps_outdoors", "footsteps_indoors", "creak", "window", "chest", "show_score",
                                 "rain", "wind", "owl", "theme"})
            m_soundResources.push_back(
                RegisterSoundBytes(name, sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0'))));
        // Shown from the first entry on ("tooltip").
        WriteScene("loc_a", LocationScene("loc_a", "<object name=\"door\" tooltip=\"true\"/><object name=\"box\" tooltip=\"true\"/>"));
        WriteScene("loc_a_cu", LocationScene("loc_a_cu", "<object name=\"close\" tooltip=\"true\"/>"));
        WriteScene("loc_b", LocationScene("loc_b", "<object name=\"back\" tooltip=\"true\"/>"));
    }

    // The game at loc_a with these scripts, once its location works; null when it does not.
    cLocationForm* Open(const std::string& locA, const std::string& closeUp = kStartupOnly,
                        const std::string& locB = kStartupOnly)
    {
        AddScript("loc_a", locA);
        AddScript("loc_a_cu", closeUp);
        AddScript("loc_b", locB);
        return Reopen();
    }
    // The game at loc_a again, with the scripts as they are.
    cLocationForm* Reopen()
    {
        GameMainForm* game = OpenGame("loc_a");
        if (!FramesUntil([game] { return IsWorkingAt(game, "loc_a"); }))
            return nullptr;
        return game->GetLocation();
    }
    static bool IsWorkingAt(GameMainForm* game, const std::string& name)
    {
        cLocationForm* location = game->GetLocation();
        return !game->IsBusy() && location != nullptr && location->GetName() == name &&
               location->GetState() == cGameForm::kWorking;
    }
    // A frame in which the player clicks the object at the path of the location.
    void ClickFrame(cLocationForm* location, const std::string& path, float dt = 0.1f)
    {
        Frame(dt, [location, &path] {
            location->GetLogic()->SetClickedThisFrame(true);
            location->GetLogic()->SetClickedPath(path);
        });
    }
    // Runs the handler of the location's script at once.
    static void Run(cLocationForm* location, const std::string& handler)
    {
        location->GetLogic()->GetScenarioManager().RunHandler(handler);
    }
    static cLocationForm* CloseUp(cLocationForm* location)
    {
        return location->GetSubLocations()->Find("loc_a_cu");
    }
    // The action walk of the location's current state, as the logic runs it.
    static cScriptAction Walk(cLocationForm* location)
    {
        GetObjectManager()->RefreshFlags(location);
        ResetActionContext();
        cScriptAction root;
        location->GetLogic()->GetScenarioManager().GetScript()->GetCurrentState()->CollectActions(root);
        return root;
    }
    // The calls of that kind, as lines.
    std::vector<std::string> Calls(cSoundCall::eKind kind) const
    {
        std::vector<std::string> lines;
        for (const cSoundCall& call : m_sounds.Calls())
            if (call.m_kind == kind)
                lines.push_back(cSoundCallRecorder::Line(call));
        return lines;
    }
    // Nothing plays and nothing was asked.
    void Silence()
    {
        GetSoundPlayer()->StopAllSounds();
        m_sounds.Clear();
    }
};
