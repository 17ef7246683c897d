/*
 * Captures drawing in a texture and then draws that texture back, on a model's first part if there
 * is a model and otherwise on the screen quad. BeginDraw binds and clears the target, the caller
 * draws, and FinishDraw or EndDraw leaves the target and passes its texture to DrawTexture. A
 * target given by the caller ends with FinishDraw and that texture; a pushed one ends with
 * EndDraw, which pops it. The viewport saved by BeginDraw is used up by DrawTexture.
 */
#include "engine/render/render_target_render_object.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/screen_quad.h"
#include "engine/render/transform_node.h"

namespace {

// A viewport side limited to [1, limit]; a texture that reports no size keeps the side.
uint32_t ClampSide(uint32_t side, uint32_t limit)
{
    // Against a limit of 512, a side of 0 becomes 1 and 800 becomes 512. Limit 0 is tested first
    // because min would otherwise turn every side into 0.
    return limit == 0 ? side : std::min(std::max(side, 1u), limit);
}

void ApplyCurrentCamera()
{
    if (cCamera* camera = GetGraphics()->GetCurrentCamera())
        camera->Apply();
}

} // namespace

cRenderTargetRenderObject::cRenderTargetRenderObject()
    : m_material(new cMaterial())
{
    // DrawTexture indexes stage 0 without a check, so the material must have this stage from the
    // start.
    m_material->m_stages.emplace_back();
    m_material->m_stageStates.push_back(ModulateTexture(GPUTA_TFACTOR));
}

cRenderTargetRenderObject::~cRenderTargetRenderObject() = default;

void cRenderTargetRenderObject::PlayAnimation(const std::string& name)
{
    Play(name, 0.0f);
}

void cRenderTargetRenderObject::Attach(cRenderOwner* owner)
{
    cRenderObject::Attach(owner);
    if (owner != nullptr)
        owner->BindStringProperty("filter", [this](const std::string& text) { SetFilterText(text); });
}

void cRenderTargetRenderObject::UpdateBounds()
{
    if (HasModel())
        WriteBounds();
}

void cRenderTargetRenderObject::SetModel(const std::string& name)
{
    if (m_owner == nullptr)
        return;
    // The model comes first, since UpdateBounds writes bounds only when HasModel says there is
    // one.
    m_mesh.SetModelEx(name, true);
    UpdateBounds();
}

void cRenderTargetRenderObject::BeginDraw(uint32_t clearColor, cDirectXTexture* target)
{
    if (m_owner == nullptr)
        return;
    cGraphics* graphics = GetGraphics();
    // The viewport DrawTexture puts back is the one of the target drawn on afterwards.
    const cGpuViewport outer = graphics->GetAppliedViewport();
    // A null target pushes onto the render-target stack, so it has to be matched by a pop in
    // EndDraw.
    if (target != nullptr)
        graphics->SetRenderTarget(target);
    else
        graphics->PushRenderTarget(nullptr);
    // Dropped here so that a viewport left over from an earlier capture is not restored after this
    // one.
    m_viewportSaved = false;
    // With no target bound, nothing is cleared and the viewport stays as it was. The clear comes
    // before the viewport is narrowed.
    if (cDirectXTexture* bound = graphics->GetCurrentRenderTarget()) {
        graphics->Clear(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, clearColor, 1.0f, 0);
        if (HasViewport()) {
            m_savedViewport = outer;
            m_viewportSaved = true;
            // Only a copy is clamped. A requested width of 1024 becomes 512 on a 512-wide target,
            // but m_viewport keeps 1024 for a larger target later.
            cGpuViewport viewport = m_viewport;
            viewport.Width = ClampSide(viewport.Width, bound->GetDescription().Width);
            viewport.Height = ClampSide(viewport.Height, bound->GetDescription().Height);
            graphics->SetViewport(viewport);
        }
    }
    ApplyCurrentCamera();
}

void cRenderTargetRenderObject::BeginDrawPooled(uint32_t clearColor)
{
    BeginDraw(clearColor, nullptr);
}

