/*
 * Runs a ring puzzle as a small state machine: Show deals the coins while the form is closed,
 * OnInput turns pointer hits into a selection and then a swap, and Update plays the swap out and
 * checks for the win. Slots stay put and keep their home matrices, while the coin pointer and coin
 * index in them change hands. Slots start their fades through the owner pointer, and the owner's
 * fade and move lists decide when a slot counts as busy. Input for the ring is ignored from the
 * start of a swap until both slots have settled.
 */
#include "game/minigames/minigame_l7_coins.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"

namespace {

constexpr int kDealAttempts = 100;

void SetShown(cGameObject* object, bool shown)
{
    if (object != nullptr)
        object->SetVisible(shown);
}

// Visible, colour (1, 1, 1, 1).
void ShowOpaque(cGameObject* object)
{
    if (object == nullptr)
        return;
    object->SetVisible(true);
    SetObjectColour(object, 1.0f, 1.0f, 1.0f, 1.0f);
}

// One attempt on `dealt`; false when the last coin is left nothing but its own slot.
bool DealOnce(const std::vector<int32_t>& coins, const std::function<int()>& random, std::vector<int32_t>& dealt)
{
    std::vector<int32_t> left(coins.size());
    std::iota(left.begin(), left.end(), 0);
    dealt.assign(coins.size(), -1);
    for (int32_t coin : coins) {
        // Coins 0, 1, 2 show the dead end: coin 0 draws slot 1, coin 1 draws slot 0, and coin 2
        // finds just slot 2. Without this test the loop below would draw that slot for ever.
        if (left.size() == 1 && left[0] == coin)
            return false;
        size_t pick = 0;
        // The cast to unsigned keeps the index in range for a negative draw. At most one free slot
        // is the coin's own, so a redraw can succeed.
        do
            pick = static_cast<size_t>(static_cast<unsigned>(random())) % left.size();
        while (left[pick] == coin);
        dealt[static_cast<size_t>(left[pick])] = coin;
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return true;
}

}  // namespace

// ---- CoinSlot -------------------------------------------------------------------------------------

void CoinSlot::SetGlow(bool on, bool light)
{
    // The early returns make a repeated call free, but they also mean that switching off a light
    // that is already off leaves the hover glow alone.
    if (light) {
        if (m_lightOn == on)
            return;
        if (m_glowOn) {
            m_glowOn = false;
            m_owner->SetFade(m_glow, false);
        }
        m_lightOn = on;
        m_owner->SetFade(m_light, on);
    } else {
        if (m_glowOn == on)
            return;
        m_glowOn = on;
        m_owner->SetFade(m_glow, on);
    }
}

void CoinSlot::ShowFace(bool fadeIn)
{
    // Both lines depend on m_coinIndex, so it must be up to date before the call.
    SetShown(HoldsOwnCoin() ? m_coin : m_goldCoin, false);
    m_owner->SetFade(GetFace(), fadeIn);
}

bool CoinSlot::IsBusy() const
{
    // The coin counts as well as the face: a coin leaving its own slot moves while the face
    // (its gold coin) stands still, and the swap must wait for it.
    return m_owner->IsFading(GetFace()) || m_owner->IsMoving(GetFace()) || m_owner->IsMoving(m_coin);
}

// ---- MinigameL7Coins --------------------------------------------------------------------------------

MinigameL7Coins::MinigameL7Coins(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    m_clickSound.AssignSoundString("show_score");
    for (int32_t k = 0; k < kSlots; ++k) {
        const std::string digit = std::to_string(k + 1);
        CoinSlot slot;
        slot.m_owner = this;
        slot.m_index = k;
        slot.m_coinIndex = k;
        slot.m_name = "coin0" + digit;
        slot.m_coin = FindPart(slot.m_name);
        slot.m_goldCoin = FindPart("gold_coin0" + digit);
        slot.m_glow = FindPart("coin_glow0" + digit);
        slot.m_light = FindPart("coin_light0" + digit);
        // The coin's pose in the model becomes the home of whichever coin lies in this slot later.
        if (slot.m_coin != nullptr)
            slot.m_homeMatrix = slot.m_coin->GetTransform().m_localMatrix;
        // A missing coin is stored as null too, so that an index into m_coins stays equal to the
        // place.
        m_coins.push_back(slot.m_coin);
        m_slots.push_back(slot);
    }
    if (std::all_of(m_coins.begin(), m_coins.end(), [](const cGameObject* coin) { return coin == nullptr; }))
        SetNothingToSolve("no \"coin01\" .. \"coin08\"");
    m_centre = FindPart("center");
}

MinigameL7Coins::~MinigameL7Coins() = default;

cGameObject* MinigameL7Coins::FindPart(const std::string& name)
{
    cGameObject* part = FindDescendant(name);
    if (part == nullptr)
        ENGINE_LOG(LOG_ERROR, "%s: no \"%s\" in the model; left out", GetName().c_str(), name.c_str());
    return part;
}

std::vector<int32_t> MinigameL7Coins::Deal(const std::vector<int32_t>& coins, const std::function<int()>& random)
{
    const size_t count = coins.size();
    if (count < 2)
        return coins;
    std::vector<int32_t> dealt;
    for (int attempt = 0; attempt < kDealAttempts; ++attempt)
        if (DealOnce(coins, random, dealt))
            return dealt;
    // A failed attempt is dropped whole; the fallback is a derangement whatever the coins.
    for (size_t slot = 0; slot < count; ++slot)
        dealt[slot] = static_cast<int32_t>((slot + 1) % count);
    // With eight slots, slot 0 has taken coin 1 here and slot 7 coin 0. The last failed attempt
    // had already sized the vector.
    return dealt;
}

void MinigameL7Coins::ApplyDeal(const std::vector<int32_t>& deal)
{
    for (CoinSlot& slot : m_slots) {
        // The index comes first because GetFace and HoldsOwnCoin below read it.
        slot.m_coinIndex = deal[static_cast<size_t>(slot.m_index)];
        slot.m_coin = m_coins[static_cast<size_t>(slot.m_coinIndex)];
        SetLocalMatrix(slot.m_coin, slot.m_homeMatrix);
        ShowOpaque(slot.GetFace());
        SetShown(slot.HoldsOwnCoin() ? slot.m_coin : slot.m_goldCoin, false);
        // Each on-off pair ends in a fade out whatever the flag was; a lone switch-off would
        // return early when the flag is already off.
        slot.SetGlow(true, false);
        slot.SetGlow(false, false);
        slot.SetGlow(true, true);
        slot.SetGlow(false, true);
    }
}

void MinigameL7Coins::Show()
{
    if (IsClosed()) {
        // A swap cut short by a skip would otherwise go on moving and fading over the new deal.
        m_arcMoves.clear();
        m_fades.Clear();
        std::vector<int32_t> coins;
        for (const CoinSlot& slot : m_slots)
            coins.push_back(slot.m_coinIndex);
        ApplyDeal(Deal(coins, [] { return Rand(); }));
        m_state = kIdle;
        m_selected = m_partner = m_hovered = -1;
    }
    MinigameBase::Show();
}

bool MinigameL7Coins::IsMoving(const cGameObject* object) const
{
    if (object == nullptr)
        return false;
    for (const cArcMover& move : m_arcMoves)
        if (move.target == object && move.IsPlaying())
            return true;
    return false;
}

bool MinigameL7Coins::IsSolved() const
{
    for (const CoinSlot& slot : m_slots)
        if (slot.IsBusy() || !slot.HoldsOwnCoin())
            return false;
    return true;
}

int32_t MinigameL7Coins::SlotUnderPointer()
{
    // Slots are tested in ring order, so where two glows are hit the lower index wins.
    for (const CoinSlot& slot : m_slots)
        if (IsObjectHit(slot.m_glow))
            return slot.m_index;
    return -1;
}

void MinigameL7Coins::Select(int32_t index)
{
    m_selected = index;
    m_slots[static_cast<size_t>(index)].SetGlow(true, true);
    m_state = kSelected;
}

void MinigameL7Coins::ClearHighlights()
{
    for (CoinSlot& slot : m_slots) {
        // A lit slot loses its glow object at once and fades just the light; a slot with the hover
        // glow alone fades that.
        if (slot.m_lightOn) {
            SetShown(slot.m_glow, false);
            SetFade(slot.m_light, false);
            slot.m_lightOn = slot.m_glowOn = false;
        } else if (slot.m_glowOn) {
            SetFade(slot.m_glow, false);
            slot.m_glowOn = false;
        }
    }
}

cVector3 MinigameL7Coins::ArcCentre(const cGameObject* coin) const
{
    cVector3 centre = GetWorldPosition(m_centre);
    // The keys are the coin's local matrices: the centre is wanted in its parent's space.
    if (coin != nullptr && coin->GetParent() != nullptr) {
        // If the parent's matrix cannot be inverted, the centre stays in world space.
        cMatrix toParent = coin->GetParent()->GetTransform().m_worldMatrix;
        if (toParent.Invert())
            toParent.TransformPoint(centre, centre);
    }
    return centre;
}

void MinigameL7Coins::StartSwap(int32_t a, int32_t b)
{
    m_state = kSwapping;
    CoinSlot& first = m_slots[static_cast<size_t>(a)];
    CoinSlot& second = m_slots[static_cast<size_t>(b)];
    for (CoinSlot* slot : {&first, &second}) {
        slot->SetGlow(false, true);
        if (slot->HoldsOwnCoin()) {
            // The coin moves, not the gold coin.
            SetShown(slot->m_goldCoin, false);
            SetShown(slot->m_coin, true);
        }
    }
    // Update finds the two slots through these indices until the faces have settled, so nothing
    // may reset them earlier. The coin pointers stay with their old slots while the arcs run.
    m_selected = a;
    m_partner = b;
    const struct {
        CoinSlot* from;
        CoinSlot* to;
    } moves[] = {{&first, &second}, {&second, &first}};
    for (const auto& move : moves) {
        // A slot without a coin object has nothing to move, but the swap still goes through for
        // both indices.
        if (move.from->m_coin == nullptr)
            continue;
        cArcMover arc;
        arc.SetTarget(move.from->m_coin);
        arc.SetDuration(kMoveTime);
        arc.centre = ArcCentre(move.from->m_coin);
        arc.SetEndpoints(move.from->m_homeMatrix.GetTranslation(), move.to->m_homeMatrix.GetTranslation());
        arc.Start();
        m_arcMoves.push_back(std::move(arc));
    }
}

bool MinigameL7Coins::OnInput()
{
    if (m_state == kIdle || m_state == kSelected) {
        const int32_t under = SlotUnderPointer();
        const auto fadeOutHovered = [this] {
            if (m_hovered >= 0 && (m_state == kIdle || m_hovered != m_selected))
                m_slots[static_cast<size_t>(m_hovered)].SetGlow(false, false);
        };
        if (under < 0) {
            fadeOutHovered();
            m_hovered = -1;
        } else if (under != m_hovered) {
            fadeOutHovered();
            m_hovered = under;
            CoinSlot& slot = m_slots[static_cast<size_t>(under)];
            // A selected slot already shows its light and gets no hover glow on top.
            if (!slot.m_glowOn && !slot.m_lightOn)
                slot.SetGlow(true, false);
        }
        if (under >= 0) {
            RequestGameCursor("finger");
            if (IsPrimaryButtonPressed()) {
                PlaySoundOnce(m_clickSound);
                if (m_state == kIdle) {
                    Select(under);
                } else {
                    // Slots 0 and 7 are 7 apart, which is kSlots - 1, so they count as neighbours;
                    // slots 2 and 5 are 3 apart and do not.
                    const int32_t apart = std::abs(m_selected - under);
                    if (apart == 1 || apart == kSlots - 1) {
                        StartSwap(under, m_selected);
                        // The clicked slot had no light on, so StartSwap left its hover glow as it
                        // was; this call fades it out.
                        ClearHighlights();
                    } else {
                        ClearHighlights();
                        if (under == m_selected) {
                            m_selected = -1;
                            m_state = kIdle;
                        } else {
                            Select(under);
                        }
                    }
                    // Forgetting the hover makes the next idle or selecting call treat the pointer
                    // as newly arrived, so the glow returns if the slot is not lit.
                    m_hovered = -1;
                }
            }
        }
    }
    return MinigameBase::OnInput();
}

void MinigameL7Coins::Update(float dt)
{
    m_fades.Step(dt);
    // The index stays put after an erase, because the next move has slid into its place.
    for (size_t i = 0; i < m_arcMoves.size();) {
        m_arcMoves[i].Update(dt);
        if (m_arcMoves[i].IsPlaying())
            ++i;
        else
            m_arcMoves.erase(m_arcMoves.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_state == kSwapping) {
        CoinSlot& first = m_slots[static_cast<size_t>(m_selected)];
        CoinSlot& second = m_slots[static_cast<size_t>(m_partner)];
        // Both arcs must be over before the pointers are exchanged, since IsBusy looks for moves
        // by the coin each slot still holds.
        if (!first.IsBusy() && !second.IsBusy()) {
            std::swap(first.m_coin, second.m_coin);
            std::swap(first.m_coinIndex, second.m_coinIndex);
            for (CoinSlot* slot : {&first, &second}) {
                // The full home matrix replaces the end pose of the arc, so the coin lies exactly
                // as its new slot wants.
                SetLocalMatrix(slot->m_coin, slot->m_homeMatrix);
                slot->SetGlow(false, true);
                // If slot 0 held coin 1 and slot 1 coin 0, both are home now and both gold faces
                // fade in. A coin that is not home stays visible and starts no fade.
                if (slot->IsInPlace())
                    slot->ShowFace(true);
            }
            m_state = kSettling;
        }
    } else if (m_state == kSettling) {
        // This branch is first reached one update after the exchange and holds back the win until
        // the gold faces have faded in.
        if (!m_slots[static_cast<size_t>(m_selected)].IsBusy() && !m_slots[static_cast<size_t>(m_partner)].IsBusy()) {
            m_state = kIdle;
            m_selected = m_partner = -1;
            if (IsSolved()) {
                // Leaving kIdle stops further picks and keeps this win branch from running again.
                m_state = kSolved;
                Win();
            }
        }
    }
    MinigameBase::Update(dt);
}
