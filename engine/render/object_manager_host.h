#pragma once
// What the draw list and the render objects need of the object manager, which lives in the layer
// above: the scene lights and the immediate-binding switch. The object manager installs its own
// host; the default one answers as a scene without lights whose models bind lazily.

class cObjectManagerHost {
public:
    virtual ~cObjectManagerHost() = default;
    // Clears the active flag of every scene light, before the scene is collected.
    virtual void ResetSceneLights() {}
    // Enables the lights flagged active during collection (at most four), disables the others;
    // returns how many are enabled.
    virtual int EnableSceneLights() { return 0; }
    // Models bind their textures when set rather than at preload or first draw.
    virtual bool IsImmediateBinding() { return false; }
};

// Never null. The host must outlive its use; null restores the default.
cObjectManagerHost& GetObjectManagerHost();
void SetObjectManagerHost(cObjectManagerHost* host);
