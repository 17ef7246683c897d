/*
 * Turns up to three dials together and checks where they stop. OnInput finds the dial under the
 * pointer, previews the sweeps with the lamps and, on a press, calls TurnTo on each dial. A dial's
 * m_place takes its new value at once, while its pointer clip catches up over later
 * GearDial::Update calls. MinigameL6Gears::Update therefore waits in kTurning until no pointer
 * moves before it compares places with goals.
 */
#include "game/minigames/minigame_l6_gears.h"

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

constexpr int32_t kPlaces = 8;
constexpr float kPlaceProgress = 1.0f / static_cast<float>(kPlaces);
// Places turned by the dial at each offset from the clicked one.
constexpr int32_t kTurnAmounts[] = {6, 4, 2};
const char* const kSwordClip = "sword_rotate";

// The lit flag keeps a lamp that is already in the wanted state from playing its clip again.
void SwitchLamp(GearDial::cLamp& lamp, bool on)
{
    if (lamp.lit == on)
        return;
    lamp.lit = on;
    if (on)
        SwitchObjectAnimation(lamp.object.Get(), "light_on", "light_off", false);
    else
        SwitchObjectAnimation(lamp.object.Get(), "light_off", "light_on", false);
}

}  // namespace

// ---- GearDial ---------------------------------------------------------------------------------------

void GearDial::LightSweep(int32_t from, int32_t to)
{
    if (to < from)
        to += kPlaces;
    // The end may lie past 7: a sweep from 5 to 11 lights lamps 5, 6, 7, 0, 1, 2 and 3.
    for (int32_t place = from; place <= to; ++place)
        SwitchLamp(m_lamps[static_cast<size_t>(RingIndex(place, 0, kPlaces))], true);
}

void GearDial::Darken()
{
    for (cLamp& lamp : m_lamps)
        SwitchLamp(lamp, false);
}

// From place 5 a turn by six asks for 11, which becomes 3; as that is less than 5, the run has to
// wrap. The clip starts at 5/8 = 0.625, so the old m_place must be used before it is overwritten.
void GearDial::TurnTo(int32_t place)
{
    place = RingIndex(place, 0, kPlaces);
    m_wrapping = place < m_place;
    cGameObject* sword = m_sword.Get();
    PlayObjectAnimation(sword, kSwordClip);
    SetObjectAnimationProgress(sword, kSwordClip, static_cast<float>(m_place) * kPlaceProgress);
    m_place = place;
}

// In a wrapping run the clip plays to its end first, since its progress is past the stop from the
// beginning. After the restart the stop applies: for place 3 the pointer halts once progress
// exceeds 0.375 and is set back to exactly that.
void GearDial::Update()
{
    cGameObject* sword = m_sword.Get();
    const float stop = static_cast<float>(m_place) * kPlaceProgress;
    if (IsTurning()) {
        if (!m_wrapping && stop < GetObjectAnimationProgress(sword, kSwordClip)) {
            SetObjectAnimationProgress(sword, kSwordClip, stop);
            PauseObjectAnimation(sword, kSwordClip);
        }
    } else if (m_wrapping) {
        // Past place 7 to the clip's end: round again from place 0 up to the place.
        PlayObjectAnimation(sword, kSwordClip);
        m_wrapping = false;
    }
}

bool GearDial::IsTurning() const
{
    return IsObjectAnimationPlaying(m_sword.Get(), kSwordClip);
}

// ---- MinigameL6Gears --------------------------------------------------------------------------------

