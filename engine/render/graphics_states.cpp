// The cached render-state, transform, viewport, texture and render-target operations of the
// graphics device.

#include <algorithm>

#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"

namespace {

// Written into the ops and arguments of the cached stage records by InvalidateStageStates, so that
// the next ApplyStageState sees a difference and sends them.
constexpr int32_t kInvalidStageValue = 0x00FFFFFF;
// Fills the ops and factors of a disabled blend description. They have no effect while blending is
// off, so such descriptions all become one key.
constexpr int32_t kDisabledBlendValue = 0x0FFFFFFF;

// Tells ApplyStageState whether a stage reads the constant colour, in which case the material
// colour has to be sent along with the record.
bool UsesTextureFactor(const StageState& s)
{
    return s.colorArg1 == GPUTA_TFACTOR || s.colorArg2 == GPUTA_TFACTOR || s.alphaArg1 == GPUTA_TFACTOR ||
           s.alphaArg2 == GPUTA_TFACTOR;
}

} // namespace

// ---- depth, lighting and fixed states ----------------------------------------------------------

void cGraphics::EnableDepth(bool on)
{
    // A request for depth is masked by availability: without a depth buffer, true is handled as
    // false. The effective value is what gets cached, so repeating such a request sends nothing.
    const bool effective = on && m_depthAvailable;
    if (effective == m_depthOn)
        return;
    m_depthOn = effective;
    if (cGpuDevice* device = GetDevice()) {
        device->SetRenderState(GPURS_ZENABLE, effective ? 1u : 0u);
        device->SetRenderState(GPURS_ZWRITEENABLE, effective ? 1u : 0u);
    }
}

void cGraphics::SetZWrite(bool on)
{
    if (cGpuDevice* device = GetDevice())
        device->SetRenderState(GPURS_ZWRITEENABLE, on ? 1u : 0u);
}

// Skips the device call when the cached flag already matches. ResetFrameStates reads the same flag
// to decide whether writes have to be turned on again.
void cGraphics::SetZWriteCached(bool on)
{
    if (on == m_zWrite)
        return;
    m_zWrite = on;
    SetZWrite(on);
}

void cGraphics::SetLighting(bool on)
{
    // Kept as well as sent, because ApplyStageState reads it to choose between a material and a
    // texture factor, and to pick the second arguments of stage 0.
    m_lighting = on;
    if (cGpuDevice* device = GetDevice())
        device->SetRenderState(GPURS_LIGHTING, on ? 1u : 0u);
}

void cGraphics::SetAmbient(float r, float g, float b, float a)
{
    m_ambient = PackColorARGB(a, r, g, b);
    if (cGpuDevice* device = GetDevice())
        device->SetRenderState(GPURS_AMBIENT, m_ambient);
}

void cGraphics::SetLight(uint32_t index, const cGpuLight& light)
{
    if (cGpuDevice* device = GetDevice())
        device->SetLight(index, &light);
}

void cGraphics::LightEnable(uint32_t index, bool on)
{
    if (cGpuDevice* device = GetDevice())
        device->LightEnable(index, on);
}

void cGraphics::SetVertexBlend(bool on)
{
    m_vertexBlending = on;
    if (cGpuDevice* device = GetDevice()) {
        // Both states go together: indexed blending lets each vertex choose its matrices, which
        // are supplied through SetWorldMatrixN.
        device->SetRenderState(GPURS_INDEXEDVERTEXBLENDENABLE, on ? 1u : 0u);
        device->SetRenderState(GPURS_VERTEXBLEND, on ? GPUVBF_3WEIGHTS : GPUVBF_DISABLE);
    }
}

void cGraphics::SetScissorTest(bool on)
{
    m_scissorOn = on;
    if (cGpuDevice* device = GetDevice())
        device->SetRenderState(GPURS_SCISSORTESTENABLE, on ? 1u : 0u);
}

