#pragma once
// Render objects that draw a model instance: cMeshRenderObject holds the instance and forwards
// the animation controls both kinds share to its animator; cModelRenderObject draws the model
// itself (object type "geometry" and everything built on it). The render-target kind builds on
// the same base. Main thread only.

#include <string>

#include "engine/render/model_instance.h"
#include "engine/render/render_object.h"

// Animation operations go to the instance's animator and answer neutrally without one.
class cMeshRenderObject : public cRenderObject {
public:
    float GetAnimationLength() const override;
    float GetAnimationTime() const override;
    void SetAnimationLoop(const std::string& name, bool loop) override;
    void SetAnimationTime(float seconds) override;
    void StopAnimation() override;
    bool IsAnyAnimationPlaying() const override;
    bool IsAnimationPlaying(const std::string& name) const override;
    bool IsAnimationLooped() const override;
    // Advances a playing animation; a stopped one is posed once more when its private vertices
    // lost their contents (device reset).
    void Update(float dt) override;
    void SetAnimationLength(const std::string& name, float seconds) override;
    void SetTextureOffset(float u, float v) override;

    // The instance drawn, whether or not the kind hands it out through GetMesh.
    const cModelInstanceHolder& GetInstance() const { return m_mesh; }

protected:
    // A play request of weight 1 without looping, with both fades `fade` seconds long.
    void Play(const std::string& name, float fade);
    // The owner's local bounds = the model node's bounds, or the empty box without a model.
    void WriteBounds();
    bool HasModel() const { return m_mesh.GetMeshNode() != nullptr; }

    cModelInstanceHolder m_mesh;
};

class cModelRenderObject : public cMeshRenderObject {
public:
    // `immediateBinding` binds textures when the model is set, whatever the object manager says.
    explicit cModelRenderObject(bool immediateBinding);

    // Ids 5 "shader", 6 "filter", 7 "model", 8 "intensive" and 9 "alpha_blend"; false for others.
    bool SetAttribute(int32_t id, const std::string& value) override;
    // Fades in and out over 0.3 s.
    void PlayAnimation(const std::string& name) override;
    void ResumeAnimation() override;
    void SetAnimationRunning(bool running) override;
    void SetAnimationProgress(float fraction) override;
    bool IsCurrentAnimation(const std::string& name) const override;
    // The owner's collision shape takes the instance as its model.
    void Attach(cRenderOwner* owner) override;
    // The model's textures wait to be bound.
    bool IsPreloadPending() const override;
    const std::string& GetAnimationName() const override;
    bool IsAnimationRunning() const override;
    cModelInstanceHolder* GetMesh() override { return &m_mesh; }
    const cModelInstanceHolder* GetMesh() const override { return &m_mesh; }
    // Binds pending textures first. Draw mode 1 first draws a white copy in the debug colour at
    // half alpha, one unit farther in z.
    void Render() override;
    void UpdateBounds() override;
    // Binds at once with the object manager's immediate-binding switch or the own flag, otherwise
    // at Preload or the first Render. An unknown name leaves nothing to draw.
    void SetModel(const std::string& name) override;
    void Preload() override;

    bool IsAlphaBlend() const { return m_alphaBlend; }
    bool IsIntensive() const { return m_intensive; }

private:
    // Off without alpha blending; otherwise SRCALPHA over INVSRCALPHA, or over ONE when intensive.
    void ApplyBlend();

    bool m_immediateBinding;
    bool m_alphaBlend = true;
    bool m_intensive = false;
};

// 1 for exactly "true" or "linear", 2 for exactly "anisotropic", otherwise 0 (point).
int32_t FilterCodeFromText(const std::string& text);
