/*
 * Runs the rating question from opening the window to acting on the answer. cRatingPrompt::Open
 * marks the shared state as showing and creates the form with OnAnswer as its completion. The
 * button handlers settle the answer code and hide the form, and OnClosed passes the code on. Apart
 * from that, a clicked item goes through a small cycle: PickItem notes it, Update plays its tap,
 * OnInput starts the way back and Update ends it.
 */
#include "engine/frontend/rating_prompt.h"

#include <mutex>

#include "engine/core/text_convert.h"
#include "engine/frontend/store_links.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/rating_manager.h"
#include "engine/profiles/reporting_api.h"

namespace {

constexpr int32_t kEventRatingAnswer = 9;

} // namespace

// ---- the window ---------------------------------------------------------------------------------

cRatingForm::cRatingForm(bool openedByPrompt, const tRatingCallback& completion)
    : cModalForm("rate_menu", nullptr)
    , m_answerCallback(completion)
    , m_answerCode(openedByPrompt ? kRatingRate : kRatingRateMenu)
{
    LoadSceneModel(this, openedByPrompt ? "rating" : "window_rating");
    if (!openedByPrompt && GetChildren().empty())
        LoadSceneModel(this, "rating");
    for (const char* name : {"rate_now", "rate"})
        SetChildEventHandler(name, "on_click", MakeCallback(this, &cRatingForm::OnRate));
    SetChildEventHandler("no", "on_click", MakeCallback(this, &cRatingForm::OnNever));
    for (const char* name : {"remind", "cancel"})
        SetChildEventHandler(name, "on_click", MakeCallback(this, &cRatingForm::OnLater));
    std::vector<cGameObject*> items;
    CollectNumberedDescendants(items, "but", 1);
    for (cGameObject* item : items)
        item->SetEventHandler("on_click", MakeCallback(this, &cRatingForm::PickItem));
    m_stayWorking = true;
    cObjectManager* manager = GetObjectManager();
    manager->AttachLater(this, manager->GetDefaultCamera(), tEventHandler());
}

void cRatingForm::Show()
{
    cModalForm::Show();
    // OnNever ignores its argument, so null can stand for the missing button.
    if (GetChildren().empty())
        OnNever(nullptr);
}

void cRatingForm::OnRate(cGameObject*)
{
    // The code needs no change here: the constructor already set it to 0 for the prompt or 3 for
    // the menu window.
    Hide();
}

void cRatingForm::OnNever(cGameObject*)
{
    m_answerCode = kRatingNever;
    Hide();
}

void cRatingForm::OnLater(cGameObject*)
{
    m_answerCode = kRatingLater;
    Hide();
}

void cRatingForm::OnClosed()
{
    // Only once: the form is gone by its parent's next update.
    tRatingCallback callback = std::move(m_answerCallback);
    callback.Invoke(m_answerCode);
    ScheduleDelete();
}

void cRatingForm::PickItem(cGameObject* item)
{
    // Only notes the item; Update starts the clip. Of two clicks before the next update, the later
    // one counts.
    if (m_tappedItem.Get() == nullptr && !m_untapping)
        m_pendingItem = item;
}

bool cRatingForm::OnInput()
{
    cGameObject* tapped = m_tappedItem.Get();
    // While "tap" still plays, the press is not taken here and goes to the base form.
    if (IsPrimaryButtonPressed() && tapped != nullptr && !IsMotionPlaying("tap") && !m_untapping) {
        tapped->PlayMotion("untap");
        m_untapping = true;
        return true;
    }
    return cModalForm::OnInput();
}

