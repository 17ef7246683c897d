#pragma once
// The per-location brain between a location form's scene and its script: it embeds the
// location's scenario manager and steps it in its frame update, starts a location's level the
// first time it is entered and resumes it from the profile later, keeps the parent items every
// hover search starts at, the location's puzzles, the script's event waiters and the object
// carried in hand, and routes hover, clicks, cursors and idle animations. Every location form
// owns one. Main thread only.

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "game/core/hc_base.h"
#include "game/core/navigation_arrows.h"
#include "game/scenario/commands/event_cmd.h"
#include "game/scenario/scenario_manager.h"

class cGameObject;
class cLocationForm;
class HcBase;
struct cScriptAction;

class cGameLogic : public cNavigationArrows {
public:
    struct cIdleAnimation {
        std::string m_name;
        float m_weight = 0.0f;
    };

    explicit cGameLogic(cLocationForm* location);
    ~cGameLogic() override;

    // Appends the object to the hover roots unless its "ispy" or "ignore" is "true".
    void AddParentItem(cGameObject* object);
    void AddPuzzle(HcBase* puzzle) { m_puzzles.Add(puzzle); }
    void RemovePuzzle(HcBase* puzzle) { m_puzzles.Remove(puzzle); }
    void AddEventWaiter(cEventCmd* command) { m_eventWaiters.Add(command); }
    void RemoveEventWaiter(cEventCmd* command) { m_eventWaiters.Remove(command); }
    void RaiseEvent(const std::string& name) { m_eventWaiters.Raise(name); }
    void ResetEvent(const std::string& name) { m_eventWaiters.Reset(name); }
    void SetIdlePeriod(float seconds) { m_idlePeriod = seconds; }
    void AddIdleAnimation(const std::string& name, float weight);

    // The location's script from the cache; false when it has none.
    bool LoadScenario();
    // The named top-level element becomes the current state; without one every thread ends.
    void SetScriptState(const std::string& state);
    // Hands the location's saved script state to the scenario manager; false when there is none.
    bool LoadScriptState();
    // The first entry: default music and variables, the parent items journalled as their
    // "tooltip" says, every fade finished, the script restarted in "startup".
    void StartLevel();
    // True when the profile's saved state resumed the script; else StartLevel and false.
    bool ResumeOrStartLevel();

    // The input step of a working, unblocked location; never takes the input.
    bool UpdateHover();
    // Cursor, scripts (unless the panel shows a modal form), idle animations.
    void Update(float dt);
    // Raises "on_show", runs "on_run" and steps the scripts once, unless a sub-location is open.
    void OnShow();
    // The puzzles of that location enter / leave and store their states.
    void OnLocationEnter(cLocationForm* location);
    void OnLocationLeave(cLocationForm* location);
    // Steps the scripts; a click with an item in hand no script took gets a wrong-click line.
    void RunScripts();
    void SayWrongClick();

    // Carrying a scene object in hand; an empty name drops it on every open level below.
    void SelectObject(const std::string& name);
    // The highlighter's selection and the carried object.
    void ClearSelection();
    bool HasHintTarget() const;

    // Appends the names from the nearest scriptable ancestor-or-self down to the object, each
    // followed by "."; without a scriptable ancestor, from the top of the tree.
    static void BuildObjectPath(cGameObject* object, std::string& out);
    // The cursor the expectation tree asks for over the hovered path; `cursor` is left alone
    // when no unit matches. Lens shown is cleared first and set when a close-up is chosen.
    void ChooseCursor(const cScriptAction& node, const std::string& heldItem, std::string& cursor);
    // One sparkle step on each expected object a unit names.
    void SparkleExpected(const cScriptAction& tree);

    // ---- Script services ----------------------------------------------------------------------
    cCommand* FindScript(const std::string& name) const;
    void CallScript(const std::string& name);
    void ReturnFromScript();

    cScenarioManager& GetScenarioManager() { return m_scenarioManager; }
    // Weak: a parent item deleted while the location lives drops out of the hover pass.
    const std::vector<cObjectRef<cGameObject>>& GetParentItems() const { return m_parentItems; }
    const cPuzzleSet& GetPuzzles() const { return m_puzzles; }
    const cEventWaiters& GetEventWaiters() const { return m_eventWaiters; }
    cGameObject* GetSelectedObject() const { return m_selectedObject.Get(); }
    const std::string& GetSelectedName() const { return m_selectedName; }
    cGameObject* GetLastClickedObject() const { return m_lastClickedObject.Get(); }
    void SetLastClickedObject(cGameObject* object) { m_lastClickedObject = object; }
    const std::string& GetClickedPath() const { return m_clickedPath; }
    void SetClickedPath(const std::string& path) { m_clickedPath = path; }
    const std::string& GetHoveredPath() const { return m_hoveredPath; }
    const std::string& GetLastClickedPath() const { return m_lastClickedPath; }
    HcBase* GetHoveredPuzzle() const { return m_hoveredPuzzle.Get(); }
    bool IsClickedThisFrame() const { return m_clickedThisFrame; }
    void SetClickedThisFrame(bool on) { m_clickedThisFrame = on; }
    bool IsClickUsed() const { return m_clickUsed; }
    void SetClickUsed(bool on) { m_clickUsed = on; }
    bool IsLensShown() const { return m_lensShown; }
    size_t GetMissClickCount() const { return m_missClicks.size(); }

protected:
    // A press during an open search; five within 2 s start the click penalty.
    void RegisterMissClick();

    cLocationForm* m_location;
    std::vector<cObjectRef<cGameObject>> m_parentItems;
    cPuzzleSet m_puzzles;
    cEventWaiters m_eventWaiters;
    // Weak: scripts and puzzles delete objects between frames.
    cObjectRef<cGameObject> m_selectedObject;
    std::string m_selectedName;
    float m_idlePeriod = 0.0f;
    float m_idleCountdown = 0.0f;
    float m_idleWeightSum = 0.0f;
    std::vector<cIdleAnimation> m_idleAnimations;
    cObjectRef<cGameObject> m_lastClickedObject;
    cScenarioManager m_scenarioManager;
    std::string m_clickedPath;
    std::string m_hoveredPath;
    std::string m_lastClickedPath;
    cObjectRef<HcBase> m_hoveredPuzzle;
    bool m_running = false;
    bool m_clickUsed = false;
    bool m_clickedThisFrame = false;
    bool m_lensShown = false;
    float m_cursorDelay = 0.0f;
    std::deque<float> m_missClicks;
};
