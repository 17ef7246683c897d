#pragma once
// Skeletal animation of mesh nodes of animation kind 3: every clip of the node becomes a
// blendable track; active tracks fade in and out by weight, their keys are blended per bone
// (rotations as a weighted component-wise quaternion sum, scale and translation linearly),
// bone matrices are built down the hierarchy and skin matrices feed either the device's vertex
// blending or skinning on the processor into the owner's private vertex copy (positions only).
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gscene.h"
#include "engine/render/model_animators.h"

class cModelInstance;

// One section-20 record with its children, world matrix and this frame's blended sums.
struct cSkeletalBone {
    cGSceneBone record;
    std::vector<std::unique_ptr<cSkeletalBone>> children;
    cMatrix world;
    cVector3 scaleSum;
    cVector3 translationSum;
    cQuaternion rotationSum{0.0f, 0.0f, 0.0f, 0.0f};
    float scaleWeight = 0.0f;
    float translationWeight = 0.0f;
    float rotationWeight = 0.0f;
    bool dirty = false;

    void ClearSums();
};

// The bone's local matrix from this frame's sums: a sum whose weight is below 1 has the rest
// pose mixed in by the rest of the weight (rotations by slerp towards the rest rotation).
cMatrix BlendBoneLocal(const cSkeletalBone& bone);

// One clip of the node as a blendable track.
class cAnimationTrack {
public:
    enum : int32_t { kFadingIn = 0, kPlaying = 1, kFadingOut = 2, kFinished = 3 };

    struct cChannelBinding {
        cSkeletalBone* bone = nullptr;
        const cVector3* scaleKeys = nullptr;        // null when the channel has none
        const cQuaternion* rotationKeys = nullptr;  // null when the channel has none
        const cVector3* translationKeys = nullptr;  // null when the channel has none
    };

    // Binds the skin's channels to the bones of `roots` (channels without a bone are left out).
    cAnimationTrack(const cGSceneData& data, const cGSceneMeshNode& node, const cGSceneClip& clip,
                    const std::vector<std::unique_ptr<cSkeletalBone>>& roots);
    virtual ~cAnimationTrack() = default;

    // `duration` from the owner's length map (1.0 when none is set).
    void Start(const cPlayRequest& request, uint32_t layer, float duration);
    void FadeOut();
    void Advance(float dt);
    // Adds this track's pose at `normalizedWeight` into its bones' sums.
    void Sample(float normalizedWeight);

    int32_t GetState() const { return m_state; }
    uint32_t GetLayer() const { return m_layer; }
    float GetWeight() const { return m_weight; }
    float GetTime() const { return m_time; }
    float GetDuration() const { return m_duration; }
    bool GetLoop() const { return m_loop; }
    const cGSceneClip& GetClip() const { return m_clip; }
    uint32_t GetStartKey() const { return m_startKey; }
    uint32_t GetEndKey() const { return m_endKey; }
    const std::vector<cChannelBinding>& GetBindings() const { return m_bindings; }

private:
    float KeyTime(uint32_t index) const { return index < m_keyCount ? m_keyTimes[index] : 0.0f; }
    // The pair restarts at the start key, skipping keys whose time is below `time`.
    void RestartKeys(float time);

    cGSceneClip m_clip;
    std::vector<cChannelBinding> m_bindings;
    int32_t m_state = kFinished;
    uint32_t m_layer = 0;
    bool m_loop = false;
    float m_targetWeight = 1.0f;
    float m_weight = 1.0f;
    float m_fadeIn = 0.0f;
    float m_fadeOut = 0.0f;
    float m_time = 0.0f;
    float m_elapsed = 0.0f;
    float m_duration = 1.0f;
    float m_normalizedWeight = 1.0f;
    const float* m_keyTimes = nullptr;
    uint32_t m_keyCount = 0;
    uint32_t m_startKey = 0;
    uint32_t m_endKey = 0;
    uint32_t m_previousKey = 0;
    uint32_t m_nextKey = 0;
};

// The skeleton of one mesh node and its tracks. The scene data must outlive the animator.
class cSkeletalSkeleton {
public:
    // Builds bones, tracks and (with `softwareSkinning`) the influence lists. Damaged data (an
    // influence vertex outside the node, a key range shorter than the node's key-time list, bone
    // child ranges that form a cycle, nest deeper than 1024 levels or copy out to more than 65536
    // bones) is refused with an error line: the skeleton stays empty.
    cSkeletalSkeleton(const cGSceneData& data, const cGSceneMeshNode& node, bool softwareSkinning);
    // A deep copy with no active tracks, bones back at their rest pose, own influence lists.
    cSkeletalSkeleton(const cSkeletalSkeleton& other);
    cSkeletalSkeleton& operator=(const cSkeletalSkeleton&) = delete;

