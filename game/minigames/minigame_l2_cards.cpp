/*
 * Plays a find-the-pairs game in which clicking and judging are kept apart. OnInput turns a card
 * up and appends its index to a queue; Update takes that queue two entries at a time, waits for
 * both cards to come to rest and then either marks them matched or turns them back over several
 * updates. Cards may be opened while earlier pairs are still pending, because a pair is fixed by
 * click order alone.
 */
#include "game/minigames/minigame_l2_cards.h"

#include <cstdlib>

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"

bool MinigameCard::TurnUp()
{
    if (m_open)
        return true;
    m_open = true;
    // Clears the mark of an earlier closing, so the next TurnDown begins with its "stop" wait
    // again.
    m_closing = false;
    PlayObjectAnimation(m_object.Get(), "inverted");
    return true;
}

// Meant to be called again on each update until it returns true. The first call starts the wait,
// later ones poll it, and the one that finds it over starts the closing clip. A card already
// closed keeps answering true while its partner catches up.
bool MinigameCard::TurnDown()
{
    if (!m_open)
        return true;
    if (!m_closing) {
        m_closing = true;
        PlayObjectAnimation(m_object.Get(), "stop");
        return false;
    }
    if (IsObjectAnimationPlaying(m_object.Get(), "stop"))
        return false;
    PlayObjectAnimation(m_object.Get(), "inverse");
    m_open = false;
    return true;
}

void MinigameCard::SetMatched()
{
    m_matched = true;
    PlayObjectAnimation(m_object.Get(), "true");
}

bool MinigameCard::IsBusy() const
{
    cGameObject* object = m_object.Get();
    return IsObjectAnimationPlaying(object, "inverted") || IsObjectAnimationPlaying(object, "inverse") ||
           IsObjectAnimationPlaying(object, "true");
}

MinigameL2Cards::MinigameL2Cards(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    for (const std::unique_ptr<cGameObject>& child : GetChildren()) {
        if (child->GetName().rfind("card_", 0) != 0)
            continue;
        // Text without a leading number becomes 0, so cards with such ids match one another.
        const int32_t id = std::atoi(GetPropertyValue(child->GetProperties(), "id").c_str());
        m_cards.emplace_back(child.get(), child->FindDescendant("button"), id);
    }
    // The pair count is half the cards rounded down: seven cards make three pairs, and a single
    // card makes none.
    if (GetPairCount() == 0)
        SetNothingToSolve("no pair of \"card_\" children");
    m_clickSound.AssignSound("click");
    SetEndClip("end");
    m_finishSound.AssignSoundString(name + "_win");
}

MinigameL2Cards::~MinigameL2Cards() = default;

void MinigameL2Cards::Show()
{
    MinigameBase::Show();
    m_winReported = false;
    PlayObjectAnimation(this, "first_inverse");
    PlayObjectAnimation(this, "progress_1");
}

bool MinigameL2Cards::OnInput()
{
    if (!IsPrimaryButtonPressed())
        return false;
    for (size_t i = 0; i < m_cards.size(); ++i) {
        MinigameCard& card = m_cards[i];
        if (card.GetButton() == nullptr || !IsObjectHit(card.GetButton()))
            continue;
        // The press is spent on the first button hit even when its card can't turn; cards further
        // down the list are not tried.
        if (card.IsOpen() || card.IsBusy())
            return false;
        PlaySoundOnce(m_clickSound);
        card.TurnUp();
        // A pair waiting to turn back does so at the next update.
        FinishObjectAnimation(this, "stop");
        // An index is enough here, since the card list does not change after construction.
        m_open.push_back(i);
        return false;
    }
    return false;
}

void MinigameL2Cards::Update(float dt)
{
    MinigameBase::Update(dt);
    const int32_t pairs = GetPairCount();
    // The flag keeps Win from being called again on later updates.
    if (m_matched == pairs && !m_winReported && !IsObjectAnimationPlaying(this, "progress_" + std::to_string(pairs))) {
        Win();
        m_winReported = true;
    }
    if (IsWon())
        return;
    size_t q = 0;
    // Half the queue rounded down leaves an odd last card waiting for its partner: five open cards
    // give two pairs to judge.
    while (q < m_open.size() / 2) {
        MinigameCard& first = m_cards[m_open[2 * q]];
        MinigameCard& second = m_cards[m_open[2 * q + 1]];
        bool resolved = false;
        // Nothing is judged until both cards have finished turning, so the second face is seen
        // before the pair is resolved.
        if (first.IsBusy() || second.IsBusy()) {
            resolved = false;
        } else if (first.GetId() == second.GetId()) {
            first.SetMatched();
            second.SetMatched();
            ++m_matched;
            PlayObjectAnimation(this, "progress_" + std::to_string(m_matched + 1));
            resolved = true;
        } else {
            // Both calls are made before the results are combined. Joined directly with a logical
            // and, the second card would not start to close until the first was down.
            const bool firstDown = first.TurnDown();
            const bool secondDown = second.TurnDown();
            resolved = firstDown && secondDown;
        }
        // Erasing moves the next pair into this position, so q advances only when the pair stays.
        if (resolved)
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(2 * q), m_open.begin() + static_cast<std::ptrdiff_t>(2 * q + 2));
        else
            ++q;
    }
}
