#pragma once
// The node of the scene tree and the base of every object type, form, puzzle and minigame: a
// name, owned children in order, a property set holding the visibility and draw flags, event
// handlers, a transform, an optional render object and motion player, and the object's share
// of the frame's input, update and draw passes.
//
// Main thread only, with two exceptions: an object may be built on a loader thread while it has
// no parent (it then enters the tree through the object manager), and ScheduleDelete may be
// called from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/core/property_set.h"
#include "engine/render/render_object.h"
#include "engine/render/transform_node.h"

class cCamera;
class cGameObject;
class cMotionPlayer;

// An event handler, called with the object the event happened to.
using tEventHandler = cCallbackHandle<cGameObject*>;

class cGameObject : public cRenderOwner, public cPropertyOwner, public cLiveObject {
public:
    // Visible, enabled, draw flag 8, sort 0, no render object or motion player. A parent takes
    // ownership at once, so the object must then come from new; a detached object belongs to
    // whoever made or detached it.
    cGameObject(const std::string& name, cGameObject* parent);
    cGameObject(const cGameObject&) = delete;
    cGameObject& operator=(const cGameObject&) = delete;

    // ---- The virtual operations, in their order. Types keep it and append their own. ----------

    // Built-in properties: 0 "sort" (atoi), 1 "visible", 2 "opaque" (draw flag 16 and the opaque
    // switch of every material of the render object's model), 3 "light_rec" (draw flag 4),
    // 4 "collision" (the shape's name; a shape found gives the local bounds). Any other id goes
    // to the render object, whose answer is returned; false without one.
    bool OnSetProperty(int32_t id, const std::string& text) override;
    // Ids 0-3 as text ("%i", "true"/"false"); 4 and every other id go to the render object.
    bool OnGetProperty(int32_t id, std::string& text) override;
    // After a scene description has been applied to the object and all its children. Empty here;
    // forms bind their buttons in it.
    virtual void OnLoaded();
    // On every object the input pass reaches, blocked or not, before the modal test. Empty here;
    // cameras set the pointer ray in it.
    virtual void OnInputBegin();
    // The object's input step. True takes the input: the subtree below gets no OnInput, except
    // the top modal object. Here: fires "on_input" and returns false, handler or not.
    virtual bool OnInput();
    // After the own enabled flag was set through the property set. Empty here.
    void OnEnabledChanged() override;
    // Hands the name to the render object; nothing without one.
    virtual void SetModel(const std::string& name);
    // At the end of every SetParent that changed the parent. Empty here.
    virtual void OnParentChanged();
    // The type keyword: "object" here, each registered type its own. A static string.
    virtual const char* GetType() const;
    // In this order: every weak reference and weak callback to the object goes dead; "on_delete"
    // runs (its sender is only a cGameObject by then: do not cast it down); the object leaves
    // its parent and the modal stack; the motion player and the handlers are released; then
    // the children are deleted, the last first, each after its own children.
    ~cGameObject() override;
    // Draws the object now: nothing with draw flag 2; the render object; in draw mode 2 the
    // outline of the local bounds.
    void Draw() override;
    // Appends the object's draw item, then the visible children's, in child order. Draw flag 2,
    // or a world alpha at most 0.0001 in draw mode 0, leaves out the whole subtree. An object
    // enters with a render object, draw flag 1 or a draw mode other than 0; with the manager's
    // culling on, one outside the camera's frustum is left out but its children are visited.
    // Items carry `camera`; a camera object sets it for what it and later objects collect.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;
    // The render object's update, an active motion player's, then the children in order: a child
    // flagged for deletion is deleted (visible or not), a visible one updated. A child whose
    // update changes this object's children list ends the walk for the frame.
    virtual void Update(float dt);
    // Immediate drawing without sorting or culling: when visible, the render object, then the
    // visible children in order.
    virtual void DrawTree();
    // The render object prepares its resources, then every child, visible or not.
    virtual void Preload();

    // ---- The renderer's view ------------------------------------------------------------------

    cTransformNode& GetTransform() override { return m_transform; }
    int32_t GetSort() const override { return m_sort; }
    uint32_t GetDrawFlags() const override { return m_properties.m_drawFlags; }
    int32_t GetDrawMode() const override { return m_drawMode; }
    cGameObject* GetParent() const override { return m_parent; }
    cRenderObject* GetRenderObject() const override { return m_renderObject; }
    // A write-only property: setting it calls `setter`; reading it leaves the text alone.
    void BindStringProperty(const std::string& name, std::function<void(const std::string&)> setter) override;

    // ---- The tree -----------------------------------------------------------------------------

    // Moves the object under `parent` (none: detached, owned by the caller), appended after its
    // new siblings. Nothing when it is the present parent. Refused with an error when `parent`
    // is the object or lies below it. With `keepWorld` the object stays where it was on screen.
    void SetParent(cGameObject* parent, bool keepWorld);
    // Moves a child to the start (true) or the end of the children, the others' order kept;
    // nothing for an object that is not a child.
    void ReorderChild(cGameObject* child, bool toFront);
    // ReorderChild on the object's own parent; nothing without one.
    void MoveInParent(bool toFront);
    bool IsChild(const cGameObject* object) const;
    // True for the object itself and everything below it.
    bool IsInSubtreeOf(const cGameObject* ancestor) const;
    const std::vector<std::unique_ptr<cGameObject>>& GetChildren() const { return m_children; }
    const std::string& GetName() const { return m_name; }

