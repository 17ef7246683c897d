#pragma once
// The in-game main form, as far as the screens need it: the form of the game screen, its
// location slot and its leave state. Its companions (panel, dialogues, help, diary, form cache)
// join as their subsystems land; until then the form has none and every use of them is
// null-safe.
//
// The form is built on a screen loader thread, but the game sees it (GetGameMainForm) only once
// its slot has attached it on the main thread.

#include <cstdint>
#include <string>

#include "engine/objects/game_form.h"
#include "game/core/form_slot.h"

class GameMainForm : public cGameForm {
public:
    // Leave states: 4 the members are released, 5 the form has left its location.
    enum eLeave : int32_t { kLeaveNone = 0, kMembersReleased = 4, kLeft = 5 };

    GameMainForm(const std::string& name, cGameObject* parent);
    // No longer the instance.
    ~GameMainForm() override;

    // Makes the form the one the game sees; the screen manager's game slot calls it on the main
    // thread when it attaches the form.
    static void Publish(GameMainForm* form);
    static GameMainForm* GetInstance() { return s_instance; }

    // Steps the form and, after Leave, its leave state.
    void Update(float dt) override;
    // Leaves the game screen. Without a location open the members are released at once
    // (state 4) and, no movie form being open, the next update finishes the leave (state 5).
    void Leave();
    bool HasLeft() const { return m_leaveState == kLeft; }
    int32_t GetLeaveState() const { return m_leaveState; }
    // A screen switch runs (the location switch joins when the locations land).
    bool IsBusy() const;
    // The open location form; null between locations.
    cGameForm* GetLocation() const { return m_locationSlot.GetForm(); }
    cFormSlot& GetLocationSlot() { return m_locationSlot; }
    // The game panel's visibility; no panel yet, so hidden, and showing it does nothing.
    bool IsPanelVisible() const { return false; }
    void ShowPanel(bool) {}
    bool HasPanel() const { return false; }
    // Submits the high score, lets the companions go and sets the leave state to 4.
    void ReleaseMembers();

private:
    cFormSlot m_locationSlot;
    int32_t m_leaveState = kLeaveNone;

    static inline GameMainForm* s_instance = nullptr;  // main thread
};

// The in-game main form the game sees; null outside the game screen.
inline GameMainForm* GetGameMainForm() { return GameMainForm::GetInstance(); }
