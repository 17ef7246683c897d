#include "game/core/screen_manager.h"

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_form.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_forms.h"

namespace {

cGameObject* DefaultCamera()
{
    return GetObjectManager()->GetDefaultCamera();
}

// The loader builds the game form off the main thread: it is handed what the form needs of the
// profile (the first location, the help choice), read on the main thread, and never touches the
// profile itself.
tFormCreator GameCreator(const cGameFormStart& start)
{
    return [start](const std::string& name) -> cGameForm* { return new GameMainForm(name, nullptr, start); };
}

tFormCreator MenuCreator(int32_t screen)
{
    return [screen](const std::string& name) { return GetScreenForms().CreateMenuForm(screen, name); };
}

}  // namespace

cScreenManager::cScreenManager()
    : m_gameSlot("game_main_form", DefaultCamera(), GameCreator(cGameFormStart()))
    , m_mainMenuSlot("", DefaultCamera(), MenuCreator(kMainMenu))
    , m_extraContentSlot("extra_content", DefaultCamera(), MenuCreator(kExtraContent))
    , m_strategyGuideSlot("strategy_guide", DefaultCamera(), MenuCreator(kStrategyGuide))
{
    m_gameSlot.SetAttachedCallback(MakeCallback(this, &cScreenManager::OnGameFormAttached));
    // The extras and the guide live for the run: closed, they keep their section and page.
    for (cFormSlot* overlay : {&m_extraContentSlot, &m_strategyGuideSlot})
        overlay->SetOpenedCallback(MakeCallback(this, &cScreenManager::OnOverlayOpened));
}

cScreenManager::~cScreenManager() = default;

cFormSlot& cScreenManager::GetSlot(int32_t screen)
{
    switch (screen) {
    case kGame:
        return m_gameSlot;
    case kExtraContent:
        return m_extraContentSlot;
    case kStrategyGuide:
        return m_strategyGuideSlot;
    default:
        return m_mainMenuSlot;
    }
}

GameMainForm* cScreenManager::GetGameForm() const
{
    return dynamic_cast<GameMainForm*>(m_gameSlot.GetForm());
}

void cScreenManager::OnGameFormAttached(cGameObject* form)
{
    // Only now, on the main thread, does the game see the form its loader built.
    GameMainForm::Publish(dynamic_cast<GameMainForm*>(form));
}

int32_t cScreenManager::SwitchTo(int32_t screen)
{
    if (m_overlay != 0) {
        if (cGameForm* guide = m_strategyGuideSlot.GetForm())
            guide->Hide();
        GameMainForm* game = GetGameForm();
        if (game != nullptr && game->HasPanel() && m_panelWasVisible) {
            m_panelWasVisible = false;
            game->ShowPanel(true);
        }
        m_overlay = 0;
        return 0;
    }
    if (screen == m_currentScreen || m_switching)
        return 0;
    m_switching = true;
    m_detachClosingForm = false;
    switch (m_currentScreen) {
    case kMainMenu:
        m_closingForm = m_mainMenuSlot.GetForm();
        m_detachClosingForm = true;
        break;
    case kGame:
        if (GameMainForm* game = GetGameForm()) {
            // The form leaves its location by its own fade; Update waits for it.
            game->Leave();
            m_currentScreen = screen;
            return 1;
        }
        break;
    case kExtraContent:
        // Hidden once covered, and kept.
        m_closingForm = m_extraContentSlot.GetForm();
        break;
    case kStrategyGuide:
        m_closingForm = m_strategyGuideSlot.GetForm();
        break;
    default:
        break;
    }
    m_currentScreen = screen;
    if (m_closingForm != nullptr)
        GetScreenFade()->StartDefault(m_closingForm);
    else
        OpenCurrent(nullptr);
    return 1;
}

void cScreenManager::StartGame(const std::string& location)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->SetCurrentLocation(location);
    else
        ENGINE_LOG(1, "Game started in \"%s\" without a current profile", location.c_str());
    SwitchTo(kGame);
}

void cScreenManager::ShowExtraContent()
{
    m_backToMenu = true;
    SwitchTo(kExtraContent);
}

void cScreenManager::ShowStrategyGuide(bool overGame)
{
    if (!overGame) {
        m_backToMenu = m_currentScreen == kMainMenu;
        SwitchTo(kStrategyGuide);
        return;
    }
    m_overlay = kStrategyGuide;
    m_strategyGuideSlot.Open();
    GameMainForm* game = GetGameForm();
    if (game != nullptr && game->HasPanel()) {
        m_panelWasVisible = game->IsPanelVisible();
        game->ShowPanel(false);
    }
}

void cScreenManager::Update()
{
    ShowSaveFailure();
    if (!m_switching || m_detaching)
        return;
    GameMainForm* game = GetGameForm();
    if (game != nullptr && game->HasLeft()) {
        DetachThenOpen(game);
        return;
    }
    if (m_closingForm != nullptr && GetScreenFade()->IsFinished()) {
        if (m_detachClosingForm) {
            DetachThenOpen(m_closingForm);
        } else {
            m_closingForm->Hide();
            OpenCurrent(nullptr);
        }
        m_closingForm = nullptr;
        m_detachClosingForm = false;
    }
}

