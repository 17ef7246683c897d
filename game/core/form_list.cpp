/*
 * Opens, tracks and closes the pop-up forms shown over a location, and passes received items on to
 * the inventory. cFormList looks forms up by name through weak references, while the movie form
 * sits apart in a plain pointer. A pop-up's state changes drive its place on the modal stack,
 * which is also what cFormList::IsOpen reads. For received items, OpenItemWindow finds or makes
 * the window and Setup stores the items and their location; entering kDisappear then gives them to
 * that location and forgets them.
 */
#include "game/core/form_list.h"

#include "engine/core/log.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/form_seams.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/movie_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/neighbour_seams.h"
#include "game/core/scene_helpers.h"

namespace {

// Null both without the in-game main form and while that form has no location, so callers test a
// single pointer.
cLocationForm* CurrentLocation()
{
    GameMainForm* main = GetGameMainForm();
    return main != nullptr ? main->GetLocation() : nullptr;
}

// The slot must not be null; a slot without a "text" child is left as it is.
void SetChildTextId(cGameObject* slot, const std::string& textId)
{
    if (cGameObject* text = slot->FindChild("text"))
        SetPropertyValue(text->GetProperties(), "text_id", textId);
}

}  // namespace

// ---- cPopupForm -------------------------------------------------------------------------------

cPopupForm::cPopupForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

cPopupForm::~cPopupForm() = default;

void cPopupForm::OnLoaded()
{
    cGameForm::OnLoaded();
    // Looked up after the base's OnLoaded. A scene without the button leaves the pointer null,
    // which makes Show keep the form off the modal stack.
    m_closeButton = FindByPath("form/close");
    if (m_closeButton != nullptr)
        m_closeButton->SetEventHandler("on_click", MakeCallback<cPopupForm, cGameObject*>(this, &cPopupForm::OnClose));
}

void cPopupForm::Update(float dt)
{
    // The panel slides in under the search's closing window, every frame it shows.
    if (GetName() == "ispy_complete")
        if (GameMainForm* main = GetGameMainForm(); main != nullptr && main->GetGamePanel() != nullptr)
            main->GetGamePanel()->ShowPanel(true);
    cGameForm::Update(dt);
}

void cPopupForm::Show()
{
    cGameForm::Show();
    SetModal(m_closeButton != nullptr);
}

void cPopupForm::SelectState(int32_t state)
{
    cGameForm::SelectState(state);
    // The form leaves the stack when it starts to disappear, not when it is gone. From then on
    // cFormList::IsOpen is false while IsShown still holds, so a caller waiting on IsOpen
    // continues during the closing animation.
    if (state == kHidden || state == kDisappear || state == kDone)
        SetModal(false);
}

void cPopupForm::OnCloseClicked()
{
    if (m_state == kWorking)
        Hide();
}

void cPopupForm::OnClose(cGameObject*)
{
    OnCloseClicked();
}

// ---- cItemInfoForm ----------------------------------------------------------------------------

cItemInfoForm::cItemInfoForm(const std::string& name, cGameObject* parent)
    : cPopupForm(name, parent)
{
}

cItemInfoForm::~cItemInfoForm() = default;

bool cItemInfoForm::OnInput()
{
    // The cursor request does not consume the input: the pop-up's own handling follows and decides
    // the result.
    if (m_closeButton != nullptr && m_closeButton->GetTransform().m_collisionShape.HitTest(m_closeButton->GetPointerRay()))
        if (GameMainForm* main = GetGameMainForm())
            if (cInGamePanel* panel = main->GetGamePanel())
                panel->GetCursorManager().RequestCursor("finger");
    return cPopupForm::OnInput();
}

void cItemInfoForm::Show()
{
    if (GameMainForm* main = GetGameMainForm())
        if (cInGameDialog* dialog = main->GetDialogManager())
            dialog->Stop();
    cResourceHandle sound;
    sound.AssignSoundString("window");
    GetSoundPlayer()->PlaySound(sound, false, 0.0f, 1.0f);
    cPopupForm::Show();
}

