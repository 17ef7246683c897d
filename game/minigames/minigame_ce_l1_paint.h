#pragma once
// The picture placement ("ce_l1_2_paint"): the player drags the loose pictures "pic_1", "pic_2",
// ... onto their areas "area_1", "area_2", ... of a larger picture. Taken up, a picture shrinks
// ("minify"); dropped over its own area it vanishes into the big picture ("hide" on it, "show<n>"
// on the form) and counts as placed ("setup" "true"); dropped elsewhere it stays, growing back
// ("magnify") unless it lies over "pic_area". It moves only inside "play_area": a drag against
// its edge drops the picture at its last place inside. Half a second after every picture is
// placed the minigame is solved (end clip "end"). The layout lasts as long as the form.
//
// A picture without an area of its number (the model has fewer areas than pictures) is logged
// once at construction and can never be placed; a model without pictures is logged and never
// solved. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "game/core/minigame_base.h"

class MinigameCeL1Paint : public MinigameBase {
public:
    static constexpr float kSolveDelay = 0.5f;

    MinigameCeL1Paint(const std::string& name, cGameObject* parent);
    ~MinigameCeL1Paint() override;

    // Picks up, drags and drops; never takes the input (the base's input is not run).
    bool OnInput() override;
    // The base's, then, unless won, the solve delay runs once every picture is placed.
    void Update(float dt) override;

    // Index of the dragged picture; -1 when none.
    int32_t GetSelected() const { return m_selected; }
    size_t GetPictureCount() const { return m_pictures.size(); }
    cGameObject* GetPicture(size_t index) const { return index < m_pictures.size() ? m_pictures[index].Get() : nullptr; }
    float GetSolveDelay() const { return m_solveDelay; }

private:
    void PickUp();
    void Drag(cGameObject* picture);
    void Drop(cGameObject* picture);
    bool AllPlaced() const;

    std::vector<cObjectRef<cGameObject>> m_pictures;
    std::vector<cObjectRef<cGameObject>> m_areas;
    cObjectRef<cGameObject> m_playArea;
    cObjectRef<cGameObject> m_pictureArea;
    int32_t m_selected = -1;
    // The pointer in the dragged picture's parent's space at the last drag step, z 0.
    cVector3 m_lastPointer;
    float m_solveDelay = kSolveDelay;
};
