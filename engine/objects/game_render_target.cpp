/*
 * Captures the object's subtree into a texture and shows it on the quad. Draw takes one of three
 * paths: a new capture into a pooled target, a single capture into the held texture, or that
 * texture shown again. AttachTexture selects the last two by setting the flags that Draw reads.
 */
#include "engine/objects/game_render_target.h"

#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"

cGameRenderTarget::cGameRenderTarget(const std::string& name, cGameObject* parent)
    : cGameCaptureObject(name, parent)
{
    m_properties.BindHex("fill_color", &m_fillColor);
    m_properties.BindBoolVariable("force", &m_force);
    m_properties.BindBoolVariable("clear_z", &m_clearZ);
    m_properties.BindBoolVariable("auto_size", &m_autoSize);
}

cGameRenderTarget::~cGameRenderTarget() = default;

const char* cGameRenderTarget::GetType() const
{
    return "render_target";
}

bool cGameRenderTarget::IsCapturing() const
{
    return m_force || m_target.IsAnyAnimationPlaying();
}

void cGameRenderTarget::Draw()
{
    if (!IsCapturing())
        return;
    if (!m_textureAttached) {
        Capture(nullptr);
        return;
    }
    // The kept picture is drawn with depth off. The depth state found is put back, not simply
    // switched on, so that later draws see what they had.
    if (m_renderedOnce) {
        cGraphics* graphics = GetGraphics();
        const bool depth = graphics->IsDepthOn();
        graphics->EnableDepth(false);
        m_target.DrawTexture(m_texture.Get());
        graphics->EnableDepth(depth);
        return;
    }
    Capture(m_texture.Get());
    m_renderedOnce = true;
}

void cGameRenderTarget::Capture(cDirectXTexture* texture)
{
    cGraphics* graphics = GetGraphics();
    PushChildTargets(m_fillColor);
    graphics->SetScissorTest(false);
    cCamera* camera = graphics->GetCurrentCamera();
    m_target.BeginDraw(m_fillColor, texture);
    m_capture.DrawSubtree(camera, m_clearZ);
    m_capture.Finish(m_target, camera, texture);
}

void cGameRenderTarget::AttachTexture(cSharedRef<cDirectXTexture> texture)
{
    m_textureAttached = true;
    // Cleared even when a texture is already held, so the next capturing Draw renders into it
    // again.
    m_renderedOnce = false;
    if (m_texture)
        return;
    if (texture)
        m_texture = texture;
    else
        m_texture = cSharedRef<cDirectXTexture>(NewRenderTexture().release());
}

void cGameRenderTarget::SetQuadColour()
{
    const float* own = m_transform.m_color;
    m_target.SetColor(own[0], own[1], own[2], own[3]);
}