void cItemInfoForm::SelectState(int32_t state)
{
    // The base goes first and takes the window off the modal stack; the items are handed over
    // within the same call, before a caller polling IsOpen can see the window closed.
    cPopupForm::SelectState(state);
    if (state != kDisappear)
        return;
    // The items fly from their slots: each slot in turn is the clicked object the location
    // starts the flight from.
    if (cLocationForm* location = m_location.Get()) {
        cGameLogic* logic = location->GetLogic();
        for (size_t i = 0; i < m_items.size(); ++i) {
            // The slot is null for items beyond the layouts, for example all of four items; these
            // are still added to the inventory, without a slot to start from.
            cGameObject* slot = i < m_itemSlots.size() ? m_itemSlots[i] : nullptr;
            if (logic != nullptr)
                logic->SetLastClickedObject(slot);
            // The items are on screen already: their flights start fully visible.
            cInventoryItemDesc desc;
            desc.m_name = m_items[i].name;
            desc.m_count = m_items[i].count;
            desc.m_noFadeIn = true;
            location->AddInventoryItem(desc);
            // Emptied after the item has been added, so the picture does not stay in the slot
            // while its copy flies.
            if (slot != nullptr)
                SetPropertyValue(slot->GetProperties(), "model", "");
        }
    }
    // Forgetting the items here keeps a later kDisappear from giving them a second time.
    m_items.clear();
    m_location.Reset();
}

void cItemInfoForm::Setup(cLocationForm* location, const std::vector<cInfoFormItem>& items)
{
    m_location = location;
    m_items = items;
    // The old slots are blanked before new ones are chosen, because the layouts differ: after
    // three items, a single one fills just "form/item2", and "form/item1" and "form/item3" would
    // keep their old pictures.
    for (cGameObject* slot : m_itemSlots) {
        if (slot == nullptr)
            continue;
        SetChildTextId(slot, "");
        SetPropertyValue(slot->GetProperties(), "model", "");
    }
    m_itemSlots.clear();

    // One item reuses the middle slot of the three-item layout; two items have a pair of slots of
    // their own.
    static const char* const kOne[] = {"form/item2"};
    static const char* const kTwo[] = {"form/item21", "form/item22"};
    static const char* const kThree[] = {"form/item1", "form/item2", "form/item3"};
    const char* const* paths = nullptr;
    switch (m_items.size()) {
    case 1:
        paths = kOne;
        break;
    case 2:
        paths = kTwo;
        break;
    case 3:
        paths = kThree;
        break;
    default:
        break;
    }
    // Sized to the items whatever the count, so that m_itemSlots[i] belongs to m_items[i] even
    // when no layout fits.
    m_itemSlots.assign(m_items.size(), nullptr);
    if (paths != nullptr) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            cGameObject* slot = FindByPath(paths[i]);
            m_itemSlots[i] = slot;
            if (slot == nullptr)
                continue;
            // An item named "key" gets the model "inventory.key" and the text id "inventory\key".
            SetPropertyValue(slot->GetProperties(), "model", "inventory." + m_items[i].name);
            SetChildTextId(slot, "inventory\\" + m_items[i].name);
        }
    }
    if (cGameObject* text = FindDescendant("text1"))
        SetPropertyValue(text->GetProperties(), "text_id", m_items.size() == 1 ? "victory_ispy_single" : "victory_ispy");
}

// ---- cFormList --------------------------------------------------------------------------------

cFormList::cFormList() = default;

cGameForm* cFormList::Find(const std::string& name) const
{
    // This name is answered before the list is searched, so the result is m_movieForm even when
    // that is null.
    if (name == "movie_form")
        return m_movieForm;
    // Entries whose form has been deleted stay in the list as null references and are passed over.
    for (const cObjectRef<cGameForm>& entry : m_forms)
        if (cGameForm* form = entry.Get(); form != nullptr && form->GetName() == name)
            return form;
    return nullptr;
}

cGameForm* cFormList::Open(const std::string& name)
{
    cGameForm* form = Find(name);
    if (form == nullptr)
        return nullptr;
    // A form that is already up is returned untouched, click flag included. One that is hidden,
    // done or still disappearing is shown again.
    const int32_t state = form->GetState();
    if (state == cGameForm::kAppear || state == cGameForm::kWorking)
        return form;
    // Without a current location there is no logic whose click to take back.
    if (cLocationForm* location = CurrentLocation())
        if (cGameLogic* logic = location->GetLogic())
            logic->SetClickedThisFrame(false);
    form->Show();
    return form;
}

