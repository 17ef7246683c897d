/*
 * Runs a screen transition as a small state machine: Start chooses an effect and records the
 * target, then Update carries it through capture and playback. During the capture the target hangs
 * inside the effect's render target; afterwards it returns to its parent, and the effect plays on
 * with the picture. Target and parent are held as plain pointers, so both must live until that
 * return. The texture and the default effect are made once and used again for later transitions.
 */
#include "game/core/screen_fade.h"

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_render_target.h"
#include "engine/objects/object_manager.h"
#include "engine/render/directx_texture.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"

namespace {

const char kDefaultScene[] = "rt_screen_fade";
const char kEffectClip[] = "rt_effect";

cFadeCursor g_defaultCursor;
cFadeCursor* g_cursor = &g_defaultCursor;

void SetForced(cGameRenderTarget* target, bool on)
{
    SetPropertyValue(target->GetProperties(), "force", on ? "true" : "false");
}

}  // namespace

void SetFadeCursor(cFadeCursor* cursor)
{
    g_cursor = cursor != nullptr ? cursor : &g_defaultCursor;
}

cScreenFade::cScreenFade()
{
    m_texture = cSharedRef<cDirectXTexture>(NewRenderTexture().release());
    m_defaultEffect = BuildEffect(kDefaultScene);
    if (m_defaultEffect == nullptr)
        ENGINE_LOG(1, "Screen fade: no scene \"%s\"; screens switch without a transition", kDefaultScene);
    else if (FindRenderTarget(m_defaultEffect) == nullptr)
        ENGINE_LOG(1, "Screen fade: \"%s\" holds no render target \"rt\" with a child \"target\"; screens switch "
                      "without a transition",
                   kDefaultScene);
    m_effect = m_defaultEffect;
}

cScreenFade::~cScreenFade() = default;

cGameRenderTarget* cScreenFade::FindRenderTarget(cGameObject* effect)
{
    if (effect == nullptr)
        return nullptr;
    // The cast also turns away an "rt" of another type. Checking "target" here is what lets Update
    // use that child without testing it again.
    auto* target = dynamic_cast<cGameRenderTarget*>(effect->FindChild("rt"));
    if (target == nullptr || target->FindChild("target") == nullptr)
        return nullptr;
    return target;
}

cGameObject* cScreenFade::BuildEffect(const std::string& scene)
{
    cResourceHandle handle;
    handle.AssignScene(scene);
    // A cast from null gives null, so a scene that did not load ends at the same return as an
    // empty one.
    const auto* resource = dynamic_cast<const cSceneResource*>(handle.Get());
    const cSceneNode* root = resource != nullptr ? resource->GetRootNode() : nullptr;
    if (root == nullptr || root->GetChildCount() == 0)
        return nullptr;
    cGameObject* effect = CreateObjectFromNode(&root->GetChild(0), GetObjectManager()->GetDefaultCamera());
    if (effect != nullptr)
        effect->SetVisible(false);  // shown only while a transition plays
    return effect;
}

void cScreenFade::Start(cGameObject* target, const std::string& model)
{
    // A request made while a transition runs is dropped, not queued.
    if (m_state != kIdle || target == nullptr || !m_texture)
        return;
    cGameObject* effect = m_defaultEffect;
    if (!model.empty()) {
        if (cGameObject* custom = BuildEffect(model)) {
            if (FindRenderTarget(custom) != nullptr) {
                // Remembered only when it will play, so that EndEffect deletes it and never the
                // default effect.
                m_customEffect = custom;
                effect = custom;
            } else {
                ENGINE_LOG(1, "Screen fade: \"%s\" holds no render target \"rt\" with a child \"target\"; the "
                              "default transition plays",
                           model.c_str());
                custom->ScheduleDelete();
            }
        }
    }
    cGameRenderTarget* renderTarget = FindRenderTarget(effect);
    // Without a usable effect the switch goes on at once (state 0).
    if (renderTarget == nullptr)
        return;
    // Nothing is recorded until an effect has proved usable, so the early returns leave the state
    // idle.
    m_target = target;
    m_targetParent = target->GetParent();
    m_effect = effect;
    m_renderTarget = renderTarget;
    m_state = kStartRequested;
}

void cScreenFade::Update()
{
    switch (m_state) {
    case kStartRequested:
        m_renderTarget->AttachTexture(m_texture);
        SetForced(m_renderTarget, true);
        // Saved before the change of parent, so that the capturing step can restore exactly this
        // matrix.
        m_targetLocal = m_target->GetTransform().m_localMatrix;
        m_target->SetParent(m_renderTarget->FindChild("target"), true);
        m_effect->SetVisible(true);
        m_effect->PlayMotion(kEffectClip);
        m_effect->PlayAnimation(kEffectClip);
        m_effect->Update(0.0f);
        g_cursor->RequestCursor("cursor");
        m_state = kCapturing;
        break;
    case kCapturing:
        // May take several frames; until then the target stays inside the effect.
        if (m_renderTarget->IsRenderedOnce()) {
            // Back where it was taken from: the effect has moved on while the picture was
            // taken, and keeping the place it was carried to would shift the screen each time.
            m_target->SetParent(m_targetParent, false);
            m_target->GetTransform().m_localMatrix = m_targetLocal;
            // The local matrix was written directly, so the world matrix has to be marked stale by
            // hand.
            m_target->GetTransform().m_worldDirty = true;
            // IsFinished is true from here on, although the effect still plays: the live screen is
            // back in place and may be switched. IsIdle waits for the end.
            m_state = kPlaying;
        }
        break;
    case kPlaying:
        // The longer clip decides: a motion of 1 s beside an animation of 2 s ends the effect
        // after 2 s.
        if (!m_effect->IsMotionPlaying(kEffectClip) && !m_effect->IsAnimationPlaying(kEffectClip))
            EndEffect();
        break;
    default:
        // Reached when idle: EndEffect leaves this pointer set, and the next update drops it.
        m_renderTarget = nullptr;
        break;
    }
}

void cScreenFade::EndEffect()
{
    // Undoes the flag set when the capture was armed, so the target is no longer forced once the
    // effect is hidden.
    SetForced(m_renderTarget, false);
    m_effect->SetVisible(false);
    if (m_customEffect != nullptr) {
        m_customEffect->ScheduleDelete();
        m_customEffect = nullptr;
    }
    m_effect = m_defaultEffect;
    m_target = nullptr;
    m_targetParent = nullptr;
    m_state = kIdle;
}
