#pragma once
// "light": a particle glow under an object that shows while the pointer is over that object
// (its parent). When several lights' parents are under the pointer only the nearest one glows:
// one light at a time is the current light, process-wide. Lights are built with their scene,
// possibly on a loader thread; everything else is the main thread's.

#include <string>
#include <vector>

#include "engine/objects/game_emitter.h"

class cLightObject : public cGameEmitter {
public:
    // "emitter" and "shader" as the emitter type has them.
    cLightObject(const std::string& name, cGameObject* parent);
    // A current light that goes leaves no current light behind.
    ~cLightObject() override;

    const char* GetType() const override;
    // Enabled, with an enabled parent whose collision shape the pointer ray hits: the light
    // becomes current unless the current one is no deeper. Otherwise a current light stops
    // being current. Never takes the input.
    bool OnInput() override;
    // Drawn only while current or while an animation of it plays.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    bool IsCurrent() const;
    // The previous current light's "light" loop off; this one's on, started when it is not
    // animating already. Nothing when it is current.
    void MakeCurrent();
};

// The light that glows; null when none.
cLightObject* GetCurrentLight();
// The current light's "light" loop off, and no light current.
void ClearCurrentLight();
