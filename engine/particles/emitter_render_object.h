#pragma once
// The render object of the "emitter" object type: one engine emitter instance made from the
// object's "emitter" resource, played through the animation operations under the resource's
// animation name, moved to the owner (or into an ancestor's space) and drawn every frame. Every
// operation does nothing while there is no instance.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/particles/emitter_instance.h"
#include "engine/render/render_object.h"
#include "engine/resources/resource.h"

class cEmitterRenderObject : public cRenderObject {
public:
    cEmitterRenderObject();
    ~cEmitterRenderObject() override;

    // The "emitter" property: holds the named "emitter" resource (releasing the previous one) and
    // replaces the instance by a stopped one made from its data, with the data's loop flag and the
    // current shader. An unknown name or a refused file leaves no instance.
    void SetEmitter(const std::string& name);
    // The "shader" property: kept for later instances and set on the current one.
    void SetShader(const std::string& name);
    // "sim_over_parent": simulate and draw in the space of the ancestor `levels` steps up (the
    // owner itself for 0 or less, the topmost one past the root).
    void SetFollowAncestor(int32_t levels);

    float GetAnimationLength() const override;
    float GetAnimationTime() const override;
    // Under the data's animation name only: playing, every state's time 0.
    void PlayAnimation(const std::string& name) override;
    // Only the loop flag: switching the loop on does not start the emitter.
    void PlayAnimationToggle(const std::string& name, bool on) override { SetAnimationLoop(name, on); }
    void ResumeAnimation() override {}
    void SetAnimationLoop(const std::string& name, bool loop) override;
    void SetAnimationTime(float) override {}
    void SetAnimationProgress(float) override {}
    void StopAnimation() override;
    bool IsAnyAnimationPlaying() const override;
    bool IsAnimationPlaying(const std::string& name) const override;
    bool IsCurrentAnimation(const std::string& name) const override;
    const std::string& GetAnimationName() const override;
    bool IsAnimationLooped() const override;
    cEmitterInstance* GetEmitter() const override { return m_emitter.get(); }
    // Only while playing: with the identity (world-space particles) or the followed ancestor's
    // world matrix.
    void Render() override;
    // The first update after construction only clears the skip flag.
    void Update(float dt) override;
    void UpdateBounds() override {}
    void SetModel(const std::string&) override {}
    // Under the data's name: speed = seconds / duration (the length then reads `seconds`). A
    // duration of 0 or a result that is not finite keeps the speed.
    void SetAnimationLength(const std::string& name, float seconds) override;
    void SetTextureOffset(float, float) override {}

    const std::string& GetShaderName() const { return m_shader; }
    bool IsFollowingAncestor() const { return m_followAncestor; }
    int32_t GetAncestorLevels() const { return m_levels; }

private:
    // True when the instance has data whose animation name is `name`.
    bool IsOwnName(const std::string& name) const;
    // The ancestor `m_levels` steps up from the owner.
    cRenderOwner* FollowedAncestor() const;

    cResourceHandle m_resource;  // declared first: the instance goes before its data
    std::unique_ptr<cEmitterInstance> m_emitter;
    std::string m_shader;
    bool m_skipNextUpdate = true;
    cMatrix m_renderMatrix;
    bool m_followAncestor = false;
    int32_t m_levels = 0;
};
