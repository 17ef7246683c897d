#pragma once
// The gear dials ("l6_1_minigame"): up to three dials, each a disk ("disk1".."disk3") with a
// pointer ("sword1".."sword3") stopping at eight places of its clip "sword_rotate" and eight lamps
// below the disk ("light00".."light07"). A click on a disk turns all dials at once: the clicked
// one by six places, the next (in dial order, round) by four, the one after by two; hovering a
// disk lights the lamps each dial would sweep. Won once every pointer stands at place 4 after a
// turn ("old_gear_work", end clip "end"). Places live as long as the form. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

class cGameObject;

class GearDial {
public:
    struct cLamp {
        cObjectRef<cGameObject> object;
        bool lit = false;
    };

    // Lights the lamps of the places from `from` to `to`, both included, going forward round.
    void LightSweep(int32_t from, int32_t to);
    // Every lit lamp off.
    void Darken();
    // The pointer runs from its place to `place` (modulo 8), across place 0 when it lies behind.
    void TurnTo(int32_t place);
    // Halts the pointer's clip once it has reached the place; restarts it after a run across 0.
    void Update();
    // "sword_rotate" plays on the pointer.
    bool IsTurning() const;

    cObjectRef<cGameObject> m_sword;
    cObjectRef<cGameObject> m_disk;
    std::array<cLamp, 8> m_lamps;
    int32_t m_place = 0;
    int32_t m_goal = 4;
    bool m_wrapping = false;
};

class MinigameL6Gears : public MinigameBase {
public:
    // 0 before the first start, 1 playing, 2 pointers turning, 3 won, 4 done.
    enum : int32_t { kBuilt = 0, kPlaying = 1, kTurning = 2, kWon = 3, kDone = 4 };

    MinigameL6Gears(const std::string& name, cGameObject* parent);
    ~MinigameL6Gears() override;

    const char* GetType() const override { return "l6_1_minigame"; }
    // Hover previews and clicks while playing, then the base input.
    bool OnInput() override;
    // The dials, the turn's end and the win, then the base update.
    void Update(float dt) override;
    // Playing again when the form was closed; then the base start.
    void Show() override;

    const std::vector<GearDial>& GetDials() const { return m_dials; }
    int32_t GetGameState() const { return m_state; }
    int32_t GetHovered() const { return m_hovered; }

private:
    bool IsAnyTurning() const;

    std::vector<GearDial> m_dials;
    int32_t m_state = kBuilt;
    int32_t m_hovered = -1;
    cResourceHandle m_clickSound;
};
