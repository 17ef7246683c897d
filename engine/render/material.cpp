#include "engine/render/material.h"

#include "engine/core/log.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/gscene.h"

namespace {

tResourceTextureGetter s_textureGetter = nullptr;

BlendState DefaultBlend()
{
    BlendState blend;
    blend.enabled = true;
    return blend;
}

const SamplerState* Intern(const SamplerState& description)
{
    return GetGraphics()->GetSamplerState(description);
}

} // namespace

void SetResourceTextureGetter(tResourceTextureGetter getter)
{
    s_textureGetter = getter;
}

cDirectXTexture* GetResourceTexture(cResource* resource)
{
    return resource != nullptr && s_textureGetter != nullptr ? s_textureGetter(resource) : nullptr;
}

// ---- cTextureStage -----------------------------------------------------------------------------

cTextureStage::cTextureStage()
{
    SamplerState description;
    description.filter = GetGraphics()->m_defaultFilterKind;
    m_sampler = Intern(description);
}

void cTextureStage::SetAddress(int32_t u, int32_t v)
{
    SamplerState description = m_sampler != nullptr ? *m_sampler : SamplerState{};
    description.addressU = u;
    description.addressV = v;
    m_sampler = Intern(description);
}

void cTextureStage::SetFilter(int32_t kind)
{
    SamplerState description = m_sampler != nullptr ? *m_sampler : SamplerState{};
    description.filter = kind;
    m_sampler = Intern(description);
}

void cTextureStage::SetResource(const cResourceHandle& resource)
{
    m_resource = resource;
    m_texture = GetResourceTexture(m_resource.Get());
}

// ---- cMaterial ---------------------------------------------------------------------------------

cMaterial::cMaterial()
    : m_blendState(GetGraphics()->GetBlendState(DefaultBlend()))
{
}

cMaterial::cMaterial(cResourceHandle texture)
    : cMaterial()
{
    m_stages.emplace_back();
    m_stages.back().SetResource(texture);
    m_stageStates.push_back(ModulateTexture(GPUTA_TFACTOR));
}

cSharedRef<cMaterial> cMaterial::Clone() const
{
    auto* copy = new cMaterial();
    copy->m_stages = m_stages;
    copy->m_stageStates = m_stageStates;
    copy->m_blendState = m_blendState;
    copy->m_shader = m_shader;
    copy->m_flags = m_flags;
    return cSharedRef<cMaterial>(copy);
}

void cMaterial::SetBlendMode(int32_t mode)
{
    BlendState blend = DefaultBlend();
    if (mode == 0)
        blend.enabled = false;
    else if (mode == 2)
        blend.dest = GPUBLEND_ONE;
    m_blendState = GetGraphics()->GetBlendState(blend);
}

void cMaterial::SetFilter(int32_t kind)
{
    for (cTextureStage& stage : m_stages)
        stage.SetFilter(kind);
}

void cMaterial::SetTextureOffset(float u, float v)
{
    for (cTextureStage& stage : m_stages) {
        stage.m_matrix.m[12] = u;
        stage.m_matrix.m[13] = v;
        stage.m_matrix.m[14] = 0.0f;
    }
}

void cMaterial::Apply()
{
    cGraphics* graphics = GetGraphics();
    const BlendState* blend = m_blendState;
    if ((m_flags & kOpaqueWhenSolid) && graphics->m_materialColor[3] == 1.0f) {
        BlendState off = DefaultBlend();
        off.enabled = false;
        blend = graphics->GetBlendState(off);
    }
    graphics->EndShaderMode();
    if (blend != nullptr)
        graphics->ApplyBlendState(blend);
    // The device has eight stages; the scene format refuses parts with more texture names.
    const size_t stages = m_stages.size() < 8 ? m_stages.size() : 8;
    for (size_t i = 0; i < stages; ++i) {
        const int stage = static_cast<int>(i);
        const cTextureStage& s = m_stages[i];
        if (s.m_texture != nullptr) {
            s.m_texture->Bind(stage);
            cMatrix matrix = s.m_matrix;
            s.m_texture->ApplyToTextureMatrix(matrix);
            graphics->SetTextureMatrix(stage, matrix);
        }
        graphics->ApplySamplerState(stage, s.m_sampler);
        if (i < m_stageStates.size())
            graphics->ApplyStageState(stage, m_stageStates[i]);
    }
    for (size_t i = stages; i < 8; ++i)
        graphics->SetTexture(static_cast<int>(i), nullptr);
}