MinigameL6Gears::MinigameL6Gears(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    m_clickSound.AssignSoundString("click");
    for (int k = 1; k <= 3; ++k) {
        cGameObject* sword = FindDescendant("sword" + std::to_string(k));
        cGameObject* disk = FindDescendant("disk" + std::to_string(k));
        // A dial with both parts absent is skipped without a log entry. Turns go round the dials
        // kept: without dial 2, a click on dial 1 turns it by six places and dial 3 by four.
        if (sword == nullptr || disk == nullptr) {
            if (sword != nullptr || disk != nullptr)
                ENGINE_LOG(LOG_ERROR, "%s: dial %d has no \"%s%d\": left out", GetType(), k,
                           sword == nullptr ? "sword" : "disk", k);
            continue;
        }
        GearDial dial;
        dial.m_sword = sword;
        dial.m_disk = disk;
        for (int lamp = 0; lamp < kPlaces; ++lamp) {
            cGameObject* object = disk->FindDescendant("light0" + std::to_string(lamp));
            if (object == nullptr)
                ENGINE_LOG(LOG_ERROR, "%s: disk%d has no lamp \"light0%d\"", GetType(), k, lamp);
            dial.m_lamps[static_cast<size_t>(lamp)].object = object;
        }
        m_dials.push_back(dial);
    }
    if (m_dials.empty())
        SetNothingToSolve("no dial (\"sword1\" with \"disk1\", ...)");
    SetEndClip("end");
    m_finishSound.AssignSoundString("old_gear_work");
}

MinigameL6Gears::~MinigameL6Gears() = default;

void MinigameL6Gears::Show()
{
    if (IsClosed())
        m_state = kPlaying;
    MinigameBase::Show();
}

bool MinigameL6Gears::OnInput()
{
    if (m_state == kPlaying && !m_dials.empty()) {
        const int32_t count = static_cast<int32_t>(m_dials.size());
        int32_t hovered = -1;
        for (int32_t i = 0; i < count && hovered < 0; ++i)
            if (IsObjectHit(m_dials[static_cast<size_t>(i)].m_disk.Get()))
                hovered = i;
        if (hovered >= 0)
            RequestGameCursor("finger");
        if (hovered < 0) {
            m_hovered = -1;
            for (GearDial& dial : m_dials)
                dial.Darken();
        } else if (hovered != m_hovered) {
            m_hovered = hovered;
            for (int32_t i = 0; i < count; ++i) {
                GearDial& dial = m_dials[static_cast<size_t>(RingIndex(hovered, i, count))];
                dial.Darken();
                dial.LightSweep(dial.m_place, dial.m_place + kTurnAmounts[i]);
            }
        }
        if (IsPrimaryButtonPressed() && m_hovered != -1) {
            for (int32_t i = 0; i < count; ++i) {
                GearDial& dial = m_dials[static_cast<size_t>(RingIndex(m_hovered, i, count))];
                dial.TurnTo(dial.m_place + kTurnAmounts[i]);
                dial.Darken();
            }
            PlaySoundOnce(m_clickSound);
            // Forgetting the hovered dial makes the preview start afresh from the new places once
            // play resumes, even if the pointer has not moved.
            m_hovered = -1;
        }
    }
    return MinigameBase::OnInput();
}

bool MinigameL6Gears::IsAnyTurning() const
{
    for (const GearDial& dial : m_dials)
        if (dial.IsTurning())
            return true;
    return false;
}

void MinigameL6Gears::Update(float dt)
{
    // The dials go first so that a wrapping pointer whose clip has just ended is restarted before
    // IsAnyTurning looks. Otherwise the turn would seem over halfway, with m_place already at its
    // final value.
    for (GearDial& dial : m_dials)
        dial.Update();
    switch (m_state) {
    case kPlaying:
        if (IsAnyTurning())
            m_state = kTurning;
        break;
    case kTurning:
        if (!IsAnyTurning()) {
            m_state = kPlaying;
            // With three dials at place 0, one click on each gives every dial 6 + 4 + 2 = 12
            // places, which is place 4, the goal.
            bool home = true;
            for (const GearDial& dial : m_dials)
                home = home && dial.m_place == dial.m_goal;
            if (home) {
                m_state = kWon;
                Win();
            }
        }
        break;
    case kWon:
        if (!IsObjectAnimationPlaying(this, "end"))
            m_state = kDone;
        break;
    default:
        break;
    }
    MinigameBase::Update(dt);
}
