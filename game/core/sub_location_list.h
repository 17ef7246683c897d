#pragma once
// The close-ups (sub-locations) of one location form, in creation order, and the one open over
// it. The sub-locations are children of the owner in the scene; the list does not own them.
// Main thread only.

#include <string>
#include <vector>

class cGameObject;
class cLocationForm;

class cSubLocationList {
public:
    explicit cSubLocationList(cLocationForm* owner);

    // Called by a sub-location's constructor.
    void Add(cLocationForm* subLocation);
    // The first sub-location of that name, else a new one for the owner (which adds itself).
    cLocationForm* GetOrCreate(const std::string& name);
    // Clears the tooltip, sets the "cursor" cursor, records it open and shows it.
    void Open(cLocationForm* subLocation);
    // Records it open and makes it visible without showing it (a resumed location).
    void SetOpen(cLocationForm* subLocation);
    // Hides the open sub-location (with `fade`, through its disappear even when it closes
    // instantly); with nothing open, a sub-location owner hides itself.
    void Close(bool fade);
    // Forgets an open sub-location that is no longer visible.
    bool Update(float dt);
    // Every open sub-location down the chain that is disappearing becomes invisible.
    void HideDisappearing();
    // The owner or a sub-location of that name, depth first; null when none.
    cLocationForm* Find(const std::string& name) const;
    // The deepest location of the tree holding the object; null when the owner does not.
    cLocationForm* FindLocationOf(const cGameObject* object) const;
    void StartLevelAll();
    // Re-parents every sub-location to no parent / back under the owner.
    void DetachAll();
    void AttachAll();
    void SaveAll();

    cLocationForm* GetOpen() const { return m_open; }
    const std::vector<cLocationForm*>& GetSubLocations() const { return m_subLocations; }
    cLocationForm* GetOwner() const { return m_owner; }

private:
    cLocationForm* m_owner;
    std::vector<cLocationForm*> m_subLocations;
    cLocationForm* m_open = nullptr;
};
