/*
 * Arrow clicks are only counted, and Update turns the count into carousel steps, one per strip
 * clip. TakeStep moves the index at once, hides the stations and starts the clip; when it has
 * ended, Update shows the new station with its text and the fitting button. The green button buys
 * the ticket only at a goal station. The station index is 0-based and shared by the display, the
 * purchase, the hint and the saved state.
 */
#include "game/puzzles/hc_l2_kiosk.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/game_profile.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr int32_t kMaxPendingSteps = 18;
// Text keys and the saved state hold the station as a single character, so more than nine would
// not fit '1' to '9'.
constexpr int32_t kMaxStations = 9;
const char* const kTicketPrefix = "ticket:";

// "station" or "info" and the digit of index + 1.
std::string TextKey(const char* family, int32_t index)
{
    return std::string(family) + static_cast<char>('1' + index);
}

void SetText(cGameObject* object, const char* property, const std::string& value)
{
    if (object != nullptr)
        SetPropertyValue(object->GetProperties(), property, value);
}

void Show(cGameObject* object, bool visible)
{
    if (object != nullptr)
        object->SetVisible(visible);
}

}  // namespace

HcL2Kiosk::HcL2Kiosk(const std::string& name, cGameObject* parent) : HcBase(name, parent) {}

void HcL2Kiosk::OnLoaded()
{
    m_redButton = FindPart(this, "red_button");
    m_greenButton = FindPart(this, "green_button");
    m_left = FindPart(this, "left");
    m_right = FindPart(this, "right");
    m_infoText = FindPart(this, "text_up");
    m_strip = FindPart(this, "rect");
    m_map = FindPart(this, "map_area");
    for (cGameObject* button : {m_redButton, m_greenButton})
        if (button != nullptr)
            button->SetEventHandler("on_click", MakeCallback(this, &HcL2Kiosk::OnButtonClick));
    for (cGameObject* arrow : {m_left, m_right})
        if (arrow != nullptr)
            arrow->SetEventHandler("on_click", MakeCallback(this, &HcL2Kiosk::OnArrowClick));
    m_stations.clear();
    for (int32_t digit = 1; digit <= kMaxStations; ++digit) {
        // The search stops at the first gap, so with station3 absent a station4 is not found and
        // indexes stay contiguous.
        cGameObject* station = FindPart(this, PatternName("station*", digit));
        if (station == nullptr)
            break;
        m_stations.push_back(station);
    }
    if (m_stations.empty())
        ENGINE_LOG(LOG_ERROR, "Check the model! No \"station1\": no ticket can be bought.");
}

bool HcL2Kiosk::OnInput()
{
    if (!m_bought && IsPrimaryButtonPressed() && m_redButton != nullptr && m_redButton->IsVisible() &&
        IsCursorOverBounds(m_map))
        HeroineSay("station");
    return HcBase::OnInput();
}

void HcL2Kiosk::Update(float dt)
{
    // Restored before any queued step is taken, so that the first step starts from the saved
    // station.
    if (!m_started) {
        RestoreState();
        ShowCurrentName();
        ShowStation();
        m_started = true;
    }
    // A clip name here means a step is under way. While it plays no further step is taken, but the
    // base update still runs.
    if (!m_stripClip.empty()) {
        if (IsObjectAnimationPlaying(m_strip, m_stripClip)) {
            HcBase::Update(dt);
            return;
        }
        m_stripClip.clear();
        ShowCurrentName();
        ShowStation();
    }
    if (m_pendingSteps != 0)
        TakeStep();
    HcBase::Update(dt);
}

bool HcL2Kiosk::IsHintAvailable()
{
    if (!IsClickEnabled() || m_bought)
        return false;
    // Right steps wrap around, so following this arrow reaches each station in turn, even where
    // the left one would be shorter.
    PointHintAtObject(IsGoal(m_index) ? m_greenButton : m_right);
    return true;
}

void HcL2Kiosk::SaveState(std::string& state)
{
    if (m_bought)
        state += kTicketPrefix;
    // With the third station chosen and the ticket bought, the state is "ticket:2".
    state += static_cast<char>('0' + m_index);
}

