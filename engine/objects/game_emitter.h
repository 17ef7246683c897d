#pragma once
// "emitter": one engine emitter of an "emitter" resource in the scene. It plays, loops and stops
// through the model-animation operations under the file's animation name, and draws nothing
// until it is started.

#include <string>

#include "engine/objects/game_object.h"
#include "engine/particles/emitter_render_object.h"

class cGameEmitter : public cGameObject {
public:
    // The emitter render object is the object's render object for its whole life. Binds
    // "emitter" (a fresh, stopped instance of the named resource; none for an unknown name) and
    // "shader" (kept for later instances and set on the current one).
    cGameEmitter(const std::string& name, cGameObject* parent);
    ~cGameEmitter() override;

    // A "sim_over_parent" value left by the scene description makes the emitter simulate and
    // draw in the space of the ancestor that many levels up.
    void OnLoaded() override;
    const char* GetType() const override;

    cEmitterRenderObject& GetEmitterRenderObject() { return m_emitter; }

private:
    cEmitterRenderObject m_emitter;
};
