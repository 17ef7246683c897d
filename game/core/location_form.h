#pragma once
// One playable location, or a close-up (sub-location) built inside a parent location: a form
// that builds its scene from the location's scene description, owns every per-location manager
// (logic, fades and timers, sounds, sub-locations, close-up frame, highlighter, camera, i-spy
// effects), loads and starts or resumes the location's scenario, replays its journal, feeds the
// logic with input and time, and saves the location's state when it is left. Sub-locations are
// drawn through a render target "rt" under their parent while they appear and disappear, so they
// fade as one picture.
//
// A top-level location may be built on the game screen's loader thread; it enters the scene only
// through the object manager's attach queue. Everything else is the main thread's.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/game_form.h"
#include "game/core/float_keys.h"
#include "game/core/game_profile.h"
#include "game/core/ispy_item_query.h"
#include "game/core/location_camera.h"
#include "game/core/location_form_profile.h"
#include "game/core/neighbour_seams.h"
#include "game/scenario/script_world.h"

class cActiveAreaStars;
class cCharacterSetList;
class cCloseUpFrame;
class cDelayManager;
class cGameLogic;
class cGameRenderTarget;
class cIspyEffectsManager;
class cLocationGraph;
class cLocationSounds;
class cSelectionHighlighter;
class cSkipButtonForm;
class cSubLocationList;

// Shared by all locations: the sub-location fade's duration and curve.
extern float g_subLocationFadeTime;
extern tFloatKeys g_subLocationFadeCurve;

class cLocationForm : public cGameForm, public cJournalTarget, public cScriptLocation, public cLeavingLocation {
public:
    // A top-level location (parent null when the location slot makes it).
    cLocationForm(const std::string& name, cGameObject* parent);
    // A sub-location of `parent`, listed by it, with its render target; loads its scenario.
    cLocationForm(cLocationForm* parent, const std::string& name);
    // A top-level location saves its state first; the managers go in a fixed order.
    ~cLocationForm() override;

    // ---- The form's operations ----------------------------------------------------------------
    void OnInputBegin() override;
    bool OnInput() override;
    const char* GetType() const override { return "location_form"; }
    void Update(float dt) override;
    void Show() override;
    void Hide() override;
    void SelectState(int32_t state) override;
    bool UpdateAppear(float dt) override;
    bool UpdateDisappear(float dt) override;

    // False (with an error line) when the location has no scene node or no scenario.
    bool LoadScenario();
    // The object at a script path with this location as the default owner; null when none.
    cGameObject* FindObject(const std::string& path);
    // The dotted path of an object below the scene root; false when the root is no ancestor.
    bool GetPath(const cGameObject* object, std::string& path) const;
    // Every direct child of the object at the path (the scene root for "") becomes scriptable.
    void AddParentItem(const std::string& path);
    void AddScriptable(cGameObject* object);
    // The first hidden-object description of an object of that name; false when none.
    bool FindIspyItem(const std::string& objectName, IspyItemQuery& out) const;
    std::wstring GetObjectText(const std::string& objectName) const;
    // From the logic's fly source (the last clicked object) when there is one: the flight then
    // starts at the centre of its bounds; otherwise the item lands without a flight.
    void AddInventoryItem(cInventoryItemDesc desc);
    void AttachToCursor(const std::string& path);
    void DetachFromCursor(const std::string& path);
    void FreezeLogic() { m_logicFrozen = true; }
    void SetFullscreen(bool on) { m_fullscreen = on; }
    void SetLeavingToRoot(bool on) { m_leavingToRoot = on; }
    void SetExitToRoot(bool on) { m_exitToRoot = on; }
    void SetCloseInstantly(bool on) { m_closeInstantly = on; }
    bool IsInputActive() const;
    bool ScriptsMustWait() const;
    bool IsTopModal(const cGameObject* object) const;
    // False when the location holds no record of the current player to store into.
    bool SaveState();
    // A top-level location's last steps before it is deleted, run by its destructor unless run
    // here first: the sub-locations still disappearing made invisible, the closing pop-up forms
    // finished and SaveState, whose result it returns.
    bool SaveBeforeDelete();
    void BeginZoomTransition();
    void ResetZoom();
    void UpdateView(float dt);
    // Moves the form's children (but those kept, and never the sub-locations or "hidden")
    // under "hidden", or brings them back appended, the last parked first.
    void ParkChildren(bool park, const std::set<cGameObject*>& keep);
    void ParkAncestors(bool park);

