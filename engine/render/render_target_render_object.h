#pragma once
// Draws a texture onto its owner, usually the texture the owner's subtree was just drawn into:
// over the owner's model when it has one, else through its own material tinted by the colour, as
// the design-sized quad where the capture was taken (a viewport capture as the unit quad at the
// owner). Object types "render_target" and "camera_screen" and fading forms hold one.
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/shared_ref.h"
#include "engine/render/material.h"
#include "engine/render/model_render_object.h"
#include "platform/gpu/gpu_types.h"

class cDirectXTexture;

class cRenderTargetRenderObject : public cMeshRenderObject {
public:
    // Colour white; material with one stage, texture x colour factor, alpha blending; no viewport.
    cRenderTargetRenderObject();
    ~cRenderTargetRenderObject() override;

    // No fades.
    void PlayAnimation(const std::string& name) override;
    void ResumeAnimation() override {}
    void SetAnimationProgress(float) override {}
    bool IsCurrentAnimation(const std::string&) const override { return false; }
    // Binds the owner's "filter" property to SetFilterText.
    void Attach(cRenderOwner* owner) override;
    const std::string& GetAnimationName() const override { return EmptyAnimationName(); }
    // Nothing: drawing goes through BeginDraw and EndDraw.
    void Render() override {}
    // The model's bounds; nothing without a model.
    void UpdateBounds() override;
    // Binds the model's textures at once.
    void SetModel(const std::string& name) override;

    // Binds `target`, or pushes a pooled screen-sized one when null; clears it (colour, depth 1,
    // stencil 0), restricts drawing to the viewport when one is set (clamped to the target) and
    // applies the current camera again for the new target. A given target is finished with
    // FinishDraw(target), a pooled one with EndDraw.
    virtual void BeginDraw(uint32_t clearColor, cDirectXTexture* target);
    virtual void BeginDrawPooled(uint32_t clearColor);
    // Null: EndDraw. Otherwise binds the back buffer (or the stack's top) and draws `texture`.
    virtual void FinishDraw(cDirectXTexture* texture);
    // Pops the pushed target and draws it when one comes back.
    virtual void EndDraw();
    // Draws the texture with the current camera: with a model on it at the owner's world matrix;
    // without one as the design-sized quad at the identity matrix, or, with a viewport in use, as
    // the unit quad at the owner's world matrix. With a viewport the viewport BeginDraw replaced
    // is restored first and only the drawn part of the texture is shown; the texture's image
    // size is put back afterwards.
    virtual void DrawTexture(cDirectXTexture* texture);
    virtual void SetColor(float r, float g, float b, float a);

    // For captures cleared to transparent black, whose colours the blending has already
    // multiplied by their alpha: the own quad is then blended as premultiplied (source ONE) with
    // the colour's red, green and blue multiplied by its alpha, so that half-transparent parts
    // come back as they were drawn and the alpha fades the whole picture. A model draws as usual.
    void SetPremultiplied(bool on);
    bool IsPremultiplied() const { return m_premultiplied; }

    // Width or height 0 keeps the device viewport.
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ, float maxZ);
    // The owner's "filter": the first model part's filter (1 "true" or "linear", 2 "anisotropic",
    // else 0); nothing without parts. The own material is never filtered.
    void SetFilterText(const std::string& text);

    const float* GetColor() const { return m_color; }
    const cGpuViewport& GetViewport() const { return m_viewport; }
    cMaterial* GetMaterial() const { return m_material.Get(); }

private:
    bool HasViewport() const { return m_viewport.Width != 0 && m_viewport.Height != 0; }

    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cSharedRef<cMaterial> m_material;
    cGpuViewport m_viewport{0, 0, 0, 0, 0.0f, 1.0f};
    cGpuViewport m_savedViewport{0, 0, 0, 0, 0.0f, 1.0f};
    bool m_viewportSaved = false;
    bool m_premultiplied = false;
};
