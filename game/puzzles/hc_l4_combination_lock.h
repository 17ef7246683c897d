#pragma once
// "hc_l4_combination_lock": a lock of four number wheels. A click on a wheel's lever ("line0<n>",
// clip "pull") turns its numbers ("numbers0<n>", clips "go_0".."go_9", each ending on its digit)
// one digit on, 9 to 0. Once "l4_2_lock_code" is set and no wheel turns, wheels showing the code
// lock, the lock plays "finish" and then sets "l4_2_unlocked" to "true". The wheels are not saved:
// they start at 0, and an unlocked lock shows the code at once. Clicks are read in OnHover.
// GetType answers "geometry", as the lock's base does; GetPuzzleKeyword names the type.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/position_wheel.h"

struct CombinationWheel {
    // Missing levers or numbers leave the wheel in its place, never hit and never turned.
    cObjectRef<cGameObject> m_lever;
    cObjectRef<cGameObject> m_numbers;
    cObjectRef<cGameObject> m_hintTarget;
    // The shown digit; busy while its "go_" clip plays.
    cPositionWheel m_wheel{10};
    bool m_enabled = false;
};

class HcL4CombinationLock : public HcBase {
public:
    static constexpr int32_t kWheels = 4;

    // Acquires "metal_put".
    HcL4CombinationLock(const std::string& name, cGameObject* parent);

    // Builds the wheels; an unlocked lock shows the code and the end of "finish". Plays "main".
    void OnLoaded() override;
    // Reads the code, or finishes, or waits for the wheels to stop and tests them.
    void Update(float dt) override;
    void OnHover() override;
    // "hand" while the code is known and the lock neither finishing nor done.
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    // The arrow at the first wrong wheel's hint target.
    bool IsHintAvailable() override;
    // A "finish" still running ends at once.
    void OnLeave() override;
    virtual const char* GetPuzzleKeyword() const { return "hc_l4_combination_lock"; }

    const std::vector<CombinationWheel>& GetWheels() const { return m_wheels; }
    const std::string& GetCode() const { return m_code; }
    bool IsDone() const { return m_done; }
    bool IsFinishing() const { return m_finishing; }

private:
    void ShowCode(bool enabled);
    // The wheel turns one digit on; false when it takes no click now.
    bool TryClick(CombinationWheel& wheel);
    bool IsOpen() const;
    void Finish();

    std::vector<CombinationWheel> m_wheels;
    std::string m_code;
    bool m_done = false;
    bool m_finishing = false;
    bool m_codeRead = false;
    cResourceHandle m_wheelSound;
};
