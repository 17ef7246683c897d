#pragma once
// The owner of the scene: the root "root" under which every screen, form and location hangs, the
// registry of object types, the default camera, the pointer ray, the modal stack and the queue of
// objects waiting to enter the tree. Each frame the game's client calls DispatchInput, Update
// and, in the draw phase, Render, in that order.
//
// Threads: the three passes, Render, RenderSubtree, SetModal, the registry and the pointer ray
// are the main thread's. Loader threads build subtrees without a parent and hand them over with
// AttachLater; any thread may call CancelAttach (object destructors do) and ScheduleDelete. Those
// and the two passes take the scene lock, which is recursive: a handler inside a pass may queue,
// cancel or flag objects. Inside it the property-name registry's lock may be taken, never the
// other way round. A loader's build runs inside a cAttachSlotScope: what it queues waits in the
// loader's own slot (which takes no scene lock) until the build has returned, so the update pass
// never attaches an object (or puts a window under a form) whose constructor is still running.
//
// Filling a catalogue slot: the constructor registers every built-in keyword in its fixed order;
// the types of later libraries ("editbox" ...) hold a placeholder that makes no
// object. The library that builds such a type fills its slot at start-up, before any loader
// thread runs, with SetTypeCreator(keyword, &CreateObjectOfType<cItsType>), or re-registers the
// keyword with RegisterType (the newer creator wins). New keywords use RegisterType.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/named_factory.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_scene_light.h"
#include "engine/render/object_manager_host.h"
#include "engine/render/render_list.h"

class cCamera;
class cGameCamera;

// Makes an object of one type under `parent` (none: detached, owned by the caller), or none.
using ObjectTypeCreator = cGameObject* (*)(const std::string& name, cGameObject* parent);

// The creator of a type constructed as T(name, parent).
template <class T>
cGameObject* CreateObjectOfType(const std::string& name, cGameObject* parent)
{
    return new T(name, parent);
}

// An object waiting to enter the tree.
struct cAttachRequest {
    cGameObject* object = nullptr;     // owned by the request until it is carried out; may be none
    cGameObject* newParent = nullptr;  // where it goes
    tEventHandler completion;          // invoked with the object right after; may be empty
};

class cObjectManager : public cSingleton<cObjectManager>, public cObjectManagerHost {
public:
    // Creates the root, registers the built-in types and the "scene_resource" type ("rscene"),
    // makes the default camera under the root and installs itself as the render layer's
    // object-manager host. The renderer and the resource manager are created first when they do
    // not exist yet, so that they outlive the scene.
    cObjectManager();
    // Stops taking attach and modal requests, deletes the queued objects (newest first), then the
    // root with the whole scene.
    ~cObjectManager() override;

    // ---- Types ----------------------------------------------------------------------------------

    // Appends the creator and points the keyword at it (a keyword registered again reaches only
    // the newer creator). Keywords are exact, case included. Returns the creator's index.
    int RegisterType(const std::string& keyword, ObjectTypeCreator creator);
    // Fills the slot the keyword reaches now, keeping its index. False for an unknown keyword.
    bool SetTypeCreator(const std::string& keyword, ObjectTypeCreator creator);
    // -1 for an unknown keyword.
    int FindTypeIndex(const std::string& keyword) const { return m_types.Find(keyword); }
    // The object made by the creator at the index with (name, parent); none for an index out of
    // range and for a creator that makes none (a placeholder slot).
    cGameObject* CreateByTypeIndex(int index, const std::string& name, cGameObject* parent) const;

    // ---- The attach queue -----------------------------------------------------------------------

    // Queues `object` (may be none) to go under `newParent` at the next Update, then `completion`
    // with it. The queue owns the object until then. Inside a cAttachSlotScope the request waits
    // in the calling thread's slot until the scope ends. Ignored while the manager is destroyed
    // (a detached object handed over then is deleted). Any thread.
    void AttachLater(cGameObject* object, cGameObject* newParent, const tEventHandler& completion);
    // Drops every request that names the object, as object or as new parent, from the queue, the
    // open slots and the batch Update is carrying out; detached objects of the dropped requests
    // (whose new parent is going) are deleted. Every object's destructor calls it. Any thread.
    void CancelAttach(cGameObject* object);

    // ---- The modal stack ------------------------------------------------------------------------

    // Removes every occurrence of the object from the modal stack, then pushes it on top when
    // `on`. Ignored while the manager is being destroyed. Main thread only.
    void SetModal(cGameObject* object, bool on);
    // The top that takes input: the last entry lying under the root with it and every ancestor
    // visible (a disabled one still counts). Null when none does; the stack itself stays.
    cGameObject* GetModalTop() const;
    // Bottom first; not owned.
    const std::vector<cGameObject*>& GetModalStack() const { return m_modalStack; }

    // ---- The frame's passes ---------------------------------------------------------------------

    // Under the scene lock: clears the input-stop flag and walks the tree from the root, blocked
    // outside the modal top's subtree while there is one.
    void DispatchInput();
    // Under the scene lock: the queued requests in queue order (each object goes to its new
    // parent, then its completion runs, also for a request without object; requests queued
    // meanwhile wait for the next Update), then the tree's update with its pending deletions,
    // then world matrices, colours and in-tree flags over the whole scene.
    void Update(float dt);
    // Draws the scene from the root through the render list. Main thread, inside the frame.
    void Render();
    // Collects the object's subtree into `items` starting with `camera` (none: the current one),
    // sorts and draws it. The caller empties `items`. Main thread.
    void RenderSubtree(cGameObject* object, std::vector<cRenderItem>& items, cCamera* camera);
    // World matrices, colours and in-tree flags of the object's subtree, forced, at once.
    void RefreshFlags(cGameObject* object);