void cGraphics::SetScissorRect(const cGpuRect& rect)
{
    // With the test off the rectangle is dropped, not remembered, so SetScissorTest(true) has to
    // come before this call.
    if (!m_scissorOn)
        return;
    m_scissorRect = rect;
    int32_t width = static_cast<int32_t>(m_presentParams.BackBufferWidth);
    int32_t height = static_cast<int32_t>(m_presentParams.BackBufferHeight);
    // A bound texture sets the limits; otherwise they are those of the back buffer.
    if (m_currentRenderTarget != nullptr) {
        width = m_currentRenderTarget->m_rect.right;
        height = m_currentRenderTarget->m_rect.bottom;
    }
    // std::clamp needs its lower bound not to exceed the upper one, so a negative limit swaps
    // them. With a limit of 800, 900 becomes 800 and -5 becomes 0; with a limit of -1, 5 becomes
    // 0.
    auto clampTo = [](int32_t value, int32_t limit) {
        return limit >= 0 ? std::clamp(value, 0, limit) : std::clamp(value, limit, 0);
    };
    cGpuRect r{clampTo(rect.left, width), clampTo(rect.top, height), clampTo(rect.right, width),
               clampTo(rect.bottom, height)};
    // Only the back buffer has letterbox bars. With a vertical offset of 60, a top of 0 is sent as
    // 60, while m_scissorRect keeps the caller's values without clamping or offset.
    if (m_currentRenderTarget == nullptr) {
        r.left += m_letterboxX;
        r.right += m_letterboxX;
        r.top += m_letterboxY;
        r.bottom += m_letterboxY;
    }
    if (cGpuDevice* device = GetDevice())
        device->SetScissorRect(&r);
}

// Points the stages back at the coordinate set of their own number and marks shader mode. Calls
// are not counted: a second Begin does nothing, and a single End leaves the mode.
void cGraphics::BeginShaderMode()
{
    if (m_shaderMode)
        return;
    cGpuDevice* device = GetDevice();
    for (uint32_t stage = 0; stage < 8; ++stage) {
        // -1 stands for the stage's own number, so a stage already holding it needs no call.
        if (m_stageStates[stage].texCoordSet != -1) {
            m_stageStates[stage].texCoordSet = -1;
            if (device != nullptr)
                device->SetTextureStageState(stage, GPUTSS_TEXCOORDINDEX, stage);
        }
    }
    m_shaderMode = true;
}

// Unbinds both shaders. Coordinate sets changed by BeginShaderMode are not put back here; the
// cached -1 makes ApplyStageState send the set again when a record names another one.
void cGraphics::EndShaderMode()
{
    if (!m_shaderMode)
        return;
    if (cGpuDevice* device = GetDevice()) {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }
    m_shaderMode = false;
}

// ---- viewport ----------------------------------------------------------------------------------

void cGraphics::SetViewport(const cGpuViewport& viewport)
{
    // The cached copy stays free of the letterbox offset, which is added only to what the device
    // gets. With an offset of 100, X = 0 is sent as 100. Because the test below looks at
    // m_currentRenderTarget, that member must be updated before a viewport is set, as
    // SetRenderTarget does.
    m_appliedViewport = viewport;
    cGpuViewport sent = viewport;
    if (m_currentRenderTarget == nullptr) {
        sent.X += static_cast<uint32_t>(m_letterboxX);
        sent.Y += static_cast<uint32_t>(m_letterboxY);
    }
    if (cGpuDevice* device = GetDevice())
        device->SetViewport(&sent);
}

// Computed from the game viewport whatever target is bound, so the result is in back-buffer
// coordinates even while a texture is being drawn to.
cGpuViewport cGraphics::GetScreenViewport() const
{
    cGpuViewport v = m_gameViewport;
    v.X += static_cast<uint32_t>(m_letterboxX);
    v.Y += static_cast<uint32_t>(m_letterboxY);
    return v;
}

// Asks the device, so a letterbox offset added by SetViewport is included: X = 100 with a width of
// 800 gives a box from 100 to 900. Without a device the box is all zeros.
cBoundingBox cGraphics::GetViewportBox()
{
    cGpuViewport v{};
    if (cGpuDevice* device = GetDevice())
        device->GetViewport(&v);
    return cBoundingBox({static_cast<float>(v.X), static_cast<float>(v.Y), v.MinZ},
                        {static_cast<float>(v.X + v.Width), static_cast<float>(v.Y + v.Height), v.MaxZ});
}

