#pragma once
// The scales ("l5_2_minigame"): a beam with two pans ("scales_l", "scales_r", each with a
// "placement") and the weights the form holds ("weight_..."). A press and release on a weight
// takes it; a click above a pan puts it there when it fits beside the others; the beam clip
// "move" runs at frame rate to the time its tilt asks. Won once every weight lies on a pan and
// the beam rests level ("scales_win", end clip "end"). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

class cGameObject;

struct ScaleWeight {
    int32_t weight = 0;
    float homeX = 0.0f;
    float homeY = 0.0f;
    float homeZ = 0.0f;
    cObjectRef<cGameObject> object;
    // 0 none, 1 left, 2 right.
    int32_t pan = 0;
};

class MinigameL5Scales : public MinigameBase {
public:
    enum : int32_t { kIdle = 0, kMoving = 1, kEnding = 2, kEnded = 3 };

    MinigameL5Scales(const std::string& name, cGameObject* parent);
    ~MinigameL5Scales() override;

    const char* GetType() const override { return "l5_2_minigame"; }
    // Taking, putting down and sending home weights, then the base input.
    bool OnInput() override;
    // The beam's run, the win, the ending and the carried weight, then the base update.
    void Update(float dt) override;
    // Every weight home and the beam level; then the base start.
    void Show() override;

    // The beam's tilt in degrees (-20..20) for the sums on the left and the right pan.
    static float BeamAngle(int32_t left, int32_t right);
    // The time of a beam clip of that length showing the angle, in 0..length.
    static float BeamTime(float angle, float length);

    const std::vector<ScaleWeight>& GetWeights() const { return m_weights; }
    int32_t GetHeld() const { return m_held; }
    int32_t GetPressed() const { return m_pressed; }
    int32_t GetGameState() const { return m_state; }
    float GetTarget() const { return m_target; }
    float GetBeamLength() const { return m_beamLength; }
    // The beam clip's time: the larger of its motion and model animation times.
    float GetBeamTime() const;

private:
    int32_t PanSum(int32_t pan) const;
    cGameObject* Placement(int32_t pan) const;
    // 1 or 2 for the first placement the pointer stands above, 0 for none.
    int32_t PanUnderPointer() const;
    void LayOut(int32_t pan);
    void MoveBeam();
    void SetBeamTime(float seconds);
    void PickUp(int32_t index);
    void PutDown(int32_t index, int32_t pan);
    void GoHome();

    std::vector<ScaleWeight> m_weights;
    int32_t m_held = -1;
    int32_t m_pressed = -1;
    cObjectRef<cGameObject> m_leftPlacement;
    cObjectRef<cGameObject> m_rightPlacement;
    float m_target = 0.0f;
    float m_beamLength = 0.0f;
    float m_moveTimer = -1.0f;
    int32_t m_state = kIdle;
    bool m_forward = true;
    cResourceHandle m_moveSound;
    cResourceHandle m_stopSound;
    cResourceHandle m_pressSound;
    cResourceHandle m_putSound;
};
