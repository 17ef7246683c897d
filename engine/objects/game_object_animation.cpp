// The model-animation and motion operations of cGameObject over its subtree.

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/render/motion_player.h"

namespace {

// The object, then its children in order, recursively; with `visibleOnly` only children whose
// own visible flag is set. `visit` returns true to end the walk; the result says whether it did.
// Indexed with the size read at every step, as the tree's other walks are.
template <class TVisit>
bool Walk(const cGameObject* object, bool visibleOnly, const TVisit& visit)
{
    if (visit(object))
        return true;
    const auto& children = object->GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        const cGameObject* child = children[i].get();
        if ((!visibleOnly || child->IsVisible()) && Walk(child, visibleOnly, visit))
            return true;
    }
    return false;
}

// Every render object of the subtree.
template <class TAct>
void ForRenderObjects(const cGameObject* object, const TAct& act)
{
    Walk(object, false, [&](const cGameObject* o) {
        if (cRenderObject* renderObject = o->GetRenderObject())
            act(*renderObject);
        return false;
    });
}

// True as soon as a render object of the visible subtree answers true.
template <class TAsk>
bool AnyRenderObject(const cGameObject* object, const TAsk& ask)
{
    return Walk(object, true, [&](const cGameObject* o) {
        const cRenderObject* renderObject = o->GetRenderObject();
        return renderObject != nullptr && ask(*renderObject);
    });
}

// The largest answer of the subtree's render objects; 0 without any.
template <class TAsk>
float MaxOfRenderObjects(const cGameObject* object, const TAsk& ask)
{
    float result = 0.0f;
    ForRenderObjects(object, [&](const cRenderObject& r) { result = std::max(result, ask(r)); });
    return result;
}

// The same three over the motion players.
template <class TAct>
void ForPlayers(const cGameObject* object, const TAct& act)
{
    Walk(object, false, [&](const cGameObject* o) {
        if (cMotionPlayer* player = o->GetMotionPlayer())
            act(*player);
        return false;
    });
}

template <class TAsk>
bool AnyPlayer(const cGameObject* object, bool visibleOnly, const TAsk& ask)
{
    return Walk(object, visibleOnly, [&](const cGameObject* o) {
        const cMotionPlayer* player = o->GetMotionPlayer();
        return player != nullptr && ask(*player);
    });
}

template <class TAsk>
float MaxOfPlayers(const cGameObject* object, const TAsk& ask)
{
    float result = 0.0f;
    ForPlayers(object, [&](const cMotionPlayer& p) { result = std::max(result, ask(p)); });
    return result;
}

bool IsCurrentClip(const cMotionPlayer& player, const std::string& clip)
{
    return player.m_currentClip != nullptr && player.m_currentName == clip;
}

float Ratio(float time, float length)
{
    return length == 0.0f ? 0.0f : time / length;
}

} // namespace

// ---- model animations -------------------------------------------------------------------------

std::string cGameObject::GetAnimationName() const
{
    return m_renderObject != nullptr ? m_renderObject->GetAnimationName() : std::string();
}

void cGameObject::PlayAnimation(const std::string& name)
{
    ForRenderObjects(this, [&](cRenderObject& r) { r.PlayAnimation(name); });
}

void cGameObject::PlayAnimationToggle(const std::string& name, bool on)
{
    ForRenderObjects(this, [&](cRenderObject& r) { r.PlayAnimationToggle(name, on); });
}

void cGameObject::SetAnimationSpeed(const std::string& name, float seconds)
{
    ForRenderObjects(this, [&](cRenderObject& r) { r.SetAnimationLength(name, seconds); });
}

void cGameObject::StopAnimation()
{
    ForRenderObjects(this, [](cRenderObject& r) { r.StopAnimation(); });
}

void cGameObject::StopNamedAnimation(const std::string& name)
{
    ForRenderObjects(this, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.StopAnimation();
    });
}

void cGameObject::PauseNamedAnimation(const std::string& name)
{
    ForRenderObjects(this, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.ResumeAnimation();
    });
}

void cGameObject::SetAnimationRunning(bool on)
{
    ForRenderObjects(this, [on](cRenderObject& r) { r.SetAnimationRunning(on); });
}

void cGameObject::SetNamedAnimationRunning(const std::string& name, bool on)
{
    ForRenderObjects(this, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.SetAnimationRunning(on);
    });
}

void cGameObject::SetPlayingAnimationProgress(float fraction)
{
    ForRenderObjects(this, [fraction](cRenderObject& r) { r.SetAnimationProgress(fraction); });
}

void cGameObject::SetAnimationProgress(const std::string& name, float fraction)
{
    ForRenderObjects(this, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.SetAnimationProgress(fraction);
    });
}

void cGameObject::SetAnimationTime(const std::string& name, float seconds)
{
    const float length = GetAnimationLength(name);
    if (length != 0.0f)
        SetAnimationProgress(name, seconds / length);
}

bool cGameObject::IsAnimationPlaying(const std::string& name) const
{
    return AnyRenderObject(this, [&](const cRenderObject& r) { return r.IsAnimationPlaying(name); });
}

