#pragma once
// The coin ring ("l7_3_minigame"): eight coins ("coin01".."coin08") in eight slots round
// "center", each slot with a gold face ("gold_coin0N"), a hover glow that is also its click area
// ("coin_glow0N") and a selection light ("coin_light0N"). Dealt so that no coin lies in its own
// slot; a click selects a coin, a click on one of its two ring neighbours (slots 1 and 8 too)
// swaps the two along arcs about the centre. A coin arriving in its own slot turns gold; won once
// all are home. Model objects that are missing are logged once and left out of every fade, hit
// and move. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"
#include "game/minigames/minigame_kit.h"

class cGameObject;
class MinigameL7Coins;

// One slot of the ring. The objects belong to the form's tree (null when the model lacks them).
class CoinSlot {
public:
    // The coin now here is the slot's own.
    bool HoldsOwnCoin() const { return m_coinIndex == m_index; }
    // The gold coin while the slot holds its own coin, otherwise the coin.
    cGameObject* GetFace() const { return HoldsOwnCoin() ? m_goldCoin : m_coin; }
    // `light` picks the selection light, otherwise the hover glow; each fades to `on` over
    // 0.15 s unless it is so already. Switching the light first switches a glow that is on off.
    void SetGlow(bool on, bool light);
    // Hides the other of gold coin and coin at once and fades the face.
    void ShowFace(bool fadeIn);
    // The face is fading, or the coin here is moving.
    bool IsBusy() const;
    bool IsInPlace() const { return !IsBusy() && HoldsOwnCoin(); }

    cMatrix m_homeMatrix;
    cGameObject* m_goldCoin = nullptr;
    cGameObject* m_glow = nullptr;
    cGameObject* m_light = nullptr;
    cGameObject* m_coin = nullptr;
    MinigameL7Coins* m_owner = nullptr;
    std::string m_name;
    bool m_glowOn = false;
    bool m_lightOn = false;
    // The slot's place on the ring, 0..7, and the place whose own coin lies here now.
    int32_t m_index = 0;
    int32_t m_coinIndex = 0;
};

class MinigameL7Coins : public MinigameBase {
public:
    enum : int32_t { kIdle = 0, kSelected = 1, kSwapping = 2, kSettling = 3, kSolved = 4 };
    static constexpr int32_t kSlots = 8;
    static constexpr float kFadeTime = 0.15f;
    static constexpr float kMoveTime = 0.2f;

    MinigameL7Coins(const std::string& name, cGameObject* parent);
    ~MinigameL7Coins() override;

    const char* GetType() const override { return "l7_3_minigame"; }
    // Hover, selection and swaps while idle or selecting; then the base input.
    bool OnInput() override;
    // Fades and moves, the swap's end, the settling faces and the win; then the base update.
    void Update(float dt) override;
    // A new deal when the form was closed; then the base start.
    void Show() override;

    // For each slot the place (0..count-1) whose own coin it is to take, none at its own place:
    // `coins` (the coins now in the slots, by their own places) dealt out one by one on a copy,
    // drawing from `random`, an attempt failing when the last coin is left
    // its own slot; up to 100 attempts, then the fixed deal in which slot N takes coin N + 1
    // round. Fewer than two slots come back as they are.
    static std::vector<int32_t> Deal(const std::vector<int32_t>& coins, const std::function<int()>& random);

    // The object's fade the same way goes on, one the other way turns round, else one starts.
    void SetFade(cGameObject* object, bool fadeIn) { m_fades.Set(object, fadeIn, kFadeTime); }
    bool IsFading(const cGameObject* object) const { return object != nullptr && m_fades.IsFading(object); }
    // A running arc move has the object as its target.
    bool IsMoving(const cGameObject* object) const;
    bool IsSolved() const;

    const std::vector<CoinSlot>& GetSlots() const { return m_slots; }
    const std::vector<cArcMover>& GetArcMoves() const { return m_arcMoves; }
    const cFadeList& GetFades() const { return m_fades; }
    int32_t GetGameState() const { return m_state; }
    int32_t GetSelected() const { return m_selected; }
    int32_t GetPartner() const { return m_partner; }
    int32_t GetHovered() const { return m_hovered; }

private:
    // Lays the coins out as the deal says: each at its slot's home matrix showing its plain face,
    // glow and light faded out.
    void ApplyDeal(const std::vector<int32_t>& deal);
    void Select(int32_t index);
    void ClearHighlights();
    void StartSwap(int32_t a, int32_t b);
    // The slot whose glow the pointer ray hits first; -1 for none.
    int32_t SlotUnderPointer();
    // The centre's position in the space of the coins' local matrices.
    cVector3 ArcCentre(const cGameObject* coin) const;
    cGameObject* FindPart(const std::string& name);

    cGameObject* m_centre = nullptr;
    cFadeList m_fades;
    std::vector<cArcMover> m_arcMoves;
    std::vector<CoinSlot> m_slots;
    // Each place's own coin.
    std::vector<cGameObject*> m_coins;
    int32_t m_state = kIdle;
    int32_t m_selected = -1;
    int32_t m_partner = -1;
    int32_t m_hovered = -1;
    cResourceHandle m_clickSound;
};
