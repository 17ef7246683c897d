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
    // The starting object is visited whatever its own visible flag says; `visibleOnly` filters
    // children only, so a hidden object that is asked directly still answers for itself.
    if (visit(object))
        return true;
    const auto& children = object->GetChildren();
    // An index stays usable if a visit makes the vector grow and move its storage, where an
    // iterator or a range-for would dangle.
    for (size_t i = 0; i < children.size(); ++i) {
        const cGameObject* child = children[i].get();
        // A hidden child is not entered at all, so a visible grandchild below it goes unasked too.
        // A true result passes straight up through every level, and no later sibling is visited.
        if ((!visibleOnly || child->IsVisible()) && Walk(child, visibleOnly, visit))
            return true;
    }
    return false;
}

// What an object takes part with: its render object (model animations) or its motion player
// (motions); none for objects without one.
cRenderObject* RenderObjectOf(const cGameObject* object)
{
    return object->GetRenderObject();
}

cMotionPlayer* PlayerOf(const cGameObject* object)
{
    return object->GetMotionPlayer();
}

// `act` on the part of every object of the subtree that has one.
template <class TPart, class TAct>
void ForEach(const cGameObject* object, TPart part, const TAct& act)
{
    // The visitor returns false each time, so the walk covers the whole subtree, hidden objects
    // included.
    Walk(object, false, [&](const cGameObject* o) {
        if (auto* p = part(o))
            act(*p);
        return false;
    });
}

// True as soon as a part answers true.
template <class TPart, class TAsk>
bool Any(const cGameObject* object, bool visibleOnly, TPart part, const TAsk& ask)
{
    return Walk(object, visibleOnly, [&](const cGameObject* o) {
        // An object without the part answers false rather than ending the walk, so its children
        // still get asked.
        const auto* p = part(o);
        return p != nullptr && ask(*p);
    });
}

// The largest answer of the parts; 0 without any.
template <class TPart, class TAsk>
float MaxOf(const cGameObject* object, TPart part, const TAsk& ask)
{
    // Starting at 0 makes "no part took part" and "the largest answer is 0" look the same to
    // callers; a negative answer never shows.
    float result = 0.0f;
    ForEach(object, part, [&](const auto& p) { result = std::max(result, ask(p)); });
    return result;
}

// True guarantees that `m_currentClip` is not null, which IsMotionLooping relies on when it reads
// the clip after this test.
bool IsCurrentClip(const cMotionPlayer& player, const std::string& clip)
{
    return player.m_currentClip != nullptr && player.m_currentName == clip;
}

// Exactly 0 is the only length that needs guarding, as it would divide by zero. The result is not
// clamped: 3 s of 4 s gives 0.75, and a time beyond the length gives more than 1.
float Ratio(float time, float length)
{
    return length == 0.0f ? 0.0f : time / length;
}

}  // namespace

// ---- model animations -------------------------------------------------------------------------

std::string cGameObject::GetAnimationName() const
{
    return m_renderObject != nullptr ? m_renderObject->GetAnimationName() : std::string();
}

void cGameObject::PlayAnimation(const std::string& name)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) { r.PlayAnimation(name); });
}

void cGameObject::PlayAnimationToggle(const std::string& name, bool on)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) { r.PlayAnimationToggle(name, on); });
}

// The value is a duration, not a rate: a larger number makes the animation slower.
void cGameObject::SetAnimationSpeed(const std::string& name, float seconds)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) { r.SetAnimationLength(name, seconds); });
}

void cGameObject::StopAnimation()
{
    ForEach(this, RenderObjectOf, [](cRenderObject& r) { r.StopAnimation(); });
}

void cGameObject::StopNamedAnimation(const std::string& name)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) {
        // Tested per object, so parts of the subtree that are on another animation keep playing
        // it.
        if (r.IsCurrentAnimation(name))
            r.StopAnimation();
    });
}

void cGameObject::PauseNamedAnimation(const std::string& name)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.ResumeAnimation();
    });
}

void cGameObject::SetAnimationRunning(bool on)
{
    ForEach(this, RenderObjectOf, [on](cRenderObject& r) { r.SetAnimationRunning(on); });
}

