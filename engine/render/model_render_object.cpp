/*
 * Connects a render owner to a model instance: attributes and model names come in, and bounds,
 * blend states and draw calls go out. The base class forwards animation calls to the instance's
 * animator, looking it up on each call because setting a model replaces it. Setting a model
 * rebuilds the parts, so blend state and bounds are written again straight afterwards. Texture
 * binding may be put off until Preload or the first Render. Much of the work needs an owner, whose
 * transform supplies the world matrix and receives the bounds.
 */
#include "engine/render/model_render_object.h"

#include <memory>
#include <mutex>

#include "engine/core/text_convert.h"
#include "engine/render/directx_texture.h"
#include "engine/render/directx_vertex_buffer.h"
#include "engine/render/graphics.h"
#include "engine/render/object_manager_host.h"
#include "engine/render/outline_renderer.h"
#include "engine/render/shader_resource.h"
#include "engine/render/transform_node.h"

namespace {

// Made once, on whichever thread draws the first highlight, and kept for the process.
cDirectXTexture* HighlightTexture()
{
    static std::once_flag once;
    static std::unique_ptr<cDirectXTexture> texture;
    // Threads that arrive during the creation wait for it to finish, so none of them reads an
    // unset pointer.
    std::call_once(once, [] { texture = NewWhiteTexture(); });
    return texture.get();
}

} // namespace

// The comparison is case-sensitive, so "Linear" and "false" both give 0.
int32_t FilterCodeFromText(const std::string& text)
{
    if (text == "true" || text == "linear")
        return 1;
    if (text == "anisotropic")
        return 2;
    return 0;
}

// ---- cMeshRenderObject -------------------------------------------------------------------------

float cMeshRenderObject::GetAnimationLength() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr ? animator->GetLength() : 0.0f;
}

float cMeshRenderObject::GetAnimationTime() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr ? animator->GetTime() : 0.0f;
}

void cMeshRenderObject::SetAnimationLoop(const std::string& name, bool loop)
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->SetLoop(name, loop);
}

void cMeshRenderObject::SetAnimationTime(float seconds)
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->SetTime(seconds);
}

void cMeshRenderObject::StopAnimation()
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->Stop(0);
}

bool cMeshRenderObject::IsAnyAnimationPlaying() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr && animator->IsPlaying();
}

// Needs the animator to be playing as well as the name to match; IsCurrentAnimation tests the name
// alone and also holds for a stopped animation.
bool cMeshRenderObject::IsAnimationPlaying(const std::string& name) const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr && animator->IsPlaying() && animator->GetName() == name;
}

bool cMeshRenderObject::IsAnimationLooped() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr && animator->IsLooped();
}

void cMeshRenderObject::Update(float dt)
{
    cModelAnimator* animator = m_mesh.GetAnimator();
    if (m_owner == nullptr || animator == nullptr)
        return;
    // A playing animator is updated in any case, so the check for lost contents matters only to a
    // stopped one.
    if (animator->IsPlaying()) {
        animator->Update(dt);
        return;
    }
    const cDirectXVertexBuffer* copy = m_mesh.GetVertexCopy();
    // A step of zero seconds poses the model again without moving the animation on. Instances
    // without a private copy have nothing to restore here.
    if (copy != nullptr && copy->IsContentsLost())
        animator->Update(0.0f);
}

void cMeshRenderObject::SetAnimationLength(const std::string& name, float seconds)
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->SetLength(name, seconds);
}

void cMeshRenderObject::SetTextureOffset(float u, float v)
{
    m_mesh.SetTextureOffset(u, v);
}

// The one fade value serves both ends, and the request never loops; looping is set separately
// through SetAnimationLoop. Without an animator the request is dropped.
void cMeshRenderObject::Play(const std::string& name, float fade)
{
    cModelAnimator* animator = m_mesh.GetAnimator();
    if (animator == nullptr)
        return;
    cPlayRequest request;
    request.weight = 1.0f;
    request.name = name;
    request.fadeIn = fade;
    request.fadeOut = fade;
    request.loop = false;
    animator->Play(0, request);
}

void cMeshRenderObject::WriteBounds()
{
    if (m_owner == nullptr)
        return;
    cTransformNode& node = m_owner->GetTransform();
    const cGSceneMeshNode* mesh = m_mesh.GetMeshNode();
    node.m_localBounds = mesh != nullptr ? cBoundingBox(mesh->boundsMin, mesh->boundsMax) : EmptyBounds();
    // The local box has just been replaced, so bounds derived from it must be marked as out of
    // date.
    node.m_boundsDirty = true;
}

// ---- cModelRenderObject ------------------------------------------------------------------------

cModelRenderObject::cModelRenderObject(bool immediateBinding)
    : m_immediateBinding(immediateBinding)
{
}

// True means that the id is known, not that something changed: a filter set on a model without
// parts still returns true. Without an owner every id is refused. Shader and filter act on the
// parts present at the time of the call, so the model has to be set before them.
bool cModelRenderObject::SetAttribute(int32_t id, const std::string& value)
{
    if (m_owner == nullptr)
        return false;
    switch (id) {
    case kRenderPropertyShader: {
        cShaderRef shader;
        shader.SetByName(value);
        m_mesh.SetShader(shader);
        return true;
    }
    case kRenderPropertyFilter:
        // The filter goes to the first part's material only, whereas the shader above goes to the
        // material of every part.
        if (!m_mesh.GetParts().empty() && m_mesh.GetParts()[0].m_material)
            m_mesh.GetParts()[0].m_material->SetFilter(FilterCodeFromText(value));
        return true;
    case kRenderPropertyModel:
        SetModel(value);
        return true;
    case kRenderPropertyIntensive:
        // The flag is stored even when no parts exist yet, and SetModel applies it to the parts it
        // creates. The same holds for alpha blending.
        m_intensive = StringToBool(value);
        ApplyBlend();
        return true;
    case kRenderPropertyAlphaBlend:
        m_alphaBlend = StringToBool(value);
        ApplyBlend();
        return true;
    default:
        return false;
    }
}