void cFormList::Close(const std::string& name)
{
    cGameForm* form = Find(name);
    if (form != nullptr && form->GetState() != cGameForm::kDisappear && form->IsVisible())
        form->Hide();
}

bool cFormList::IsShown(const std::string& name) const
{
    const cGameForm* form = Find(name);
    return form != nullptr && form->IsOpen();
}

bool cFormList::IsOpen(const std::string& name) const
{
    cGameForm* form = Find(name);
    if (form == nullptr)
        return false;
    // An appearing form counts without being modal. A working one counts through the modal stack
    // alone, so a pop-up without a close button stops being open once it has appeared, though
    // IsShown still reports it.
    if (form->GetState() == cGameForm::kAppear)
        return true;
    for (const cGameObject* modal : GetObjectManager()->GetModalStack())
        if (modal == form)
            return true;
    return false;
}

void cFormList::Add(cGameForm* form)
{
    // Null is accepted, which lets OpenItemWindow pass on the result of a failed cast without
    // testing it.
    if (form == nullptr || Find(form->GetName()) != nullptr)
        return;
    m_forms.emplace_back(form);
}

cGameForm* cFormList::Create(const std::string& name)
{
    if (cGameForm* listed = Find(name))
        return listed;
    // A form without a parent would belong to nobody.
    cLocationForm* location = CurrentLocation();
    if (location == nullptr) {
        ENGINE_LOG(LOG_WARNING, "cFormList::Create : no location for the form \"%s\"", name.c_str());
        return nullptr;
    }
    auto* form = new cPopupForm(name, location);
    // Listed before its scene is loaded, and it stays listed when the scene is missing, so the
    // next Create of that name returns this form rather than making another. The form is not shown
    // here; that is left to Open.
    m_forms.emplace_back(form);
    if (!LoadSceneModel(form, name))
        ENGINE_LOG(LOG_WARNING, "cFormList::Create : no scene \"%s\"", name.c_str());
    return form;
}

cMovieForm* cFormList::GetMovieForm(bool create)
{
    // Without a current location there is no parent to own the movie form, so even with `create`
    // the result is null.
    if (m_movieForm == nullptr && create)
        if (cLocationForm* location = CurrentLocation())
            m_movieForm = new cMovieForm(location);
    return m_movieForm;
}

void cFormList::Clear()
{
    m_forms.clear();
    // Unlike the list's weak references this pointer does not notice the form's deletion, so it
    // has to be dropped when the owning location goes.
    m_movieForm = nullptr;
}

void cFormList::FinishClosing()
{
    // A copy: entering state 4 may delete a form and with it run code that changes the list.
    const std::vector<cObjectRef<cGameForm>> forms = m_forms;
    for (const cObjectRef<cGameForm>& entry : forms)
        if (cGameForm* form = entry.Get(); form != nullptr && form->GetState() == cGameForm::kDisappear)
            form->SelectState(cGameForm::kDone);
}

cItemInfoForm* OpenItemWindow(cFormList& list, cLocationForm* location, const std::vector<cInfoFormItem>& items)
{
    // The window is sought in the list, then among the main form's children, and is built as the
    // last resort. The main form is fetched just for the last two steps.
    auto* window = dynamic_cast<cItemInfoForm*>(list.Find("add_inventory_form"));
    GameMainForm* main = window == nullptr ? GetGameMainForm() : nullptr;
    if (window == nullptr && main != nullptr) {
        // The window belongs to the main form and outlives the location switch that emptied the
        // list: listed again rather than made twice.
        window = dynamic_cast<cItemInfoForm*>(main->FindChild("add_inventory_form"));
        list.Add(window);
    }
    if (window == nullptr) {
        if (main == nullptr)
            return nullptr;
        window = new cItemInfoForm("add_inventory_form", main);
        if (!LoadSceneModel(window, "ispy_complete"))
            ENGINE_LOG(LOG_WARNING, "OpenItemWindow : no scene \"ispy_complete\"");
        list.Add(window);
    }
    list.Open("add_inventory_form");
    // Setup stores the items and location that the window's kDisappear hands over, so it has to
    // run before the window is closed.
    window->Setup(location, items);
    return window;
}