    bool IsValid() const { return m_valid; }
    const cGSceneMeshNode* GetNode() const { return m_node; }

    // Starts the track, fading out the layer's others. False for an unknown name; a track that
    // is already active is left as it is.
    bool Play(uint32_t layer, const cPlayRequest& request, float duration);
    void Stop(uint32_t layer);
    // Advances, blends and rebuilds the matrices. True when a new pose was computed.
    bool Update(float dt);
    bool IsPlaying() const { return !m_activeTracks.empty(); }
    bool IsLayerActive(uint32_t layer) const;
    float GetLayerLength(uint32_t layer) const;
    // The skin matrix of the first bind record of that name; the identity otherwise.
    const cMatrix& GetBoneMatrix(const std::string& name) const;

    // Positions of influenced vertices = sum of weight x (source position x skin matrix), written
    // into the first three floats of each `stride`-byte target vertex; others stay as they are.
    // Both arrays hold the node's vertex range.
    void SkinVertices(const uint8_t* source, uint8_t* target, uint32_t stride) const;
    bool HasInfluences() const { return !m_influences.empty(); }

    const std::vector<cMatrix>& GetSkinMatrices() const { return m_skinMatrices; }
    const std::vector<std::unique_ptr<cSkeletalBone>>& GetRoots() const { return m_roots; }
    const std::vector<cAnimationTrack*>& GetActiveTracks() const { return m_activeTracks; }
    const cAnimationTrack* FindTrack(const std::string& name) const;
    const cSkeletalBone* FindBoneByIndex(uint32_t index) const;

private:
    struct cInfluence {
        float weight;
        uint32_t matrix;  // index into the skin matrices
    };

    bool Validate() const;
    void BuildBoneTables();
    void BuildTracks();
    void BuildInfluences();
    // Rest pose for bones without contributions; world = local x parent world.
    void BuildMatrices(cSkeletalBone& bone, const cMatrix& parentWorld, bool force);

    const cGSceneData* m_data;
    const cGSceneMeshNode* m_node;
    const cGSceneSkin* m_skin = nullptr;
    bool m_valid = false;
    bool m_softwareSkinning = false;
    std::vector<std::unique_ptr<cSkeletalBone>> m_roots;
    std::vector<cMatrix> m_skinMatrices;
    std::vector<cSkeletalBone*> m_bonesByIndex;
    // The influences of vertex v are m_influences[m_influenceStarts[v] .. m_influenceStarts[v + 1]),
    // in bind-record order; both empty unless skinning on the processor.
    std::vector<uint32_t> m_influenceStarts;
    std::vector<cInfluence> m_influences;
    std::map<std::string, std::unique_ptr<cAnimationTrack>> m_tracks;
    std::vector<cAnimationTrack*> m_activeTracks;
};

// The device can blend with at least 4 matrices and 80 matrix indices; otherwise skinned nodes
// are skinned on the processor into the owner's private vertex copy.
bool CanBlendInHardware();

// The animator of mesh nodes of kind 3. Its clip fields (current clip, name, time, length) stay
// empty and 0; a clip's duration is the length map's value for its name, 1 second when none is
// set, and tracks repeat while active whatever their loop flag.
class cSkeletalAnimator : public cModelAnimator {
public:
    // Reads the owner's node; an owner without a skinned node, or a refused skeleton, animates
    // nothing.
    explicit cSkeletalAnimator(cModelInstance& owner);
    cSkeletalAnimator(cModelInstance& owner, const cSkeletalAnimator& source);

    bool NeedsPrivateVertices() const override { return !CanBlendInHardware(); }
    bool IsLooped() const override { return true; }
    bool IsLayerActive(uint32_t layer) const override;
    float GetLayerLength(uint32_t layer) const override;
    const cMatrix& GetBoneMatrix(const std::string& name) const override;
    void SetTime(float) override {}
    void Update(float dt) override;
    bool Play(uint32_t layer, const cPlayRequest& request) override;
    void Resume() override {}
    void Stop(uint32_t layer) override;
    void BeforeDraw(cResource* effect) override;
    std::unique_ptr<cModelAnimator> Clone(cModelInstance& owner) const override;

    // Null when the owner had no skinned node or its skeleton was refused.
    const cSkeletalSkeleton* GetSkeleton() const { return m_skeleton.get(); }
    bool IsSoftwareSkinning() const { return m_softwareSkinning; }

private:
    // The skeleton while the owner still draws the node it was built for: an owner that lost its
    // node (an unknown model name keeps the animator) may have released the scene data.
    cSkeletalSkeleton* Live() const;

    std::unique_ptr<cSkeletalSkeleton> m_skeleton;
    bool m_softwareSkinning = false;
    cResource* m_currentEffect = nullptr;
};

// Makes cModelInstance create a cSkeletalAnimator for nodes of kind 3. Called once at start-up.
void RegisterSkeletalAnimator();
