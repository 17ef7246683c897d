#pragma once
// The game panel's table of particle effects, read once from the "xml" resource "effects_desc":
// each "effect" element names a "particle" resource ("particles"), a placement ("matrix", twelve
// numbers, identity when absent) and a life time ("length", seconds, 1.0 when absent). Play
// starts a fresh particle system of an effect at a world position; the latest one is the
// current effect, which the panel advances with its frame time and draws after itself, until
// its length has run out or another effect starts. Main thread only, except the constructor
// (the game screen's loader thread).

#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/resources/resource.h"

class cParticleSystem;

class cPanelEffects {
public:
    struct cEffect {
        cResourceHandle m_particles;
        cMatrix m_matrix;
        float m_length = 1.0f;
    };

    // Reads "effects_desc"; without it the table stays empty. An element whose "matrix" or
    // "length" holds a number that is not finite is left out with a warning naming it; a later
    // element of a name replaces the earlier (its resource released).
    cPanelEffects();
    // The current effect first, then the resources it plays from.
    ~cPanelEffects();
    cPanelEffects(const cPanelEffects&) = delete;
    cPanelEffects& operator=(const cPanelEffects&) = delete;

    // The new system of the named effect, playing "play" at `position` (the placement's rotation
    // kept, its translation replaced) for the effect's length; it replaces the current effect,
    // which is deleted. Null, the current effect kept, for an unknown name or an effect whose
    // resource has no data. Owned by the table. `matrixOut`, when given and the name is known,
    // receives the placement.
    cParticleSystem* Play(const std::string& name, const cVector3& position, cMatrix* matrixOut = nullptr);
    // Advances the current effect; deletes it once its length has run out (a looping "play"
    // too) or it has stopped playing.
    void Update(float dt);
    // Renders the current effect (identity world, depth off and restored); nothing without one.
    void Draw();

    // Null without a current effect.
    cParticleSystem* GetCurrent() const { return m_current.get(); }
    // Null for a name the table does not hold.
    const cEffect* Find(const std::string& name) const;
    const std::map<std::string, cEffect>& GetEffects() const { return m_effects; }

private:
    std::map<std::string, cEffect> m_effects;
    // Declared after the table: it plays from the table's resources.
    std::unique_ptr<cParticleSystem> m_current;
    float m_currentLeft = 0.0f;
};
