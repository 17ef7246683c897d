/*
 * Runs alpha fades of scene objects and countdown timers, both moved on by Update. StartFade looks
 * the object up first and turns a running fade round instead of adding a second one. A fade that
 * ends in Update or FinishAll leaves the list, is set to its final state and then journalled,
 * while CancelFade skips the journal. Timers have no finished flag: an id that is no longer in the
 * map is done.
 */
#include "game/core/delay_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/objects/game_object.h"
#include "game/core/location_form.h"

namespace {

constexpr float kDefaultFadeTime = 0.5f;

void SetAlpha(cGameObject* object, float alpha)
{
    object->GetTransform().SetColor(1.0f, 1.0f, 1.0f, alpha);
}

}  // namespace

void cObjectFade::Start(cGameObject* object, bool fadeIn, float duration)
{
    m_object = object;
    m_fadeIn = fadeIn;
    m_duration = duration < 0.0f ? kDefaultFadeTime : duration;
    m_remaining = m_duration;
    if (object == nullptr)
        return;
    // A fade-out shows the object too, at full alpha, so one that was hidden appears at once and
    // then fades.
    object->SetVisible(true);
    SetAlpha(object, fadeIn ? 0.0f : 1.0f);
    object->UpdateEffectiveFlags(false, true);
}

bool cObjectFade::Step(float dt)
{
    if (m_object == nullptr)
        return false;
    m_remaining -= dt;
    // A fade of no length is at its end at once.
    const float left = m_duration > 0.0f ? std::clamp(m_remaining / m_duration, 0.0f, 1.0f) : 0.0f;
    // With 0.5 s left of 2 s, left is 0.25: a fade-in stands at alpha 0.75, a fade-out at 0.25.
    // Only the alpha changes here; the final visibility is set by Finish.
    SetAlpha(m_object, m_fadeIn ? 1.0f - left : left);
    // The exact comparison holds because the clamp returns 0 itself once the remaining time is
    // used up.
    return left == 0.0f;
}

void cObjectFade::Finish()
{
    if (m_object == nullptr)
        return;
    // Does not look at the remaining time, so it can also cut a fade short.
    m_object->SetVisible(m_fadeIn);
    SetAlpha(m_object, m_fadeIn ? 1.0f : 0.0f);
}

void cObjectFade::Reverse(float duration)
{
    if (duration < 0.0f)
        duration = kDefaultFadeTime;
    // The reversed fade goes on from the alpha reached, at the new duration's pace; a fade of no
    // length stands at its end.
    const float left = m_duration > 0.0f ? std::clamp(m_remaining / m_duration, 0.0f, 1.0f) : 0.0f;
    const float alpha = m_fadeIn ? 1.0f - left : left;
    m_fadeIn = !m_fadeIn;
    // The direction has already been flipped here. A fade-in at alpha 0.75 turned round with a
    // duration of 1 s gets 0.75 s left, so its next step starts from 0.75 without a jump.
    m_remaining = duration * (m_fadeIn ? 1.0f - alpha : alpha);
    m_duration = duration;
}

cDelayManager::cDelayManager(cLocationForm* location) : m_location(location) {}

cDelayManager::~cDelayManager() = default;

void cDelayManager::StartFade(cGameObject* object, bool fadeIn, bool onlyIfRunning, float duration)
{
    auto found = std::find_if(m_fades.begin(), m_fades.end(),
                              [object](const cObjectFade& fade) { return fade.m_object == object; });
    if (found != m_fades.end()) {
        if (found->m_fadeIn == fadeIn)
            return;
        found->Reverse(duration);
        // Writes the alpha straight away without using up time. The result is ignored: a reversed
        // fade of no length stays listed until the next Update finishes it.
        found->Step(0.0f);
        return;
    }
    // Tested only after the lookup, so a running fade can still be reversed under this flag.
    if (onlyIfRunning)
        return;
    m_fades.emplace_back();
    m_fades.back().Start(object, fadeIn, duration);
}

void cDelayManager::CancelFade(cGameObject* object)
{
    for (auto it = m_fades.begin(); it != m_fades.end();) {
        if (it->m_object == object) {
            it->Finish();
            it = m_fades.erase(it);
        } else {
            ++it;
        }
    }
}

void cDelayManager::RecordFinished(const cObjectFade& fade)
{
    if (m_location == nullptr)
        return;
    std::string path;
    if (!m_location->GetPath(fade.m_object, path))
        ENGINE_LOG(0, "ENGINE_VERIFY FAILED: m_location->GetPath(i->first.object(), path)");
    LocationFormProfile* profile = m_location->GetProfile();
    if (profile == nullptr)
        return;
    profile->Record(kJournalVisible, path, fade.m_fadeIn ? "true" : "false", "");
    profile->Record(kJournalAlpha, path, fade.m_fadeIn ? "1.000000" : "0.000000", "");
}

void cDelayManager::FinishAll()
{
    // Journalling may reach scripts that start fades: finish a copy.
    std::vector<cObjectFade> fades;
    // The swap leaves the member list empty. Fades started during the loop go into it and are
    // still running when this returns.
    fades.swap(m_fades);
    for (cObjectFade& fade : fades) {
        fade.Finish();
        RecordFinished(fade);
    }
}

bool cDelayManager::IsFading(const cGameObject* object) const
{
    return std::any_of(m_fades.begin(), m_fades.end(), [object](const cObjectFade& fade) { return fade.m_object == object; });
}

bool cDelayManager::IsFadingOut(const cGameObject* object) const
{
    return std::any_of(m_fades.begin(), m_fades.end(),
                       [object](const cObjectFade& fade) { return fade.m_object == object && !fade.m_fadeIn; });
}

int32_t cDelayManager::StartTimer(float seconds)
{
    const int32_t id = m_nextTimerId++;
    m_timers[id] = seconds;
    return id;
}

bool cDelayManager::IsTimerDone(int32_t id) const
{
    return m_timers.find(id) == m_timers.end();
}

void cDelayManager::Update(float dt)
{
    for (size_t i = 0; i < m_fades.size();) {
        if (!m_fades[i].Step(dt)) {
            ++i;
            continue;
        }
        // The copy is taken and the entry erased before journalling, which may add fades and so
        // move the list's storage. The index stays put, because the next fade has slid into this
        // place.
        cObjectFade fade = m_fades[i];
        m_fades.erase(m_fades.begin() + static_cast<std::ptrdiff_t>(i));
        fade.Finish();
        RecordFinished(fade);
    }
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        it->second -= dt;
        // A timer at exactly 0 is kept for one more update. One of 1 s stepped by 0.5 goes through
        // 0.5 and 0 and is removed at -0.5, on the third step.
        if (it->second < 0.0f)
            it = m_timers.erase(it);
        else
            ++it;
    }
}