void cModelRenderObject::PlayAnimation(const std::string& name)
{
    Play(name, 0.3f);
}

void cModelRenderObject::ResumeAnimation()
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->Resume();
}

void cModelRenderObject::SetAnimationRunning(bool running)
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->SetForward(running);
}

// The fraction is scaled by the current length: 0.25 of an 8 second animation sets the time to 2
// seconds. It is not clamped here.
void cModelRenderObject::SetAnimationProgress(float fraction)
{
    if (cModelAnimator* animator = m_mesh.GetAnimator())
        animator->SetTime(fraction * animator->GetLength());
}

bool cModelRenderObject::IsCurrentAnimation(const std::string& name) const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr && animator->GetName() == name;
}

void cModelRenderObject::Attach(cRenderOwner* owner)
{
    cRenderObject::Attach(owner);
    // The shape is given the address of the member instance, so a later SetModel changes the model
    // behind that same address. A null owner leaves the shape alone.
    if (owner != nullptr)
        owner->GetTransform().m_collisionShape.SetModel(&m_mesh);
}

// An object that has not been given a model reports false, because the instance starts out marked
// as bound.
bool cModelRenderObject::IsPreloadPending() const
{
    return !m_mesh.AreMaterialsBound();
}

const std::string& cModelRenderObject::GetAnimationName() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator != nullptr ? animator->GetName() : EmptyAnimationName();
}

// Answers true without an animator, unlike the playing and looped queries, which answer false.
bool cModelRenderObject::IsAnimationRunning() const
{
    const cModelAnimator* animator = m_mesh.GetAnimator();
    return animator == nullptr || animator->IsForward();
}

void cModelRenderObject::Render()
{
    if (m_owner == nullptr || !HasModel())
        return;
    if (!m_mesh.AreMaterialsBound())
        Preload();
    cGraphics* graphics = GetGraphics();
    const cTransformNode& node = m_owner->GetTransform();
    // Works on a copy because the highlight shifts it; the node's own matrix stays as it is.
    cMatrix world = node.m_worldMatrix;
    std::vector<cMaterialController>& parts = m_mesh.GetParts();
    if (m_owner->GetDrawMode() == 1 && !parts.empty()) {
        std::array<float, 4> color = ColorFromAddress(this);
        // Replaces whatever alpha the debug colour came with, so the highlight is half
        // transparent.
        color[3] = 0.5f;
        world.m[14] += 1.0f;
        graphics->SetWorldMatrix(world);
        cMaterialController& first = parts[0];
        cDirectXTexture* kept = nullptr;
        // Remembers the first stage's texture, or null when there is no material or stage. The
        // material can be shared with other instances, so it must be put back before anything else
        // draws with it.
        if (first.m_material && !first.m_material->m_stages.empty())
            kept = first.m_material->m_stages[0].m_texture;
        // Only the first part gets the white texture; further parts are drawn in the highlight
        // pass with their own.
        first.SetStageTexture(0, HighlightTexture());
        m_mesh.Draw(color.data());
        first.SetStageTexture(0, kept);
        world.m[14] -= 1.0f;
    }
    // Set again even after a highlight, since that pass left the shifted matrix on the graphics
    // object.
    graphics->SetWorldMatrix(world);
    m_mesh.Draw(node.m_worldColor);
}

void cModelRenderObject::UpdateBounds()
{
    WriteBounds();
}

void cModelRenderObject::SetModel(const std::string& name)
{
    if (m_owner == nullptr)
        return;
    // Either switch is enough to bind at once. With both off, IsPreloadPending holds for a model
    // that was found until Preload or Render binds it.
    const bool bindNow = GetObjectManagerHost().IsImmediateBinding() || m_immediateBinding;
    m_mesh.SetModelEx(name, bindNow);
    // The parts are new at this point and do not carry this object's blend state yet. UpdateBounds
    // also has to follow the model change; for an unknown name it writes the empty box.
    ApplyBlend();
    UpdateBounds();
}

void cModelRenderObject::Preload()
{
    if (m_owner != nullptr && !m_mesh.AreMaterialsBound())
        m_mesh.BindMaterials();
}

void cModelRenderObject::ApplyBlend()
{
    BlendState blend;
    blend.enabled = m_alphaBlend;
    if (m_alphaBlend) {
        blend.op = GPUBLENDOP_ADD;
        blend.src = GPUBLEND_SRCALPHA;
        // With source 0.8, alpha 0.5 and background 0.4, the normal mode gives 0.8 * 0.5 + 0.4 *
        // 0.5 = 0.6. The intensive mode keeps the whole background and gives 0.4 + 0.4 = 0.8, so
        // it can only brighten. Without alpha blending the intensive flag has no effect.
        blend.dest = m_intensive ? GPUBLEND_ONE : GPUBLEND_INVSRCALPHA;
    }
    // One state is looked up for the whole model, and its pointer is stored in the material of
    // each part that has one.
    const BlendState* state = GetGraphics()->GetBlendState(blend);
    for (cMaterialController& part : m_mesh.GetParts())
        if (part.m_material)
            part.m_material->m_blendState = state;
}
