#pragma once
// "magic_emitter": a plain object showing one particle-kit emitter through its own
// MagicEmitterRender. Its emitter state (play position, loop, interrupt and the kit's live
// particles) is saved with its location and given back when the location is rebuilt.
//
// The location profile's side, for every object whose GetType() is "magic_emitter":
//   saving:    SaveState(stream) into a memory stream of the object's own, kept with its path;
//   restoring: after the location's journal has been replayed (which plays the emitters that
//              were playing), LoadState(stream) with that stream sought to its start.
// A record of an object that was not playing restores it stopped; one whose kit state the kit
// refuses keeps position, loop and interrupt and starts with no particles.

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/particles/magic_emitter_render.h"

class cStream;

class cMagicEmitter : public cGameObject {
public:
    // The render object is attached at once; "emitter" sets the kit emitter by "ptc" resource
    // name, "shader" is accepted and ignored.
    cMagicEmitter(const std::string& name, cGameObject* parent);
    ~cMagicEmitter() override;

    const char* GetType() const override;
    // A non-empty "sim_over_parent" switches the render object's ancestor mode on, with the value
    // (atoi) as the number of parent steps.
    void OnLoaded() override;
    // As the base, but the object's own item only while the emitter is active and inside its
    // visible interval.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    // The emitter record at the stream's position (MagicEmitterRender::SaveState / LoadState). Main
    // thread; both hold the kit lock. LoadState is false when the record was cut short or its kit
    // state refused (both logged).
    void SaveState(cStream& stream) { m_render.SaveState(stream); }
    bool LoadState(cStream& stream) { return m_render.LoadState(stream); }

    MagicEmitterRender& GetMagicRender() { return m_render; }

private:
    MagicEmitterRender m_render;
};

// Once at start-up, before any loader thread runs: the object type "magic_emitter", the resource
// type "ptc" with its extension, and the kit lock, ordered so that the object manager (and with
// it every kit emitter of the scene) is destroyed before the lock.
void RegisterMagicTypes();
