#pragma once
// The hidden-object searches of the game ("ispy"). The game panel owns the one manager and
// reaches it as its cInGameIspy. A search belongs to one location, is named after it and lives
// in the game profile as a record; the manager keeps one search control per record of a type it
// can make ("text": the list form), hands it the location's item descriptions, routes the
// pointer's clicks to it, plays the found effect where an item was found, deletes the effect
// objects once they have played, answers the hint button and tells the location when its search
// is complete. Main thread only, except the constructor, which runs with the panel's on the game
// screen's loader thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/core/named_factory.h"
#include "engine/resources/resource.h"
#include "game/core/ispy_item_query.h"
#include "game/core/neighbour_seams.h"

class cGameObject;
class cIspyControl;
class cIspyManager;
class cLocationForm;

class cIspyManager : public cInGameIspy {
public:
    // A new control of a search name; owned by the manager.
    using tControlCreator = cIspyControl* (*)(const std::string& name, cIspyManager* manager);

    // Registers the type "text"; loads the three find sounds and the model "ispy_item_found".
    explicit cIspyManager(cInGamePanel* owner);
    ~cIspyManager() override;

    // ---- cInGameIspy --------------------------------------------------------------------------

    // Every control's flights finish: each flying item is put back and journalled hidden.
    void RefreshControls() override;
    // Brings the controls in line with the profile for the location: controls whose record has
    // gone are forgotten, closed and deleted; the location's record gets its control (made when
    // missing), its appear time (0.7 s when animated, else 0) and an Open; then every control
    // lays out the location's descriptions.
    void OnFind(cLocationForm* location, bool animated) override;
    bool IsSearchComplete(cLocationForm* location) const override;
    void OnSearchComplete(cLocationForm* location) override { OnFind(location, true); }
    // The location's control (found by its name) closes and goes; every effect object goes.
    void CloseSearch(cLocationForm* location) override;
    // The location logic's hover pass, every frame: developer gestures, the controls' OnClick,
    // and on the frame the primary button goes down with an empty hand a find. True when the
    // picked object's click found an item.
    bool OnObjectClicked(cGameObject* picked, bool press) override;
    bool HasSearchControls() const override { return !m_controls.empty(); }
    // Effect objects that have played are scheduled for deletion; then each control's update,
    // and a control that has finished is deleted.
    void UpdateControls(float dt) override;
    bool IsSearchRunning() const override { return HasSearchControls(); }
    // True at the first control that pointed the hint somewhere.
    bool ShowHint() override;

    // ---- Operations ---------------------------------------------------------------------------

    // OnFind without the delay, when a location is shown.
    void OnShowLocation(cLocationForm* location) { OnFind(location, false); }
    // Some control of that name reports complete.
    bool IsComplete(const std::string& name, bool wait) const;
    bool IsFoundByLastClick() const { return m_foundByLastClick; }
    void SetFoundByLastClick() { m_foundByLastClick = true; }
    // One of the three "i_spy_find" sounds by Rand() modulo 3, once at volume 1.
    void PlayFindSound();
    // With the model loaded: its object queued under the parent at (x, y, -850) scale (1, 1, 0.1),
    // each effect still playing putting the new one 10 units nearer, "ispy" played on it.
    void ShowFoundEffect(cGameObject* parent, const cVector3& position);
    // Schedules every effect object for deletion.
    void ClearEffects();

    cInGamePanel* GetPanel() const { return m_owner; }
    const std::vector<std::unique_ptr<cIspyControl>>& GetControls() const { return m_controls; }
    // The control of that name and type name; null when none.
    cIspyControl* FindControl(const std::string& name, const std::string& type) const;
    // The live effect objects, oldest first.
    std::vector<cGameObject*> GetEffects() const;

private:
    void TryFind(cGameObject* picked);

    cInGamePanel* m_owner;
    cNamedFactory<tControlCreator> m_creators;
    std::vector<std::unique_ptr<cIspyControl>> m_controls;
    cResourceHandle m_findSounds[3];
    std::vector<cObjectRef<cGameObject>> m_effects;
    cResourceHandle m_foundModel;
    bool m_foundByLastClick = false;
};