    // ---- The scene ------------------------------------------------------------------------------

    // Never null outside the manager's destruction.
    cGameObject* GetRoot() const { return m_root.get(); }
    // The camera "camera" under the root; forms and screens hang below it.
    cGameCamera* GetDefaultCamera() const { return m_defaultCamera; }

    // Recursive; see the threads note above.
    std::recursive_mutex& GetSceneLock() { return m_sceneLock; }

    // World space; written by the cameras during the input pass. The direction spans the pick
    // segment (not normalised).
    cRay GetPointerRay() const { return {m_pointerOrigin, m_pointerDirection}; }
    void SetPointerRay(const cRay& ray);

    // Raised by an object that takes the input; while raised the input pass visits no further
    // object. Cleared at the start of every input pass.
    bool IsInputStopped() const { return m_inputStopped; }
    void SetInputStopped(bool stopped) { m_inputStopped = stopped; }

    bool GetShowOutlines() const { return m_showOutlines; }
    void SetShowOutlines(bool show) { m_showOutlines = show; }

    // ---- Scene lights and the render layer's host -----------------------------------------------

    // A new light record with the defaults at the end of the list; it stays at its address until
    // RemoveSceneLight. Any thread (scene lights may be built on loader threads).
    cSceneLight* AddSceneLight();
    // Takes the record out of the list and destroys it, which switches it off. Any thread.
    void RemoveSceneLight(cSceneLight* light);
    // The records in list order. Main thread, outside the passes' light calls.
    const std::list<cSceneLight>& GetSceneLights() const { return m_lights; }

    // Before the main collection: no light is flagged for the frame.
    void ResetSceneLights() override;
    // After every collection: lights no longer flagged give their device lights up, then every
    // flagged light is set and enabled, taking the lowest free of the four indexes when it holds
    // none (a light that finds none stays off). Returns how many lights are on.
    int EnableSceneLights() override;
    // The calling thread's load switch (cImmediateBindingScope); on unless a scope turned it off.
    bool IsImmediateBinding() override;

    cVector3 m_pointerOrigin;
    cVector3 m_pointerDirection;
    // Draw collection leaves out objects outside the camera's frustum; the game turns it on.
    bool m_cullingEnabled = false;

private:
    friend class cAttachSlotScope;
    using tAttachSlot = std::vector<cAttachRequest>;
    // A new empty slot; it stays at its address until CloseSlot.
    tAttachSlot* OpenSlot();
    // Appends the slot's requests to the queue in their order, all at once, and forgets it.
    void CloseSlot(tAttachSlot* slot);

    // Drops the requests naming `object` from `requests` (entries of the batch in progress are
    // emptied in place, `batch`), adding the detached objects whose new parent it is to `orphans`.
    void DropRequests(std::vector<cAttachRequest>& requests, cGameObject* object, bool batch,
                      std::vector<cGameObject*>& orphans);

    cRenderList m_renderList;
    // One per live scene light, added and removed by the scene-light type. A list: the lights
    // keep pointers to their records.
    std::list<cSceneLight> m_lights;
    // Guards the list's links against loader threads building or dropping lights.
    std::mutex m_lightLock;
    std::recursive_mutex m_sceneLock;
    cNamedFactory<ObjectTypeCreator> m_types;
    // Guards the queue and the slots, inside the scene lock where both are held. Slots take only
    // this one: a loader's build never waits for the scene lock (the main thread may be joining
    // the loader inside a pass).
    std::mutex m_queueLock;
    std::vector<cAttachRequest> m_attachQueue;
    // One per open cAttachSlotScope: the requests of a build still running. A list, so a slot
    // keeps its address while others open and close.
    std::list<tAttachSlot> m_slots;
    // The requests Update is carrying out; CancelAttach empties matching entries in place.
    std::vector<cAttachRequest> m_attachBatch;
    std::unique_ptr<cGameObject> m_root;
    cGameCamera* m_defaultCamera = nullptr;  // owned by the root
    std::vector<cGameObject*> m_modalStack;
    bool m_showOutlines = false;  // clickable objects outline their bounds (debug)
    bool m_inputStopped = false;
    bool m_destroying = false;
};

// For its lifetime the attach requests the calling thread queues wait in a slot of their own,
// then join the queue together, in their order: loaders open one around each build step, so an
// object is never attached before the step that made it has returned. A scope opened inside
// another on the same thread adds nothing (the outer one hands everything over). The manager
// must outlive the scope.
class cAttachSlotScope {
public:
    cAttachSlotScope();
    ~cAttachSlotScope();
    cAttachSlotScope(const cAttachSlotScope&) = delete;
    cAttachSlotScope& operator=(const cAttachSlotScope&) = delete;

private:
    cObjectManager* m_manager = nullptr;  // none for a nested scope
};

// Created on first use.
inline cObjectManager* GetObjectManager() { return cObjectManager::GetInstance(); }

// The load switch for the lifetime of the scope: model render objects bind their textures as
// soon as they take a model while it is on (on every thread by default). Forms built in advance
// (close-ups made when a script attaches, the journal's map, the galleries) turn it off while
// they are made, so their textures bind at preload or first draw. The switch is the calling
// thread's own: a script attaching on a loader thread leaves the main thread's binding alone.
// Scopes nest; each puts back the value it found.
class cImmediateBindingScope {
public:
    explicit cImmediateBindingScope(bool on);
    ~cImmediateBindingScope();
    cImmediateBindingScope(const cImmediateBindingScope&) = delete;
    cImmediateBindingScope& operator=(const cImmediateBindingScope&) = delete;

private:
    bool m_previous;
};
