#pragma once
// The render object of the "psystem" object type: one particle system made from the object's
// "particles" resource, whose named effects play, loop and stop through the animation operations.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/particles/particle_system.h"
#include "engine/render/render_object.h"
#include "engine/resources/resource.h"

class cParticleSystemRenderObject : public cRenderObject {
public:
    cParticleSystemRenderObject() = default;
    ~cParticleSystemRenderObject() override;

    // 1 ("mode" "parent"): effects are emitted over the model of the owner's parent.
    void SetParentMode(int32_t mode) { m_parentMode = mode; }
    int32_t GetParentMode() const { return m_parentMode; }
    // The system's shape: in parent mode the model of the owner's parent's render object (when
    // it has one), else none. Nothing without a system.
    void BindParentShape();

    // The current effect's length; 0 without a system.
    float GetAnimationLength() const override;
    // The time left in the current effect; 0 without a system.
    float GetAnimationTime() const override;
    // Binds the shape (in parent mode the parent's model, if it has one) and starts the effect.
    void PlayAnimation(const std::string& name) override;
    // Starts the effect, then loops it (on) or plays it once (off), whatever its own loop flag
    // says; an unknown name changes nothing.
    void PlayAnimationToggle(const std::string& name, bool on) override;
    void ResumeAnimation() override {}
    void SetAnimationLoop(const std::string& name, bool loop) override;
    void SetAnimationTime(float) override {}
    void SetAnimationProgress(float) override {}
    // A looping effect stops looping and plays its whole length once more; others go on.
    void StopAnimation() override;
    bool IsAnyAnimationPlaying() const override;
    bool IsAnimationPlaying(const std::string&) const override { return false; }
    bool IsCurrentAnimation(const std::string&) const override { return false; }
    const std::string& GetAnimationName() const override { return EmptyAnimationName(); }
    bool IsAnimationLooped() const override;
    cParticleSystem* GetParticleSystem() const override { return m_system.get(); }
    void Render() override;
    // The owner's world matrix, then the system's update; the first update after construction
    // does nothing.
    void Update(float dt) override;
    void UpdateBounds() override {}
    // The "particles" property: holds the named "particle" resource and replaces the system by an
    // idle one made from its data (none for an unknown name or a refused file).
    void SetModel(const std::string& name) override;
    // Length and time left both become `seconds`.
    void SetAnimationLength(const std::string& name, float seconds) override;
    void SetTextureOffset(float, float) override {}

private:
    cResourceHandle m_particles;  // declared first: the system goes before its data
    std::unique_ptr<cParticleSystem> m_system;
    int32_t m_parentMode = 0;
    bool m_skipNextUpdate = true;
};
