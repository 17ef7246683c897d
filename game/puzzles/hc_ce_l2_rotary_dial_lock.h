#pragma once
// "hc_ce_l2_rotary_dial_controller": a telephone-style rotary dial. The player grabs one of ten
// holes, turns the disk toward the finger stop and lets go; the disk runs back, and a hole turned
// close enough to the stop enters its digit into the first free one of four number wheels ('0'
// clears them). Four digits equal to the script's "lock_code" set "lock_open" to "true"; a wrong
// code clears the wheels. Angles are measured in the disk's plane from the stop, counter-clockwise,
// in [0, 2 pi). No state string: the wheels start empty on every build. A model the dial cannot
// measure (missing parts, the stop at the centre) is logged once and leaves the dial inert.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/puzzle_code.h"

struct DialHole {
    cGameObject* m_hole = nullptr;
    cGameObject* m_point = nullptr;
    cGameObject* m_light = nullptr;
    char m_digit = '0';
    float m_restAngle = 0.0f;
};

struct DialNumber {
    cGameObject* m_number = nullptr;
    char m_digit = '0';
};

class HcCeL2RotaryDialLock : public HcBase {
public:
    enum eState : int32_t { kIdle = 0, kTurning = 1, kRunningBack = 2, kClearing = 3, kOpen = 4 };

    // Acquires "insert_key".
    HcCeL2RotaryDialLock(const std::string& name, cGameObject* parent);

    // Measures the holes from the stop.
    void OnLoaded() override;
    // Grabbing, turning and letting go; never takes the input, fires no "on_input".
    bool OnInput() override;
    const char* GetType() const override { return "hc_ce_l2_rotary_dial_controller"; }
    // Reads the code, then waits for the disk and the wheels to stop and checks the digits.
    void Update(float dt) override;
    // The hint arrow at the disk while the code is known and the lock shut.
    bool IsHintAvailable() override;

    int32_t GetState() const { return m_state; }
    float GetRotation() const { return m_rotation; }
    float GetFullTurn() const { return m_fullTurn; }
    bool IsBroken() const { return m_broken; }
    const std::vector<DialHole>& GetHoles() const { return m_holes; }
    const std::vector<DialNumber>& GetNumbers() const { return m_numbers; }

    // The angle of `v` (x and y) from the stop `s`, in [0, 2 pi); false when either has no length.
    static bool AngleFromStop(const cVector3& s, const cVector3& v, float& angle);
    // 1..4 for the quarter of the turn the angle lies in.
    static int32_t Quadrant(float angle);

private:
    void SetUp();
    void LetGo();
    void SetRotation(float rotation);
    void ClearNumbers();
    void EnterDigit(char digit);
    void UpdateRunningBack();
    // Angle from the stop of a world position; false when it has none.
    bool AngleOf(const cVector3& world, float& angle) const;

    cGameObject* m_disk = nullptr;
    std::vector<DialHole> m_holes;
    std::vector<DialNumber> m_numbers;
    int32_t m_selectedHole = -1;
    int32_t m_lastQuadrant = 0;
    cPuzzleCode m_code{"lock_code"};
    cVector3 m_center;
    cVector3 m_stop;
    int32_t m_state = kIdle;
    float m_rotation = 0.0f;
    float m_angleOfOne = 0.0f;
    float m_fullTurn = 0.0f;
    float m_grabOffset = 0.0f;
    bool m_broken = false;
    cResourceHandle m_releaseSound;
};