bool cGameObject::IsAnyAnimationPlaying() const
{
    return AnyRenderObject(this, [](const cRenderObject& r) { return r.IsAnyAnimationPlaying(); });
}

bool cGameObject::IsAnimationRunning(const std::string& name) const
{
    return AnyRenderObject(this,
                           [&](const cRenderObject& r) { return r.IsAnimationPlaying(name) && r.IsAnimationRunning(); });
}

float cGameObject::GetAnimationLength(const std::string& name) const
{
    return MaxOfRenderObjects(
        this, [&](const cRenderObject& r) { return r.IsCurrentAnimation(name) ? r.GetAnimationLength() : 0.0f; });
}

float cGameObject::GetPlayingAnimationLength() const
{
    return MaxOfRenderObjects(
        this, [](const cRenderObject& r) { return r.IsAnyAnimationPlaying() ? r.GetAnimationLength() : 0.0f; });
}

float cGameObject::GetAnimationTime(const std::string& name) const
{
    return MaxOfRenderObjects(
        this, [&](const cRenderObject& r) { return r.IsCurrentAnimation(name) ? r.GetAnimationTime() : 0.0f; });
}

float cGameObject::GetPlayingAnimationTime() const
{
    return MaxOfRenderObjects(
        this, [](const cRenderObject& r) { return r.IsAnyAnimationPlaying() ? r.GetAnimationTime() : 0.0f; });
}

float cGameObject::GetAnimationProgress(const std::string& name) const
{
    return Ratio(GetAnimationTime(name), GetAnimationLength(name));
}

// ---- motions ----------------------------------------------------------------------------------

void cGameObject::PlayMotion(const std::string& clip)
{
    ForPlayers(this, [&](cMotionPlayer& p) { p.Play(clip); });
}

void cGameObject::StopMotion()
{
    ForPlayers(this, [](cMotionPlayer& p) { p.Stop(); });
}

void cGameObject::StopNamedMotion(const std::string& clip)
{
    ForPlayers(this, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.Stop();
    });
}

void cGameObject::ResumeMotion(const std::string& clip)
{
    ForPlayers(this, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.Resume();
    });
}

void cGameObject::SetMotionRunning(bool on)
{
    ForPlayers(this, [on](cMotionPlayer& p) { p.m_forward = on; });
}

void cGameObject::SetNamedMotionRunning(const std::string& clip, bool on)
{
    ForPlayers(this, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.m_forward = on;
    });
}

void cGameObject::SetMotionLoop(const std::string& clip, bool loop)
{
    ForPlayers(this, [&](cMotionPlayer& p) { p.SetLoop(clip, loop); });
}

void cGameObject::SetMotionLength(const std::string& clip, float seconds)
{
    ForPlayers(this, [&](cMotionPlayer& p) { p.SetLength(clip, seconds); });
}

void cGameObject::SetMotionTime(const std::string& clip, float seconds)
{
    ForPlayers(this, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.SetTime(seconds);
    });
}

void cGameObject::SetMotionProgress(const std::string& clip, float fraction)
{
    SetMotionTime(clip, GetMotionLength(clip) * fraction);
}

void cGameObject::ApplyMotion(bool wholeSubtree)
{
    if (!wholeSubtree) {
        if (m_motionPlayer)
            m_motionPlayer->ApplyPose();
        return;
    }
    ForPlayers(this, [](cMotionPlayer& p) { p.ApplyPose(); });
}

bool cGameObject::HasMotionClip(const std::string& clip) const
{
    return AnyPlayer(this, false, [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip); });
}

bool cGameObject::IsMotionPlaying(const std::string& clip) const
{
    return AnyPlayer(this, true, [&](const cMotionPlayer& p) { return p.m_playing && IsCurrentClip(p, clip); });
}

bool cGameObject::IsAnyMotionPlaying() const
{
    return AnyPlayer(this, true, [](const cMotionPlayer& p) { return p.m_playing; });
}

bool cGameObject::IsMotionLooping(const std::string& clip) const
{
    return AnyPlayer(this, true, [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip) && p.m_currentClip->loop; });
}

float cGameObject::GetMotionLength(const std::string& clip) const
{
    return MaxOfPlayers(this, [&](const cMotionPlayer& p) { return p.GetLength(clip); });
}

float cGameObject::GetCurrentMotionLength() const
{
    return MaxOfPlayers(this,
                        [](const cMotionPlayer& p) { return p.m_currentClip != nullptr ? p.m_currentClip->length : 0.0f; });
}

float cGameObject::GetMotionTime(const std::string& clip) const
{
    return MaxOfPlayers(this, [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip) ? p.GetTime(clip) : 0.0f; });
}

float cGameObject::GetCurrentMotionTime() const
{
    return MaxOfPlayers(this, [](const cMotionPlayer& p) {
        return p.m_currentClip != nullptr ? p.GetTime(p.m_currentName) : 0.0f;
    });
}

float cGameObject::GetMotionProgress(const std::string& clip) const
{
    return Ratio(GetMotionTime(clip), GetMotionLength(clip));
}
