#include "game/core/game_logic.h"

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/delay_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/selection_highlighter.h"
#include "game/core/sub_location_list.h"

cGameLogic::cGameLogic(cLocationForm* location)
    : cNavigationArrows(location), m_location(location), m_scenarioManager(location)
{
}

cGameLogic::~cGameLogic() = default;

void cGameLogic::AddParentItem(cGameObject* object)
{
    cPropertySet& properties = object->GetProperties();
    if (GetPropertyValue(properties, "ispy") == "true" || GetPropertyValue(properties, "ignore") == "true")
        return;
    m_parentItems.push_back(object);
}

void cGameLogic::AddIdleAnimation(const std::string& name, float weight)
{
    m_idleWeightSum += weight;
    m_idleAnimations.push_back({name, weight});
}

// ---- level state ------------------------------------------------------------------------------

bool cGameLogic::LoadScenario()
{
    return m_scenarioManager.LoadScript();
}

void cGameLogic::SetScriptState(const std::string& state)
{
    m_scenarioManager.SetState(state);
}

bool cGameLogic::LoadScriptState()
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr && profile->LoadScriptState(m_location->GetName(), m_scenarioManager);
}

bool cGameLogic::ResumeOrStartLevel()
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr && profile->TryLoadScriptState(m_location->GetName(), m_scenarioManager))
        return true;
    StartLevel();
    return false;
}

void cGameLogic::StartLevel()
{
    const std::string& name = m_location->GetName();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr) {
        std::string& music = profile->GetVariable(name + ".music");
        if (name.find("ispy") != std::string::npos)
            music = "music_ispy_1";
        else if (m_location->GetParentLocation() == nullptr && music.empty() && name != "location_1_1")
            music = "track01";
        profile->GetVariable(name + ".ispy_started") = "false";
    }

    if (LocationFormProfile* journal = m_location->GetProfile()) {
        std::string path;
        for (cGameObject* item : std::vector<cGameObject*>(m_parentItems)) {
            if (!m_location->GetPath(item, path))
                continue;
            const char* shown = GetPropertyValue(item->GetProperties(), "tooltip") == "true" ? "true" : "false";
            journal->Record(kJournalEnabled, path, shown, "");
            journal->Record(kJournalVisible, path, shown, "");
            journal->Record(kJournalAlpha, path, "1.000000", "");
        }
        for (const cIspyItemRecord& item : m_location->GetIspyItems())
            if (m_location->GetPath(item.m_object, path))
                journal->Record(kJournalEnabled, path, "true", "");
        for (HcBase* puzzle : m_puzzles)
            if (m_location->GetPath(puzzle, path))
                journal->Record(kJournalEnabled, path, "true", "");
    }

    if (cSubLocationList* subLocations = m_location->GetSubLocations())
        subLocations->StartLevelAll();
    if (m_location->GetParentLocation() == nullptr) {
        m_location->PlayAnimation("start");
        m_location->PlayMotion("start");
    }
    if (cDelayManager* delays = m_location->GetDelayManager())
        delays->FinishAll();
    m_scenarioManager.RestartToState("startup");
}

// ---- per frame --------------------------------------------------------------------------------

bool cGameLogic::UpdateHover()
{
    return false;
}

void cGameLogic::Update(float)
{
    GameMainForm* game = GetGameMainForm();
    if (game != nullptr && game->GetGamePanel() != nullptr && game->GetGamePanel()->IsModalOpen())
        return;
    RunScripts();
}

void cGameLogic::RunScripts()
{
    if (m_running || m_location->ScriptsMustWait()) {
        m_running = false;
        return;
    }
    m_running = true;
    m_clickUsed = false;
    m_scenarioManager.Update();
    m_clickedPath.clear();
    m_running = false;
}

void cGameLogic::SayWrongClick() {}

void cGameLogic::OnShow()
{
    m_cursorDelay = 0.5f;
    m_lensShown = false;
    m_clickedPath.clear();
    m_clickedThisFrame = false;
    cSubLocationList* subLocations = m_location->GetSubLocations();
    if (subLocations != nullptr && subLocations->GetOpen() != nullptr)
        return;
    RaiseEvent("on_show");
    m_scenarioManager.RunOnRun();
    m_scenarioManager.Update();
}

void cGameLogic::OnLocationEnter(cLocationForm* location)
{
    for (HcBase* puzzle : m_puzzles)
        if (puzzle->GetOwningLocation() == location)
            puzzle->OnEnter();
}

void cGameLogic::OnLocationLeave(cLocationForm* location)
{
    for (HcBase* puzzle : m_puzzles) {
        if (puzzle->GetOwningLocation() != location)
            continue;
        puzzle->OnLeave();
        puzzle->StoreState();
    }
}

// ---- selection --------------------------------------------------------------------------------

void cGameLogic::SelectObject(const std::string&) {}

void cGameLogic::ClearSelection()
{
    if (cSelectionHighlighter* highlighter = m_location->GetHighlighter())
        highlighter->ClearSelection();
    SelectObject("");
}

bool cGameLogic::HasHintTarget() const
{
    return false;
}

// ---- script services --------------------------------------------------------------------------

cCommand* cGameLogic::FindScript(const std::string&) const
{
    return nullptr;
}

void cGameLogic::CallScript(const std::string&) {}

void cGameLogic::ReturnFromScript() {}
