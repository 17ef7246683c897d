/*
 * Turns the clips of a skinned node into bone poses and skin matrices. Construction checks the
 * scene data first, then expands the bone records into trees, binds tracks to those bones and, for
 * processor skinning, groups the influences by vertex. Each Update clears the bone sums, advances
 * the active tracks, lets each add its share of the pose to the bones it drives, and then walks
 * the trees from the roots to build world and skin matrices. SkinVertices applies the latest skin
 * matrices. Tracks point into both the bone trees and the scene data, so neither may go away
 * before them.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/skeletal_animator.h"

namespace {

// A weight at or below this counts as no contribution. It also keeps Update from dividing by a sum
// that is almost 0.
constexpr float kWeightEpsilon = 0.0001f;

cVector3 Lerp(const cVector3& a, const cVector3& b, float f)
{
    return a + (b - a) * f;
}

// Depth-first with a parent before its children, so when several bones carry the same id the first
// one in that order is found.
cSkeletalBone* FindBoneById(const std::vector<std::unique_ptr<cSkeletalBone>>& bones, uint32_t id)
{
    for (const auto& bone : bones) {
        if (bone->record.boneId == id)
            return bone.get();
        if (cSkeletalBone* found = FindBoneById(bone->children, id))
            return found;
    }
    return nullptr;
}

// Neither the index nor the recursion is checked here: WalkBones must have accepted the ranges
// first, since a cycle would recurse without end.
std::unique_ptr<cSkeletalBone> BuildBone(const cGSceneData& data, uint32_t index)
{
    auto bone = std::make_unique<cSkeletalBone>();
    bone->record = data.bones[index];
    for (uint32_t child = bone->record.children.first; child < bone->record.children.end; ++child)
        bone->children.push_back(BuildBone(data, child));
    return bone;
}

// Copies only the record and the children. Sums and weights keep their zero defaults, which is
// what puts the copy at its rest pose.
std::unique_ptr<cSkeletalBone> CopyBone(const cSkeletalBone& source)
{
    auto bone = std::make_unique<cSkeletalBone>();
    bone->record = source.record;
    for (const auto& child : source.children)
        bone->children.push_back(CopyBone(*child));
    return bone;
}

// Bone trees are copied per path, so child ranges shared between bones multiply the tree and
// every walk over it recurses once per level; beyond these bounds the data is refused.
constexpr uint32_t kMaxBones = 65536;
constexpr uint32_t kMaxDepth = 1024;

enum class eBoneGraph { kSound, kCycle, kTooDeep, kTooLarge };

struct cBoneWalk {
    const cGSceneData& data;
    std::vector<uint8_t> state;     // 0 new, 1 on the current path, 2 done
    std::vector<uint32_t> sizes;    // done bones: expanded subtree size, held at kMaxBones + 1
    std::vector<uint32_t> heights;  // done bones: levels of the subtree, the bone's own included
    uint32_t links = 0;             // child-range entries read; each is a bone of the tree
};

// Depth-first over a child range whose bones sit at `level`; a bone met again on its own path
// closes a cycle. Done bones are not walked again, so shared subtrees cost one walk, and the
// walk ends once it has read more entries than a tree may hold. `size` and `height` describe
// the range's expanded trees.
eBoneGraph WalkBones(cBoneWalk& walk, const cGSceneRange& range, uint32_t level, uint32_t& size, uint32_t& height)
{
    size = height = 0;
    for (uint32_t i = range.first; i < range.end; ++i) {
        if (++walk.links > kMaxBones)
            return eBoneGraph::kTooLarge;
        if (i >= walk.data.bones.size() || walk.state[i] == 1)
            return eBoneGraph::kCycle;  // a range past the records is refused by the loader already
        if (walk.state[i] == 0) {
            if (level >= kMaxDepth)
                return eBoneGraph::kTooDeep;
            walk.state[i] = 1;
            uint32_t childSize = 0, childHeight = 0;
            const eBoneGraph result = WalkBones(walk, walk.data.bones[i].children, level + 1, childSize, childHeight);
            if (result != eBoneGraph::kSound)
                return result;
            // Sizes count a shared bone once per parent. With 16 pairs of bones, each bone listing
            // the next pair as its children, 32 records expand to 2 + 4 + ... + 65536 = 131070
            // bones, so the range is refused although few entries were read.
            walk.sizes[i] = std::min(childSize + 1, kMaxBones + 1);
            walk.heights[i] = childHeight + 1;
            walk.state[i] = 2;
        }
        // A finished bone can turn up again at a deeper level than the one it was walked from. A
        // subtree of 3 levels is accepted at level 0, but at level 1022 it would reach 1022 + 3 =
        // 1025 levels and is refused without another walk.
        if (level + walk.heights[i] > kMaxDepth)
            return eBoneGraph::kTooDeep;
        // Both operands are at most kMaxBones + 1, so the addition cannot wrap, and the cap still
        // leaves an oversized total above the limit.
        size = std::min(size + walk.sizes[i], kMaxBones + 1);
        if (size > kMaxBones)
            return eBoneGraph::kTooLarge;
        height = std::max(height, walk.heights[i]);
    }
    return eBoneGraph::kSound;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything.
void ForEachBone(std::vector<std::unique_ptr<cSkeletalBone>>& bones, void (*f)(cSkeletalBone&))
{
    for (auto& bone : bones) {
        f(*bone);
        ForEachBone(bone->children, f);
    }
}

}  // namespace

void cSkeletalBone::ClearSums()
{
    scaleSum = {};
    translationSum = {};
    // Four zeros rather than the identity rotation: weighted quaternions are added to this, and a
    // starting w of 1 would pull the sum towards no rotation.
    rotationSum = cQuaternion{0.0f, 0.0f, 0.0f, 0.0f};
    scaleWeight = translationWeight = rotationWeight = 0.0f;
    dirty = false;
}

// ---- cAnimationTrack ---------------------------------------------------------------------------

cAnimationTrack::cAnimationTrack(const cGSceneData& data, const cGSceneMeshNode& node, const cGSceneClip& clip,
                                 const std::vector<std::unique_ptr<cSkeletalBone>>& roots)
    : m_clip(clip)
{
    if (const cGSceneSkin* skin = data.GetSkin(node)) {
        for (uint32_t c = skin->channels.first; c < skin->channels.end; ++c) {
            const cGSceneChannel& channel = data.channels[c];
            cChannelBinding binding;
            // The binding keeps a raw pointer to a bone of these trees. That is why a copied
            // skeleton builds its own tracks instead of copying the source's, which would drive
            // the source's bones.
            binding.bone = FindBoneById(roots, channel.boneId);
            if (binding.bone == nullptr)
                continue;
            if (!channel.scaleKeys.IsEmpty())
                binding.scaleKeys = &data.vectors3[channel.scaleKeys.first];
            if (!channel.rotationKeys.IsEmpty())
                binding.rotationKeys = &data.vectors4[channel.rotationKeys.first];
            if (!channel.translationKeys.IsEmpty())
                binding.translationKeys = &data.vectors3[channel.translationKeys.first];
            m_bindings.push_back(binding);
        }
    }
    m_keyCount = node.keyTimes.Size();
    m_keyTimes = m_keyCount > 0 ? &data.keyTimes[node.keyTimes.first] : nullptr;
    // Each end becomes the first key at or after the clip's time, or the last key if there is
    // none. With keys at 0, 0.5, 1 and 1.5, a clip from 0.4 to 1.2 gets start key 1 and end key 3.
    // With fewer than two keys both stay 0.
    if (m_keyCount > 1) {
        const uint32_t last = m_keyCount - 1;
        while (m_startKey < last && m_keyTimes[m_startKey] < clip.start)
            ++m_startKey;
        while (m_endKey < last && m_keyTimes[m_endKey] < clip.end)
            ++m_endKey;
    }
}

void cAnimationTrack::RestartKeys(float time)
{
    m_previousKey = m_nextKey = m_startKey;
    while (m_nextKey < m_endKey && KeyTime(m_nextKey) < time) {
        m_previousKey = m_nextKey;
        ++m_nextKey;
    }
}

void cAnimationTrack::Start(const cPlayRequest& request, uint32_t layer, float duration)
{
    m_targetWeight = request.weight;
    m_weight = 0.0f;
    m_layer = layer;
    m_fadeIn = request.fadeIn;
    m_fadeOut = request.fadeOut;
    m_loop = request.loop;
    m_state = kFadingIn;
    m_elapsed = 0.0f;
    m_time = 0.0f;
    m_duration = duration;
    RestartKeys(0.0f);
}

void cAnimationTrack::FadeOut()
{
    // Repeated stops must not restart the fade timer, or a track stopped every frame would never
    // finish.
    if (m_state == kFadingOut || m_state == kFinished)
        return;
    m_state = kFadingOut;
    // m_elapsed times the current fade, while m_time is the position in the clip. Only the timer
    // is reset, so the motion carries on while the track fades.
    m_elapsed = 0.0f;
}

void cAnimationTrack::Advance(float dt)
{
    m_elapsed += dt;
    m_time += dt;
    if (m_state == kFadingIn) {
        // A fade time of 0 completes its step at once (0 / 0 would make the weight NaN).
        m_weight = m_fadeIn > 0.0f ? std::min(m_weight + dt / m_fadeIn, m_targetWeight) : m_targetWeight;
        if (m_elapsed >= m_fadeIn)
            m_state = kPlaying;
    } else if (m_state == kFadingOut) {
        // The weight falls by 1 / m_fadeOut per second whatever it started from. With a fade of
        // 0.5 seconds, a track at weight 0.5 reaches 0 after 0.25 seconds but stays active until
        // the full 0.5 have passed.
        m_weight = m_fadeOut > 0.0f ? std::max(m_weight - dt / m_fadeOut, 0.0f) : 0.0f;
        if (m_elapsed >= m_fadeOut)
            m_state = kFinished;
    }
}

void cAnimationTrack::Sample(float normalizedWeight)
{
    m_normalizedWeight = normalizedWeight;
    // Tracks always repeat while active; the request's loop flag does not end them. A length of
    // 0 (or below) set for the name holds the clip at its start instead of making the pose NaN.
    const bool timed = m_duration > 0.0f;
    // With a length of 2, time 5 wraps to 1. The key search below only moves forward, so the pair
    // has to be taken back after a wrap.
    if (timed && m_time >= m_duration) {
        m_time = std::fmod(m_time, m_duration);
        RestartKeys(m_time);
    }
    const float startTime = KeyTime(m_startKey), endTime = KeyTime(m_endKey);
    // Stretches the clip's key range over the track's duration, so the duration sets the playback
    // speed: for keys from 10 to 20 and a duration of 2, time 0.5 gives k = 12.5.
    const float k = startTime + (endTime - startTime) * (timed ? m_time / m_duration : 0.0f);
    while (m_nextKey < m_endKey && k > KeyTime(m_nextKey)) {
        m_previousKey = m_nextKey;
        ++m_nextKey;
    }
    // The pair is one and the same key until the position passes the start key; the division would
    // then be 0 / 0.
    const float f = m_previousKey == m_nextKey
                        ? 0.0f
                        : (k - KeyTime(m_previousKey)) / (KeyTime(m_nextKey) - KeyTime(m_previousKey));
    const float w = normalizedWeight;
    // Rotation, scale and translation keep separate weights because a track may have keys for only
    // some of them. The share that a track leaves out is filled from the rest pose in
    // BlendBoneLocal.
    for (const cChannelBinding& binding : m_bindings) {
        cSkeletalBone& bone = *binding.bone;
        if (binding.rotationKeys != nullptr) {
            cQuaternion q;
            binding.rotationKeys[m_previousKey].Slerp(q, binding.rotationKeys[m_nextKey], f);
            bone.rotationSum.x += q.x * w;
            bone.rotationSum.y += q.y * w;
            bone.rotationSum.z += q.z * w;
            bone.rotationSum.w += q.w * w;
            bone.rotationWeight += w;
            bone.dirty = true;
        }
        if (binding.scaleKeys != nullptr) {
            bone.scaleSum += Lerp(binding.scaleKeys[m_previousKey], binding.scaleKeys[m_nextKey], f) * w;
            bone.scaleWeight += w;
            bone.dirty = true;
        }
        if (binding.translationKeys != nullptr) {
            bone.translationSum +=
                Lerp(binding.translationKeys[m_previousKey], binding.translationKeys[m_nextKey], f) * w;
            bone.translationWeight += w;
            bone.dirty = true;
        }
    }
}

// ---- cSkeletalSkeleton -------------------------------------------------------------------------

cSkeletalSkeleton::cSkeletalSkeleton(const cGSceneData& data, const cGSceneMeshNode& node, bool softwareSkinning)
    : m_data(&data), m_node(&node), m_softwareSkinning(softwareSkinning)
{
    m_activeTracks.reserve(8);
    m_skin = data.GetSkin(node);
    if (m_skin == nullptr) {
        ENGINE_LOG(2, "skeleton %s: the node has no skin", data.GetString(node.name));
        return;
    }
    if (!Validate())
        return;
    // From here the order matters: the bone table takes its length from the skin matrices and its
    // pointers from the trees, and the tracks bind to the finished bones. A refused skeleton stops
    // before this with no tracks, so Play finds nothing and Update returns false.
    m_valid = true;
    for (uint32_t i = m_skin->rootBones.first; i < m_skin->rootBones.end; ++i)
        m_roots.push_back(BuildBone(data, i));
    m_skinMatrices.assign(m_skin->bindRecords.Size(), kIdentityMatrix);
    BuildBoneTables();
    BuildTracks();
    BuildInfluences();
}

// The scene data is shared and the trees are copied. The skin matrices come over with the source's
// values and stay so until Update computes a pose; only the bones' world matrices are rebuilt from
// the rest pose.
cSkeletalSkeleton::cSkeletalSkeleton(const cSkeletalSkeleton& other)
    : m_data(other.m_data),
      m_node(other.m_node),
      m_skin(other.m_skin),
      m_valid(other.m_valid),
      m_softwareSkinning(other.m_softwareSkinning),
      m_skinMatrices(other.m_skinMatrices)
{
    m_activeTracks.reserve(8);
    if (!m_valid)
        return;
    for (const auto& root : other.m_roots)
        m_roots.push_back(CopyBone(*root));
    BuildBoneTables();
    BuildTracks();
    for (auto& root : m_roots)
        BuildMatrices(*root, kIdentityMatrix, true);
    BuildInfluences();
}

// Later code indexes without bounds checks on the strength of these tests: BuildInfluences by
// vertex, Sample by key and BuildBone by child range. A new use of the scene data that relies on a
// bound needs its test here.
bool cSkeletalSkeleton::Validate() const
{
    const cGSceneData& data = *m_data;
    const char* name = data.GetString(m_node->name);
    const uint32_t vertexCount = m_node->VertexCount();
    for (uint32_t b = m_skin->bindRecords.first; b < m_skin->bindRecords.end; ++b) {
        const cGSceneRange& range = data.bindRecords[b].influences;
        for (uint32_t i = range.first; i < range.end; ++i)
            if (data.influences[i].vertex >= vertexCount) {
                ENGINE_LOG(2, "skeleton %s: influence vertex %u outside the node's %u vertices", name,
                           data.influences[i].vertex, vertexCount);
                return false;
            }
    }
    const uint32_t keyCount = m_node->keyTimes.Size();
    for (uint32_t c = m_skin->channels.first; c < m_skin->channels.end; ++c) {
        const cGSceneChannel& channel = data.channels[c];
        // An empty range is accepted and means that the channel has no such keys; a longer one is
        // accepted too, and its extra keys are not read.
        for (const cGSceneRange* range : {&channel.scaleKeys, &channel.rotationKeys, &channel.translationKeys})
            if (!range->IsEmpty() && range->Size() < keyCount) {
                ENGINE_LOG(2, "skeleton %s: channel of bone %u has %u keys for %u key times", name, channel.boneId,
                           range->Size(), keyCount);
                return false;
            }
    }
    cBoneWalk walk{data, std::vector<uint8_t>(data.bones.size(), 0), std::vector<uint32_t>(data.bones.size(), 0),
                   std::vector<uint32_t>(data.bones.size(), 0)};
    uint32_t size = 0, height = 0;
    switch (WalkBones(walk, m_skin->rootBones, 0, size, height)) {
    case eBoneGraph::kCycle: ENGINE_LOG(2, "skeleton %s: bone child ranges form a cycle", name); return false;
    case eBoneGraph::kTooDeep:
        ENGINE_LOG(2, "skeleton %s: bones nested deeper than %u levels", name, kMaxDepth);
        return false;
    case eBoneGraph::kTooLarge:
        ENGINE_LOG(2, "skeleton %s: bone child ranges make more than %u bones", name, kMaxBones);
        return false;
    case eBoneGraph::kSound: break;
    }
    return true;
}

void cSkeletalSkeleton::BuildBoneTables()
{
    m_bonesByIndex.assign(m_skinMatrices.size(), nullptr);
    struct cWalk {
        static void Enter(std::vector<cSkeletalBone*>& table, std::vector<std::unique_ptr<cSkeletalBone>>& bones)
        {
            for (auto& bone : bones) {
                // A bone's index selects the skin matrix it drives. A bone with an index past the
                // table still moves its children but drives no matrix, and of two bones with the
                // same index the later one in the walk is kept.
                if (bone->record.boneIndex < table.size())
                    table[bone->record.boneIndex] = bone.get();
                Enter(table, bone->children);
            }
        }
    };
    cWalk::Enter(m_bonesByIndex, m_roots);
}

void cSkeletalSkeleton::BuildTracks()
{
    m_tracks.clear();
    for (uint32_t c = m_node->clips.first; c < m_node->clips.end; ++c) {
        const cGSceneClip& clip = m_data->clips[c];
        // Of clips that share a name the last one stays. Replacing a track frees it, and
        // m_activeTracks holds raw pointers, so this may run only while no track is active.
        m_tracks[m_data->GetString(clip.name)] = std::make_unique<cAnimationTrack>(*m_data, *m_node, clip, m_roots);
    }
}

void cSkeletalSkeleton::BuildInfluences()
{
    m_influenceStarts.clear();
    m_influences.clear();
    if (!m_softwareSkinning)
        return;
    const uint32_t vertexCount = m_node->VertexCount();
    // A counting sort by vertex. If record 0 influences vertices 0 and 1 and record 1 influences
    // vertex 1, the counts, stored one place up, are 0, 1, 2 and the running sum makes them 0, 1,
    // 3: vertex 0 owns slot 0, vertex 1 owns slots 1 and 2.
    m_influenceStarts.assign(vertexCount + 1, 0);
    for (uint32_t b = m_skin->bindRecords.first; b < m_skin->bindRecords.end; ++b) {
        const cGSceneRange& range = m_data->bindRecords[b].influences;
        for (uint32_t i = range.first; i < range.end; ++i)
            ++m_influenceStarts[m_data->influences[i].vertex + 1];
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        m_influenceStarts[v + 1] += m_influenceStarts[v];
    m_influences.resize(m_influenceStarts[vertexCount]);
    // Next free slot of each vertex. A separate copy is advanced so that m_influenceStarts keeps
    // the range bounds that SkinVertices reads.
    std::vector<uint32_t> fill(m_influenceStarts.begin(), m_influenceStarts.end() - 1);
    for (uint32_t b = m_skin->bindRecords.first; b < m_skin->bindRecords.end; ++b) {
        const cGSceneRange& range = m_data->bindRecords[b].influences;
        for (uint32_t i = range.first; i < range.end; ++i) {
            const cGSceneInfluence& influence = m_data->influences[i];
            m_influences[fill[influence.vertex]++] = {influence.weight, b - m_skin->bindRecords.first};
        }
    }
}

const cAnimationTrack* cSkeletalSkeleton::FindTrack(const std::string& name) const
{
    const auto it = m_tracks.find(name);
    return it != m_tracks.end() ? it->second.get() : nullptr;
}

const cSkeletalBone* cSkeletalSkeleton::FindBoneByIndex(uint32_t index) const
{
    return index < m_bonesByIndex.size() ? m_bonesByIndex[index] : nullptr;
}

bool cSkeletalSkeleton::Play(uint32_t layer, const cPlayRequest& request, float duration)
{
    const auto it = m_tracks.find(request.name);
    if (it == m_tracks.end())
        return false;
    cAnimationTrack* track = it->second.get();
    // A track that is still fading out counts as active as well, so the request does not bring it
    // back; it can be started again once Update has removed it.
    if (std::find(m_activeTracks.begin(), m_activeTracks.end(), track) != m_activeTracks.end())
        return true;
    // The new track joins the list after this call, otherwise it would be faded out along with the
    // others of its layer.
    Stop(layer);
    track->Start(request, layer, duration);
    m_activeTracks.push_back(track);
    return true;
}

void cSkeletalSkeleton::Stop(uint32_t layer)
{
    // Tracks are only told to fade. They stay in the list, and keep contributing, until Update
    // finds them finished.
    for (cAnimationTrack* track : m_activeTracks)
        if (track->GetLayer() == layer)
            track->FadeOut();
}

bool cSkeletalSkeleton::IsLayerActive(uint32_t layer) const
{
    for (const cAnimationTrack* track : m_activeTracks)
        if (track->GetLayer() == layer && track->GetState() != cAnimationTrack::kFinished)
            return true;
    return false;
}

float cSkeletalSkeleton::GetLayerLength(uint32_t layer) const
{
    // Tracks that are fading out count too: during a change from a 3-second clip to a 1-second one
    // the layer reports 3 until the old track is gone.
    float length = 0.0f;
    for (const cAnimationTrack* track : m_activeTracks)
        if (track->GetLayer() == layer)
            length = std::max(length, track->GetDuration());
    return length;
}

const cMatrix& cSkeletalSkeleton::GetBoneMatrix(const std::string& name) const
{
    // A linear search by name on each call. The reference points into the live matrices, so the
    // next computed pose changes what it shows.
    if (m_valid)
        for (uint32_t b = m_skin->bindRecords.first; b < m_skin->bindRecords.end; ++b)
            if (name == m_data->GetString(m_data->bindRecords[b].name))
                return m_skinMatrices[b - m_skin->bindRecords.first];
    return kIdentityMatrix;
}

bool cSkeletalSkeleton::Update(float dt)
{
    // Sample adds to the sums, so what the previous frame left has to be cleared before any track
    // contributes.
    ForEachBone(m_roots, [](cSkeletalBone& bone) { bone.ClearSums(); });
    float weightSum = 0.0f;
    std::vector<cAnimationTrack*>::iterator kept = m_activeTracks.begin();
    for (cAnimationTrack* track : m_activeTracks) {
        track->Advance(dt);
        if (track->GetState() == cAnimationTrack::kFinished)
            continue;
        weightSum += track->GetWeight();
        *kept++ = track;
    }
    m_activeTracks.erase(kept, m_activeTracks.end());
    // The skin matrices are left untouched on this path, so the mesh holds its last pose once the
    // final track has ended.
    if (m_activeTracks.empty() || weightSum <= kWeightEpsilon)
        return false;
    // All tracks must have advanced before any is sampled, as each share depends on the total.
    // Weights 1 and 0.25 become 0.8 and 0.2. A lone track gets a share of 1 even while it fades
    // in, so it does not ease in from the rest pose.
    for (cAnimationTrack* track : m_activeTracks)
        track->Sample(track->GetWeight() / weightSum);
    for (auto& root : m_roots)
        BuildMatrices(*root, kIdentityMatrix, true);
    // Entry i of the table, bind record i of the skin and skin matrix i belong together. The skin
    // matrix is bind x world; an entry without a bone keeps the matrix it had.
    for (uint32_t i = 0; i < m_bonesByIndex.size(); ++i) {
        const cSkeletalBone* bone = m_bonesByIndex[i];
        if (bone != nullptr && bone->dirty)
            m_data->bindRecords[m_skin->bindRecords.first + i].bind.Multiply(m_skinMatrices[i], bone->world);
    }
    return true;
}

void cSkeletalSkeleton::BuildMatrices(cSkeletalBone& bone, const cMatrix& parentWorld, bool force)
{
    if (!force && !bone.dirty) {
        for (auto& child : bone.children)
            BuildMatrices(*child, bone.world, false);
        return;
    }
    const cMatrix local = BlendBoneLocal(bone);
    // The parent's world matrix must be final before its children are visited, since each child
    // multiplies its local matrix by it.
    local.Multiply(bone.world, parentWorld);
    bone.dirty = true;
    for (auto& child : bone.children)
        BuildMatrices(*child, bone.world, true);
}

cMatrix BlendBoneLocal(const cSkeletalBone& bone)
{
    const cGSceneBone& rest = bone.record;
    cQuaternion rotation = rest.restRotation;
    // A weight below 1 means that some active track has no such keys for this bone. If a track
    // with share 0.8 has them and one with share 0.2 does not, the sum is moved 0.2 of the way to
    // the rest rotation; scale and translation likewise add 0.2 of their rest values.
    if (bone.rotationWeight > kWeightEpsilon)
        bone.rotationSum.Slerp(rotation, rest.restRotation, 1.0f - bone.rotationWeight);
    cVector3 scale = rest.restScale;
    if (bone.scaleWeight > kWeightEpsilon)
        scale = bone.scaleSum + rest.restScale * (1.0f - bone.scaleWeight);
    cVector3 translation = rest.restTranslation;
    if (bone.translationWeight > kWeightEpsilon)
        translation = bone.translationSum + rest.restTranslation * (1.0f - bone.translationWeight);
    cMatrix local;
    local.FromQuaternion(rotation);
    local.ScaleRows(scale);
    // Points are row vectors here, so the translation sits in the fourth row, where SkinVertices
    // reads it.
    local.m[12] = translation.x;
    local.m[13] = translation.y;
    local.m[14] = translation.z;
    return local;
}

// Source and target share one stride, with the position first in each vertex. Influence weights
// are applied as stored, without normalising, so they have to add up to 1 in the data for a vertex
// to keep its place under identity matrices.
void cSkeletalSkeleton::SkinVertices(const uint8_t* source, uint8_t* target, uint32_t stride) const
{
    if (m_influences.empty())
        return;
    // Skin matrices are affine in practice: the point transform's divide is then by exactly 1 and
    // the weighted sum of transformed points equals the point transformed by the weighted sum of
    // the matrices, which is one straight 16-float loop per influence instead of a dependent chain.
    bool affine = true;
    for (const cMatrix& m : m_skinMatrices)
        affine = affine && m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f;
    const cMatrix* matrices = m_skinMatrices.data();
    const cInfluence* influences = m_influences.data();
    // The start list has one entry more than there are vertices. It is not empty here, because
    // influences exist, so the subtraction cannot wrap.
    const uint32_t vertexCount = static_cast<uint32_t>(m_influenceStarts.size()) - 1;
    for (uint32_t v = 0; v < vertexCount; ++v, source += stride, target += stride) {
        const uint32_t first = m_influenceStarts[v], end = m_influenceStarts[v + 1];
        // A vertex without influences keeps what the target already holds instead of collapsing to
        // the origin.
        if (first == end)
            continue;
        float in[3];
        std::memcpy(in, source, sizeof(in));
        float out[3] = {0.0f, 0.0f, 0.0f};
        if (affine) {
            float m[16] = {};
            for (uint32_t i = first; i < end; ++i) {
                const float* skin = matrices[influences[i].matrix].m;
                const float w = influences[i].weight;
                for (int k = 0; k < 16; ++k)
                    m[k] += w * skin[k];
            }
            for (int c = 0; c < 3; ++c)
                out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
        } else {
            for (uint32_t i = first; i < end; ++i) {
                const float* m = matrices[influences[i].matrix].m;
                // The divisor differs per matrix here, so each transformed point is divided by its
                // own before it is added; the weight is folded into the same factor.
                const float s = influences[i].weight / (in[0] * m[3] + in[1] * m[7] + in[2] * m[11] + m[15]);
                for (int c = 0; c < 3; ++c)
                    out[c] += s * (in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c]);
            }
        }
        std::memcpy(target, out, sizeof(out));
    }
}
