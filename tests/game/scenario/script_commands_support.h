#pragma once
// The keyword tests' fixture: the real keywords on a location "L" whose form holds a few scene
// objects, a record for it and one for an unloaded location "R", and helpers that run frames and
// render action records.

#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/objects/game_object.h"
#include "tests/game/scenario/scenario_test_support.h"

// Kind, path, item and position of each record, the children in brackets.
inline std::string RenderActions(const std::vector<cScriptAction>& actions)
{
    std::string out;
    for (const cScriptAction& action : actions) {
        if (!out.empty())
            out += ' ';
        char position[64];
        std::snprintf(position, sizeof position, "%g,%g,%g", action.m_position.x, action.m_position.y,
                      action.m_position.z);
        out += std::to_string(action.m_kind) + ":" + action.m_objectPath + ":" + action.m_itemName + "@" + position;
        if (!action.m_children.empty())
            out += "[" + RenderActions(action.m_children) + "]";
    }
    return out;
}

class cScriptCommandsTest : public cScenarioTest {
protected:
    void SetUp() override
    {
        m_realKeywords = true;
        cScenarioTest::SetUp();
        Track(m_location);
        m_world.m_current = &m_location;
        m_world.Record("L");
        m_world.Record("R");
        m_door = AddObject("door", m_location.m_object, {1.0f, 2.0f, 3.0f});
        SetClickEnabled(m_door, true);
    }
    // A visible child at that world position.
    cGameObject* AddObject(const std::string& name, cGameObject* parent, cVector3 position = {})
    {
        auto* object = new cGameObject(name, parent);
        float* world = object->GetTransform().m_worldMatrix.m;
        world[12] = position.x;
        world[13] = position.y;
        world[14] = position.z;
        return object;
    }

    // Loads the script of "L" afresh (a new manager, the cache cleared, so the record's saved
    // script state is read) and, unless `state` is empty, makes that its state.
    void Load(const std::string& text, const std::string& state = "startup")
    {
        m_location.DropManager();
        if (cScenarioScriptCache::IsCreated())
            GetScenarioScriptCache()->Clear();
        m_scripts.clear();
        AddScript("L", text);
        m_manager = &m_location.Manager();
        ASSERT_TRUE(m_manager->LoadScript());
        if (!state.empty())
            m_manager->GetScript()->SetState(state);
    }
    cCommand* State(const std::string& name) { return m_manager->GetScript()->FindCommand(name); }
    // One update; what the probes noted during it.
    std::vector<std::string> Frame()
    {
        TakeJournal();
        m_manager->Update();
        return TakeJournal();
    }
    // The action walk of a state, as the location logic runs it.
    std::string Walk(const std::string& state)
    {
        ResetActionContext();
        cScriptAction root;
        State(state)->CollectActions(root);
        return RenderActions(root.m_children);
    }
    cFakeRecord& Record(const std::string& name) { return m_world.Record(name); }

    cFakeLocation m_location{"L"};
    cScenarioManager* m_manager = nullptr;
    cGameObject* m_door = nullptr;
};

using tLines = std::vector<std::string>;
