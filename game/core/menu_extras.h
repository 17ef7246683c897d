#pragma once
// The menus' row of extra buttons (support, tell a friend, more games, about, newsletter): one
// service binds their "on_click" on whichever menu form hands them over, reports the clicks to
// the analytics service, hides the menu form where a button leaves the menu, and opens the about
// window. Main thread only.

#include <cstdint>

#include "engine/core/callback.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_form.h"

// Who makes the about window, filled by the menus. The default is a plain form "about" built
// from the model "about" that deletes itself once closed.
class cAboutFormCreator {
public:
    virtual ~cAboutFormCreator() = default;
    // A new about window, already on its way into the scene and not shown yet; the caller shows
    // it once. Null when none can be made. The scene owns it.
    virtual cGameForm* CreateAboutForm();
};

// Never null: the installed creator, or the default.
cAboutFormCreator& GetAboutFormCreator();
// Must outlive its use; null restores the default.
void SetAboutFormCreator(cAboutFormCreator* creator);

class cMenuExtrasHandler : public cSingleton<cMenuExtrasHandler>, public cLiveObject {
public:
    // Analytics tokens of the buttons.
    static constexpr int32_t kTokenSupport = 16;
    static constexpr int32_t kTokenCrossPromotion = 3;
    static constexpr int32_t kTokenNewsletter = 4;

    cMenuExtrasHandler() = default;
    ~cMenuExtrasHandler() override;

    // The form becomes the one the buttons hide; its descendants "support", "tell_a_friend",
    // "more_games" and "about" get their "on_click" bound (a missing one is skipped). Null only
    // forgets the form held.
    void BindButtons(cGameForm* form);
    // Binds "on_click" of the form's descendant "newsletter"; the form stays open on clicks.
    void BindNewsletterButton(cGameForm* form);

    // The buttons' handlers; the clicked object is not used.
    void OnSupport(cGameObject* sender);
    void OnTellAFriend(cGameObject* sender);
    void OnCrossPromotion(cGameObject* sender);
    void OnAbout(cGameObject* sender);
    void OnNewsletter(cGameObject* sender);

    // Null once a handler has hidden it, or once it is gone.
    cGameForm* GetMenuForm() const { return m_menuForm.Get(); }
    cGameForm* GetNewsletterForm() const { return m_newsletterForm.Get(); }

private:
    // Hides the menu form once: later clicks find none until BindButtons.
    void HideMenuForm();

    // Weak: a menu form is deleted when its screen is left, while buttons bound on another form
    // may still fire.
    cObjectRef<cGameForm> m_menuForm;
    cObjectRef<cGameForm> m_newsletterForm;
};

inline cMenuExtrasHandler* GetMenuExtrasHandler() { return cMenuExtrasHandler::GetInstance(); }
