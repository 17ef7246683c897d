#pragma once
// Materials: blend state, up to eight texture stages with their samplers and texture matrices,
// the stage operations that combine them, and an optional shader (which nothing supplies, so
// every material draws through the fixed-function path). cMaterialController is one drawable
// part of a model instance: a shared material plus the index range it draws.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_ref.h"
#include "engine/render/render_state_cache.h"
#include "engine/resources/resource.h"

class cDirectXTexture;
class cGSceneData;
struct cGScenePart;

// The texture of a texture resource (null for none). The texture resources install the getter;
// until they do, every resource answers null.
using tResourceTextureGetter = cDirectXTexture* (*)(cResource* resource);
void SetResourceTextureGetter(tResourceTextureGetter getter);
cDirectXTexture* GetResourceTexture(cResource* resource);

class cTextureStage {
public:
    // WRAP, WRAP and the device's default filter kind; identity matrix; no texture.
    cTextureStage();

    void SetAddress(int32_t u, int32_t v);
    void SetFilter(int32_t kind);
    // Takes a reference to the handle's resource (releasing the one held) and its texture.
    void SetResource(const cResourceHandle& resource);

    cResourceHandle m_resource;
    cDirectXTexture* m_texture = nullptr;  // not owned
    const SamplerState* m_sampler = nullptr;  // interned by the device
    cMatrix m_matrix;
};

class cMaterial {
public:
    enum : uint8_t { kOpaqueWhenSolid = 1 };

    // Alpha blending (colour ADD, SRCALPHA, INVSRCALPHA; alpha ADD, ONE, INVSRCALPHA), no stages.
    cMaterial();
    // One stage holding the texture resource, texture x draw colour.
    explicit cMaterial(cResourceHandle texture);

    // A private copy: stages (references taken), stage states, blend state, shader and flags.
    cSharedRef<cMaterial> Clone() const;
    // 0 off, 2 additive, anything else alpha blending.
    void SetBlendMode(int32_t mode);
    void SetFilter(int32_t kind);
    // The translation row of every stage's texture matrix becomes (u, v, 0).
    void SetTextureOffset(float u, float v);
    // Sets the device up to draw with the material (fixed-function path; only changed state is sent).
    void Apply();
    // The step after each draw; nothing on the fixed-function path.
    void AfterDraw() {}

    const BlendState* m_blendState = nullptr;  // null: the device's blend state stays
    std::vector<cTextureStage> m_stages;
    std::vector<StageState> m_stageStates;
    cResourceHandle m_shader;
    uint8_t m_flags = 0;
};

class cMaterialController {
public:
    // A part of a mesh node: its stages from the part's texture names (bound now, or later by
    // Bind), address modes from its stage settings, texture x draw colour on stage 0 and texture
    // alpha masks on the others, alpha blending.
    cMaterialController(const cGSceneData& scene, const cGScenePart& part, bool bindNow);
    virtual ~cMaterialController() = default;
    cMaterialController(const cMaterialController&) = default;
    cMaterialController& operator=(const cMaterialController&) = default;

    // Resolves the stages that still have no texture; a name no texture carries is logged each time.
    void Bind(const cGSceneData& scene, const cGScenePart& part);
    // Stage operations ignore stages past the last one.
    void SetStageTexture(uint32_t stage, cDirectXTexture* texture);
    void SetStageTextureResource(uint32_t stage, const cResourceHandle& resource);
    // The stage's texture, else its resource's texture, else null.
    cDirectXTexture* GetStageTexture(uint32_t stage) const;
    // "" past the last stage or for a stage without a resource.
    std::string GetStageTextureName(uint32_t stage) const;
    // Stage 0's translation row (u, v, w); a zero row without a material or stages.
    cVector3 GetTextureOffset() const;
    void SetTextureOffset(float u, float v);

    cSharedRef<cMaterial> m_material;
    uint32_t m_startIndex = 0;
    uint32_t m_primitiveCount = 0;

private:
    // The texture resource of that name for the stage; false when no texture carries the name.
    static bool LookUp(cTextureStage& stage, const std::string& name);
};
