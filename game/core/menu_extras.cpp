/*
 * Routes clicks on a menu's extra buttons to one shared handler object, which keeps the menu form
 * and the newsletter form in two separate references. BindButtons stores the menu form and
 * connects its buttons; those buttons' handlers then all go through HideMenuForm, which empties
 * the reference, so a form must be bound again before another click can hide it. The newsletter
 * button only reports and touches neither reference. The about window comes from a replaceable
 * creator behind a file-level pointer.
 */
#include "game/core/menu_extras.h"

#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"
#include "game/core/scene_helpers.h"

namespace {

cAboutFormCreator g_defaultAboutCreator;
// Starts at the default and is never set to null, so GetAboutFormCreator can dereference it
// without a test.
cAboutFormCreator* g_aboutCreator = &g_defaultAboutCreator;

} // namespace

cGameForm* cAboutFormCreator::CreateAboutForm()
{
    auto* form = new cGameForm("about", nullptr);
    LoadSceneModel(form, "about");
    // Every click on "about" makes a new one: a closed one must not stay behind.
    form->m_deleteOnClose = true;
    cObjectManager* manager = GetObjectManager();
    manager->AttachLater(form, manager->GetDefaultCamera(), tEventHandler());
    return form;
}

cAboutFormCreator& GetAboutFormCreator()
{
    return *g_aboutCreator;
}

void SetAboutFormCreator(cAboutFormCreator* creator)
{
    g_aboutCreator = creator != nullptr ? creator : &g_defaultAboutCreator;
}

cMenuExtrasHandler::~cMenuExtrasHandler()
{
    EndLife();
}

void cMenuExtrasHandler::BindButtons(cGameForm* form)
{
    m_menuForm = form;
    if (form == nullptr)
        return;
    form->SetChildEventHandler("support", "on_click", MakeCallback(this, &cMenuExtrasHandler::OnSupport));
    form->SetChildEventHandler("tell_a_friend", "on_click", MakeCallback(this, &cMenuExtrasHandler::OnTellAFriend));
    form->SetChildEventHandler("more_games", "on_click", MakeCallback(this, &cMenuExtrasHandler::OnCrossPromotion));
    form->SetChildEventHandler("about", "on_click", MakeCallback(this, &cMenuExtrasHandler::OnAbout));
}

void cMenuExtrasHandler::BindNewsletterButton(cGameForm* form)
{
    m_newsletterForm = form;
    if (form != nullptr)
        form->SetChildEventHandler("newsletter", "on_click", MakeCallback(this, &cMenuExtrasHandler::OnNewsletter));
}

void cMenuExtrasHandler::OnSupport(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenSupport);
    HideMenuForm();
}

void cMenuExtrasHandler::OnTellAFriend(cGameObject*)
{
    HideMenuForm();
}

void cMenuExtrasHandler::OnCrossPromotion(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenCrossPromotion);
    HideMenuForm();
}

void cMenuExtrasHandler::OnAbout(cGameObject*)
{
    // The menu goes away first, whether or not the creator then returns a window.
    HideMenuForm();
    if (cGameForm* about = GetAboutFormCreator().CreateAboutForm())
        about->Show();
}

void cMenuExtrasHandler::OnNewsletter(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenNewsletter);
}

void cMenuExtrasHandler::HideMenuForm()
{
    cGameForm* form = m_menuForm.Get();
    // Emptied before Hide runs, so a handler reached from inside Hide finds no form and cannot
    // hide it a second time.
    m_menuForm.Reset();
    if (form != nullptr)
        form->Hide();
}
