#pragma once
// The search in a box of loose things ("l1_1_minigame"): descendants with "drag" "true" are
// dragged aside inside "mg_game_box" to uncover the wanted ones ("goal" "true"), which a click
// takes: their "sound", two pulses and a fade, and the found effect (scene "ispy_item_found",
// clip "ispy") at their place. With no goal left (a model without goals never gets there) the
// result is "win" at once: no end clips, no finish sound, no count and no event. On opening the
// location zooms at the clicked object and the form fades in at the zoom's end; the
// bonus-chapter variant ("ce_l1_4_minigame") does not zoom.
//
// Found goals keep their place in the draggables but are never picked again: a faded goal would
// otherwise hide what lies under it and be dragged invisibly. Main thread only.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/key_animator.h"
#include "game/core/minigame_base.h"

class MinigameL1Ispy : public MinigameBase {
public:
    MinigameL1Ispy(const std::string& name, cGameObject* parent);
    ~MinigameL1Ispy() override;

    // Journal open: the drag ends. A press takes the front-most draggable under the pointer: a
    // goal is found, any other is dragged; a release ends the drag. Never takes the input.
    bool OnInput() override;
    // The win test, the found animation, the drag inside the box, then the base's.
    void Update(float dt) override;
    // The opening zoom, no drag, then the base's start.
    void Show() override;
    // The location zooms at the clicked object and the fade takes the zoom's time.
    virtual void OnOpenZoom();

    // The draggables, front-most last.
    const std::vector<cObjectRef<cGameObject>>& GetDraggables() const { return m_draggables; }
    size_t GetGoalCount() const { return m_goals.size(); }
    cGameObject* GetDragged() const { return m_dragged.Get(); }
    cGameObject* GetFoundEffect() const { return m_foundEffect.Get(); }

private:
    // The object takes the front-most depth, those in front of it move one place back.
    void BringToFront(cGameObject* object);
    void Found(cGameObject* object);
    bool IsFound(const cGameObject* object) const;
    // The dragged object follows the pointer as a pure translation kept inside the box.
    void Drag();

    cObjectRef<cGameObject> m_foundEffect;
    cObjectRef<cGameObject> m_dragged;
    // "mg_game_box": its bounds are taken into the dragged object's parent space each frame, so
    // the drag holds under the location's zoom.
    cObjectRef<cGameObject> m_box;
    cVector3 m_grabOffset;
    cKeyAnimator m_goalAnimator;
    std::vector<cObjectRef<cGameObject>> m_draggables;
    std::vector<cObjectRef<cGameObject>> m_goals;
    std::vector<const cGameObject*> m_found;
    cResourceHandle m_clickSound;
};

// The same search opened without the zoom: it fades in as the location's fade stands.
class MinigameCeL1Ispy : public MinigameL1Ispy {
public:
    using MinigameL1Ispy::MinigameL1Ispy;
    void OnOpenZoom() override {}
};
