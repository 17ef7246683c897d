#pragma once
// "l9_3_safe_injector": a safe lock of three dials with four pictures each. A click turns a dial
// to its next picture with a 0.2 s cross-fade; each picture's "val" names it. When every dial
// shows the picture whose value is the script's "l9_3_safe_code" character for it, and no dial is
// fading, "l9_3_safe_unlocked" is "true". Clicks are read in OnHover, so they count only while the
// safe is the hovered puzzle. The state string holds one byte per dial, '0' plus the picture's
// index, the byte 148 for a dial showing nothing; an open safe shows no pictures. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/position_wheel.h"
#include "game/puzzles/puzzle_code.h"

struct SafeDial {
    static constexpr int32_t kPositionCount = 4;
    // The index a dial shows nothing at: a new dial's.
    static constexpr int32_t kNothing = 100;

    std::array<cObjectRef<cGameObject>, kPositionCount> m_positions;  // entries may be missing
    cPositionWheel m_wheel{kPositionCount};  // its position is the picture shown, kNothing for none

    SafeDial() { m_wheel.SetPosition(kNothing); }
    // The shown picture; null when nothing shows or the picture is missing.
    cGameObject* GetShown() const;
    // The first character of the shown picture's "val"; '\0' when it has none.
    char GetValue() const;
};

class HcL9SafeInjector : public HcBase {
public:
    // Acquires "insert_key".
    HcL9SafeInjector(const std::string& name, cGameObject* parent);

    const char* GetType() const override { return "l9_3_safe_injector"; }
    // Reads a late code and, between fades, tests the dials.
    void Update(float dt) override;
    // A press turns the first dial under the pointer that is not fading.
    void OnHover() override;
    // "finger" over a dial's picture while the safe is locked and its code known.
    void GetCursor(std::string& cursor) override;
    // The pointer ray hits the bounds of "back" (false without it).
    bool HitTest() override;
    // The hint arrow at the first wrong dial.
    bool IsHintAvailable() override;
    void OnLeave() override;
    // Builds the dials once; an open safe hides every picture, a locked one restores its state.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    // Each dial shows the byte's picture at once; bytes that name none leave the dial as it is.
    void LoadState(const std::string& state) override;

    // Dials 1 to 3 from the pictures "qaD_P" below `root` (the owning location in OnEnter), all
    // hidden and showing nothing; nothing when they are built already.
    void BuildDials(cGameObject* root);

    const std::vector<SafeDial>& GetDials() const { return m_dials; }
    const std::string& GetCode() const { return m_code.Get(); }
    bool IsUnlocked() const { return m_unlocked; }

private:
    bool IsLocked() const { return m_code.IsKnown() && !m_unlocked; }

    std::vector<SafeDial> m_dials;
    cObjectRef<cGameObject> m_back;
    bool m_unlocked = false;
    cPuzzleCode m_code{"l9_3_safe_code"};
    cResourceHandle m_turnSound;
};
