/*
 * Runs a lock puzzle of linked wings, where a click flips a wing together with the wings linked to
 * it. OnInput handles the light, the cursor and the click, and PressWing flips the states at once;
 * Update then lets the clips catch up and tests the solution after the last wing has come to rest.
 * The phase moves from the starting clip through play to the unlock clip and its cut-off. A wing's
 * state is where it is heading and its settled value is what has been reached, and the two
 * differing is what marks it as moving.
 */
#include "game/minigames/minigame_l2_fly_ship.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

constexpr int32_t kWingCount = 6;
// Pairs (wing, the wing it moves).
constexpr const char* kLinks[] = {"15", "23", "36", "64", "45"};
// The unlock clip and its sound are cut off after this long.
constexpr float kUnlockSeconds = 3.0f;

const char* MoveClip(int32_t state)
{
    return state == 1 ? "move_up" : "move_down";
}

// The later of the clip's motion and model-animation times.
float GetClipTime(cGameObject* object, const std::string& clip)
{
    return std::max(object->GetMotionTime(clip), object->GetAnimationTime(clip));
}

}  // namespace

MinigameL2FlyShip::MinigameL2FlyShip(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    m_moveSound.AssignSound("ship_wing_move");
    m_clickSound.AssignSound("ship_click");
    m_stopSound.AssignSound("ship_wing_stop");
    for (int32_t n = 1; n <= kWingCount; ++n) {
        cGameObject* object = FindDescendant("wing_" + std::to_string(n));
        if (object == nullptr)
            continue;
        FlyShipWing wing;
        wing.wing = object;
        wing.number = n;
        wing.links.push_back(n);
        // Links run one way. The entry "23" gives wing 2 the list 2, 3, while wing 3 gets 3, 6
        // from its own entry and does not move wing 2.
        for (const char* link : kLinks)
            if (link[0] - '0' == n)
                wing.links.push_back(link[1] - '0');
        m_wings.push_back(wing);
    }
    if (m_wings.size() < kWingCount)
        ENGINE_LOG(LOG_ERROR, "L2 FlyShip Minigame: Bad model!");
    SetEndClip("open_lock");
    m_finishSound.AssignSound("ship_unlock_animation");
}

MinigameL2FlyShip::~MinigameL2FlyShip() = default;

// Searches by number because positions shift when a wing is missing: without "wing_2", wing 3 sits
// at index 1. The pointer stays good since the list is not resized after construction.
FlyShipWing* MinigameL2FlyShip::FindWing(int32_t number)
{
    for (FlyShipWing& wing : m_wings)
        if (wing.number == number)
            return &wing;
    return nullptr;
}

void MinigameL2FlyShip::Show()
{
    m_phase = kStarting;
    PlayObjectAnimation(this, "start");
    PlaySoundOnce(m_moveSound);
    MinigameBase::Show();
}

// Storing the old state first makes the wing count as moving even when it is flipped again
// halfway. An upright wing goes to settled 1, state 2, and a second flip gives settled 2, state 1.
// Without that line the second flip would bring state back to 1, equal to settled, and the wing
// would pass for resting in mid-move.
void MinigameL2FlyShip::FlipWing(FlyShipWing& wing)
{
    wing.settled = wing.state;
    const int32_t old = wing.state;
    wing.state = old == 1 ? 2 : 1;
    SwitchObjectAnimation(wing.wing.Get(), MoveClip(wing.state), MoveClip(old), false);
}

void MinigameL2FlyShip::PressWing(FlyShipWing& pressed)
{
    // Copied: flipping touches only states, but the links name wings by number.
    const std::vector<int32_t> links = pressed.links;
    for (int32_t number : links)
        if (FlyShipWing* wing = FindWing(number))
            FlipWing(*wing);
    PlaySoundOnce(m_moveSound);
}

