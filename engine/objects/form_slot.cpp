/*
 * Builds a form on demand, on a loader thread or on the caller's, and holds it until it is
 * deleted. Open starts a loader whose worker creates the form and queues it; the queue's callback,
 * OnAttached, then hands it to the slot through OnLoaded and Attach. Open and CreateNow must both
 * win m_creating before they build, which keeps it to one build at a time. A deletion comes back
 * through the form's "on_delete" and empties the slot for the next opening.
 */
#include "engine/objects/form_slot.h"

#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"

// ---- screen loader --------------------------------------------------------------------------

cScreenLoader::cScreenLoader(tFormCreator creator, const std::string& name, cGameObject* parent,
                             const tEventHandler& attach, const tEventHandler& opened, bool showAfterAttach,
                             bool showLoadingForm)
    : cLoadingThread(showLoadingForm)
    , m_creator(std::move(creator))
    , m_name(name)
    , m_parent(parent)
    , m_attach(attach)
    , m_opened(opened)
    , m_showAfterAttach(showAfterAttach)
{
    // Last, because Run reads the members from the new thread as soon as it starts.
    Start();
}

cScreenLoader::~cScreenLoader()
{
    // The thread has to end here, while the members that Run uses still exist.
    Stop();
}

bool cScreenLoader::Run()
{
    // Windows the form's constructor queues under it join the queue with the form, once built.
    cAttachSlotScope slot;
    cGameForm* form = m_creator ? m_creator(m_name) : nullptr;
    // Stored before the request is queued, since the main thread may run OnAttached, which takes
    // the form from here, before Run returns.
    m_form.store(form, std::memory_order_release);
    // The attach is queued at once, so there is nothing to wait for here: the loading form
    // belongs to the main thread, which hides it when this loader is deleted.
    // Without a form or a parent an empty request still ends the loader on the main thread.
    const bool queued = form != nullptr && m_parent != nullptr;
    GetObjectManager()->AttachLater(queued ? form : nullptr, queued ? m_parent : nullptr,
                                    MakeCallback(this, &cScreenLoader::OnAttached));
    return false;
}

cGameForm* cScreenLoader::TakeForm()
{
    // The exchange leaves null behind, so a form has only one taker.
    return m_form.exchange(nullptr, std::memory_order_acq_rel);
}

void cScreenLoader::OnAttached(cGameObject*)
{
    cGameForm* form = TakeForm();
    // Before Show, so that the slot already holds the form, with its "on_delete" bound, when the
    // opened handler runs.
    m_attach.Invoke(form);
    if (m_showAfterAttach && form != nullptr) {
        form->Show();
        m_opened.Invoke(form);
    }
    // Must stay last: no member may be touched after it. The slot dropped its pointer in OnLoaded.
    delete this;
}

// ---- form slot --------------------------------------------------------------------------------

cFormSlot::cFormSlot(const std::string& name, cGameObject* parent, tFormCreator creator)
    : m_onDeleteHandler(MakeCallback(this, &cFormSlot::OnFormDeleted))
    , m_attachHandler(MakeCallback(this, &cFormSlot::OnLoaded))
    , m_parent(parent)
    , m_name(name)
    , m_creator(std::move(creator))
{
}

cFormSlot::~cFormSlot()
{
    // First, because the loader's attach handler points into this slot.
    StopLoader();
    if (cGameForm* form = GetForm()) {
        if (form->GetParent() != nullptr) {
            // The form outlives the slot until the scheduled deletion, so its handler must not
            // call back here.
            form->SetEventHandler("on_delete", tEventHandler());
            form->ScheduleDelete();
        } else {
            delete form;
        }
    }
}

void cFormSlot::ShowHeld(cGameForm* form)
{
    // Set again at each showing, so a SetDeleteWhenClosed made after the attach still counts.
    form->m_deleteOnClose = m_deleteWhenClosed;
    form->Show();
    m_openedCallback.Invoke(form);
}

void cFormSlot::Open()
{
    if (cGameForm* form = GetForm()) {
        ShowHeld(form);
        return;
    }
    bool expected = false;
    if (!m_creating.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return;
    m_loader = new cScreenLoader(m_creator, m_name, m_parent, m_attachHandler, m_openedCallback, true,
                                 m_showLoadingForm);
}

void cFormSlot::CreateNow()
{
    if (GetForm() != nullptr)
        return;
    bool expected = false;
    // The loser returns without waiting, so GetForm can still be null after this call.
    if (!m_creating.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return;
    cGameForm* form = m_creator ? m_creator(m_name) : nullptr;
    if (form == nullptr) {
        m_creating.store(false, std::memory_order_release);
        return;
    }
    // Before queueing, so the form is held and its deletion watched by the time it enters the
    // scene.
    Attach(form);
    if (m_parent != nullptr)
        GetObjectManager()->AttachLater(form, m_parent, tEventHandler());
}

void cFormSlot::ShowLocationForm(bool show)
{
    cGameForm* form = GetForm();
    if (form == nullptr) {
        CreateNow();
        form = GetForm();
    }
    if (show && form != nullptr)
        ShowHeld(form);
}

void cFormSlot::Show()
{
    if (cGameForm* form = GetForm())
        ShowHeld(form);
    else
        ShowLocationForm(true);
}

void cFormSlot::Attach(cGameObject* object)
{
    auto* form = dynamic_cast<cGameForm*>(object);
    if (form == nullptr) {
        // A failed build gives the flag back, or no later opening could try again.
        m_creating.store(false, std::memory_order_release);
        return;
    }
    form->SetEventHandler("on_delete", m_onDeleteHandler);
    form->m_deleteOnClose = m_deleteWhenClosed;
    // The form first: a reader that sees creating cleared then sees the form.
    m_form.store(form, std::memory_order_release);
    m_creating.store(false, std::memory_order_release);
    m_attachedCallback.Invoke(form);
}

void cFormSlot::OnLoaded(cGameObject* form)
{
    m_loader = nullptr;
    Attach(form);
}

void cFormSlot::OnFormDeleted(cGameObject*)
{
    m_form.store(nullptr, std::memory_order_release);
    // A request without an object serves only to run the callback later. The form is forgotten
    // first, so the callback may open the slot again.
    GetObjectManager()->AttachLater(nullptr, nullptr, m_deletedCallback);
}

void cFormSlot::StopLoader()
{
    if (m_loader == nullptr)
        return;
    // Joined before the form is taken, or the worker could store one after TakeForm had looked.
    m_loader->Stop();
    delete m_loader->TakeForm();  // its destructor drops the waiting attach
    delete m_loader;
    m_loader = nullptr;
    m_creating.store(false, std::memory_order_release);
}
