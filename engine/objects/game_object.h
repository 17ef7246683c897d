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
struct cSceneNode;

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

    // ---- Building from a scene description ------------------------------------------------------

    // Applies the node, in this order: model, the model's animation speeds, local matrix and
    // colour (world ones recomputed), motion and its clips, properties in node order (binders,
    // built-in and render properties; others stay text), then the children in node order, each
    // created through the type registry under this object, given its enabled and visible flags
    // and fully loaded before the next one is made; OnLoaded last. Children of the other render
    // capability are skipped silently; one whose type makes no object is logged ("Parent: ...",
    // then "Create object failed: ...") and skipped; children past a fixed nesting depth, counted
    // across subscenes, are refused with an error line. The node's scene must stay loaded while
    // this runs; nothing keeps it afterwards. Any thread, for objects not in the scene yet.
    void LoadFromNode(const cSceneNode& node);
    // Creates this object's children from the node's child nodes as LoadFromNode does (the
    // subscene grafts another scene's nodes through it).
    void BuildChildrenFromNode(const cSceneNode& node);

    // ---- Model animations over the subtree ------------------------------------------------------
    // Each acts on the object, then on its children in order, recursively. Controls and the
    // lengths and times reach every object; the playing questions only objects whose own visible
    // flag is set (a form whose parts are hidden counts as finished). Objects without a render
    // object take no part; combined lengths and times are the largest found.

    // The object's own current animation; "" without one. The object only.
    std::string GetAnimationName() const;
    // With the defaults: 0.3 s fades, speed 1, no loop.
    void PlayAnimation(const std::string& name);
    // Plays it looping (on) or once (off).
    void PlayAnimationToggle(const std::string& name, bool on);
    // The named animation lasts `seconds` when played.
    void SetAnimationSpeed(const std::string& name, float seconds);
    void StopAnimation();
    // The following take effect where the named animation is the current one.
    void StopNamedAnimation(const std::string& name);
    // Lets the named current animation play on from where it stopped.
    void PauseNamedAnimation(const std::string& name);
    void SetAnimationRunning(bool on);
    void SetNamedAnimationRunning(const std::string& name, bool on);
    // Seeks the current animation to fraction x its length.
    void SetPlayingAnimationProgress(float fraction);
    void SetAnimationProgress(const std::string& name, float fraction);
    // Seeks to seconds / GetAnimationLength(name); nothing when that length is 0.
    void SetAnimationTime(const std::string& name, float seconds);
    bool IsAnimationPlaying(const std::string& name) const;
    bool IsAnyAnimationPlaying() const;
    // The named animation plays and is not held still.
    bool IsAnimationRunning(const std::string& name) const;
    // The named animation plays looping (what IsMotionLooping is for motions).
    bool IsAnimationLooping(const std::string& name) const;
    float GetAnimationLength(const std::string& name) const;
    float GetPlayingAnimationLength() const;
    float GetAnimationTime(const std::string& name) const;
    float GetPlayingAnimationTime() const;
    // Largest time / largest length; 0 when the length is 0.
    float GetAnimationProgress(const std::string& name) const;

    // ---- Motions over the subtree ---------------------------------------------------------------
    // As the model animations, through each object's motion player. "Active" is the player's
    // playing flag, "running" its forward flag: a clip that is not running plays backwards.

    // From the clip's start, active and running; a clip the player lacks is ignored; the current
    // clip is kept going when it is the same, loops and is active.
    void PlayMotion(const std::string& clip);
    // Inactive where it is.
    void StopMotion();
    void StopNamedMotion(const std::string& clip);
    // Active again where the named clip is the current one.
    void ResumeMotion(const std::string& clip);
    void SetMotionRunning(bool on);
    void SetNamedMotionRunning(const std::string& clip, bool on);
    void SetMotionLoop(const std::string& clip, bool loop);
    void SetMotionLength(const std::string& clip, float seconds);
    // Seeks where the named clip is the current one (mirrored when reversed, wrapped when looping).
    void SetMotionTime(const std::string& clip, float seconds);
    // SetMotionTime(clip, GetMotionLength(clip) x fraction).
    void SetMotionProgress(const std::string& clip, float fraction);
    // The pose at the player's current time into the local matrix; the subtree's too when asked.
    void ApplyMotion(bool wholeSubtree);
    // Some object of the subtree is on that clip now.
    bool HasMotionClip(const std::string& clip) const;
    bool IsMotionPlaying(const std::string& clip) const;
    bool IsAnyMotionPlaying() const;
    // The named clip is current and loops, active or not.
    bool IsMotionLooping(const std::string& clip) const;
    float GetMotionLength(const std::string& clip) const;
    float GetCurrentMotionLength() const;
    // Counted from the clip's end when it is reversed.
    float GetMotionTime(const std::string& clip) const;
    float GetCurrentMotionTime() const;
    float GetMotionProgress(const std::string& clip) const;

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
    // The collection every type shares, with `drawable` in place of "has a render object" in the
    // decision to add the object's own item (draw flag 1 and a draw mode still add it); pruning,
    // culling and the children are as CollectDrawItems says.
    void CollectDrawItemsAs(std::vector<cRenderItem>& items, cCamera*& camera, bool drawable);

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

// The object described by the node, made through the type registry under `parent` (none:
// detached, owned by the caller), with the node applied (LoadFromNode). Without a node, a plain
// object named "empty". None, and nothing logged, when the type makes no object.
cGameObject* CreateObjectFromNode(const cSceneNode* node, cGameObject* parent);
// The same, named `name` instead of the node's; none without a node.
cGameObject* CreateNamedObjectFromNode(const cSceneNode* node, const std::string& name, cGameObject* parent);
// Applies the root node of the scene resource of that name to the object (LoadFromNode); false,
// and nothing applied, when the scene is missing or empty.
bool LoadSceneModel(cGameObject* object, const std::string& scene);

// The property "click_enable" reads exactly "true". Its id is interned once.
bool IsClickEnabled(cGameObject* object);
void SetClickEnabled(cGameObject* object, bool enabled);