void cGraphics::ApplyGameViewport()
{
    SetViewport(m_gameViewport);
}

void cGraphics::SetStretch(bool on)
{
    m_stretch = on;
    if (m_adapter != nullptr && GetDevice() != nullptr)
        ApplyGameViewport();
}

// ---- transforms --------------------------------------------------------------------------------

void cGraphics::SetWorldMatrix(const cMatrix& m)
{
    cRenderGlobals& g = GetRenderGlobals();
    g.world = m;
    // Uses the view-projection product that SetProjection last stored. The world matrix stands on
    // the left, so it acts on a vertex first.
    g.worldViewProjection = m * g.viewProjection;
    if (cGpuDevice* device = GetDevice()) {
        const cGpuMatrix gm = ToGpuMatrix(m);
        device->SetTransform(GPUTS_WORLD, &gm);
    }
}

// Sets one entry of the blending palette on the device only; the shared globals are not changed.
// Index 0 is the slot that SetWorldMatrix also writes.
void cGraphics::SetWorldMatrixN(int index, const cMatrix& m)
{
    if (cGpuDevice* device = GetDevice()) {
        const cGpuMatrix gm = ToGpuMatrix(m);
        device->SetTransform(GPUTS_WORLD + static_cast<uint32_t>(index), &gm);
    }
}

void cGraphics::SetView(const cMatrix& m)
{
    if (cGpuDevice* device = GetDevice()) {
        const cGpuMatrix gm = ToGpuMatrix(m);
        device->SetTransform(GPUTS_VIEW, &gm);
    }
    // Only the view itself is stored. The combined products keep the old view until SetProjection
    // runs, so a new view must be followed by a projection call before those products are read.
    GetRenderGlobals().view = m;
}

void cGraphics::SetProjection(const cMatrix& m)
{
    if (cGpuDevice* device = GetDevice()) {
        const cGpuMatrix gm = ToGpuMatrix(m);
        device->SetTransform(GPUTS_PROJECTION, &gm);
    }
    cRenderGlobals& g = GetRenderGlobals();
    g.projection = m;
    // The order matters: the view-projection product must be fresh before the world product is
    // built from it.
    g.viewProjection = g.view * m;
    g.worldViewProjection = g.world * g.viewProjection;
}

void cGraphics::SetProjectionBase(const cMatrix& m)
{
    // Stored without the orientation matrix, so that SetRenderTarget can multiply it by the new
    // orientation after a switch. A matrix given straight to SetProjection is not stored here and
    // is replaced at the next switch.
    m_baseProjection = m;
    SetProjection(m * m_orientation->m_matrices[3]);
}

void cGraphics::SetTextureMatrix(int stage, const cMatrix& m)
{
    // Kept so that ApplyStageState can have the matrix sent again when the stage's coordinate
    // generation changes.
    m_textureMatrices[stage] = m;
    ApplyTextureMatrix(stage);
}

void cGraphics::ApplyTextureMatrix(int stage)
{
    cGpuDevice* device = GetDevice();
    if (device == nullptr)
        return;
    // The edit below is made on a copy, so the stored matrix can serve again under another
    // generation mode. For an identity matrix with 0.25 in element 12, u = 0.5 becomes 0.5 + 1 *
    // 0.25 = 0.75 by way of element 8.
    cMatrix m = m_textureMatrices[stage];
    if (m_stageStates[stage].texCoordGen == 0) {
        // A two-component coordinate is extended with 1 in the third place: translation moves up.
        m.m[8] = m.m[12];
        m.m[9] = m.m[13];
    }
    const cGpuMatrix gm = ToGpuMatrix(m);
    device->SetTransform(GPUTS_TEXTURE0 + static_cast<uint32_t>(stage), &gm);
    // Turns the transform on for two coordinates. SetTexture turns it off when it unbinds a
    // texture, and binding one does not turn it back on.
    device->SetTextureStageState(static_cast<uint32_t>(stage), GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_COUNT2);
}

// ---- textures and stages -----------------------------------------------------------------------

