/*
 * Connects a model instance to its skeleton: play, stop and query calls reach the skeleton only
 * while Live() confirms that the owner still shows the node it was built for. Update advances the
 * tracks and flags changed positions; BeforeDraw then delivers the pose, either by writing skinned
 * positions into the owner's vertex copy or by setting the device's blend matrices.
 * CanBlendInHardware picks between the two and has to give the same answer throughout, because the
 * constructor builds the influence lists or leaves them out by it.
 */
#include "engine/render/skeletal_animator.h"

#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/graphics.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_globals.h"

namespace {

std::unique_ptr<cModelAnimator> MakeSkeletalAnimator(cModelInstance& owner)
{
    return std::make_unique<cSkeletalAnimator>(owner);
}

}  // namespace

bool CanBlendInHardware()
{
    const cGpuCaps& caps = GetGraphics()->GetCaps();
    return caps.MaxVertexBlendMatrices >= 4 && caps.MaxVertexBlendMatrixIndex >= 80;
}

void RegisterSkeletalAnimator()
{
    SetSkeletalAnimatorFactory(MakeSkeletalAnimator);
}

cSkeletalAnimator::cSkeletalAnimator(cModelInstance& owner)
    : cModelAnimator(owner)
{
    const cGSceneData* scene = Scene();
    const cGSceneMeshNode* node = Node();
    if (scene == nullptr || node == nullptr)
        return;
    // Influence lists are requested only for processor skinning. A refused skeleton is dropped
    // here, so a non-null m_skeleton is a valid one.
    auto skeleton = std::make_unique<cSkeletalSkeleton>(*scene, *node, !CanBlendInHardware());
    if (skeleton->IsValid())
        m_skeleton = std::move(skeleton);
}

// The clone gets its own bones and tracks with nothing playing; the software-skinning flag and the
// current effect start afresh too.
cSkeletalAnimator::cSkeletalAnimator(cModelInstance& owner, const cSkeletalAnimator& source)
    : cModelAnimator(owner)
{
    if (source.m_skeleton != nullptr)
        m_skeleton = std::make_unique<cSkeletalSkeleton>(*source.m_skeleton);
}

std::unique_ptr<cModelAnimator> cSkeletalAnimator::Clone(cModelInstance& owner) const
{
    return std::make_unique<cSkeletalAnimator>(owner, *this);
}

cSkeletalSkeleton* cSkeletalAnimator::Live() const
{
    // Nodes are compared by address, so another node with equal contents also counts as gone.
    // After a non-null result, callers may dereference Node() and Scene().
    if (m_skeleton == nullptr || Node() != m_skeleton->GetNode() || Scene() == nullptr)
        return nullptr;
    return m_skeleton.get();
}

bool cSkeletalAnimator::IsLayerActive(uint32_t layer) const
{
    const cSkeletalSkeleton* skeleton = Live();
    return skeleton != nullptr && skeleton->IsLayerActive(layer);
}

float cSkeletalAnimator::GetLayerLength(uint32_t layer) const
{
    const cSkeletalSkeleton* skeleton = Live();
    return skeleton != nullptr ? skeleton->GetLayerLength(layer) : 0.0f;
}

const cMatrix& cSkeletalAnimator::GetBoneMatrix(const std::string& name) const
{
    const cSkeletalSkeleton* skeleton = Live();
    return skeleton != nullptr ? skeleton->GetBoneMatrix(name) : kIdentityMatrix;
}

bool cSkeletalAnimator::Play(uint32_t layer, const cPlayRequest& request)
{
    cSkeletalSkeleton* skeleton = Live();
    if (skeleton == nullptr || skeleton->FindTrack(request.name) == nullptr)
        return false;
    // The clip record's own length is not used.
    skeleton->Play(layer, request, GetStoredLength(request.name, 1.0f));
    m_playing = true;
    return true;
}

void cSkeletalAnimator::Stop(uint32_t layer)
{
    if (cSkeletalSkeleton* skeleton = Live())
        skeleton->Stop(layer);
}

void cSkeletalAnimator::Update(float dt)
{
    cSkeletalSkeleton* skeleton = Live();
    if (skeleton == nullptr)
        return;
    const cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
    if (!skeleton->IsPlaying() && (copy == nullptr || !copy->IsContentsLost()))
        return;
    // The skeleton drops tracks that have finished fading, so m_playing is read afterwards and
    // turns false in the same call that ends the last track.
    const bool posed = skeleton->Update(dt);
    m_playing = skeleton->IsPlaying();
    if (!posed)
        return;
    m_owner.SetChangeFlags(cModelInstance::kPositionsChanged);
    if (m_owner.GetShaderEffect() != nullptr)
        return;
    // The copy is a static buffer: it keeps its contents over a reset and its contents-lost flag
    // never rises, so there is nothing to clear here.
    if (!CanBlendInHardware())
        m_softwareSkinning = true;
}

void cSkeletalAnimator::BeforeDraw(cResource* effect)
{
    const cSkeletalSkeleton* skeleton = Live();
    if (skeleton == nullptr)
        return;
    const cGSceneData& scene = *Scene();
    const cGSceneMeshNode& node = *Node();
    // Set by the first computed pose and not cleared afterwards, so from then on each draw skins
    // again, whether or not the pose moved.
    if (m_softwareSkinning) {
        cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
        // The copy holds the node's range; a shorter one would be written past its end.
        if (copy != nullptr && copy->GetCount() >= node.VertexCount()) {
            uint8_t* target = static_cast<uint8_t*>(copy->Lock(0, 0, 0));
            // The source is the scene's own vertices, not the copy, so a pose never builds on the
            // result of the previous frame.
            const uint8_t* source = static_cast<const uint8_t*>(LockMeshNodeVertices(scene, node, 1));
            if (target != nullptr && source != nullptr)
                skeleton->SkinVertices(source, target, copy->GetStride());
            if (source != nullptr)
                UnlockMeshNodeVertices(scene, node);
            if (target != nullptr)
                copy->Unlock();
        }
    }
    if (effect != nullptr) {
        // Only the first effect refreshes the geometry; a change from one effect to another just
        // updates the pointer.
        if (effect != m_currentEffect) {
            if (m_currentEffect == nullptr)
                m_owner.RefreshGeometry();
            m_currentEffect = effect;
        }
        // Effects are inert here (the shader pipeline is never on): there is no "g_Bones"
        // parameter to receive the skin matrices.
        return;
    }
    if (CanBlendInHardware()) {
        cGraphics* graphics = GetGraphics();
        graphics->SetVertexBlend(true);
        const cMatrix& world = GetRenderGlobals().world;
        // Matrix i belongs to bind record i and is followed by the world matrix. A newly built
        // skeleton holds identities here, so before its first pose each slot gets the plain world
        // matrix.
        const std::vector<cMatrix>& skin = skeleton->GetSkinMatrices();
        for (size_t i = 0; i < skin.size(); ++i)
            graphics->SetWorldMatrixN(static_cast<int>(i), skin[i] * world);
    }
}