void cScreenManager::OnGameSaved(bool saved, const std::wstring& player, const std::string& reason)
{
    if (saved) {
        // This save holds all that the failed one had.
        m_saveFailureTold = false;
        m_saveFailure.clear();
        return;
    }
    // The replacement has logged the failure; the player hears of it once while it lasts.
    if (m_saveFailureTold)
        return;
    m_saveFailureTold = true;
    // The player's name, not the file's path: a path of no blanks overflows the box, and the log
    // line names it.
    const TextManager* texts = GetTextManager();
    m_saveFailure = texts->GetText("save_failed_text_0") + player + texts->GetText("save_failed_text_1") + ToWide(reason);
}

void cScreenManager::ShowSaveFailure()
{
    // A box shown while a screen or location opens would be hidden by its opening, and one up
    // would drop it.
    if (m_saveFailure.empty() || m_switching || IsMessageBoxVisible())
        return;
    if (GameMainForm* game = GetGameMainForm()) {
        const cGameForm* location = game->GetLocation();
        if (game->IsBusy() || location == nullptr || location->GetState() != cGameForm::kWorking)
            return;
    } else {
        const cGameForm* screen = GetSlot(m_currentScreen).GetForm();
        if (screen == nullptr || screen->GetState() != cGameForm::kWorking)
            return;
    }
    ShowOkBox(GetTextManager()->GetText("save_failed_title"), m_saveFailure);
    m_saveFailure.clear();
}

bool cScreenManager::HasSaveFailureToTell() const { return !m_saveFailure.empty() && GetOkBox() != nullptr; }

void cScreenManager::TellSaveFailureAlone(const tEventHandler& onOk)
{
    if (!HasSaveFailureToTell())
        return;
    cMessageBoxOk* box = GetOkBox();
    // A box up (a question left unanswered by the quit) gives way; what else is on screen is over
    // but the pointer, which the player answers with.
    HideMessageBoxes();
    const cGameObject* pointer = GetCursorSet()->GetSceneRoot();
    for (const auto& child : DefaultCamera()->GetChildren())
        if (child.get() != box && child.get() != pointer)
            child->SetVisible(false);
    ShowOkBoxThen(GetTextManager()->GetText("save_failed_title"), m_saveFailure, onOk);
    m_saveFailure.clear();
}

void cScreenManager::DetachThenOpen(cGameForm* form)
{
    m_detaching = true;
    GetObjectManager()->AttachLater(form, nullptr, MakeCallback(this, &cScreenManager::OpenCurrent));
}

void cScreenManager::OpenCurrent(cGameObject* form)
{
    m_detaching = false;
    if (!m_switching)
        return;
    delete form;  // its "on_delete" empties its slot
    if (m_currentScreen == kGame) {
        m_gameSlot.SetCreator(GameCreator(GameFormStartFromProfile()));
    }
    if (m_currentScreen >= kMainMenu && m_currentScreen <= kStrategyGuide)
        GetSlot(m_currentScreen).Open();
    m_switching = false;
}

void cScreenManager::OnOverlayOpened(cGameObject* form)
{
    if (auto* closable = dynamic_cast<cGameForm*>(form))
        GetScreenForms().SetCloseHandler(closable, MakeCallback(this, &cScreenManager::OnOverlayClosed));
}

void cScreenManager::OnOverlayClosed(cGameObject*)
{
    SwitchTo(m_backToMenu ? kMainMenu : kGame);
}

bool cScreenManager::IsGameLogicFrozen() const
{
    if (!m_switching)
        return false;
    const cGameProfile* profile = GetCurrentGameProfile();
    // Read without creating: an absent variable is empty and freezes.
    return profile == nullptr || profile->FindVariable("global.logic_freezed") != "false";
}

bool cScreenManager::IsMainMenuWorking() const
{
    const cGameForm* menu = m_mainMenuSlot.GetForm();
    return menu != nullptr && menu->GetState() == cGameForm::kWorking;
}

void cScreenManager::UpdateMainMenuButtons(bool on)
{
    if (cGameForm* menu = m_mainMenuSlot.GetForm())
        GetScreenForms().UpdateStartButtons(menu, on);
}

void cScreenManager::SetMainMenuVisible(bool visible)
{
    cGameForm* menu = m_mainMenuSlot.GetForm();
    if (menu == nullptr)
        return;
    if (visible)
        GetScreenForms().RefreshButtons(menu);
    GetScreenForms().PlayAmbience(menu, visible);
    menu->SetVisible(visible);
}

void cScreenManager::RestorePanelOnExit()
{
    if (m_overlay != kStrategyGuide || !m_panelWasVisible)
        return;
    m_panelWasVisible = false;
    if (GameMainForm* game = GetGameForm())
        game->ShowPanel(true);
}

bool cScreenManager::PreloadStep()
{
    m_preloadCalls.fetch_add(1, std::memory_order_relaxed);
    if (m_preloadCount == 0) {
        auto* effect = new cGameForm("effect", nullptr);
        effect->m_stayWorking = true;
        effect->SetHideSound("journal_page");
        // Shown before it is queued: once queued the main thread may take it at any moment.
        effect->Show();
        m_effectForm.store(effect, std::memory_order_release);
        GetObjectManager()->AttachLater(effect, DefaultCamera(), tEventHandler());
        m_preloadCount = 1;
        return false;
    }
    if (m_preloadCount == 1) {
        m_mainMenuSlot.CreateNow();
        m_preloadCount = 2;
        return false;
    }
    return true;
}

void cScreenManager::StopLoaders()
{
    for (cFormSlot* slot : {&m_gameSlot, &m_mainMenuSlot, &m_extraContentSlot, &m_strategyGuideSlot})
        slot->StopLoader();
}
