#pragma once
// "l11_0_crane": a toy crane in a close-up. Four direction buttons move the hook sideways and back
// and forth while they are held (a hold that began during a miss, once the miss is over); the
// handle lowers the hook onto the box. Dropped inside the catch
// zone (read from the box's properties) the hook lifts the box ("hook_win"), otherwise it shows a
// short or a long miss. Once the box's "hook_win" has ended "l11_crane_done" is "true". The crane
// keeps no state: every build starts with the hook at x 0.5, y 0.3. Clicks are read in OnHover,
// so they count only while the crane is the hovered puzzle. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

// The hook and where it stands: x along "hook_move_x", y along "hook_move_y", as fractions.
struct HookMover {
    enum eState : int32_t { kIdle = 0, kSideways = 1, kBackForth = 2, kLongMiss = 3, kShortMiss = 4, kWin = 5 };

    cObjectRef<cGameObject> m_hook;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_direction = 0;
    int32_t m_state = kIdle;
};

// A direction button (its light shows the press) or the handle (up and down objects).
struct CraneControl {
    cObjectRef<cGameObject> m_shown;
    cObjectRef<cGameObject> m_pressedShown;
    cObjectRef<cGameObject> m_clickable;
    std::string m_clip;
    bool m_pressedNow = false;
    bool m_held = false;
    bool m_releasedNow = false;
    char m_action = 0;
    bool m_handle = false;
};

class HcL11Crane : public HcBase {
public:
    // Acquires "metal_door" and "wood_move".
    HcL11Crane(const std::string& name, cGameObject* parent);

    const char* GetType() const override { return "l11_0_crane"; }
    void Update(float dt) override;
    void OnHover() override;
    // "hand" over the handle, "finger" over a button.
    void GetCursor(std::string& cursor) override;
    // Some control is under the pointer; leaving them all releases what is held.
    bool HitTest() override;
    // Hint points at the controls that bring the hook to the catch point, then the handle.
    bool IsHintAvailable() override;
    // Builds the controls, the hook and the catch zone, once.
    void OnEnter() override;

    const HookMover* GetHook() const { return m_hook.m_hook ? &m_hook : nullptr; }
    const std::vector<CraneControl>& GetControls() const { return m_controls; }
    bool IsDone() const { return m_done; }
    bool IsWinPending() const { return m_winPending; }

private:
    void Build();
    void UpdateControl(CraneControl& control);
    void ReleaseControl(CraneControl& control);
    void ReleaseAll();
    void TestCatch();
    void MoveHook(bool sideways, int32_t direction);
    void StopHook();
    void UpdateHook();
    // Logs a model part the crane cannot do without, once per build.
    cGameObject* RequirePart(const std::string& name);

    HookMover m_hook;
    std::vector<CraneControl> m_controls;
    bool m_done = false;
    bool m_woodSoundStarted = false;
    bool m_winPending = false;
    bool m_built = false;
    bool m_hoveringControls = false;
    cObjectRef<cGameObject> m_box;
    float m_boxRestZ = 0.0f;
    float m_verMin = 0.0f;
    float m_verMax = 0.0f;
    float m_horMin = 0.0f;
    float m_horMax = 0.0f;
    float m_verC = 0.0f;
    float m_verD = 0.0f;
    float m_horC = 0.0f;
    float m_horD = 0.0f;
    cResourceHandle m_pressSound;
    cResourceHandle m_winSound;
};
