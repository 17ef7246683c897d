#pragma once
// The base of the hard-coded scene puzzles: a geometry object that registers with the logic of
// the nearest location form above it, competes for the hover by its own hit test, offers a
// cursor and a hint, hears when its location is entered and left, and keeps its state string
// among the location's script variables under "__<type>_state". Main thread only.

#include <string>

#include "engine/objects/game_geometry.h"

class cLocationForm;

class HcBase : public cGameGeometry {
public:
    // Hangs below its location already: finds it and joins its logic's puzzle set.
    HcBase(const std::string& name, cGameObject* parent);
    ~HcBase() override;

    virtual void OnHover();
    // Leaves the name unchanged here.
    virtual void GetCursor(std::string& cursor);
    // The pointer ray hits the object's collision shape.
    virtual bool HitTest();
    virtual bool IsHintAvailable();
    virtual void OnLeave();
    virtual void OnEnter();
    // Leaves the string unchanged (empty) here.
    virtual void SaveState(std::string& state);
    virtual void LoadState(const std::string& state);

    // The owning location's variable of that name; without a location or record a shared empty
    // string, emptied on every such call.
    std::string& GetVariable(const std::string& name);
    // SaveState into the state variable; an empty state keeps the stored one.
    void StoreState();
    // The state variable (empty when never stored) to LoadState.
    void RestoreState();
    bool IsClickEnabled() const;

    // Null when the puzzle is not below a location form.
    cLocationForm* GetOwningLocation() const { return m_location; }

protected:
    cLocationForm* m_location = nullptr;
};

// The nearest object from `object` up whose type is "location_form"; null when none.
cLocationForm* FindOwningLocation(cGameObject* object);