void cGameObject::SetNamedAnimationRunning(const std::string& name, bool on)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.SetAnimationRunning(on);
    });
}

// Each object gets the same fraction, not the same time: 0.5 puts a 2 s animation at 1 s and a 4 s
// one at 2 s.
void cGameObject::SetPlayingAnimationProgress(float fraction)
{
    ForEach(this, RenderObjectOf, [fraction](cRenderObject& r) { r.SetAnimationProgress(fraction); });
}

void cGameObject::SetAnimationProgress(const std::string& name, float fraction)
{
    ForEach(this, RenderObjectOf, [&](cRenderObject& r) {
        if (r.IsCurrentAnimation(name))
            r.SetAnimationProgress(fraction);
    });
}

void cGameObject::SetAnimationTime(const std::string& name, float seconds)
{
    // The largest length among the objects now on that animation, so the seconds are exact only
    // for the longest. With lengths 2 and 4, a request for 1 s becomes the fraction 0.25, which
    // lands at 0.5 s and 1 s. When no object is on the animation the length is 0 and nothing is
    // sought.
    const float length = GetAnimationLength(name);
    if (length != 0.0f)
        SetAnimationProgress(name, seconds / length);
}

bool cGameObject::IsAnimationPlaying(const std::string& name) const
{
    return Any(this, true, RenderObjectOf, [&](const cRenderObject& r) { return r.IsAnimationPlaying(name); });
}

bool cGameObject::IsAnyAnimationPlaying() const
{
    return Any(this, true, RenderObjectOf, [](const cRenderObject& r) { return r.IsAnyAnimationPlaying(); });
}

bool cGameObject::IsAnimationRunning(const std::string& name) const
{
    // Both questions go to the same render object; one object playing the name and another one
    // running do not add up to true.
    return Any(this, true, RenderObjectOf,
               [&](const cRenderObject& r) { return r.IsAnimationPlaying(name) && r.IsAnimationRunning(); });
}

bool cGameObject::IsAnimationLooping(const std::string& name) const
{
    return Any(this, true, RenderObjectOf,
               [&](const cRenderObject& r) { return r.IsAnimationPlaying(name) && r.IsAnimationLooped(); });
}

// An object counts only while the named animation is its current one, so the result is 0 before it
// has been started anywhere.
float cGameObject::GetAnimationLength(const std::string& name) const
{
    return MaxOf(this, RenderObjectOf,
                 [&](const cRenderObject& r) { return r.IsCurrentAnimation(name) ? r.GetAnimationLength() : 0.0f; });
}

float cGameObject::GetPlayingAnimationLength() const
{
    // Hidden objects count here, unlike in IsAnyAnimationPlaying, so a length above 0 can come
    // back while that function says false.
    return MaxOf(this, RenderObjectOf,
                 [](const cRenderObject& r) { return r.IsAnyAnimationPlaying() ? r.GetAnimationLength() : 0.0f; });
}

float cGameObject::GetAnimationTime(const std::string& name) const
{
    return MaxOf(this, RenderObjectOf,
                 [&](const cRenderObject& r) { return r.IsCurrentAnimation(name) ? r.GetAnimationTime() : 0.0f; });
}

float cGameObject::GetPlayingAnimationTime() const
{
    return MaxOf(this, RenderObjectOf,
                 [](const cRenderObject& r) { return r.IsAnyAnimationPlaying() ? r.GetAnimationTime() : 0.0f; });
}

float cGameObject::GetAnimationProgress(const std::string& name) const
{
    // The two maxima may come from different objects. With one at 2 s of 2 s and another at 3 s of
    // 4 s, the result is 3 / 4 = 0.75.
    return Ratio(GetAnimationTime(name), GetAnimationLength(name));
}

// ---- motions ----------------------------------------------------------------------------------

void cGameObject::PlayMotion(const std::string& clip)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) { p.Play(clip); });
}

void cGameObject::StopMotion()
{
    ForEach(this, PlayerOf, [](cMotionPlayer& p) { p.Stop(); });
}

