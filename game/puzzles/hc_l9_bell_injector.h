#pragma once
// "hc_l9_bell_injector": a small and a large bell rung in a sequence. The script gives the code
// in "l9_1_bell_code" ("1" the first bell of the list, "2" the second); the puzzle compares the
// latest presses with it like a lock without a reset, so the code counts wherever it starts in
// the stream of presses. Once matched and the bells are still, "l9_1_bell_unlocked" is "true".
// Presses are read in OnHover, so they count only while the bells are the hovered puzzle. The
// state string is "V" once matched, "-" before. Main thread only.

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/puzzle_code.h"

struct BellRecord {
    cObjectRef<cGameObject> m_clickArea;
    cObjectRef<cGameObject> m_animation;  // "bell_anim", shared by both bells
    bool m_playing = false;
    std::string m_touchClip;
    cResourceHandle m_sound;
};

class HcL9BellInjector : public HcBase {
public:
    HcL9BellInjector(const std::string& name, cGameObject* parent);

    const char* GetType() const override { return "hc_l9_bell_injector"; }
    // Reads a late code, lets the bells' clips end and unlocks once matched and still.
    void Update(float dt) override;
    // A press rings every still bell under the pointer and counts its digit.
    void OnHover() override;
    // "hand" while HitTest holds.
    void GetCursor(std::string& cursor) override;
    // A bell's click area is hit, while a code is known and the bells are not yet matched.
    bool HitTest() override;
    // A hint point at the bell that carries on the code from the latest presses.
    bool IsHintAvailable() override;
    // Builds the bells below the location once; restores the state and forgets the presses.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    void LoadState(const std::string& state) override;

    // The bells "small" and "large", each when its "c_play_" area exists below `root` (the
    // owning location in OnEnter); nothing when they are built already.
    void BuildBells(cGameObject* root);

    const std::vector<BellRecord>& GetBells() const { return m_bells; }
    const std::string& GetCode() const { return m_code.Get(); }
    const std::string& GetEntered() const { return m_entered; }
    bool IsSolved() const { return m_solved; }
    bool IsUnlocked() const { return m_unlocked; }

private:
    bool IsIdle() const { return !m_code.IsKnown() || m_unlocked || m_solved; }
    void ForgetPresses() { m_entered.assign(m_code.Get().size(), ' '); }

    std::vector<BellRecord> m_bells;
    cPuzzleCode m_code{"l9_1_bell_code"};
    std::string m_entered;
    bool m_unlocked = false;
    bool m_solved = false;
};