// Update asks this once no wing is moving, when settled and state agree. With every wing starting
// up, clicking 3 flips 3 and 6 and clicking 4 flips 4 and 5, which leaves 1 and 2 up and the rest
// down.
bool MinigameL2FlyShip::IsSolved() const
{
    // A model missing wings would otherwise open with no click: it can only be skipped.
    if (m_wings.size() != static_cast<size_t>(kWingCount))
        return false;
    for (const FlyShipWing& wing : m_wings)
        if (wing.settled != (wing.number <= 2 ? 1 : 2))
            return false;
    return true;
}

void MinigameL2FlyShip::Unlight()
{
    if (cGameObject* hovered = m_hovered.Get())
        SwitchObjectAnimation(hovered, "light_off", "light_on", false);
    m_hovered = nullptr;
}

bool MinigameL2FlyShip::OnInput()
{
    if (IsJournalOpen())
        return false;
    if (m_phase == kPlaying) {
        // Walks from the last wing to the first and stops at the first hit, so overlapping wings
        // yield one lit and clickable wing.
        for (auto it = m_wings.rbegin(); it != m_wings.rend(); ++it) {
            cGameObject* object = it->wing.Get();
            if (object == nullptr || !IsObjectHit(object))
                continue;
            // The light is switched when the hovered wing changes and not on each call, which
            // would keep restarting the clip.
            if (object != m_hovered.Get()) {
                Unlight();
                m_hovered = object;
                SwitchObjectAnimation(object, "light_on", "light_off", false);
            }
            RequestGameCursor("finger");
            if (IsPrimaryButtonPressed()) {
                // Remembered so that a release counts as a click only on the wing where the press
                // landed.
                m_pressed = object;
            } else if (IsPrimaryButtonReleased() && m_pressed.Get() == object) {
                m_pressed = nullptr;
                PressWing(*it);
                PlaySoundOnce(m_clickSound);
            }
            break;
        }
        // Handles the pointer leaving for empty space; a move straight to another wing has already
        // been dealt with in the loop.
        if (m_hovered.Get() != nullptr && !IsObjectHit(m_hovered.Get()))
            Unlight();
    } else {
        Unlight();
    }
    return MinigameBase::OnInput();
}

void MinigameL2FlyShip::Update(float dt)
{
    MinigameBase::Update(dt);
    if (GetState() != kWorking)
        return;
    switch (m_phase) {
    case kStarting:
        if (!IsObjectAnimationPlaying(this, "start")) {
            m_phase = kPlaying;
            GetSoundPlayer()->StopSound(m_moveSound, 0.0f);
            PlaySoundOnce(m_stopSound);
        }
        break;
    case kPlaying: {
        bool busy = false;
        for (FlyShipWing& wing : m_wings) {
            if (wing.settled == wing.state)
                continue;
            // A wing still in its clip keeps the whole lock from being judged. Those that have
            // finished settle one by one, each with its own end clip and stop sound.
            if (IsObjectBusy(wing.wing.Get())) {
                busy = true;
                continue;
            }
            wing.settled = wing.state;
            PlayObjectAnimation(wing.wing.Get(), wing.state == 1 ? "move_up_end" : "move_down_end");
            PlaySoundOnce(m_stopSound);
        }
        // Leaves before the win test while something moves, and keeps the move sound going for as
        // long as that lasts.
        if (busy) {
            PlaySoundUnlessPlaying(m_moveSound);
            break;
        }
        GetSoundPlayer()->StopSound(m_moveSound, 0.0f);
        if (IsSolved()) {
            m_phase = kSolved;
            Win();
        }
        break;
    }
    case kSolved:
        // Waits while the clip plays and has run no more than 3 s. Either the clip's end or the
        // time limit leads on to the pause and the sound cut below, and kDone keeps them from
        // being repeated.
        if (IsObjectAnimationPlaying(this, "open_lock") && GetClipTime(this, "open_lock") <= kUnlockSeconds)
            break;
        PauseObjectAnimation(this, "open_lock");
        GetSoundPlayer()->StopSound(m_finishSound, 0.0f);
        m_phase = kDone;
        break;
    default:
        break;
    }
}
