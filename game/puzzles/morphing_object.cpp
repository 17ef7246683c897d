/*
 * Cycles a collectible through its child pictures and, on a press, counts it and reports the new
 * total in a window. Update alternates between a hold, timed by the clock, and a cross-fade driven
 * by two animators, one for the picture leaving and one for the picture arriving. Collect is the
 * single way out: it disables clicks, fades the whole object and then either updates the listed
 * window or creates it before opening it.
 */
#include "game/puzzles/morphing_object.h"

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_object.h"
#include "game/core/form_list.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/puzzles/morph_window_form.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr float kClockSpread = 1.75f;
const cColor kOpaque{1.0f, 1.0f, 1.0f, 1.0f};
const cColor kTransparent{1.0f, 1.0f, 1.0f, 0.0f};
const char* const kFoundVariable = "global.morphing_found";
const char* const kWindowName = "morph_window";

}  // namespace

MorphingObject::MorphingObject(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->GetVariable(kFoundVariable) = "0";
    // With a hold of 3.5 s, a start between -1.75 and 1.75 puts the first change 1.75 to 5.25 s
    // after updates begin.
    m_clock = RandomFloat(-kClockSpread, kClockSpread);
}

cGameObject* MorphingObject::GetPicture(int32_t index) const
{
    const auto& children = GetChildren();
    return index >= 0 && index < static_cast<int32_t>(children.size()) ? children[index].get() : nullptr;
}

void MorphingObject::OnLoaded()
{
    HcBase::OnLoaded();
    // All pictures are made transparent first and the current one opaque after, since the loop
    // covers that one as well.
    for (const std::unique_ptr<cGameObject>& child : GetChildren())
        SetPartAlpha(child.get(), 0.0f);
    SetPartAlpha(GetPicture(m_current), 1.0f);
}

void MorphingObject::StartFade(cKeyAnimator& animator, cGameObject* picture, const cColor& from, const cColor& to) const
{
    animator.Clear();
    animator.target = picture;
    animator.colourMode = 1;
    const cMatrix& place = picture->GetTransform().m_localMatrix;
    // Both keys carry the picture's present matrix, so only the colour changes and the picture
    // stays in place.
    animator.keys.emplace_back(0.0f, place, from);
    animator.keys.emplace_back(m_crossFadeTime, place, to);
    animator.playing = true;
    // Applying the first key at once keeps the picture from being drawn with its old alpha until
    // the next update.
    animator.Update(0.0f);
}

void MorphingObject::Update(float dt)
{
    // The fade-in last: a single picture, both old and new, ends opaque.
    m_fadeOut.Update(dt);
    m_fadeIn.Update(dt);
    const int32_t count = static_cast<int32_t>(GetChildren().size());
    // The clock stands still during a cross-fade, so each hold gets its full time and a fade is
    // never restarted halfway.
    if (!m_fadeIn.playing && !m_fadeOut.playing && count > 0) {
        m_clock += dt;
        if (m_clock > m_holdTime) {
            m_clock = 0.0f;
            const int32_t old = m_current;
            // The index wraps: with three pictures, 2 is followed by 0. With one picture it stays
            // 0 and both animators work on the same child.
            m_current = (m_current + 1) % count;
            StartFade(m_fadeOut, GetPicture(old), kOpaque, kTransparent);
            StartFade(m_fadeIn, GetPicture(m_current), kTransparent, kOpaque);
        }
    }
    HcBase::Update(dt);
}

bool MorphingObject::HitTest()
{
    const int32_t count = static_cast<int32_t>(GetChildren().size());
    if (count == 0)
        return false;
    // The wrap mirrors the step in Update: with three pictures and the first one current, the one
    // fading out is index 2.
    const int32_t previous = m_current > 0 ? m_current - 1 : count - 1;
    return IsObjectHit(GetPicture(m_current)) || IsObjectHit(GetPicture(previous));
}

void MorphingObject::GetCursor(std::string& cursor)
{
    cursor = "finger";
}

void MorphingObject::OnHover()
{
    if (IsPrimaryButtonPressed())
        Collect();
}

void MorphingObject::Collect()
{
    // Never collected twice: the location logic offers only click-enabled puzzles.
    SetClickEnabled(this, false);
    // The total comes from the play statistics, and the profile variable below is only a copy of
    // it.
    const int32_t found = GetPlayStatistics()->Increment(cStatisticsRecord::kMorphsFound);
    StartPuzzleFade(*this, this, false, -1.0f);
    PlayPuzzleSound("new_location");
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->GetVariable(kFoundVariable) = IntToString(found);

    GameMainForm* game = GetGameMainForm();
    cFormList* forms = game != nullptr ? game->GetFormList() : nullptr;
    // Without a form list the find is still counted and faded out; just the window is left out.
    if (forms == nullptr)
        return;
    if (cGameForm* listed = forms->Find(kWindowName)) {
        // Opening does nothing while it appears or works: the new count is written now.
        if (auto* window = dynamic_cast<MorphWindowForm*>(listed))
            window->SetCount(found);
    } else if (cLocationForm* location = GetOwningLocation()) {
        // The count goes in through the constructor, and the window writes it into its text when
        // shown.
        auto* window = new MorphWindowForm(kWindowName, location, found);
        // A model that fails to load is only logged; the window is still listed, and WriteText
        // copes with the missing text object.
        if (!LoadSceneModel(window, kWindowName))
            ENGINE_LOG(LOG_WARNING, "morphing_object: no scene \"%s\"", kWindowName);
        forms->Add(window);
    }
    forms->Open(kWindowName);
}