void cGameObject::StopNamedMotion(const std::string& clip)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.Stop();
    });
}

void cGameObject::ResumeMotion(const std::string& clip)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.Resume();
    });
}

void cGameObject::SetMotionRunning(bool on)
{
    // Only the direction changes; the playing flag is left alone, so a stopped player stays
    // stopped.
    ForEach(this, PlayerOf, [on](cMotionPlayer& p) { p.m_forward = on; });
}

void cGameObject::SetNamedMotionRunning(const std::string& clip, bool on)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.m_forward = on;
    });
}

void cGameObject::SetMotionLoop(const std::string& clip, bool loop)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) { p.SetLoop(clip, loop); });
}

void cGameObject::SetMotionLength(const std::string& clip, float seconds)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) { p.SetLength(clip, seconds); });
}

void cGameObject::SetMotionTime(const std::string& clip, float seconds)
{
    ForEach(this, PlayerOf, [&](cMotionPlayer& p) {
        if (IsCurrentClip(p, clip))
            p.SetTime(seconds);
    });
}

void cGameObject::SetMotionProgress(const std::string& clip, float fraction)
{
    // The fraction becomes one time in seconds that every player on the clip receives, unlike
    // SetAnimationProgress, where each object applies the fraction to its own length. With lengths
    // 2 and 4, a fraction of 0.5 sends 2 s to both.
    SetMotionTime(clip, GetMotionLength(clip) * fraction);
}

void cGameObject::ApplyMotion(bool wholeSubtree)
{
    if (!wholeSubtree) {
        if (m_motionPlayer)
            m_motionPlayer->ApplyPose();
        return;
    }
    ForEach(this, PlayerOf, [](cMotionPlayer& p) { p.ApplyPose(); });
}

bool cGameObject::HasMotionClip(const std::string& clip) const
{
    // Neither visibility nor the playing flag matters here, so a stopped clip on a hidden child
    // still counts.
    return Any(this, false, PlayerOf, [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip); });
}

bool cGameObject::IsMotionPlaying(const std::string& clip) const
{
    return Any(this, true, PlayerOf, [&](const cMotionPlayer& p) { return p.m_playing && IsCurrentClip(p, clip); });
}

bool cGameObject::IsAnyMotionPlaying() const
{
    return Any(this, true, PlayerOf, [](const cMotionPlayer& p) { return p.m_playing; });
}

bool cGameObject::IsMotionLooping(const std::string& clip) const
{
    // The clip test must come first, as it keeps a null clip from being read. The playing flag is
    // not asked, unlike in IsAnimationLooping.
    return Any(this, true, PlayerOf,
               [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip) && p.m_currentClip->loop; });
}

float cGameObject::GetMotionLength(const std::string& clip) const
{
    // Each player is asked by name without the current-clip test, unlike GetAnimationLength.
    return MaxOf(this, PlayerOf, [&](const cMotionPlayer& p) { return p.GetLength(clip); });
}

float cGameObject::GetCurrentMotionLength() const
{
    // A stopped player still counts as long as it has a current clip, whereas
    // GetPlayingAnimationLength leaves out what is not playing.
    return MaxOf(this, PlayerOf,
                 [](const cMotionPlayer& p) { return p.m_currentClip != nullptr ? p.m_currentClip->length : 0.0f; });
}

float cGameObject::GetMotionTime(const std::string& clip) const
{
    return MaxOf(this, PlayerOf,
                 [&](const cMotionPlayer& p) { return IsCurrentClip(p, clip) ? p.GetTime(clip) : 0.0f; });
}

float cGameObject::GetCurrentMotionTime() const
{
    return MaxOf(this, PlayerOf,
                 [](const cMotionPlayer& p) { return p.m_currentClip != nullptr ? p.GetTime(p.m_currentName) : 0.0f; });
}

float cGameObject::GetMotionProgress(const std::string& clip) const
{
    // The time comes only from players on the clip, the length from every player. If one stands at
    // 2 s and another, on a different clip, reports 4 s for this name, the result is 0.5.
    return Ratio(GetMotionTime(clip), GetMotionLength(clip));
}
