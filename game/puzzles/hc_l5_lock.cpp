/*
 * Runs a lock of three turning parts from waiting through play to solved. Update waits for a goal
 * string, then shows each part where its own variable says and compares the parts with their
 * targets in every later frame. OnHover turns a part and writes its new position to that variable
 * at once. The variables are thus the lasting record, and ShowStoredPosition is the one way from
 * them back to the wheels, both at the start of play and when a state is loaded.
 */
#include "game/puzzles/hc_l5_lock.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_object.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/location_form_profile.h"
#include "game/core/pointer_support.h"
#include "game/core/sub_location_list.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kGoalVariable = "l5_4_archive_lock_goal";
const char* const kUnlockedVariable = "l5_4_archive_unlocked";
const char* const kClipPatterns[] = {"*change", "*change_r", "*change_3"};

// The location the player is in: the game's location, or its open close-up. Without the game
// form, the lock's own.
cLocationForm* PlayerLocation(cLocationForm* own)
{
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
    if (location == nullptr)
        return own;
    cSubLocationList* subLocations = location->GetSubLocations();
    cLocationForm* open = subLocations != nullptr ? subLocations->GetOpen() : nullptr;
    return open != nullptr ? open : location;
}

}  // namespace

HcL5Lock::HcL5Lock(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    for (int32_t i = 0; i < 3; ++i) {
        LockPart& part = m_parts[i];
        part.m_stateVariable = PatternName("__l5_4_lock_state_*", i);
        part.m_clipPattern = kClipPatterns[i];
        part.m_clickSound.AssignSound("click");
    }
}

std::string HcL5Lock::TurnClip(const std::string& pattern, int32_t position)
{
    return PatternName(pattern, position + 1);
}

std::string HcL5Lock::PoseClip(const std::string& pattern, int32_t position)
{
    // The turn out of position 6 uses clip 7 and ends on 0, so the pose of 0 is the end of that
    // same clip: with "*change", position 0 gives "7change" and position 3 gives "3change".
    return PatternName(pattern, position == 0 ? kPositions : position);
}

void HcL5Lock::OnLoaded()
{
    for (int32_t i = 0; i < 3; ++i)
        m_parts[i].m_hole = FindPart(this, PatternName("hole_ca_*", i));
}

void HcL5Lock::ShowStoredPosition(LockPart& part)
{
    // Read as atoi reads it; a profile may hold anything there, and what names no position shows
    // the first.
    const long stored = std::strtol(GetVariable(part.m_stateVariable).c_str(), nullptr, 10);
    // The range is tested on the long before narrowing, so a number too big for int32_t cannot
    // wrap into a valid position. "4" gives 4, while "9", "-1" and an empty string all give 0.
    const int32_t value = stored >= 0 && stored < kPositions ? static_cast<int32_t>(stored) : 0;
    part.m_wheel.Show(this, value, PoseClip(part.m_clipPattern, value));
}

void HcL5Lock::Update(float dt)
{
    if (m_state == kWaiting) {
        if (GetVariable(kUnlockedVariable) == "true") {
            m_state = kSolved;
        } else if (const std::string goal = GetVariable(kGoalVariable); goal.size() > 2) {
            unsigned digits[3];
            bool valid = true;
            for (int32_t i = 0; i < 3; ++i) {
                // Unsigned arithmetic makes one comparison enough: a character below '0' wraps to
                // a huge value and fails the test against 6, just as '7' or a letter does. The
                // goal "305" gives the targets 3, 0 and 5; characters after the third are not
                // looked at.
                digits[i] = static_cast<unsigned>(static_cast<unsigned char>(goal[i])) - '0';
                valid = valid && digits[i] <= 6;
            }
            if (!valid) {
                cLocationForm* location = PlayerLocation(m_location);
                const std::string where = location != nullptr ? location->GetName() : std::string();
                ENGINE_LOG(LOG_ERROR,
                           "Script error at %s: variable #%s should contain two-digit number (digits from 0 to 6): "
                           "state of first and second parts of a lock. \"%s\" found instead.",
                           where.c_str(), kGoalVariable, goal.c_str());
            } else {
                // Targets and positions are set before the state changes, because OnHover and the
                // solved test act only in kPlaying. That test first runs in the next Update, so
                // parts stored at their goals can solve the lock without a click.
                for (int32_t i = 0; i < 3; ++i) {
                    m_parts[i].m_target = static_cast<int32_t>(digits[i]);
                    ShowStoredPosition(m_parts[i]);
                }
                m_state = kPlaying;
            }
        }
    } else if (m_state == kPlaying) {
        bool solved = true;
        for (LockPart& part : m_parts) {
            // Runs for every part, also after an earlier one has failed the test. Inside the &&
            // chain it would be skipped, and a later part could stay busy and deaf to clicks.
            part.m_wheel.UpdateBusy();
            solved = solved && part.m_wheel.GetPosition() == part.m_target && !part.m_wheel.IsBusy();
        }
        if (solved) {
            cLocationForm* location = PlayerLocation(m_location);
            LocationFormProfile* profile = location != nullptr ? location->GetProfile() : nullptr;
            if (profile != nullptr && location != m_location)
                profile->GetVariable(kUnlockedVariable) = "true";
            else
                GetVariable(kUnlockedVariable) = "true";
            m_state = kSolved;
        }
    }
    HcBase::Update(dt);
}

void HcL5Lock::OnHover()
{
    if (m_state != kPlaying)
        return;
    for (LockPart& part : m_parts) {
        cGameObject* hole = part.m_hole.Get();
        // A part still turning ignores the press, so no second step is stored before the first
        // one's clip has ended.
        if (hole == nullptr || part.m_wheel.IsBusy() || !IsPrimaryButtonPressed() || !IsObjectHit(hole))
            continue;
        PlaySoundOnce(part.m_clickSound);
        // The clip is named after the position being left, so it has to be built before Step moves
        // the wheel. From 6 the first part plays "7change" and stores 0, whose pose clip is that
        // same "7change"; a reload in mid-turn therefore shows the pose the turn ends on.
        const std::string clip = TurnClip(part.m_clipPattern, part.m_wheel.GetPosition());
        GetVariable(part.m_stateVariable) = IntToString(part.m_wheel.Step());
        part.m_wheel.Play(this, clip);
    }
}

bool HcL5Lock::HitTest()
{
    for (const LockPart& part : m_parts)
        if (IsObjectHit(part.m_hole.Get()))
            return true;
    return false;
}

bool HcL5Lock::IsHintAvailable()
{
    if (!IsEnabled() || m_state != kPlaying)
        return false;
    for (const LockPart& part : m_parts)
        if (part.m_wheel.GetPosition() != part.m_target || part.m_wheel.IsBusy())
            PointHintAtObject(part.m_hole.Get());
    return true;
}

void HcL5Lock::LoadState(const std::string&)
{
    for (LockPart& part : m_parts)
        ShowStoredPosition(part);
}
