#pragma once
// The rating window and the answers to it. The state (rated, declined, last level, showing, the
// answer callback) and its per-profile record stay in cRatingManager; cRatingPrompt opens the
// window on that state, applies the answer, reports it (event 9) and opens the store's rating
// page when the player agrees. cRatingForm is the modal window "rate_menu" with its answer
// buttons and the tap animation of its numbered items. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_form.h"

// The answer codes the window passes on.
enum eRatingAnswer : int32_t {
    kRatingRate = 0,      // "rate_now" or "rate" in a window the prompt opened
    kRatingNever = 1,     // "no", or a window without content
    kRatingLater = 2,     // "remind" or "cancel"
    kRatingRateMenu = 3,  // "rate_now" or "rate" in a window the main menu opened; taken as 0
};

using tRatingCallback = cCallbackHandle<int32_t>;

class cRatingForm : public cModalForm {
public:
    // From the scene "rating" when the prompt opens it, else "window_rating" (or "rating" when
    // that one is empty); queued under the default camera. `completion` gets the answer code.
    cRatingForm(bool openedByPrompt, const tRatingCallback& completion);

    // The modal show; a window without content answers "never" and hides at once.
    void Show() override;
    // The answer to the completion, then the form's deletion.
    void OnClosed() override;
    // A press while an item is tapped (and its "tap" has ended) plays "untap" and is taken.
    bool OnInput() override;
    // The base's update, then the tap animation.
    void Update(float dt) override;

    // A clicked "but<n>" waits to be tapped, unless one is tapped or going back.
    void PickItem(cGameObject* item);
    void OnRate(cGameObject*);
    void OnNever(cGameObject*);
    void OnLater(cGameObject*);

    int32_t GetAnswerCode() const { return m_answerCode; }
    cGameObject* GetTappedItem() const { return m_tappedItem.Get(); }
    bool IsUntapping() const { return m_untapping; }

private:
    tRatingCallback m_answerCallback;
    int32_t m_answerCode;
    cObjectRef<cGameObject> m_pendingItem;
    cObjectRef<cGameObject> m_tappedItem;
    bool m_untapping = false;
};

class cRatingPrompt : public cSingleton<cRatingPrompt>, public cLiveObject {
public:
    cRatingPrompt() = default;

    // False, and nothing shown, once the player rated, for a level at or below the last one
    // prompted (-1: no level), or while a window is up. Otherwise keeps the callback, notes the
    // level and opens the window; the callback gets the answer once.
    bool ShowPrompt(const tRatingCallback& callback, int32_t level);
    // Replaces the callback the next answer goes to.
    void SetAnswerCallback(const tRatingCallback& callback);
    // The main menu's window; false while one is up.
    bool ShowWindow();
    // The window's answer: under the scene lock the flags (3 taken as 0, 2 later, 1 never),
    // event 9, the callback (released), not showing; then the rating page for a rate.
    void OnAnswer(int32_t code);
    // Store link 2, the rating page.
    void OpenRateLink();

    // The window up now; null when none.
    cRatingForm* GetForm() const { return m_form.Get(); }

private:
    void Open(bool openedByPrompt);

    cObjectRef<cRatingForm> m_form;
};

inline cRatingPrompt* GetRatingPrompt() { return cRatingPrompt::GetInstance(); }
