#pragma once
// The fly-ship's lock ("l2_2_minigame"): wings "wing_1" .. "wing_6", each up or down. Clicking a
// wing (press and release on it) moves it and its linked wings ("move_up", "move_down", the
// counterpart taking over where the other stood); a settled wing plays "move_up_end" or
// "move_down_end". Open once wings 1 and 2 stand up and 3 to 6 down: end clip "open_lock" and
// finish sound "ship_unlock_animation", both cut after 3 s. The wing under the pointer is lit
// ("light_on"/"light_off") and asks for the cursor "finger".
//
// Wings are linked by their numbers, among those the model has: a model missing wings (logged)
// skips them rather than reading past the list, and never opens (only a skip ends it). Main
// thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

struct FlyShipWing {
    cObjectRef<cGameObject> wing;
    int32_t number = 0;
    // The state whose end pose the wing shows; differs from state while it moves.
    int32_t settled = 1;
    // 1 up, 2 down.
    int32_t state = 1;
    // The numbers of the wings that move with this one, itself first.
    std::vector<int32_t> links;
};

class MinigameL2FlyShip : public MinigameBase {
public:
    enum ePhase { kStarting = 0, kPlaying = 1, kSolved = 2, kDone = 3 };

    MinigameL2FlyShip(const std::string& name, cGameObject* parent);
    ~MinigameL2FlyShip() override;

    // Journal open: nothing. Playing: the light, the cursor, press and release on one wing.
    bool OnInput() override;
    // The base's, then by phase while working: the start, settling wings and the win test, the
    // unlock cut after 3 s.
    void Update(float dt) override;
    // Phase 0, "start" and the move sound, then the base's start.
    void Show() override;

    const std::vector<FlyShipWing>& GetWings() const { return m_wings; }
    int32_t GetPhase() const { return m_phase; }
    cGameObject* GetHovered() const { return m_hovered.Get(); }
    cGameObject* GetPressed() const { return m_pressed.Get(); }
    // All six wings there, 1 and 2 settled up and 3 to 6 down.
    bool IsSolved() const;

private:
    void FlipWing(FlyShipWing& wing);
    void PressWing(FlyShipWing& wing);
    FlyShipWing* FindWing(int32_t number);
    void Unlight();

    std::vector<FlyShipWing> m_wings;
    int32_t m_phase = kStarting;
    cObjectRef<cGameObject> m_pressed;
    cObjectRef<cGameObject> m_hovered;
    cResourceHandle m_moveSound;
    cResourceHandle m_clickSound;
    cResourceHandle m_stopSound;
};
