/*
 * Runs a code puzzle in which the ball cycles through the symbols still to be answered. Update
 * takes the code from a variable, moves the display during play and finishes the opening, while
 * OnInput compares a press with the position on display. m_answered is as long as m_code and holds
 * '*' where an answer is missing; m_position is the place that both the display and the presses
 * refer to. The stored state keeps the code but not the answers.
 */
#include "game/puzzles/hc_l6_crystal_ball.h"

#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kCodeVariable = "l6_0_0_code";
const char* const kUnlockedVariable = "l6_0_0_unlocked";

}  // namespace

HcL6CrystalBall::HcL6CrystalBall(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_clickSound.AssignSound("show_score");
}

void HcL6CrystalBall::OnLoaded()
{
    for (int32_t n = 1; n <= kSymbols; ++n) {
        m_symbols[n - 1] = FindPart(this, PatternName("symbol*", n));
        m_buttons[n - 1].m_clickArea = FindPart(this, PatternName("click_button*", n));
        m_buttons[n - 1].m_button = FindPart(this, PatternName("button*", n));
    }
    m_back = FindPart(this, "back");
    m_started = GetVariable(kUnlockedVariable) == "true";
    m_state = m_started ? kSolved : kDormant;
}

cGameObject* HcL6CrystalBall::SymbolOf(char digit) const
{
    // The range test guards the array: '3' gives index 2, while '0', '6' or a letter gives null.
    return digit >= '1' && digit < '1' + kSymbols ? m_symbols[digit - '1'].Get() : nullptr;
}

// The code must not be empty, as its first character is read here. Update passes one of exactly
// five characters, and LoadState tests the length before it calls.
void HcL6CrystalBall::Activate(const std::string& code)
{
    // Stops Update from taking the code variable again, which would reset the answers in every
    // frame.
    m_started = true;
    m_state = kActive;
    m_code = code;
    m_answered.assign(m_code.size(), '*');
    m_position = 0;
    PlayObjectAnimation(SymbolOf(m_code[0]), "show");
}

bool HcL6CrystalBall::OnInput()
{
    if (m_state == kActive && IsPrimaryButtonPressed()) {
        for (int32_t b = 0; b < kSymbols; ++b) {
            if (!IsObjectHit(m_buttons[b].m_clickArea.Get()))
                continue;
            PlaySoundOnce(m_clickSound);
            const char digit = static_cast<char>('1' + b);
            if (m_code[m_position] == digit) {
                // The display moves on in Update and may first wait for a "show" clip, so the
                // right button can be pressed again at a position already answered. That press
                // makes the click sound and changes nothing.
                if (m_answered[m_position] == '*') {
                    PlayObjectAnimation(m_buttons[b].m_button.Get(), "show");
                    m_answered[m_position] = digit;
                    if (m_answered == m_code)
                        Open();
                }
            } else {
                for (const CrystalBallButton& button : m_buttons)
                    PlayObjectAnimation(button.m_button.Get(), "hide");
                // One wrong press costs all answers: with the code "12345" and "12***" answered,
                // pressing 4 while 3 is shown gives "*****". m_position stays, so the display goes
                // on from there.
                m_answered.assign(m_code.size(), '*');
            }
            // Where click areas overlap, a press counts for the lowest-numbered one only.
            break;
        }
    }
    return HcBase::OnInput();
}

void HcL6CrystalBall::Open()
{
    // The state has to change before StoreState, or the saved string would still be 'i' and the
    // code.
    m_state = kOpening;
    for (const cObjectRef<cGameObject>& symbol : m_symbols)
        JumpObjectAnimationToEnd(symbol.Get(), "hide");
    for (const CrystalBallButton& button : m_buttons)
        PlayObjectAnimation(button.m_button.Get(), "hide");
    StoreState();
}

void HcL6CrystalBall::Solve()
{
    GetVariable(kUnlockedVariable) = "true";
    m_state = kSolved;
    StoreState();
}

void HcL6CrystalBall::ShowSolvedLook()
{
    for (const cObjectRef<cGameObject>& symbol : m_symbols)
        JumpObjectAnimationToEnd(symbol.Get(), "hide");
    for (const CrystalBallButton& button : m_buttons)
        JumpObjectAnimationToEnd(button.m_button.Get(), "hide");
}

void HcL6CrystalBall::MoveDisplay()
{
    cGameObject* shown = SymbolOf(m_code[m_position]);
    if (IsObjectAnimationPlaying(shown, "show"))
        return;
    const int32_t length = static_cast<int32_t>(m_code.size());
    // Counting up to the full length comes back to the current position, so the last open one
    // keeps its place. With "1*3**" answered, position 4 moves on to 1: index 0 is answered, index
    // 1 is open.
    for (int32_t step = 1; step <= length; ++step) {
        const int32_t next = (m_position + step) % length;
        if (m_answered[next] != '*')
            continue;
        m_position = next;
        cGameObject* symbol = SymbolOf(m_code[next]);
        // A repeated symbol stays up: no second "show" in a row.
        if (symbol != shown) {
            PlayObjectAnimation(shown, "hide");
            PlayObjectAnimation(symbol, "show");
        }
        return;
    }
}

void HcL6CrystalBall::Update(float dt)
{
    HcBase::Update(dt);
    if (!m_started) {
        const std::string& code = GetVariable(kCodeVariable);
        if (code.size() == static_cast<size_t>(kSymbols))
            Activate(code);
    }
    if (m_state == kActive)
        MoveDisplay();
    else if (m_state == kOpening && !IsObjectAnimationPlaying(this, "open"))
        Solve();
}

void HcL6CrystalBall::GetCursor(std::string& cursor)
{
    if (m_state == kActive)
        cursor = "finger";
}

bool HcL6CrystalBall::HitTest()
{
    for (const CrystalBallButton& button : m_buttons)
        if (IsObjectHit(button.m_clickArea.Get()))
            return true;
    return false;
}

bool HcL6CrystalBall::IsHintAvailable()
{
    if (m_state != kActive || m_back.Get() == nullptr)
        return false;
    AddHintPointAt(m_back.Get(), 0.0f);
    return true;
}

void HcL6CrystalBall::OnEnter()
{
    RestoreState();
}

void HcL6CrystalBall::SaveState(std::string& state)
{
    switch (m_state) {
    case kDormant:
        state += 'd';
        break;
    case kActive:
        state += 'i' + m_code;
        break;
    default:
        state += 'v';
        // An opening ball is stored as 'v' as well, but its flag waits for Solve.
        if (m_state == kSolved)
            GetVariable(kUnlockedVariable) = "true";
        break;
    }
}

void HcL6CrystalBall::LoadState(const std::string& state)
{
    const char letter = StateLetter(state);
    if (letter == '\0' || letter == 'd') {
        // As loading leaves it: a code the rebuilt location's first update took before this
        // restore is taken again, and the stored "d" no longer holds the ball for good.
        m_started = GetVariable(kUnlockedVariable) == "true";
        m_state = m_started ? kSolved : kDormant;
        return;
    }
    if (letter == 'i') {
        // No code to show: the ball waits for the script's again.
        if (state.size() < 2) {
            m_state = kDormant;
            m_started = false;
            return;
        }
        // "i12345" starts over with the answers "*****" at position 0.
        Activate(state.substr(1));
        return;
    }
    m_started = true;
    m_state = kSolved;
    ShowSolvedLook();
    // Opening stores "v" before the flag is set: a ball left while it opened is solved here.
    GetVariable(kUnlockedVariable) = "true";
}