    void SetSort(int32_t value) { m_sort = value; }
    // The object's and every descendant's sort value.
    void SetSortRecursive(int32_t value);
    void SetDrawMode(int32_t mode) { m_drawMode = mode; }
    void SetDrawFlag(uint32_t flag, bool on);

    // Own flags; the in-tree flags follow at the next UpdateEffectiveFlags over the object.
    bool IsVisible() const { return m_properties.m_visible; }
    void SetVisible(bool visible) { m_properties.m_visible = visible; }
    bool IsEnabled() const { return m_properties.m_enabled; }
    // Through the property set, so OnEnabledChanged follows.
    void SetEnabled(bool enabled) { m_properties.SetEnabled(enabled); }
    bool IsVisibleInTree() const { return m_properties.m_visibleInTree; }
    bool IsEnabledInTree() const { return m_properties.m_enabledInTree; }

    cPropertySet& GetProperties() { return m_properties; }

    // Not owned: the type that made the render object destroys it. Attaches it to the object.
    void SetRenderObject(cRenderObject* renderObject);
    // Replaces the motion player by one for "<gscene>.<track>"; an empty name removes it.
    void SetMotion(const std::string& name);
    cMotionPlayer* GetMotionPlayer() const { return m_motionPlayer.get(); }

    // Flags the object for deletion by its parent's next update, under the scene lock, from any
    // thread. Never delete an object while a pass may be walking its parent's children.
    void ScheduleDelete();
    bool IsPendingDelete() const { return m_pendingDelete; }

    // Recomputes the world matrix and colour where dirty or forced (a recomputed one forces the
    // children's), then the in-tree visible and enabled flags, over the whole subtree.
    void UpdateEffectiveFlags(bool forceWorldMatrix, bool forceWorldColor);

    // Pushes the object on top of the manager's modal stack (every earlier occurrence removed),
    // or takes it off.
    void SetModal(bool on);

    // ---- Searches: names compared exactly; none when nothing matches ----------------------------

    // The first direct child of that name.
    cGameObject* FindChild(const std::string& name) const;
    // Pre-order below the object (each child before its own subtree); the object itself is not tested.
    cGameObject* FindDescendant(const std::string& name) const;
    // "a/b/c": the first child named "a", then its first child "b", ... Only the first child of
    // each name is tried; a trailing "/" is ignored.
    cGameObject* FindByPath(const std::string& path) const;
    // The first direct child whose property reads exactly `value`.
    cGameObject* FindChildByProperty(const std::string& property, const std::string& value) const;
    // Append, in list order (descendants pre-order).
    void CollectChildren(std::vector<cGameObject*>& out, const std::string& name) const;
    void CollectDescendants(std::vector<cGameObject*>& out, const std::string& name) const;
    // The children named prefix + first, prefix + (first + 1), ... up to the first number missing.
    void CollectNumberedChildren(std::vector<cGameObject*>& out, const std::string& prefix, int32_t first) const;
    // The same, each name looked for with FindDescendant.
    void CollectNumberedDescendants(std::vector<cGameObject*>& out, const std::string& prefix, int32_t first) const;

    // ---- Pointer and input ----------------------------------------------------------------------

    // The manager's pointer ray in the object's local space; the direction spans the same segment
    // (not normalised).
    cRay GetPointerRay();
    // The collision shape is hit by the pointer ray, or IsPointerOver holds for a visible and
    // enabled child (recursively, in list order).
    bool IsPointerOver();
    // The object's share of the input pass: OnInputBegin; OnInput unless blocked (a blocked top
    // modal object gets it and passes its own result on); then the visible and enabled children,
    // until the manager's input-stop flag is raised or a child changes the children list.
    void DispatchInput(bool blocked);

    // ---- Events -----------------------------------------------------------------------------------

    // Binds the handler to the event, releasing the one bound before; an empty handle unbinds.
    void SetEventHandler(const std::string& event, const tEventHandler& handler);
    // The event's entry, created empty when absent. Entries never move: a type may keep the
    // reference and fire through it; a handler bound later by name is seen through it.
    tEventHandler& GetEventEntry(const std::string& event);
    // Calls the bound handler with the object; nothing without one. The handler may rebind or
    // release its own event while it runs.
    void FireEvent(const std::string& event);
    void FireEventById(int32_t id);
    // SetEventHandler on FindByPath(path) / FindDescendant(name); nothing when not found.
    void SetEventHandlerByPath(const std::string& path, const std::string& event, const tEventHandler& handler);
    void SetChildEventHandler(const std::string& name, const std::string& event, const tEventHandler& handler);

protected:
    // In the order of the design's record.
    cGameObject* m_parent = nullptr;
    std::vector<std::unique_ptr<cGameObject>> m_children;
    // Set by a pass before it walks the children, cleared by every change of the list; the walk
    // stops once it finds it cleared.
    bool m_childrenIntact = false;
    std::string m_name;
    int32_t m_drawMode = 0;
    std::map<int32_t, tEventHandler> m_events;
    cPropertySet m_properties;
    cTransformNode m_transform;
    cRenderObject* m_renderObject = nullptr;  // not owned
    int32_t m_sort = 0;
    std::unique_ptr<cMotionPlayer> m_motionPlayer;
    bool m_pendingDelete = false;

private:
    // The list steps of SetParent: on their own they would break the pairing of m_parent with
    // the parent's list, which ownership rests on.
    void AddChild(cGameObject* child);
    // Gives up ownership of the child (the caller takes it) and unlinks its transform.
    void RemoveChild(cGameObject* child);
};

// The property "click_enable" reads exactly "true". Its id is interned once.
bool IsClickEnabled(cGameObject* object);
void SetClickEnabled(cGameObject* object, bool enabled);