void cRenderTargetRenderObject::FinishDraw(cDirectXTexture* texture)
{
    if (m_owner == nullptr)
        return;
    if (texture == nullptr) {
        EndDraw();
        return;
    }
    // The target is unbound first, because a texture should not be sampled while it is being drawn
    // into.
    GetGraphics()->SetRenderTarget(nullptr);
    DrawTexture(texture);
}

void cRenderTargetRenderObject::EndDraw()
{
    if (m_owner == nullptr)
        return;
    // The pop may return null, in which case there is nothing to draw back.
    if (cDirectXTexture* texture = GetGraphics()->PopRenderTarget())
        DrawTexture(texture);
}

void cRenderTargetRenderObject::DrawTexture(cDirectXTexture* texture)
{
    if (m_owner == nullptr || texture == nullptr)
        return;
    cGraphics* graphics = GetGraphics();
    const bool viewport = HasViewport();
    // Copies just the description part of the texture, so the image size changed below can be put
    // back at the end. An early return added in between would leave the texture with the reduced
    // size.
    const cTextureDescription image = *texture;
    if (viewport) {
        if (m_viewportSaved) {
            graphics->SetViewport(m_savedViewport);
            // The saved viewport is good for one restore; a second DrawTexture without a new
            // BeginDraw leaves the device viewport alone.
            m_viewportSaved = false;
        }
        // The part drawn, as BeginDraw clamped it.
        texture->SetImageSize(ClampSide(m_viewport.Width, texture->GetDescription().Width),
                              ClampSide(m_viewport.Height, texture->GetDescription().Height));
    }
    ApplyCurrentCamera();
    if (HasModel()) {
        graphics->SetWorldMatrix(m_owner->GetTransform().m_worldMatrix);
        // A model without parts is still drawn, but does not receive the captured texture.
        if (!m_mesh.GetParts().empty())
            m_mesh.GetParts()[0].SetStageTexture(0, texture);
        m_mesh.Draw(m_color);
    } else {
        // A full-screen capture already holds every transform of what was drawn into it, so
        // it goes back over the design rectangle unmoved; only a viewport capture (the screen
        // camera's) is placed by its owner.
        if (viewport)
            graphics->SetWorldMatrix(m_owner->GetTransform().m_worldMatrix);
        else
            graphics->SetWorldMatrix(kIdentityMatrix);
        m_material->m_stages[0].m_texture = texture;
        // When premultiplied, colour (1, 0.5, 0) with alpha 0.5 is sent as (0.5, 0.25, 0); alpha
        // itself stays 0.5.
        const float alpha = m_color[3];
        for (int i = 0; i < 3; ++i)
            graphics->m_materialColor[i] = m_premultiplied ? m_color[i] * alpha : m_color[i];
        graphics->m_materialColor[3] = alpha;
        m_material->Apply();
        GetScreenQuad()->Draw(!viewport);
        m_material->AfterDraw();
    }
    if (viewport)
        static_cast<cTextureDescription&>(*texture) = image;
}

void cRenderTargetRenderObject::SetColor(float r, float g, float b, float a)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
}

void cRenderTargetRenderObject::SetPremultiplied(bool on)
{
    m_premultiplied = on;
    // Starts from the usual source-alpha blend. In premultiplied mode the source factor becomes
    // one, because DrawTexture has already multiplied the colour by alpha and blending would apply
    // it twice. The flag and the blend state must therefore change together.
    BlendState blend;
    blend.enabled = true;
    if (on)
        blend.src = GPUBLEND_ONE;
    m_material->m_blendState = GetGraphics()->GetBlendState(blend);
}

void cRenderTargetRenderObject::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ,
                                            float maxZ)
{
    // Only stored here: BeginDraw applies it to the device, and DrawTexture reads it again for the
    // image size, so changing it between the two makes the drawn part differ from the captured
    // one.
    m_viewport = {x, y, width, height, minZ, maxZ};
}

void cRenderTargetRenderObject::SetFilterText(const std::string& text)
{
    // Reaches the first part's material only. Without a part or material the text is dropped, not
    // kept for later.
    std::vector<cMaterialController>& parts = m_mesh.GetParts();
    if (!parts.empty() && parts[0].m_material)
        parts[0].m_material->SetFilter(FilterCodeFromText(text));
}
