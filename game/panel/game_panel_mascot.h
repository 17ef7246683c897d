#pragma once
// The creature on the panel that shows the hint button's state: "hint_reload" runs through the
// recharge, "hint_ready" plays once it is over, then idles ("hint_ready_loop") every 10-30 s, and
// "hint_activate" plays when a hint is taken. The panel makes one named "mascot" under
// "inv_panel", animating its "bird", and keeps its state string in "gpanel" "__hint_state".
// Main thread only (made on the loader thread with the panel, before it is in the scene).

#include <string>
#include <vector>

#include "engine/objects/game_object.h"

class GamePanelMascot : public cGameObject {
public:
    // `animated` is the panel's object the mascot animates; null when missing (then ready).
    GamePanelMascot(const std::string& name, cGameObject* parent, cGameObject* animated);

    void Update(float dt) override;

    // Seconds a recharge takes; "hint_reload" is stretched to it.
    void SetRechargeTime(float seconds);
    float GetRechargeTime() const { return m_rechargeTime; }
    // True with the animated object missing or hidden, or in states 2 and 3.
    bool IsReady() const;
    // The hint was taken: "hint_activate", then a new recharge.
    void Activate();
    // The recharge is over at once.
    void SetReady();
    // A new recharge from empty begins with the next update.
    void Reset();
    // A minigame starts: the recharge display runs back to empty within 0.4 s, then recharges.
    void RewindRecharge();

    // "f<progress>" while recharging, "r" becoming ready, "i" ready, "e" otherwise.
    void SaveState(std::string& out);
    void LoadState(const std::string& state);
    // SaveState's string.
    std::string GetSavedState();

    // 0 start recharge, 1 recharging, 2 becoming ready, 3 ready, 4 activating, 5 rewinding.
    int GetState() const { return m_state; }
    cGameObject* GetAnimatedObject() const { return m_animated.Get(); }
    const std::string& GetIdleName() const { return m_idleName; }

private:
    // The journal, the strategy guide or a modal form of the panel is open.
    static bool IsPausedNow();
    void StopIdle();
    void SetPlayDirection(bool forward);

    int m_state = 1;
    float m_idleCountdown = 0.0f;
    float m_idleBase = 20.0f;
    float m_idleSpread = 10.0f;
    float m_rechargeTime = 6.0f;
    bool m_active = true;
    bool m_paused = false;
    cObjectRef<cGameObject> m_animated;
    std::vector<std::string> m_idleNames;
    std::string m_idleName;
};