void cGraphics::SetTexture(int stage, cDirectXTexture* texture)
{
    cGpuDevice* device = GetDevice();
    const uint32_t s = static_cast<uint32_t>(stage);
    if (texture != nullptr) {
        // Sent even when the same texture is already current, so a device object replaced inside
        // the texture is picked up.
        if (device != nullptr)
            device->SetTexture(s, texture->GetTexture());
        m_currentTextures[stage] = texture;
        return;
    }
    // The cached pointer tells whether anything is bound; an empty stage needs no unbinding calls.
    if (m_currentTextures[stage] != nullptr && device != nullptr) {
        device->SetTexture(s, nullptr);
        device->SetTextureStageState(s, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_DISABLE);
    }
    // A stage above 0 is also switched off, starting from its cached record so that only the two
    // ops can differ. Stage 0 keeps its ops, so it can go on producing a colour without a texture.
    if (stage > 0) {
        StageState disabled = m_stageStates[stage];
        disabled.colorOp = GPUTOP_DISABLE;
        disabled.alphaOp = GPUTOP_DISABLE;
        ApplyStageState(stage, disabled);
    }
    m_currentTextures[stage] = nullptr;
}

// Sends the fields in which the record differs from the cached one, then caches what was applied.
// The colour and the lit second arguments of stage 0 are exceptions and go out without a
// comparison.
void cGraphics::ApplyStageState(int stage, const StageState& record)
{
    cGpuDevice* device = GetDevice();
    StageState& cached = m_stageStates[stage];
    const uint32_t s = static_cast<uint32_t>(stage);
    StageState applied = record;
    // Without a device the record is cached as if it had been sent. A device that appears later
    // needs InvalidateStageStates first, or matching ops and arguments would be skipped.
    if (device == nullptr) {
        cached = applied;
        return;
    }
    if (UsesTextureFactor(record)) {
        // Sent every time: the material colour changes without the stage record changing.
        if (m_lighting) {
            // Under lighting the colour travels as diffuse and ambient material and reaches stage
            // 0 through its diffuse argument. The remaining material fields are zero.
            cGpuMaterial material{};
            material.Diffuse = {m_materialColor[0], m_materialColor[1], m_materialColor[2], m_materialColor[3]};
            material.Ambient = material.Diffuse;
            device->SetMaterial(&material);
            device->SetRenderState(GPURS_DIFFUSEMATERIALSOURCE, GPUMCS_MATERIAL);
        } else {
            // The colour array is ordered red, green, blue, alpha, while the packing function
            // takes alpha first.
            device->SetRenderState(GPURS_TEXTUREFACTOR, PackColorARGB(m_materialColor[3], m_materialColor[0],
                                                                      m_materialColor[1], m_materialColor[2]));
        }
    }
    if (record.colorOp != cached.colorOp)
        device->SetTextureStageState(s, GPUTSS_COLOROP, static_cast<uint32_t>(record.colorOp));
    if (record.colorArg1 != cached.colorArg1)
        device->SetTextureStageState(s, GPUTSS_COLORARG1, static_cast<uint32_t>(record.colorArg1));
    if (record.alphaOp != cached.alphaOp)
        device->SetTextureStageState(s, GPUTSS_ALPHAOP, static_cast<uint32_t>(record.alphaOp));
    if (record.alphaArg1 != cached.alphaArg1)
        device->SetTextureStageState(s, GPUTSS_ALPHAARG1, static_cast<uint32_t>(record.alphaArg1));
    // Taken before the cache is overwritten below; compared afterwards, the two modes would always
    // be equal and the matrix would never be sent again.
    const bool generationChanged = record.texCoordGen != cached.texCoordGen;
    if (generationChanged || record.texCoordSet != cached.texCoordSet) {
        // The mode and the set number share one device value, so the set occupies its low bits.
        // Stage 2 with set -1 and mode 0 sends 0 | 2 = 2.
        const int32_t set = record.texCoordSet == -1 ? stage : record.texCoordSet;
        device->SetTextureStageState(s, GPUTSS_TEXCOORDINDEX, static_cast<uint32_t>(record.texCoordGen | set));
    }
    if (m_lighting && stage == 0) {
        // The override goes into the cached record too. Once lighting is off, a record asking for
        // the texture factor then differs from the cached diffuse argument and is sent; caching
        // the caller's record instead would leave the device on diffuse.
        applied.colorArg2 = GPUTA_DIFFUSE;
        applied.alphaArg2 = GPUTA_DIFFUSE;
        device->SetTextureStageState(s, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
        device->SetTextureStageState(s, GPUTSS_ALPHAARG2, GPUTA_DIFFUSE);
    } else {
        if (record.colorArg2 != cached.colorArg2)
            device->SetTextureStageState(s, GPUTSS_COLORARG2, static_cast<uint32_t>(record.colorArg2));
        if (record.alphaArg2 != cached.alphaArg2)
            device->SetTextureStageState(s, GPUTSS_ALPHAARG2, static_cast<uint32_t>(record.alphaArg2));
    }
    // Must come before ApplyTextureMatrix, which reads the generation mode from this cached record
    // to decide whether to move the translation.
    cached = applied;
    if (generationChanged)
        ApplyTextureMatrix(stage);
}

// Makes the cache disagree with real ops and arguments without calling the device. The coordinate
// set and generation mode keep their cached values.
void cGraphics::InvalidateStageStates()
{
    for (StageState& s : m_stageStates) {
        s.colorOp = s.alphaOp = kInvalidStageValue;
        s.colorArg1 = s.colorArg2 = kInvalidStageValue;
        s.alphaArg1 = s.alphaArg2 = kInvalidStageValue;
    }
}

// Returns one shared object for equal descriptions, so ApplyBlendState can compare pointers. The
// graphics object owns it, and the pointer stays valid when the map grows, because the map holds
// the state through a unique_ptr.
const BlendState* cGraphics::GetBlendState(const BlendState& description)
{
    BlendState key = description;
    if (!key.enabled) {
        key.op = key.src = key.dest = kDisabledBlendValue;
        key.alphaOp = key.alphaSrc = key.alphaDest = kDisabledBlendValue;
    }
    // Held over both lookup and insertion, so two threads asking for the same new state get the
    // same object. The sampler table uses this mutex too.
    std::lock_guard<std::mutex> lock(m_internMutex);
    auto it = m_blendStates.find(key);
    if (it != m_blendStates.end())
        return it->second.get();
    auto state = std::make_unique<BlendState>(key);
    const BlendState* result = state.get();
    m_blendStates.emplace(key, std::move(state));
    return result;
}

void cGraphics::ApplyBlendState(const BlendState* state)
{
    // Null leaves the current state in force; it does not turn blending off.
    if (state == nullptr || state == m_currentBlendState)
        return;
    cGpuDevice* device = GetDevice();
    const BlendState* current = m_currentBlendState;
    if (device != nullptr) {
        // With no current state nothing is known about the device, so null counts as a difference
        // in each comparison here.
        if (current == nullptr || state->enabled != current->enabled)
            device->SetRenderState(GPURS_ALPHABLENDENABLE, state->enabled ? 1u : 0u);
        // Ops and factors are not sent while blending is off. The disabled state then becomes
        // current with its placeholder values, so the next enabled state differs from it and has
        // its colour op and factors sent again.
        if (state->enabled) {
            if (current == nullptr || state->op != current->op)
                device->SetRenderState(GPURS_BLENDOP, static_cast<uint32_t>(state->op));
            if (current == nullptr || state->src != current->src)
                device->SetRenderState(GPURS_SRCBLEND, static_cast<uint32_t>(state->src));
            if (current == nullptr || state->dest != current->dest)
                device->SetRenderState(GPURS_DESTBLEND, static_cast<uint32_t>(state->dest));
            if (state->alphaOp == state->op && state->alphaSrc == state->src && state->alphaDest == state->dest) {
                device->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 0);
            } else {
                device->SetRenderState(GPURS_SEPARATEALPHABLENDENABLE, 1);
                if (current == nullptr || state->alphaOp != current->alphaOp)
                    device->SetRenderState(GPURS_BLENDOPALPHA, static_cast<uint32_t>(state->alphaOp));
                if (current == nullptr || state->alphaSrc != current->alphaSrc)
                    device->SetRenderState(GPURS_SRCBLENDALPHA, static_cast<uint32_t>(state->alphaSrc));
                if (current == nullptr || state->alphaDest != current->alphaDest)
                    device->SetRenderState(GPURS_DESTBLENDALPHA, static_cast<uint32_t>(state->alphaDest));
            }
        }
    }
    m_currentBlendState = state;
}

