#pragma once
// One place of the inventory strip (object type "inventory", written into the panel model under
// "slots_parent" as "inventory_0", "inventory_1", ...): the item's picture from the model
// "inventory", an optional count label (its descendant "count"), a slight growth under the
// pointer, and four events for the strip: "select" (pointer over it), "click" (pressed over it),
// "drop" (its count fell to 0), "check_visible" (bound only). Its child "fly" draws the copies of
// the item flying in, each with a particle trail. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/model_instance.h"
#include "engine/render/model_render_object.h"
#include "game/core/key_animator.h"
#include "game/core/neighbour_seams.h"

class cInventorySlot;

// The flights of one slot's item, drawn over everything of the strip (scissor off).
class cInventorySlotItem : public cGameObject {
public:
    // Units per second.
    static constexpr float kSpeed = 800.0f;
    // The strip's height at which every flight arrives.
    static constexpr float kArrivalY = 37.7247f;

    // One copy of the item in flight.
    struct cFlight {
        cKeyAnimator m_animator;
        std::unique_ptr<cModelInstanceHolder> m_copy;
        // Parentless "emitter" object "effect" playing "i_spy_trail"; null when the type is missing.
        std::unique_ptr<cGameObject> m_trail;
        // A presentation flight reaches the screen centre then; 1e20 for an ordinary one.
        float m_presentationTime = 1e20f;
        std::string m_sourceName;
    };

    // Hidden until a flight starts; placed at local (0, 0, -300) of the slot.
    cInventorySlotItem(const std::string& name, cInventorySlot* slot);
    ~cInventorySlotItem() override;

    // A copy of `item` flies from the desc's start into the slot (see the .cpp for its keys).
    void StartFlight(const cModelInstanceHolder& item, const cInventoryItemDesc& desc);
    // Drops every flight without landing it.
    void ClearFlights();
    // A flight is under way that has not reached its presentation point (the whole flight of an
    // ordinary one).
    bool IsFlying() const;
    // Advances the flights; each landed one shows the slot's item. Hidden when none is left.
    void Update(float dt) override;
    // Trails, then copies; the scissor test is off meanwhile and restored after.
    void Draw() override;

    const std::vector<cFlight>& GetFlights() const { return m_flights; }

private:
    // "cut_frame/center" under the panel's "inv_panel"; null without one.
    cGameObject* FindFrameCentre();

    std::vector<cFlight> m_flights;
    cInventorySlot* m_slot;
    cObjectRef<cGameObject> m_frameCentre;
};

class cInventorySlot : public cGameObject {
public:
    // Item empty, counts 0, hover scale 1; the own model render object attached; the child "fly".
    cInventorySlot(const std::string& name, cGameObject* parent);
    ~cInventorySlot() override;

    // After the base's loading: finds the descendant "count".
    void OnLoaded() override;
    // Nothing with a count of 0 or less. Within the cut frame and over the slot: hovered,
    // "select", and "click" on the press edge. Never takes the input.
    bool OnInput() override;
    const char* GetType() const override;
    // The hover growth: 1 second from 1.0 to 1.12 and back.
    void Update(float dt) override;
    // The item at the slot's world place, centred on its bounds and grown by the hover scale,
    // once it has landed; the scissor state is kept. The slot's own model gives its bounds and
    // hit area only and is not drawn.
    void Draw() override;

    // Empty name: no item. Otherwise the picture "inventory.<name>"; "!" sets the target count
    // the label shows ("x!" or "!x": the count alone; "x!5": count/5). Count 0, label hidden.
    void SetItem(const std::string& name);
    // Adds the desc's count; a positive count with the fly flag flies in, anything else lands at
    // once. A count falling from above 0 to 0 or below stops at 0, drops the picture and fires
    // "drop" once.
    void AddCount(const cInventoryItemDesc& desc);
    void ChangeCount(const cMatrix& start, bool fly, int32_t count);
    // "name#n" (n of name; 1 without "#"), landing at once.
    void SetItemFromRecipe(const std::string& recipe);
    // No picture, no flights.
    void ClearItem();
    void RefreshLabel();
    // The item is drawn from now on.
    void ShowItem();

    const std::string& GetItemName() const { return m_itemName; }
    int32_t GetCount() const { return m_count; }
    int32_t GetTargetCount() const { return m_targetCount; }
    bool IsVisibleInFrame() const { return m_visibleInFrame; }
    void SetVisibleInFrame(bool visible) { m_visibleInFrame = visible; }
    void SetCutFrame(cGameObject* frame) { m_cutFrame = frame; }
    cGameObject* GetCutFrame() const { return m_cutFrame.Get(); }
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }
    bool IsHovered() const { return m_hovered; }
    bool IsItemShown() const { return m_itemShown; }
    float GetHoverScale() const { return m_hoverScale; }
    bool IsItemFlying() const { return m_item->IsFlying(); }
    cInventorySlotItem* GetItemVisual() const { return m_item; }
    // Null while the slot holds no item.
    const cModelInstanceHolder* GetItemModel() const { return m_itemModel.get(); }
    cGameObject* GetCountLabel() const { return m_countLabel.Get(); }
    // The world matrix the item is drawn with.
    cMatrix GetItemWorldMatrix() const;

private:
    cObjectRef<cGameObject> m_cutFrame;
    cObjectRef<cGameObject> m_countLabel;
    cInventorySlotItem* m_item = nullptr;  // a child
    bool m_itemShown = false;
    bool m_visibleInFrame = false;
    bool m_hovered = false;
    bool m_selected = false;
    tEventHandler& m_clickEvent;
    tEventHandler& m_selectEvent;
    tEventHandler& m_dropEvent;
    tEventHandler& m_checkVisibleEvent;
    cModelRenderObject m_model{false};
    std::string m_itemName;
    int32_t m_targetCount = 0;
    int32_t m_count = 0;
    float m_hoverScale = 1.0f;
    std::unique_ptr<cModelInstanceHolder> m_itemModel;
};