void HcL2Kiosk::LoadState(const std::string& state)
{
    m_bought = false;
    m_index = 1;
    if (StateStartsWith(state, kTicketPrefix)) {
        m_bought = true;
        const size_t at = std::char_traits<char>::length(kTicketPrefix);
        // With nothing after the prefix, the ticket stays bought and the index keeps its default
        // of 1.
        if (at < state.size())
            m_index = StateByteAt(state, at, '1') - '0';
    } else if (!state.empty()) {
        m_index = StateByteAt(state, 0, '1') - '0';
    }
    const int32_t count = static_cast<int32_t>(m_stations.size());
    if (m_index < 0 || m_index >= count)
        m_index = count == 1 ? 0 : 1;
}

void HcL2Kiosk::OnArrowClick(cGameObject* sender)
{
    // Opposite clicks cancel out: three to the right and one to the left, while a clip plays,
    // leave two steps queued.
    m_pendingSteps += sender == m_left ? -1 : 1;
    m_pendingSteps = std::clamp(m_pendingSteps, -kMaxPendingSteps, kMaxPendingSteps);
}

void HcL2Kiosk::OnButtonClick(cGameObject* sender)
{
    if (m_bought)
        return;
    // The model may show the green button before any station does (or without stations).
    if (sender == m_greenButton && IsGoal(m_index)) {
        ENGINE_LOG_DEBUG("Ticket!");
        m_bought = true;
        if (cGameProfile* profile = GetCurrentGameProfile())
            profile->GetVariable("global.ticket_kiosk_done") = "true";
    } else {
        HeroineSay("station");
    }
}

// Takes one queued step towards zero and wraps at both ends: with 4 stations, a right step from
// index 3 goes to 0 and a left step from 0 goes to 3.
void HcL2Kiosk::TakeStep()
{
    const int32_t count = static_cast<int32_t>(m_stations.size());
    if (count == 0) {
        m_pendingSteps = 0;
        return;
    }
    const int32_t d = m_pendingSteps > 0 ? 1 : -1;
    m_pendingSteps -= d;
    int32_t next = m_index + d;
    if (next >= count)
        next = 0;
    else if (next < 0)
        next = count - 1;
    if (m_strip != nullptr) {
        // The middle label gets the station being left and the side label the one coming in. Both
        // are set before the index changes, since the first needs the old value.
        SetText(m_strip->FindDescendant("name_current"), "text_id", TextKey("station", m_index));
        SetText(m_strip->FindDescendant(d > 0 ? "name_right" : "name_left"), "text_id", TextKey("station", next));
    }
    // The strip moves against the step: a step to the right fills "name_right" and plays "left".
    m_stripClip = d > 0 ? "left" : "right";
    m_index = next;
    PlayObjectAnimation(m_strip, m_stripClip);
    for (cGameObject* station : m_stations)
        station->SetVisible(false);
    // The green button stays hidden during the clip, even between two goals; ShowStation decides
    // again at the end.
    Show(m_greenButton, false);
    Show(m_redButton, true);
    SetText(m_infoText, "text", "");
}

void HcL2Kiosk::ShowCurrentName()
{
    // Played and paused at once, the clip holds the strip still with the current station in the
    // middle label.
    PlayObjectAnimation(m_strip, "left");
    PauseObjectAnimation(m_strip, "left");
    if (m_strip != nullptr && !m_stations.empty())
        SetText(m_strip->FindDescendant("name_current"), "text_id", TextKey("station", m_index));
}

void HcL2Kiosk::ShowStation()
{
    if (m_stations.empty())
        return;
    for (size_t i = 0; i < m_stations.size(); ++i)
        m_stations[i]->SetVisible(static_cast<int32_t>(i) == m_index);
    SetText(m_infoText, "text_id", TextKey("info", m_index));
    const bool goal = IsGoal(m_index);
    Show(m_greenButton, goal);
    Show(m_redButton, !goal);
}

bool HcL2Kiosk::IsGoal(int32_t index) const
{
    // The index defaults to 1 even when there are no stations, so it has to be checked before the
    // lookup.
    if (index < 0 || index >= static_cast<int32_t>(m_stations.size()))
        return false;
    return GetPropertyValue(m_stations[index]->GetProperties(), "goal") == "true";
}
