#pragma once
// The stone rings ("l8_1_minigame"): three rings of stones ("c0fa", "c0fb", ... for ring 0, then
// rings 1 and 2), each stone pivoting on its ring's centre so that a turn about its local z moves
// it along the ring, with a "light" below it. Every ring starts scrambled with no stone at home;
// a click selects a stone, a click on a stone beside it on the same ring swaps the two by turning
// them. Won once every ring has all its stones home ("l8_1_minigame_finish"). A stone without a
// light is logged once and plays without one. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"
#include "game/minigames/minigame_kit.h"

class cGameObject;
class MinigameL8Stones;

// One stone. The objects belong to the form's tree; the light may be null.
class RingStone {
public:
    // Turns the stone to the place at `angle` over 0.2 s, from where it stands.
    void MoveTo(float angle);
    // Unless the stone is hovered, its light fades to the new value; nothing when unchanged.
    void SetSelected(bool on);
    // The angle of the place the stone now stands at.
    float GetAngle() const { return m_homeAngle + m_offset; }
    bool IsHome() const;

    MinigameL8Stones* m_owner = nullptr;
    cGameObject* m_object = nullptr;
    cGameObject* m_light = nullptr;
    // The present turn from home, and the home place's angle, in radians.
    float m_offset = 0.0f;
    float m_homeAngle = 0.0f;
    bool m_selected = false;
    bool m_hovered = false;
};

class StoneRing {
public:
    enum : int32_t { kIdle = 0, kSelecting = 1, kTurning = 2, kFinished = 3 };

    static constexpr int32_t kShufflePasses = 16;
    static constexpr int32_t kShuffleDrawsPerStone = 64;

    // State idle, then (for two stones or more) passes of swaps with partners drawn from
    // `random`, each turned to its end at once, until no stone is at home; when the passes or
    // the draws give out first, every stone goes one home place on instead.
    void Shuffle(const std::function<int()>& random);
    // Hover (while `pointerUsed` is false the first stone hit takes the pointer and sets it),
    // then a press selects, deselects or swaps with a neighbour. Only while idle or selecting.
    void OnInput(bool& pointerUsed);
    // Stones i and j change places by turning; ignored for indices outside the ring or i = j.
    void Swap(int32_t i, int32_t j);
    // The two stones stand at places next to each other on the ring, across its wrap too.
    bool IsNeighbour(int32_t i, int32_t j) const;
    // Every stone at home, neither turning nor finished.
    bool IsSolved() const;
    // Once no stone of the ring turns any more, a finished swap leaves the ring idle with
    // nothing selected.
    void Update();
    // The selected stone (if any) deselected; none selected.
    void ClearSelection();

    MinigameL8Stones* m_owner = nullptr;
    std::vector<RingStone> m_stones;
    int32_t m_state = kIdle;
    int32_t m_selected = -1;
    cResourceHandle m_selectSound;
    cResourceHandle m_swapSound;
};

class MinigameL8Stones : public MinigameBase {
public:
    static constexpr int32_t kRings = 3;
    static constexpr float kFadeTime = 0.2f;
    static constexpr float kTurnTime = 0.2f;

    MinigameL8Stones(const std::string& name, cGameObject* parent);
    ~MinigameL8Stones() override;

    const char* GetType() const override { return "l8_1_minigame"; }
    // Each ring in order with one pointer shared among them; then the base input.
    bool OnInput() override;
    // Fades, rotations and the rings; the win once every ring is solved; then the base update.
    void Update(float dt) override;
    // Every ring scrambled anew when the form was closed; then the base start.
    void Show() override;

    // The object's fade the same way goes on, one the other way turns round, else one starts.
    void SetFade(cGameObject* object, bool fadeIn) { m_fades.Set(object, fadeIn, kFadeTime); }
    // The object's rotation starts again with the new angles, or a new one is bound and started.
    void RotateObject(cGameObject* object, float from, float to, float duration);
    // A running rotation has the object as its target.
    bool IsRotating(const cGameObject* object) const;
    // Every running rotation shown at its end; none left.
    void FinishRotations();
    // No stone of any ring selected; ring states stay.
    void DeselectAll();

    const std::vector<StoneRing>& GetRings() const { return m_rings; }
    std::vector<StoneRing>& GetRings() { return m_rings; }
    const std::vector<cRotationTween>& GetRotations() const { return m_rotations; }
    const cFadeList& GetFades() const { return m_fades; }

private:
    cFadeList m_fades;
    std::vector<cRotationTween> m_rotations;
    std::vector<StoneRing> m_rings;
};
