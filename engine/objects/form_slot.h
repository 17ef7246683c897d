#pragma once
// The holder of one lazily built form: the screens' forms and the in-game form's location form.
// Opening a slot without a form builds it on a one-shot screen loader thread; the form enters
// the scene through the object manager's attach queue and the slot forgets it when it is
// deleted, so the next opening builds it again.
//
// Threads: everything is the main thread's except CreateNow, which the splash worker may call;
// the creating flag and the form are therefore atomic, and the form is stored before creating
// is cleared, so the main thread never sees neither and starts a second build.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/loading_thread.h"

class cGameForm;

// Builds the slot's form, named, with no parent; any thread. Null when it cannot.
using tFormCreator = std::function<cGameForm*(const std::string& name)>;

// Builds one form on its own thread, queues it under the parent, and on the main thread hands
// it to the slot, shows and reports it, then deletes itself.
class cScreenLoader : public cLoadingThread {
public:
    // Starts the thread.
    cScreenLoader(tFormCreator creator, const std::string& name, cGameObject* parent, const tEventHandler& attach,
                  const tEventHandler& opened, bool showAfterAttach, bool showLoadingForm);
    // Stops and joins the thread; a form built but not yet attached is the caller's (TakeForm).
    ~cScreenLoader() override;

    // The worker's one step: builds the form and queues it; then the thread ends.
    bool Run() override;
    // Started at its making and deleted once its form is taken (attached or stopped): the form
    // still waiting in the queue after the thread has ended is work not yet taken back.
    bool IsBusy() const override { return true; }
    // Main thread, after Stop: the form built and still waiting in the queue, now the caller's.
    cGameForm* TakeForm();

private:
    void OnAttached(cGameObject* form);

    tFormCreator m_creator;
    std::string m_name;
    cGameObject* m_parent;
    tEventHandler m_attach;
    tEventHandler m_opened;
    bool m_showAfterAttach;
    std::atomic<cGameForm*> m_form{nullptr};
};

class cFormSlot {
public:
    // `creator` builds the slot's form class; `parent` is where it is queued (none: kept
    // detached).
    cFormSlot(const std::string& name, cGameObject* parent, tFormCreator creator);
    // Stops a running loader (deleting what it built), then schedules the held form for
    // deletion, or deletes it at once when it has no parent, without reporting it.
    ~cFormSlot();
    cFormSlot(const cFormSlot&) = delete;
    cFormSlot& operator=(const cFormSlot&) = delete;

    // With a form: shows and reports it. Without one and not creating: starts a loader that
    // attaches, shows and reports it. While creating: nothing.
    void Open();
    // Builds the form on the calling thread and queues it under the parent, not shown; nothing
    // when there is a form or one is being built. Any thread.
    void CreateNow();
    // Builds the form on the calling thread, unless one exists, and with `show` shows and
    // reports it. Main thread.
    void ShowLocationForm(bool show);
    // Shows and reports the form, building it at once when there is none.
    void Show();
    // Takes the form: clears creating, stores it, binds its "on_delete", copies the
    // delete-when-closed flag and reports it to the attached callback.
    void Attach(cGameObject* form);
    // Ends a running loader at once (the exit sequence): its thread is joined and a form it
    // built but that was not yet attached is deleted; the slot is then empty and not creating.
    void StopLoader();

    cGameForm* GetForm() const { return m_form.load(std::memory_order_acquire); }
    bool IsCreating() const { return m_creating.load(std::memory_order_acquire); }
    bool IsLoading() const { return m_loader != nullptr; }
    const std::string& GetName() const { return m_name; }
    cGameObject* GetParent() const { return m_parent; }
    // The location slot takes each new location's name before it builds it. Main thread, or
    // the thread building the slot's owner.
    void SetName(const std::string& name) { m_name = name; }

    // What the next loader or CreateNow builds the form with; a loader already running keeps
    // its own copy. Main thread.
    void SetCreator(tFormCreator creator) { m_creator = std::move(creator); }
    void SetDeleteWhenClosed(bool on) { m_deleteWhenClosed = on; }
    void SetShowLoadingForm(bool on) { m_showLoadingForm = on; }
    // Called with no object on the main thread after the form was deleted.
    void SetDeletedCallback(const tEventHandler& callback) { m_deletedCallback = callback; }
    // Called with the form when it is attached to the slot.
    void SetAttachedCallback(const tEventHandler& callback) { m_attachedCallback = callback; }
    // Called with the form after each opening.
    void SetOpenedCallback(const tEventHandler& callback) { m_openedCallback = callback; }

private:
    // The form's "on_delete": forgets it and reports the deletion at the next object update.
    void OnFormDeleted(cGameObject* form);
    // The loader's attach: the loader is done with the slot.
    void OnLoaded(cGameObject* form);
    // Shows the held form and reports it.
    void ShowHeld(cGameForm* form);

    std::atomic<bool> m_creating{false};
    bool m_deleteWhenClosed = false;
    tEventHandler m_onDeleteHandler;
    tEventHandler m_attachHandler;
    tEventHandler m_deletedCallback;
    tEventHandler m_attachedCallback;
    tEventHandler m_openedCallback;
    std::atomic<cGameForm*> m_form{nullptr};
    cGameObject* m_parent;
    std::string m_name;
    bool m_showLoadingForm = true;
    tFormCreator m_creator;
    cScreenLoader* m_loader = nullptr;  // main thread; the loader deletes itself once attached
};
