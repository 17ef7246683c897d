#pragma once
// The base of the hard-coded scene puzzles: a geometry object that registers with the logic of
// the nearest location form above it, competes for the hover by its own hit test, offers a
// cursor and a hint, hears when its location is entered and left, and keeps its state string
// among the location's script variables under "__<type>_state". Main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/objects/game_geometry.h"

class cLocationForm;
class cPuzzleSet;

class HcBase : public cGameGeometry {
public:
    // Hangs below its location already: finds it and joins its logic's puzzle set (none when
    // the location has no logic yet).
    HcBase(const std::string& name, cGameObject* parent);
    // Leaves its logic's set, so a puzzle deleted before its location leaves no dead entry.
    ~HcBase() override;

    // Every frame the pointer is on this puzzle (its hit test won the location's hover pass),
    // before the location's own click handling; nothing while a close-up is open above it. A
    // puzzle reads its presses here (the primary button pressed this frame), not in OnInput.
    virtual void OnHover();
    // Leaves the name unchanged here.
    virtual void GetCursor(std::string& cursor);
    // The pointer ray hits the object's collision shape.
    virtual bool HitTest();
    virtual bool IsHintAvailable();
    virtual void OnLeave();
    // Each showing of the location. A location built again from its saved record updates its
    // whole tree once (dt 0) before it shows, so a puzzle's first Update may come before its
    // first OnEnter: the order is construction, OnLoaded, that Update, OnEnter.
    virtual void OnEnter();
    // Leaves the string unchanged (empty) here.
    virtual void SaveState(std::string& state);
    // Sets every field the state string holds, also for an empty or dormant string, so a
    // restore in OnEnter wins over what that first Update did.
    virtual void LoadState(const std::string& state);

    // The owning location's variable of that name, created empty (in its record of the game
    // profile, also before the location has taken the record); without a location or a profile
    // a shared empty string, emptied on every such call.
    std::string& GetVariable(const std::string& name);
    // SaveState into the state variable; an empty state keeps the stored one.
    void StoreState();
    // The state variable (empty when never stored) to LoadState.
    void RestoreState();
    bool IsClickEnabled() const;

    // Null when the puzzle is not below a location form, or once its location's logic is gone.
    cLocationForm* GetOwningLocation() const { return m_location; }

protected:
    cLocationForm* m_location = nullptr;

private:
    friend class cPuzzleSet;
};

// The puzzles registered with one location's logic, in registration order (stable, unlike an
// order by address). The logic dies before the scene objects, so the set's destruction first
// tells each puzzle its location is gone.
class cPuzzleSet {
public:
    cPuzzleSet() = default;
    cPuzzleSet(const cPuzzleSet&) = delete;
    cPuzzleSet& operator=(const cPuzzleSet&) = delete;
    ~cPuzzleSet();

    // A puzzle already in the set keeps its place.
    void Add(HcBase* puzzle);
    void Remove(HcBase* puzzle);
    bool Contains(const HcBase* puzzle) const;

    std::vector<HcBase*>::const_iterator begin() const { return m_puzzles.begin(); }
    std::vector<HcBase*>::const_iterator end() const { return m_puzzles.end(); }
    size_t size() const { return m_puzzles.size(); }
    bool empty() const { return m_puzzles.empty(); }

private:
    std::vector<HcBase*> m_puzzles;
};

// The nearest object from `object` up whose type is "location_form"; null when none.
cLocationForm* FindOwningLocation(cGameObject* object);

// The heroine speaks line `id` of the current location's dialogue group (empty without a
// location) and the cursor tooltip is cleared.
void HeroineSay(const std::string& id);
