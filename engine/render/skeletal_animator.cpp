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
    auto skeleton = std::make_unique<cSkeletalSkeleton>(*scene, *node, !CanBlendInHardware());
    if (skeleton->IsValid())
        m_skeleton = std::move(skeleton);
}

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

bool cSkeletalAnimator::IsLayerActive(uint32_t layer) const
{
    return m_skeleton != nullptr && m_skeleton->IsLayerActive(layer);
}

float cSkeletalAnimator::GetLayerLength(uint32_t layer) const
{
    return m_skeleton != nullptr ? m_skeleton->GetLayerLength(layer) : 0.0f;
}

const cMatrix& cSkeletalAnimator::GetBoneMatrix(const std::string& name) const
{
    return m_skeleton != nullptr ? m_skeleton->GetBoneMatrix(name) : kIdentityMatrix;
}

bool cSkeletalAnimator::Play(uint32_t layer, const cPlayRequest& request)
{
    if (m_skeleton == nullptr || m_skeleton->FindTrack(request.name) == nullptr)
        return false;
    // The clip record's own length is not used.
    m_skeleton->Play(layer, request, GetStoredLength(request.name, 1.0f));
    m_playing = true;
    return true;
}

void cSkeletalAnimator::Stop(uint32_t layer)
{
    if (m_skeleton != nullptr)
        m_skeleton->Stop(layer);
}

void cSkeletalAnimator::Update(float dt)
{
    if (m_skeleton == nullptr)
        return;
    const cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
    if (!m_skeleton->IsPlaying() && (copy == nullptr || !copy->IsContentsLost()))
        return;
    const bool posed = m_skeleton->Update(dt);
    m_playing = m_skeleton->IsPlaying();
    if (!posed)
        return;
    m_owner.SetChangeFlags(cModelInstance::kPositionsChanged);
    if (m_owner.GetShaderEffect() != nullptr)
        return;
    if (!CanBlendInHardware())
        m_softwareSkinning = true;
}

void cSkeletalAnimator::BeforeDraw(cResource* effect)
{
    if (m_skeleton == nullptr)
        return;
    const cGSceneData* scene = Scene();
    const cGSceneMeshNode* node = Node();
    if (m_softwareSkinning && scene != nullptr && node != nullptr) {
        cDirectXVertexBuffer* copy = m_owner.GetVertexCopy();
        // The copy holds the node's range; a shorter one would be written past its end.
        if (copy != nullptr && copy->GetCount() >= node->VertexCount()) {
            uint8_t* target = static_cast<uint8_t*>(copy->Lock(0, 0, 0));
            const uint8_t* source = static_cast<const uint8_t*>(LockMeshNodeVertices(*scene, *node, 1));
            if (target != nullptr && source != nullptr)
                m_skeleton->SkinVertices(source, target, copy->GetStride());
            if (source != nullptr)
                UnlockMeshNodeVertices(*scene, *node);
            if (target != nullptr)
                copy->Unlock();
        }
    }
    if (effect != nullptr) {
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
        const std::vector<cMatrix>& skin = m_skeleton->GetSkinMatrices();
        for (size_t i = 0; i < skin.size(); ++i)
            graphics->SetWorldMatrixN(static_cast<int>(i), skin[i] * world);
    }
}