void cRatingForm::Update(float dt)
{
    cModalForm::Update(dt);
    if (cGameObject* pending = m_pendingItem.Get()) {
        // Cleared before the search, so a click gets one attempt even if no child qualifies.
        m_pendingItem.Reset();
        // The item's picture is its one fully opaque child; an item without one is dropped.
        for (const auto& child : pending->GetChildren()) {
            if (child->GetTransform().m_worldColor[3] == 1.0f) {
                StopNamedMotion("working");
                child->PlayMotion("tap");
                // From here until the untap has ended, PickItem turns clicks away.
                m_tappedItem = child.get();
                break;
            }
        }
    }
    if (m_untapping && !IsMotionPlaying("untap")) {
        m_untapping = false;
        ResumeMotion("working");
        // The item joins "working" at the form's own time, so both run in step: with the form at
        // 1.5, the item starts at 1.5 and not at 0.
        const float t = GetMotionTime("working");
        if (cGameObject* tapped = m_tappedItem.Get()) {
            tapped->PlayMotion("working");
            tapped->SetMotionTime("working", t);
        }
        m_tappedItem.Reset();
    }
}

// ---- the prompt ---------------------------------------------------------------------------------

void cRatingPrompt::Open(bool openedByPrompt)
{
    cRatingManager* state = GetRatingManager();
    // OnAnswer drops answers while this is false, so it is set before the form can close.
    state->m_showing = true;
    state->m_openLinkOnRate = true;
    auto* form = new cRatingForm(openedByPrompt, MakeCallback(this, &cRatingPrompt::OnAnswer));
    // Stored before Show, because OnAnswer resets it and a later assignment could bring back a
    // form that has already answered.
    m_form = form;
    form->Show();
}

bool cRatingPrompt::ShowPrompt(const tRatingCallback& callback, int32_t level)
{
    cRatingManager* state = GetRatingManager();
    // With 5 as the last level, level 5 is refused and level 6 opens the window. Level -1 skips
    // this comparison and leaves the stored level alone.
    if (state->m_rated || (level != -1 && state->m_lastLevel >= level) || state->m_showing)
        return false;
    // Stored only after the tests, so a refused call leaves the waiting callback in place.
    state->m_answerCallback = callback;
    if (level != -1)
        state->m_lastLevel = level;
    Open(true);
    return true;
}

void cRatingPrompt::SetAnswerCallback(const tRatingCallback& callback)
{
    GetRatingManager()->m_answerCallback = callback;
}

bool cRatingPrompt::ShowWindow()
{
    if (GetRatingManager()->m_showing)
        return false;
    Open(false);
    return true;
}

void cRatingPrompt::OnAnswer(int32_t code)
{
    cRatingManager* state = GetRatingManager();
    if (!state->m_showing)
        return;
    {
        // Held during the callback as well; the mutex is recursive, so the callback may lock it
        // again on this thread. It is released before the link opens.
        std::lock_guard<std::recursive_mutex> lock(GetObjectManager()->GetSceneLock());
        // Set first and taken back below for later and never, so only a rate answer leaves it
        // true.
        state->m_rated = true;
        if (code == kRatingRateMenu)
            code = kRatingRate;
        if (code == kRatingLater)
            state->m_rated = false;
        if (code == kRatingNever) {
            state->m_rated = false;
            state->m_declined = true;
        }
        {
            // The report numbers the options in another order than the answer codes: rate 0, later
            // 1, never 2. With a known level, "later" writes 1 at index 0 and 0 at index 2.
            const int32_t option = code == kRatingNever ? 2 : code == kRatingLater ? 1 : 0;
            cReportEvent report(kEventRatingAnswer);
            report.SetValueByIndex(0, option);
            if (state->m_lastLevel != -1) {
                report.SetValueByIndex(option + 1, 0);
                report.ReplacePlaceholder("N", IntToString(state->m_lastLevel));
            }
        }
        tRatingCallback callback = std::move(state->m_answerCallback);
        callback.Invoke(code);
        // Cleared after the callback, so a ShowPrompt or ShowWindow called from inside it returns
        // false.
        state->m_showing = false;
    }
    m_form.Reset();
    if (state->m_openLinkOnRate) {
        // The menu's code 3 has become 0 by now, so both windows lead to the page.
        if (code == kRatingRate)
            OpenRateLink();
        state->m_openLinkOnRate = false;
    }
}

void cRatingPrompt::OpenRateLink()
{
    GetStoreLinks()->Open(cStoreLinks::kRate);
}
