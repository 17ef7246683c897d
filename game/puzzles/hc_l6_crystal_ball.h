#pragma once
// "hc_l6_crystal_ball": a crystal ball that shows the symbols of "l6_0_0_code" (five digits 1..5,
// "symbol1".."symbol5") one after another, turning through the positions not yet answered; a
// press on the button of the shown symbol's number ("click_button<n>", "button<n>" plays "show")
// answers that position, a wrong one clears every answer. All five answered: the symbols and
// buttons hide, the state is stored as "v", and once no "open" plays on the ball
// "l6_0_0_unlocked" is "true" (content starts "open"). The state string is "d" dormant,
// "i" and the code active, "v" solved. Presses are read in OnInput. Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

struct CrystalBallButton {
    cObjectRef<cGameObject> m_clickArea;
    cObjectRef<cGameObject> m_button;
};

class HcL6CrystalBall : public HcBase {
public:
    enum eState : int32_t { kDormant = 0, kActive = 1, kOpening = 2, kSolved = 3 };
    static constexpr int32_t kSymbols = 5;

    // Acquires "show_score".
    HcL6CrystalBall(const std::string& name, cGameObject* parent);

    // Finds the parts; solved when "l6_0_0_unlocked" already is "true".
    void OnLoaded() override;
    // Presses on the buttons; then the base hook.
    bool OnInput() override;
    const char* GetType() const override { return "hc_l6_crystal_ball"; }
    // Takes the code over once it has five characters, moves the display, ends the opening.
    void Update(float dt) override;
    // "finger" while active.
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    // A point at "back" while active.
    bool IsHintAvailable() override;
    void OnEnter() override;
    // In the solved state also sets "l6_0_0_unlocked".
    void SaveState(std::string& state) override;
    // "v" (any letter but "d" and "i") is solved and sets "l6_0_0_unlocked"; "d", nothing, or
    // "i" with no code after it is the state loading gives, waiting for the code again.
    void LoadState(const std::string& state) override;

    int32_t GetState() const { return m_state; }
    bool IsStarted() const { return m_started; }
    const std::string& GetCode() const { return m_code; }
    const std::string& GetAnswered() const { return m_answered; }
    int32_t GetPosition() const { return m_position; }

private:
    // The symbol a code digit names; null for a digit outside 1..5.
    cGameObject* SymbolOf(char digit) const;
    void Activate(const std::string& code);
    void Open();
    void Solve();
    void ShowSolvedLook();
    void MoveDisplay();

    cObjectRef<cGameObject> m_back;
    std::array<cObjectRef<cGameObject>, kSymbols> m_symbols;
    bool m_started = false;
    int32_t m_state = kDormant;
    std::string m_code;
    std::string m_answered;
    int32_t m_position = 0;
    cResourceHandle m_clickSound;
    std::array<CrystalBallButton, kSymbols> m_buttons;
};
