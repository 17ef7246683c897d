#pragma once
// Animators of a model instance: the common interface with clip selection, the vertex-morph
// animator (mesh nodes of kind 1) and the texture-frame animator (kind 2). The skeletal kind
// comes through SetSkeletalAnimatorFactory. Animators read all data through their owner's mesh
// node each time, so an owner without a node makes them do nothing. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gscene.h"

class cModelInstance;

// What the model render object asks for; morph and texture frames read only the name.
struct cPlayRequest {
    float weight = 1.0f;
    std::string name;
    float fadeIn = 0.3f;
    float fadeOut = 0.3f;
    bool loop = false;
};

class cModelAnimator {
public:
    explicit cModelAnimator(cModelInstance& owner);
    virtual ~cModelAnimator() = default;
    cModelAnimator(const cModelAnimator&) = delete;
    cModelAnimator& operator=(const cModelAnimator&) = delete;

    // The owner must draw from a private copy of the node's vertices.
    virtual bool NeedsPrivateVertices() const { return false; }
    // True only for the texture-frame animator.
    virtual bool IsTextureFrameAnimator() const { return false; }
    virtual bool IsLooped() const = 0;
    virtual bool IsLayerActive(uint32_t /*layer*/) const { return false; }
    virtual float GetLayerLength(uint32_t /*layer*/) const { return 0.0f; }
    virtual const cMatrix& GetBoneMatrix(const std::string& /*name*/) const { return kIdentityMatrix; }
    virtual void SetTime(float seconds) = 0;
    virtual void Update(float dt) = 0;
    // False, changing nothing, when the node has no clip of that name.
    virtual bool Play(uint32_t layer, const cPlayRequest& request) = 0;
    virtual void SetLoop(const std::string& name, bool loop) { m_loops[name] = loop; }
    virtual void ApplyLoop(bool /*loop*/) {}
    virtual void Resume() = 0;
    virtual void Stop(uint32_t layer) = 0;
    // A length in seconds for that animation name, used from its next start.
    virtual void SetLength(const std::string& name, float seconds) { m_lengths[name] = seconds; }
    // Just before the owner draws; the effect is null on the fixed-function path.
    virtual void BeforeDraw(cResource* effect) = 0;
    // A fresh animator of the same kind for another owner: empty maps, no clip.
    virtual std::unique_ptr<cModelAnimator> Clone(cModelInstance& owner) const = 0;

    // Copies the first clip of that name in the owner node's clip range into the current clip.
    bool FindClip(const std::string& name);
    float GetStoredLength(const std::string& name, float fallback) const;
    bool GetStoredLoop(const std::string& name, bool fallback) const;

    cModelInstance& GetOwner() const { return m_owner; }
    const cGSceneClip& GetClip() const { return m_clip; }
    const std::string& GetName() const { return m_name; }
    bool IsPlaying() const { return m_playing; }
    bool IsForward() const { return m_forward; }
    // The render object's running request; texture frames play backwards while it is clear.
    void SetForward(bool forward) { m_forward = forward; }
    float GetTime() const { return m_time; }
    float GetLength() const { return m_length; }

protected:
    // The owner's node and scene, or null when the owner has no node.
    const cGSceneMeshNode* Node() const;
    const cGSceneData* Scene() const;
    void SetLoopBit(bool loop);

    cModelInstance& m_owner;
    std::map<std::string, float> m_lengths;
    std::map<std::string, bool> m_loops;
    cGSceneClip m_clip{};
    std::string m_name;
    bool m_playing = false;
    bool m_forward = true;
    float m_time = 0.0f;
    float m_length = 0.0f;
};

// Kind 1: interpolates positions, normals and texture coordinates between two keys of the node
// into the owner's private vertex copy.
class cMorphAnimator : public cModelAnimator {
public:
    explicit cMorphAnimator(cModelInstance& owner);

    bool NeedsPrivateVertices() const override { return true; }
    bool IsLooped() const override { return (m_clip.flags & cGSceneClip::kLoop) != 0; }
    void SetTime(float seconds) override;
    void Update(float dt) override;
    bool Play(uint32_t layer, const cPlayRequest& request) override;
    void SetLoop(const std::string& name, bool loop) override;
    void ApplyLoop(bool loop) override { SetLoopBit(loop); }
    void Resume() override;
    void Stop(uint32_t) override { m_playing = false; }
    void BeforeDraw(cResource* effect) override;
    std::unique_ptr<cModelAnimator> Clone(cModelInstance& owner) const override;

    uint32_t GetPreviousKey() const { return m_previous; }
    uint32_t GetNextKey() const { return m_next; }
    float GetFactor() const { return m_factor; }

private:
    struct Element {
        uint32_t kind;
        uint32_t offset;  // bytes into the vertex
        uint32_t firstValueRange;
    };
    float KeyTime(uint32_t key) const;
    void RestartKeySearch() { m_previous = m_next = m_first; }
    void Advance(float keyTime);

    std::vector<Element> m_elements;
    uint32_t m_changeMask = 0;
    // Key indices relative to the node's first key.
    bool m_hasKeys = false;
    uint32_t m_first = 0;
    uint32_t m_last = 0;
    uint32_t m_previous = 0;
    uint32_t m_next = 0;
    float m_factor = 0.0f;
    bool m_dirty = false;
};

// Kind 2: moves the texture over a grid of frames through the owner's texture offset.
class cTextureFrameAnimator : public cModelAnimator {
public:
    explicit cTextureFrameAnimator(cModelInstance& owner)
        : cModelAnimator(owner)
    {
    }

    bool IsTextureFrameAnimator() const override { return true; }
    bool IsLooped() const override { return (m_clip.flags & cGSceneClip::kLoop) != 0; }
    void SetTime(float seconds) override;
    void Update(float dt) override;
    bool Play(uint32_t layer, const cPlayRequest& request) override;
    void ApplyLoop(bool loop) override { SetLoopBit(loop); }
    void Resume() override { m_playing = true; }
    void Stop(uint32_t) override { m_playing = false; }
    void BeforeDraw(cResource*) override {}
    std::unique_ptr<cModelAnimator> Clone(cModelInstance& owner) const override;

    uint32_t GetFrame() const { return m_frame; }

private:
    // Frame number of a clip position; never below 0.
    uint32_t FrameAt(float ratio) const;
    void ApplyFrame();

    uint32_t m_frame = 0;
};

// Kind 3 animators are made by the skeletal animation code once it registers its factory;
// until then skinned nodes get no animator.
using tModelAnimatorFactory = std::unique_ptr<cModelAnimator> (*)(cModelInstance& owner);
void SetSkeletalAnimatorFactory(tModelAnimatorFactory factory);
// The animator for a node's kind, or null (no animation, unknown kind, no skeletal factory).
std::unique_ptr<cModelAnimator> CreateModelAnimator(uint32_t kind, cModelInstance& owner);