// ---- cMaterialController -----------------------------------------------------------------------

bool cMaterialController::LookUp(cTextureStage& stage, const std::string& name)
{
    cResourceHandle lookup;
    lookup.AssignTexture(name);
    if (!lookup)
        return false;
    stage.SetResource(lookup);
    return true;
}

cMaterialController::cMaterialController(const cGSceneData& scene, const cGScenePart& part, bool bindNow)
    : m_material(new cMaterial())
    , m_startIndex(part.startIndex)
    , m_primitiveCount(part.primitiveCount)
{
    cMaterial& material = *m_material;
    for (uint32_t t = part.textureNames.first; t < part.textureNames.end; ++t) {
        material.m_stages.emplace_back();
        const std::string name = scene.GetString(scene.textureNames[t]);
        if (!name.empty() && bindNow && !LookUp(material.m_stages.back(), name))
            ENGINE_LOG(2, "texture missing: %s", name.c_str());
    }
    const size_t pairs = part.stageSettings.Size();
    for (size_t i = 0; i < pairs && i < material.m_stages.size(); ++i) {
        const cGSceneStageSetting& s = scene.stageSettings[part.stageSettings.first + i];
        material.m_stages[i].SetAddress(s.addressU == GPUTADDRESS_CLAMP ? GPUTADDRESS_CLAMP : GPUTADDRESS_WRAP,
                                        s.addressV == GPUTADDRESS_CLAMP ? GPUTADDRESS_CLAMP : GPUTADDRESS_WRAP);
    }
    for (size_t i = 0; i < material.m_stages.size(); ++i) {
        if (i == 0) {
            material.m_stageStates.push_back(ModulateTexture(GPUTA_TFACTOR));
            continue;
        }
        StageState mask;
        mask.colorOp = GPUTOP_SELECTARG1;
        mask.alphaOp = GPUTOP_MODULATE;
        mask.colorArg1 = GPUTA_CURRENT;
        mask.alphaArg1 = GPUTA_TEXTURE;
        mask.alphaArg2 = GPUTA_CURRENT;
        material.m_stageStates.push_back(mask);
    }
    material.SetBlendMode(1);
}

void cMaterialController::Bind(const cGSceneData& scene, const cGScenePart& part)
{
    if (!m_material)
        return;
    std::vector<cTextureStage>& stages = m_material->m_stages;
    size_t i = 0;
    for (uint32_t t = part.textureNames.first; t < part.textureNames.end && i < stages.size(); ++t, ++i) {
        if (stages[i].m_texture != nullptr)
            continue;
        const std::string name = scene.GetString(scene.textureNames[t]);
        if (!name.empty() && !LookUp(stages[i], name))
            ENGINE_LOG(2, "texture missing: %s", name.c_str());
    }
}

void cMaterialController::SetStageTexture(uint32_t stage, cDirectXTexture* texture)
{
    if (m_material && stage < m_material->m_stages.size())
        m_material->m_stages[stage].m_texture = texture;
}

void cMaterialController::SetStageTextureResource(uint32_t stage, const cResourceHandle& resource)
{
    if (m_material && stage < m_material->m_stages.size())
        m_material->m_stages[stage].SetResource(resource);
}

cDirectXTexture* cMaterialController::GetStageTexture(uint32_t stage) const
{
    if (!m_material || stage >= m_material->m_stages.size())
        return nullptr;
    const cTextureStage& s = m_material->m_stages[stage];
    return s.m_texture != nullptr ? s.m_texture : GetResourceTexture(s.m_resource.Get());
}

std::string cMaterialController::GetStageTextureName(uint32_t stage) const
{
    if (!m_material || stage >= m_material->m_stages.size() || !m_material->m_stages[stage].m_resource)
        return std::string();
    return m_material->m_stages[stage].m_resource->GetName();
}

cVector3 cMaterialController::GetTextureOffset() const
{
    if (!m_material || m_material->m_stages.empty())
        return cVector3{};
    const float* row = &m_material->m_stages[0].m_matrix.m[12];
    return cVector3{row[0], row[1], row[2]};
}

void cMaterialController::SetTextureOffset(float u, float v)
{
    if (m_material)
        m_material->SetTextureOffset(u, v);
}
