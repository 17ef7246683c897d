#pragma once
// "focus_group": lets the keyboard (and the mouse's movement) move a focus among the group's
// children and push the focused one, for screens usable without pointing. In list mode the
// previous and next keys walk the children in order; with "free_control" the arrows move to
// the nearest child in their direction on screen. Children show "normal", "focused" and
// "pushed" as model animations and motions on their subtrees; a child whose "not_focused" is
// "true" never takes the focus. Never takes the input.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"

class cGameFocusGroup : public cGameObject {
public:
    // Properties: "loop" and "free_control" (bools), "max_dist" (float, 60), "focus" (the name of
    // the child to focus), "vertical" (write-only: true moves with up and down, false with left
    // and right; Enter pushes either way).
    cGameFocusGroup(const std::string& name, cGameObject* parent);
    ~cGameFocusGroup() override;

    // "normal" on the whole subtree, then the "focus" child takes the focus.
    void OnLoaded() override;
    // Moves (each move waits 0.5 s before the mouse may move again), then the select key pushes
    // the focused child: "pushed", its "on_click", and the focus dropped when that disabled it.
    bool OnInput() override;
    // The focused child's look follows the group's enabled flag.
    void OnEnabledChanged() override;
    const char* GetType() const override;
    // The base's update and the repeat timer; a pushed child goes back to "focused" once nothing
    // plays in its subtree.
    void Update(float dt) override;

    // Focusable: present, "not_focused" not "true", own visible and enabled flags set. A child
    // that is not focusable loses the focus if it had it ("normal"); none clears the focus. A
    // focusable one takes it from the child before ("normal"), shows "focused" while the group
    // is enabled, and fires the group's "on_set_focus" with the child as sender. Returns whether
    // the child took the focus.
    bool SetFocus(cGameObject* child);
    // The first child after the focused one that takes the focus; at the end, unless "loop" is
    // off and a child is focused, the search starts again from the first child.
    void FocusNext();
    // The same backwards.
    void FocusPrevious();
    // Direction 0 left, 1 up, 2 down, 3 right: the focusable child in that direction whose
    // weighted distance (the component across the move doubled) is the smallest below
    // "max_dist". Without focus FocusNext, and true. False when no child qualifies.
    bool FocusByGeometry(int32_t direction);

    cGameObject* GetFocused() const { return m_focused.Get(); }
    std::string GetFocusName() const { return m_focusName; }
    void SetFocusName(const std::string& name);
    void SetVertical(bool vertical);

private:
    bool IsFocusable(cGameObject* child) const;
    bool IsMovedToward(uint32_t key, float x, float y) const;

    float m_repeatTimer = 0.0f;
    tEventHandler& m_onSetFocus;
    std::string m_focusName;
    cObjectRef<cGameObject> m_focused;  // not owned
    bool m_loop = false;
    bool m_lastEnabled = true;
    bool m_freeControl = false;
    bool m_pushPending = false;
    float m_maxDist = 60.0f;
    uint32_t m_prevKey = 203;
    uint32_t m_nextKey = 205;
    uint32_t m_selectKey = 0x100;
};
