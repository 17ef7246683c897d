#pragma once
// "render_target": draws its subtree into a texture and shows that texture on its own quad (or
// model) instead of drawing the children directly, while the quad's model animation plays or
// "force" is on; otherwise it is transparent and its children draw as those of a plain object.
// Screen transitions and panel effects animate the captured picture. A shared texture handed
// over with AttachTexture is rendered into once and then reused.

#include <cstdint>
#include <string>

#include "engine/core/shared_ref.h"
#include "engine/objects/game_capture_object.h"

class cDirectXTexture;

class cGameRenderTarget : public cGameCaptureObject {
public:
    // Properties: "fill_color" (hexadecimal ARGB without prefix, "%x" both ways; text that does
    // not scan keeps the value; default 0, transparent black): the colour each capture starts
    // from; "force" (capture every frame); "clear_z" (clear depth and stencil before and after
    // the subtree is drawn into the target); "auto_size" (kept, changes nothing).
    cGameRenderTarget(const std::string& name, cGameObject* parent);
    // Releases the held texture.
    ~cGameRenderTarget() override;

    const char* GetType() const override;
    // Not capturing: nothing (the children are in the main list). Without an attached texture
    // the subtree is captured into a pooled target and shown; with one it is captured into that
    // texture once and from then on only the texture is shown.
    void Draw() override;

    // Arms a single capture into a kept texture: the given one when the object holds none yet
    // (an empty reference makes a new screen-sized render texture); a texture already held is
    // kept and only captured into again.
    void AttachTexture(cSharedRef<cDirectXTexture> texture);
    // The own colour becomes the quad's tint.
    void SetQuadColour();

    const cSharedRef<cDirectXTexture>& GetTexture() const { return m_texture; }
    bool IsTextureAttached() const { return m_textureAttached; }
    bool IsRenderedOnce() const { return m_renderedOnce; }

protected:
    // The quad's model animation plays, or "force" is on.
    bool IsCapturing() const override;

private:
    // The subtree into `texture` (none: a pooled target), shown on the quad.
    void Capture(cDirectXTexture* texture);

    cSharedRef<cDirectXTexture> m_texture;
    uint32_t m_fillColor = 0;
    bool m_force = false;
    bool m_autoSize = false;
    bool m_textureAttached = false;
    bool m_renderedOnce = false;
    bool m_clearZ = false;
};
