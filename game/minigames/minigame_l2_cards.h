#pragma once
// The card pairs ("l2_3_minigame"): the form's children "card_..." turn face up when their
// "button" is clicked ("inverted"); cards turned one after the other pair up in click order. A
// pair of equal "id"s stays open ("true" on both, "progress_<found + 1>" on the form); any other
// waits out its "stop" and turns back ("inverse"); a further click ends every "stop" at once. Won
// once every complete pair is found and the last "progress_" has ended: end clip "end", finish
// sound "<name>_win". The bonus-chapter variant ("ce_l2_5_minigame") is the same game on its own
// model. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

class MinigameCard {
public:
    MinigameCard(cGameObject* object, cGameObject* button, int32_t id) : m_object(object), m_button(button), m_id(id) {}

    // Face up ("inverted"); true (an open card stays as it is).
    bool TurnUp();
    // Face down in two steps: "stop" first (false), then, once it has ended, "inverse" (true).
    // True at once for a closed card.
    bool TurnDown();
    void SetMatched();
    // "inverted", "inverse" or "true" plays; a waiting "stop" does not count.
    bool IsBusy() const;

    cGameObject* GetObject() const { return m_object.Get(); }
    cGameObject* GetButton() const { return m_button.Get(); }
    int32_t GetId() const { return m_id; }
    bool IsOpen() const { return m_open; }
    bool IsMatched() const { return m_matched; }
    bool IsClosing() const { return m_closing; }

private:
    cObjectRef<cGameObject> m_object;
    cObjectRef<cGameObject> m_button;
    bool m_open = false;
    bool m_matched = false;
    bool m_closing = false;
    int32_t m_id = 0;
};

class MinigameL2Cards : public MinigameBase {
public:
    MinigameL2Cards(const std::string& name, cGameObject* parent);
    ~MinigameL2Cards() override;

    // A press turns the first card whose button is hit, unless it is open or busy. Never takes
    // the input.
    bool OnInput() override;
    // The base's, the win test, then the pending pairs in click order.
    void Update(float dt) override;
    // The base's start, then "first_inverse" and "progress_1".
    void Show() override;

    const std::vector<MinigameCard>& GetCards() const { return m_cards; }
    size_t GetOpenCount() const { return m_open.size(); }
    int32_t GetMatched() const { return m_matched; }
    int32_t GetPairCount() const { return static_cast<int32_t>(m_cards.size() / 2); }

private:
    std::vector<MinigameCard> m_cards;
    // Indices into the cards; entries 2k and 2k + 1 are the k-th pending pair.
    std::vector<size_t> m_open;
    int32_t m_matched = 0;
    bool m_winReported = false;
    cResourceHandle m_clickSound;
};

class MinigameCeL2Cards : public MinigameL2Cards {
public:
    using MinigameL2Cards::MinigameL2Cards;
    const char* GetType() const override { return "ce_l2_5_minigame"; }
};