    // ---- cScriptLocation ----------------------------------------------------------------------
    const std::string& GetLocationName() const override { return GetName(); }
    cGameObject* GetFormObject() override { return this; }
    int GetFormState() const override { return GetState(); }
    cScriptLocation* FindTreeForm(const std::string& name) override;
    cGameObject* FindScriptable(const std::string& path) override;
    cScenarioManager* GetScenarioManager() override;
    std::unique_ptr<cScriptDelayManager> MakeDelayManager() override;
    double GetElapsedTime() override;
    void StartFade(cGameObject* object, bool fadeIn, int flag, float duration) override;
    void CancelFade(cGameObject* object) override;
    void FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out) override;
    bool IsClickedThisFrame() const override;
    const std::string& GetClickedPath() const override;
    bool IsLensShown() const override;
    void SetClickUsed() override;
    void AddEventWaiter(cEventCmd* command) override;
    void RemoveEventWaiter(cEventCmd* command) override;
    void RaiseEvent(const std::string& name) override;
    void ResetEvent(const std::string& name) override;
    void SetIdlePeriod(float seconds) override;
    void AddIdleAnimation(const std::string& name, float weight) override;

    // ---- cLeavingLocation ---------------------------------------------------------------------
    std::string GetOpenSubLocationName() const override;
    bool GetEntryObjectName(std::string& name) const override;

    // ---- Members ------------------------------------------------------------------------------
    cLocationForm* GetParentLocation() const { return m_parentLocation; }
    LocationFormProfile* GetProfile() const { return m_profile; }
    cSkipButtonForm* GetSkipForm() const { return m_skipForm; }
    cGameRenderTarget* GetRenderTarget() const { return m_renderTarget; }
    cDelayManager* GetDelayManager() const { return m_delayManager.get(); }
    cLocationSounds* GetSounds() const { return m_sounds.get(); }
    // The way-finding the hint asks when nothing here can be pointed at.
    cLocationGraph* GetGraph() const { return m_graph.get(); }
    cGameLogic* GetLogic() const { return m_logic.get(); }
    cSubLocationList* GetSubLocations() const { return m_subLocations.get(); }
    cCharacterSetList* GetCharacterSets() const { return m_characterSets.get(); }
    cCloseUpFrame* GetCloseUpFrame() const { return m_closeUpFrame.get(); }
    cActiveAreaStars* GetActiveAreaStars() const { return m_activeAreaStars.get(); }
    cLocationCamera& GetCamera() { return m_camera; }
    // The live ones, in registration order.
    std::vector<cGameObject*> GetScriptables() const;
    // One per scene object whose "ispy" is "true", in scene order, made when the location is built.
    const std::vector<IspyItemQuery>& GetIspyItems() const { return m_ispyItems; }
    cGameObject* GetSceneRoot() const { return m_sceneRoot; }
    cGameObject* GetHidden() const { return m_hidden; }
    cGameObject* GetCloseButton() const { return m_closeButton; }
    cIspyEffectsManager* GetIspyEffects() const { return m_ispyEffects; }
    cSelectionHighlighter* GetHighlighter() const { return m_highlighter.get(); }
    bool IsFullscreen() const { return m_fullscreen; }
    bool IsLeavingToRoot() const { return m_leavingToRoot; }
    // Hiding this close-up also closes the open close-ups of its ancestors.
    bool IsExitToRoot() const { return m_exitToRoot; }
    bool IsLogicFrozen() const { return m_logicFrozen; }
    float GetFadeTime() const { return m_fadeTime; }
    // The view matrix last put on the scene (the parent's inverse view first for a sub-location).
    const cMatrix& GetViewMatrix() const { return m_viewMatrix; }

private:
    void Build(const std::string& name);
    void StartScenario();
    void CollectScriptables(cGameObject* object);
    cGameObject* FindChildByPath(cGameObject* root, const std::string& path) const;
    void MoveUnderRenderTarget(bool under);
    void SetCarried(const std::string& path, bool carried);
    void SetCloseButtonOfParent(bool enabled);
    void FinishIspySearch(cLocationForm* location);
    // The record this form was bound to when the current player still holds it, else null.
    LocationFormProfile* BoundRecord() const;

    bool m_fullscreen = false;
    bool m_leavingToRoot = false;
    bool m_savedBeforeDelete = false;
    bool m_frameStarted = false;
    bool m_zeroNextDt = false;
    cLocationForm* m_parentLocation = nullptr;
    LocationFormProfile* m_profile = nullptr;
    cSkipButtonForm* m_skipForm = nullptr;
    cGameRenderTarget* m_renderTarget = nullptr;
    std::unique_ptr<cDelayManager> m_delayManager;
    std::unique_ptr<cLocationSounds> m_sounds;
    std::unique_ptr<cLocationGraph> m_graph;
    std::unique_ptr<cGameLogic> m_logic;
    std::unique_ptr<cSubLocationList> m_subLocations;
    // Not in the table of members, but every location owns its character sets.
    std::unique_ptr<cCharacterSetList> m_characterSets;
    std::unique_ptr<cCloseUpFrame> m_closeUpFrame;
    std::unique_ptr<cActiveAreaStars> m_activeAreaStars;
    cLocationCamera m_camera;
    // Weak, as the logic's parent items: a scriptable deleted while the location lives drops out.
    std::vector<cObjectRef<cGameObject>> m_scriptables;
    std::vector<IspyItemQuery> m_ispyItems;
    cGameObject* m_sceneRoot = nullptr;
    cGameObject* m_hidden = nullptr;
    cGameObject* m_closeButton = nullptr;
    cIspyEffectsManager* m_ispyEffects = nullptr;
    bool m_exitToRoot = false;
    float m_fadeTime = 0.0f;
    bool m_inputSeen = false;
    bool m_closeInstantly = false;
    bool m_logicFrozen = false;
    std::unique_ptr<cSelectionHighlighter> m_highlighter;
    cMatrix m_viewMatrix;
};
