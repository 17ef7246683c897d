#pragma once
// "hc_l5_lock": the archive's lock of three turning parts of seven positions each. A click on a
// part's hole turns it one position on ("1change".."7change" and the "_r" and "_3" families, the
// seventh from 6 back to 0); the goals are the first three digits of "l5_4_archive_lock_goal".
// Each part's position lives in its own variable "__l5_4_lock_state_<n>", so the lock writes no
// state string. All three at their goals set "l5_4_archive_unlocked" in the location the player
// is in (its open close-up when there is one), which scripts there may wait for; the flag is read
// from the lock's own location. Clicks are read in OnHover. Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/position_wheel.h"

struct LockPart {
    cPositionWheel m_wheel{7};
    int32_t m_target = 0;
    std::string m_stateVariable;
    std::string m_clipPattern;
    cResourceHandle m_clickSound;
    cObjectRef<cGameObject> m_hole;
};

class HcL5Lock : public HcBase {
public:
    enum eState : int32_t { kWaiting = 0, kPlaying = 1, kSolved = 2 };
    static constexpr int32_t kPositions = 7;

    // Acquires "click" for each part.
    HcL5Lock(const std::string& name, cGameObject* parent);

    // Finds the holes below the lock; a missing one is never hit and gets no hint.
    void OnLoaded() override;
    const char* GetType() const override { return "hc_l5_lock"; }
    // Waits for a valid goal (logging an invalid one every frame), then for the three parts.
    void Update(float dt) override;
    void OnHover() override;
    bool HitTest() override;
    // The arrow at every part that is wrong or still turning, so it ends on the last of them;
    // true while playing and enabled, even when no part needed it.
    bool IsHintAvailable() override;
    // Ignores the string: every part shows the position of its own variable.
    void LoadState(const std::string& state) override;

    int32_t GetState() const { return m_state; }
    const std::array<LockPart, 3>& GetParts() const { return m_parts; }

    // The clip that turns a part from `position` to the next: the pattern's star replaced by the
    // digit position + 1 ("7" after 6).
    static std::string TurnClip(const std::string& pattern, int32_t position);
    // The clip whose end shows `position`: its digit, "7" for 0.
    static std::string PoseClip(const std::string& pattern, int32_t position);

private:
    void ShowStoredPosition(LockPart& part);

    std::array<LockPart, 3> m_parts;
    int32_t m_state = kWaiting;
};