// Works like GetBlendState, except that the description is used as the key unchanged.
const SamplerState* cGraphics::GetSamplerState(const SamplerState& description)
{
    std::lock_guard<std::mutex> lock(m_internMutex);
    auto it = m_samplerStates.find(description);
    if (it != m_samplerStates.end())
        return it->second.get();
    auto state = std::make_unique<SamplerState>(description);
    const SamplerState* result = state.get();
    m_samplerStates.emplace(description, std::move(state));
    return result;
}

// Skips only an identical pointer; a different state is sent whole, without comparing fields. The
// cache is per stage, so one state can be current on several stages.
void cGraphics::ApplySamplerState(int stage, const SamplerState* state)
{
    if (state == nullptr || state == m_currentSamplerStates[stage])
        return;
    if (cGpuDevice* device = GetDevice()) {
        const uint32_t s = static_cast<uint32_t>(stage);
        device->SetSamplerState(s, GPUSAMP_ADDRESSU, static_cast<uint32_t>(state->addressU));
        device->SetSamplerState(s, GPUSAMP_ADDRESSV, static_cast<uint32_t>(state->addressV));
        uint32_t minFilter = 0, magFilter = 0;
        bool known = true;
        switch (state->filter) {
        case 0:
            minFilter = magFilter = GPUTEXF_POINT;
            break;
        case 1:
            minFilter = magFilter = GPUTEXF_LINEAR;
            break;
        case 2:
            minFilter = static_cast<uint32_t>(m_anisotropicMinFilter);
            magFilter = static_cast<uint32_t>(m_anisotropicMagFilter);
            break;
        // An unknown filter value still sets the addressing modes, but the stage keeps the filters
        // it had.
        default:
            known = false;
            break;
        }
        if (known) {
            device->SetSamplerState(s, GPUSAMP_MINFILTER, minFilter);
            device->SetSamplerState(s, GPUSAMP_MAGFILTER, magFilter);
            // Each known filter picks the nearest mip level, so levels are never blended, not even
            // with the linear filter.
            device->SetSamplerState(s, GPUSAMP_MIPFILTER, GPUTEXF_POINT);
        }
    }
    m_currentSamplerStates[stage] = state;
}

