#pragma once
// The render object of a "magic_emitter" object: one particle-kit emitter duplicated from a
// "ptc" resource, played through the animation operations under the emitter's lower-cased name,
// moved with its owner every frame, stepped by the kit and drawn in batches of at most 200
// particles on the device's shared quad indices. Every kit call is made inside the kit lock;
// no resource is acquired or released while it is held.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/render_object.h"
#include "engine/resources/resource.h"
#include "platform/particlekit/magic.h"

class cMaterial;
class cStream;
class MagicEmitterResource;

class MagicEmitterRender : public cRenderObject {
public:
    // At most this many vertices (200 particles) go into one draw.
    static constexpr uint32_t kBatchVertices = 800;
    // The record's format word.
    static constexpr uint32_t kRecordFormat = 1;

    MagicEmitterRender();
    // Unloads the kit emitter, then releases the textures and the "ptc" resource.
    ~MagicEmitterRender() override;

    // The "emitter" property. Holds the "ptc" resource of that name (releasing the one held); an
    // unknown name stops there and keeps the current emitter. Otherwise the current emitter is
    // unloaded and replaced by a duplicate of the resource's first one (none when the file was
    // refused), and the textures are looked up again.
    void SetEmitter(const std::string& name);
    // "sim_over_parent": the emitter moves and draws in the space of the ancestor `count` parent
    // steps above the owner (the owner itself for 0 or less, the topmost one past the root).
    void SetAncestorMode(int32_t count);
    bool IsAncestorMode() const { return m_ancestorMode; }
    int32_t GetAncestorCount() const { return m_ancestorCount; }

    // An emitter exists, is active and inside its visible interval.
    bool IsPlaying() const;

    // Writes the emitter record at the stream's position and moves past it: format, active and,
    // when active, position, loop, interrupt, the kit state's size and the kit state. The format
    // and the position are byte-swapped under the swap switch, the size is not.
    void SaveState(cStream& stream);
    // Reads a record written by SaveState from the stream's position and moves past what it read.
    // An inactive record stops the emitter; an active one sets position, loop and interrupt, runs
    // an update by 0 and loads the kit state. The active flag is never raised: the emitter shows
    // once it is played or resumed. False (what was read before staying applied) when the record
    // is cut short, its size runs past the stream's end (logged) or the kit refuses its state
    // (logged "ENGINE_VERIFY FAILED: ret != MAGIC_ERROR").
    bool LoadState(cStream& stream);

    // The animation operations. Names are compared, as given, with the emitter's name lower-cased.
    float GetAnimationLength() const override;
    float GetAnimationTime() const override;
    // The emitter's name restarts it (the next update leaves the kit alone); "interrupt" lets the
    // live particles finish and emits no more; other names do nothing.
    void PlayAnimation(const std::string& name) override;
    // Only sets the loop mode, under the emitter's name.
    void PlayAnimationToggle(const std::string& name, bool on) override;
    // Interrupt off; restarts an emitter that is not active or outside its interval.
    void ResumeAnimation() override;
    void SetAnimationLoop(const std::string& name, bool loop) override;
    // Seconds and fractions of the duration; the kit clamps to 0..duration (NaN: 0).
    void SetAnimationTime(float seconds) override;
    void SetAnimationProgress(float fraction) override;
    void StopAnimation() override;
    bool IsAnyAnimationPlaying() const override { return IsPlaying(); }
    bool IsAnimationPlaying(const std::string& name) const override;
    bool IsCurrentAnimation(const std::string& name) const override;
    const std::string& GetAnimationName() const override;
    bool IsAnimationLooped() const override;
    // While active and inside the interval: the kit's lists, depth writes off, colours limited by
    // the owner's world colour, at the owner's world z.
    void Render() override;
    // Places the emitter from the owner (or its place in the ancestor's space) and steps the kit
    // while active. The first update after creation or a restart does nothing.
    void Update(float dt) override;
    void UpdateBounds() override {}
    void SetModel(const std::string&) override {}
    void SetAnimationLength(const std::string&, float) override {}
    void SetTextureOffset(float, float) override {}

    tMagicEmitter GetKitEmitter() const { return m_emitter; }
    bool IsActive() const { return m_active; }
    bool IsSkippingNextUpdate() const { return m_skipNextUpdate; }
    // One entry per kit texture in the walk's order; an entry stays empty for an unknown name.
    const std::vector<cResourceHandle>& GetTextures() const { return m_textures; }
    const cResourceHandle& GetEffect() const { return m_effect; }

private:
    // The kit lock is held by the callers of these.
    bool IsOwnName(const std::string& name) const;
    void Restart();
    void Place();
    // The ancestor `m_ancestorCount` parent steps above the owner, the owner itself without
    // ancestor mode.
    cRenderOwner* Ancestor() const;
    // The texture names of every particles type, in the walk's order.
    std::vector<std::string> CollectTextureNames() const;
    // Releases the old textures and looks the names up (outside the kit lock).
    void LoadTextures(const std::vector<std::string>& names);
    void DrawVertices(uint32_t count, bool textured);

    cResourceHandle m_effect;
    std::vector<cResourceHandle> m_textures;
    // Made at the first draw (on the main thread) and again after every change of textures.
    std::unique_ptr<cMaterial> m_material;
    bool m_active = false;
    tMagicEmitter m_emitter = 0;
    std::string m_name;  // the kit's emitter name, lower-cased
    cDirectXVertexBuffer m_vertexBuffer;
    bool m_skipNextUpdate = true;
    bool m_ancestorMode = false;
    int32_t m_ancestorCount = 0;
};
