#pragma once
// The game's layer over the engine cursor: every frame it applies the cursor that game code asked
// for ("cursor" when none did), draws the inventory item riding on the pointer and the tooltip
// beside it, drags attached scene objects along, lets a cursor be shown for a while, and runs the
// click penalty: the animated hot cursor ("hot_animation" of the model "cursors"), a sluggish
// mouse and a sound for 3.3 s after wild clicking in a search. A child of the game panel named
// "cursor_manager", always drawn, after the panel's other parts. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"
#include "engine/render/model_instance.h"
#include "engine/render/text_label.h"
#include "engine/resources/resource.h"
#include "game/core/neighbour_seams.h"

class cCursorManager : public cGameObject, public cInGameCursor {
public:
    // The penalty's length in seconds.
    static constexpr float kPenaltyTime = 3.3f;

    // Under `panel`. Without the model "cursors" (or its "hot_animation") no hot cursor exists: an
    // error is logged and the penalty plays only its sound and slows the mouse.
    explicit cCursorManager(cGameObject* panel);
    ~cCursorManager() override;

    // The pointer clamped to the screen; attached objects follow it. Never takes the input.
    bool OnInput() override;
    // Nothing while the mouse is off; else the item at the pointer (depth test off) and the tooltip.
    void Draw() override;
    // Tooltip, engine cursor colour and place, the timer and the hot cursor, then the cursor asked
    // for this frame (see the .cpp), then the children.
    void Update(float dt) override;

    // ---- cInGameCursor --------------------------------------------------------------------------
    void SetTooltipText(const std::wstring& text) override;
    void AttachObject(cGameObject* object, const cMatrix& offset) override;
    void RemoveAttached(cGameObject* object) override;
    void RemoveAttachedBelow(cGameObject* root) override;
    void RequestCursor(const std::string& name) override;
    // Nothing while a penalty or timed cursor runs.
    void ApplyClickPenalty() override;
    // Called every frame once the timer has run out: restores the smoothing and, once the hot
    // cursor has played its way out ("interrupt", then "cursor_animation" to its end), the
    // engine cursor with the name kept meanwhile.
    void EndClickPenalty() override;
    void SetCursorTimed(const std::string& name, float seconds) override;
    void EnableMouse(bool enabled) override;
    float GetRemainingTime() const override { return m_overrideTimer; }
    bool IsCursorOff() const override { return !m_mouseEnabled; }

    // While a timed cursor or the penalty runs a named request only replaces the cursor to come
    // back to; otherwise the engine cursor shows it.
    void SetCursor(const std::string& name);
    // Takes ownership of `item` (the same one kept); the offset look places it 30 right and 40
    // below the pointer at 0.8 size, else centred at full size.
    void AttachItem(std::unique_ptr<cModelInstanceHolder> item, bool offsetLook);
    void DetachItem();

    // Null without one.
    const cModelInstanceHolder* GetCursorItem() const { return m_item.get(); }
    const cVector3& GetItemOffset() const { return m_itemOffset; }
    const cVector3& GetItemScale() const { return m_itemScale; }
    // Where the item is drawn.
    cMatrix GetItemWorldMatrix() const;
    cGameObject* GetHotCursor() const { return m_hotCursor.Get(); }
    const std::string& GetKeptName() const { return m_keptName; }
    const std::wstring& GetTooltipText() const { return m_tooltipText; }
    float GetCursorX() const { return m_cursorX; }
    float GetCursorY() const { return m_cursorY; }
    bool IsMouseEnabled() const { return m_mouseEnabled; }
    std::vector<cGameObject*> GetAttached() const;

    // The cursor wanted for this frame; game code writes it during the frame.
    std::string m_requestedCursor;

private:
    float m_cursorX = 0.0f;
    float m_cursorY = 0.0f;
    cObjectRef<cGameObject> m_panel;
    std::vector<cObjectRef<cGameObject>> m_attached;
    std::unique_ptr<cModelInstanceHolder> m_item;
    cVector3 m_itemOffset{0.0f, 0.0f, 0.0f};
    cVector3 m_itemScale{0.8f, 0.8f, 0.8f};
    cObjectRef<cGameObject> m_hotCursor;
    bool m_interruptSent = false;
    float m_overrideTimer = 0.0f;
    bool m_mouseEnabled = true;
    std::string m_keptName;
    cTextLabel m_tooltip;
    std::wstring m_tooltipText;
    cResourceHandle m_penaltySound;
};