// ---- render targets ----------------------------------------------------------------------------

void cGraphics::SetRenderTarget(cDirectXTexture* texture)
{
    // A texture is bound directly. Null means going back to whatever the stack says: its top
    // entry, or the back buffer when the stack is empty.
    cGpuDevice* device = GetDevice();
    const uint32_t stamp = m_host->GetViewStamp();
    // GetSurfaceLevel hands out a reference, which is released once the device has the surface;
    // keeping it would leak the surface. If there is no device texture or no surface, the device's
    // target is left as it was.
    auto bindTexture = [device](cDirectXTexture* target) {
        if (device == nullptr || target->GetTexture() == nullptr)
            return;
        cGpuSurface* surface = nullptr;
        if (GpuSucceeded(target->GetTexture()->GetSurfaceLevel(0, &surface)) && surface != nullptr) {
            device->SetRenderTarget(0, surface);
            surface->Release();
        }
    };
    if (texture != nullptr) {
        m_currentRenderTarget = texture;
        bindTexture(texture);
        SetViewport({0, 0, static_cast<uint32_t>(texture->m_rect.right), static_cast<uint32_t>(texture->m_rect.bottom),
                     0.0f, 1.0f});
        m_orientation->SetMode(static_cast<int32_t>(stamp), true);
    } else if (m_renderTargetStack.empty()) {
        // Cleared before SetViewport below, which then adds the letterbox offset for the back
        // buffer.
        m_currentRenderTarget = nullptr;
        if (device != nullptr && m_backBuffer != nullptr)
            device->SetRenderTarget(0, m_backBuffer);
        m_orientation->SetMode(static_cast<int32_t>(stamp), false);
        SetViewport(m_gameViewport);
    } else {
        m_currentRenderTarget = m_renderTargetStack.back().texture;
        if (m_currentRenderTarget != nullptr)
            bindTexture(m_currentRenderTarget);
        m_orientation->SetMode(static_cast<int32_t>(stamp), true);
        SetViewport(m_gameViewport);
    }
    // Runs after SetMode, as the orientation matrix may have changed with the target. It goes
    // through SetProjection because SetProjectionBase would store the result as a new base.
    SetProjection(m_baseProjection * m_orientation->m_matrices[3]);
}

// Null asks for a pooled texture: the one returned last, or a new one when the pool is empty.
void cGraphics::PushRenderTarget(cDirectXTexture* texture)
{
    bool pooled = false;
    if (texture == nullptr) {
        std::unique_ptr<cDirectXTexture> taken;
        if (!m_renderTexturePool.empty()) {
            taken = std::move(m_renderTexturePool.back());
            m_renderTexturePool.pop_back();
        } else {
            taken = NewRenderTexture();
        }
        // Ownership passes to the stack entry as a raw pointer. The pooled flag is the only record
        // of that, and it makes PopRenderTarget or ReturnPooledTargets give the texture back to
        // the pool. A texture passed in by the caller stays the caller's.
        texture = taken.release();
        pooled = true;
    }
    m_renderTargetStack.push_back({texture, pooled});
    SetRenderTarget(texture);
}

cDirectXTexture* cGraphics::PopRenderTarget()
{
    if (m_renderTargetStack.empty())
        return nullptr;
    const cRenderTargetEntry entry = m_renderTargetStack.back();
    m_renderTargetStack.pop_back();
    // The pool owns the texture again, so the returned pointer must not be deleted, and a later
    // push of null may hand out the same texture.
    if (entry.pooled)
        m_renderTexturePool.emplace_back(entry.texture);
    // Runs after the entry has left the stack, so null now selects the one below. After pushing A
    // and B, the first pop binds A and the second the back buffer.
    SetRenderTarget(nullptr);
    return entry.texture;
}

// Empties the stack without binding anything: m_currentRenderTarget and the device keep the last
// target until SetRenderTarget is called. Entries that are not pooled are just forgotten.
void cGraphics::ReturnPooledTargets()
{
    for (const cRenderTargetEntry& entry : m_renderTargetStack)
        if (entry.pooled)
            m_renderTexturePool.emplace_back(entry.texture);
    m_renderTargetStack.clear();
}

void cGraphics::ResetFrameStates()
{
    SetViewport(m_gameViewport);
    EnableDepth(m_depthAvailable);
    if (!m_zWrite) {
        if (cGpuDevice* device = GetDevice())
            device->SetRenderState(GPURS_ZWRITEENABLE, 1);
        m_zWrite = true;
    }
    BlendState disabled;
    // Made current without being sent. With blending off in this record, its placeholder factors
    // differ from those of the enabled state applied next, so that state's colour op and factors
    // reach the device whatever was set before.
    m_currentBlendState = GetBlendState(disabled);
    BlendState enabled;
    enabled.enabled = true;
    ApplyBlendState(GetBlendState(enabled));
    for (int stage = 0; stage < 8; ++stage) {
        SetTexture(stage, nullptr);
        // Forgets the sampler without calling the device, so the next ApplySamplerState on this
        // stage sends its state even if it is the same one as before.
        m_currentSamplerStates[stage] = nullptr;
    }
    const StageState first = ModulateTexture(GPUTA_TFACTOR);
    ApplyStageState(0, first);
    // Higher stages get the first stage's arguments with both ops disabled, which leaves stage 0
    // as the only working one.
    StageState other = first;
    other.colorOp = GPUTOP_DISABLE;
    other.alphaOp = GPUTOP_DISABLE;
    for (int stage = 1; stage < 8; ++stage)
        ApplyStageState(stage, other);
    m_orientation->SetMode(static_cast<int32_t>(m_host->GetViewStamp()), false);
}
