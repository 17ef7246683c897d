// The coin ring: the deal (a derangement on every start after a close, a failed attempt dropped
// whole, the fixed deal after a hundred), selection and neighbour swaps along arcs, gold faces
// fading in at home, input ignored while coins move or faces fade, the win, and a model that
// lacks some of its objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/minigames/minigame_l7_coins.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"glow", -30, -30, 30, 30}};
constexpr float kCentreX = 500.0f;
constexpr float kCentreY = 400.0f;
constexpr float kRadius = 100.0f;
constexpr float kPi = 3.14159265f;
constexpr float kDt = 0.05f;

// Slot n (1..8) lies 22.5 degrees + 45 degrees per slot round the centre: slots 8 and 1 lie
// either side of angle 0.
float SlotAngle(int n) { return kPi / 8.0f + static_cast<float>(n - 1) * kPi / 4.0f; }
float SlotX(int n) { return kCentreX + kRadius * std::cos(SlotAngle(n)); }
float SlotY(int n) { return kCentreY + kRadius * std::sin(SlotAngle(n)); }

// Scaled, so that a coin left with a translation only shows.
std::string ScaledAt(float x, float y, float z)
{
    char text[128];
    std::snprintf(text, sizeof text, " local=\"0.9 0 0 0 0.9 0 0 0 1 %g %g %g\"", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(z));
    return text;
}

// The ring without the parts named in `missing`.
std::string Coins(const std::vector<std::string>& missing = {})
{
    const auto part = [&missing](const std::string& name, const std::string& rest) {
        return std::find(missing.begin(), missing.end(), name) != missing.end() ? std::string()
                                                                              : "<object name=\"" + name + "\"" + rest + "/>";
    };
    std::string xml = part("center", At(kCentreX, kCentreY));
    for (int n = 1; n <= 8; ++n) {
        const std::string digit = std::to_string(n);
        xml += part("coin0" + digit, ScaledAt(SlotX(n), SlotY(n), -5.0f));
        xml += part("gold_coin0" + digit, ScaledAt(SlotX(n), SlotY(n), -6.0f));
        xml += part("coin_glow0" + digit, " collision=\"hits.glow\"" + At(SlotX(n), SlotY(n), -7.0f));
        xml += part("coin_light0" + digit, At(SlotX(n), SlotY(n), -8.0f));
    }
    return xml;
}

float Alpha(cGameObject* object) { return object->GetTransform().m_color[3]; }

// The slot's coin lies on the slot's whole home matrix.
bool OnItsHome(const CoinSlot& slot)
{
    return std::memcmp(&slot.m_coin->GetTransform().m_localMatrix, &slot.m_homeMatrix, sizeof(cMatrix)) == 0;
}

class CoinsTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"show_score"});
    }
    MinigameL7Coins* OpenCoins(const std::string& model = Coins())
    {
        WriteModel("l7_3_minigame", model);
        m_coins = Open<MinigameL7Coins>("l7_3_minigame");
        if (m_coins != nullptr)
            FramesUntil([this] { return m_coins->GetState() == cGameForm::kWorking; });
        return m_coins;
    }
    const CoinSlot& Slot(int n) const { return m_coins->GetSlots().at(static_cast<size_t>(n - 1)); }
    // Which coin (0..7) each slot holds.
    std::vector<int32_t> Arrangement() const
    {
        std::vector<int32_t> coins;
        for (const CoinSlot& slot : m_coins->GetSlots())
            coins.push_back(slot.m_coinIndex);
        return coins;
    }
    // A permutation with no coin at home, every coin on its slot's home matrix showing its plain
    // face, no gold coin shown.
    void ExpectDealt() const
    {
        std::vector<int32_t> coins = Arrangement();
        for (const CoinSlot& slot : m_coins->GetSlots()) {
            EXPECT_NE(slot.m_coinIndex, slot.m_index);
            ASSERT_NE(slot.m_coin, nullptr);
            EXPECT_EQ(slot.m_coin->GetName(), "coin0" + std::to_string(slot.m_coinIndex + 1));
            EXPECT_TRUE(slot.m_coin->IsVisible());
            EXPECT_FALSE(slot.m_goldCoin->IsVisible());
            EXPECT_TRUE(OnItsHome(slot));
        }
        std::sort(coins.begin(), coins.end());
        std::vector<int32_t> all(8);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(coins, all);
    }
    void ClickSlot(int n)
    {
        ClickAt(SlotX(n), SlotY(n), kDt);
        ReleaseButtons();
    }
    // Selects slot a, clicks its neighbour b, and waits for the swap to settle.
    void Swap(int a, int b)
    {
        ClickSlot(a);
        ClickSlot(b);
        EXPECT_TRUE(FramesUntil([this] { return m_coins->GetGameState() == MinigameL7Coins::kIdle ||
                                                m_coins->GetGameState() == MinigameL7Coins::kSolved; },
                                kDt));
    }

    MinigameL7Coins* m_coins = nullptr;
};

}  // namespace

TEST(CoinDealTest, EveryDealIsADerangementAndAFailedAttemptIsDroppedWhole)
{
    std::vector<int32_t> coins(8);
    std::iota(coins.begin(), coins.end(), 0);
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        SeedRandom(seed);
        const std::vector<int32_t> dealt = MinigameL7Coins::Deal(coins, [] { return Rand(); });
        std::vector<int32_t> sorted = dealt;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << seed;
        for (size_t slot = 0; slot < dealt.size(); ++slot)
            ASSERT_NE(dealt[slot], static_cast<int32_t>(slot)) << seed;
        coins = dealt;  // the next deal starts from this one, as a restart does
    }

    // Draws that fill slots 1..7 among coins 1..7 leave coin 8 its own slot in every attempt:
    // the attempts' partial deals are dropped and the fixed deal follows.
    const int draws[] = {1, 0, 1, 0, 1, 1, 0};
    int next = 0, calls = 0;
    std::iota(coins.begin(), coins.end(), 0);
    const std::vector<int32_t> fixed = MinigameL7Coins::Deal(coins, [&] {
        ++calls;
        return draws[next++ % 7];
    });
    EXPECT_EQ(fixed, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(calls, 700);
    EXPECT_EQ(MinigameL7Coins::Deal({0}, [] { return 0; }), (std::vector<int32_t>{0}));
}

TEST_F(CoinsTest, EveryStartAfterASkipAndACloseDealsADerangementWithNoGoldShown)
{
    ASSERT_NE(OpenCoins(), nullptr);
    ExpectDealt();
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kIdle);
    // Glow and light each end fading out.
    for (const CoinSlot& slot : m_coins->GetSlots()) {
        EXPECT_FALSE(slot.m_glowOn);
        EXPECT_FALSE(slot.m_lightOn);
    }
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        m_coins->Skip();
        m_coins->Hide();
        SeedRandom(seed);
        m_coins->Show();
        ExpectDealt();
        if (HasFailure())
            FAIL() << "seed " << seed;
    }
    // Shown again without a close: the arrangement stays.
    const std::vector<int32_t> before = Arrangement();
    m_coins->Show();
    EXPECT_EQ(Arrangement(), before);
}

TEST_F(CoinsTest, NeighbourSwapsFromTheDealBringEveryCoinHomeThenTheGoldFacesSettleAndWin)
{
    ASSERT_NE(OpenCoins(), nullptr);
    bool sawSettling = false;
    // Adjacent swaps, bubble fashion, until every coin is home.
    for (int pass = 0; pass < 8 && !m_coins->IsWon(); ++pass) {
        for (int n = 1; n < 8; ++n) {
            if (Slot(n).m_coinIndex < Slot(n + 1).m_coinIndex)
                continue;
            ClickSlot(n);
            ClickSlot(n + 1);
            // Frames until the swap has put the coins in their slots.
            ASSERT_TRUE(FramesUntil([this] { return m_coins->GetGameState() != MinigameL7Coins::kSwapping; }, kDt));
            for (int k : {n, n + 1}) {
                const CoinSlot& slot = Slot(k);
                EXPECT_TRUE(OnItsHome(slot));
                if (slot.HoldsOwnCoin()) {
                    // Gold fades in over the plain coin, which is hidden.
                    EXPECT_FALSE(slot.m_coin->IsVisible());
                    EXPECT_TRUE(slot.m_goldCoin->IsVisible());
                    EXPECT_LT(Alpha(slot.m_goldCoin), 1.0f);
                    EXPECT_TRUE(slot.IsBusy());
                }
            }
            if (m_coins->GetGameState() == MinigameL7Coins::kSettling) {
                sawSettling = true;
                // A click while the faces fade selects nothing.
                const int other = n == 1 ? 5 : 1;
                ClickSlot(other);
                EXPECT_NE(m_coins->GetGameState(), MinigameL7Coins::kSelected);
                EXPECT_FALSE(Slot(other).m_lightOn);
            }
            ASSERT_TRUE(FramesUntil([this] { return m_coins->GetGameState() == MinigameL7Coins::kIdle ||
                                                    m_coins->GetGameState() == MinigameL7Coins::kSolved; },
                                    kDt));
        }
    }
    EXPECT_TRUE(sawSettling);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSolved);
    EXPECT_TRUE(m_coins->IsWon());
    for (const CoinSlot& slot : m_coins->GetSlots()) {
        EXPECT_TRUE(slot.IsInPlace());
        EXPECT_TRUE(slot.m_goldCoin->IsVisible());
        EXPECT_FLOAT_EQ(Alpha(slot.m_goldCoin), 1.0f);
        EXPECT_FALSE(slot.m_coin->IsVisible());
    }
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l7_3_minigame"}));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(CoinsTest, SlotsOneAndEightSwapAlongTheShortArcAcrossAngleZero)
{
    ASSERT_NE(OpenCoins(), nullptr);
    const std::vector<int32_t> before = Arrangement();
    ClickSlot(1);
    EXPECT_EQ(m_coins->GetSelected(), 0);
    ClickAt(SlotX(8), SlotY(8), kDt);  // the press starts the swap
    ReleaseButtons();
    ASSERT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSwapping);
    EXPECT_EQ(m_coins->GetSelected(), 7);
    EXPECT_EQ(m_coins->GetPartner(), 0);
    ASSERT_EQ(m_coins->GetArcMoves().size(), 2u);
    for (const cArcMover& move : m_coins->GetArcMoves()) {
        const std::vector<cTransformKey>& keys = move.animator.keys;
        ASSERT_GE(keys.size(), 3u);
        EXPECT_FLOAT_EQ(keys.back().time, 0.2f);
        float last = 0.0f;
        for (size_t i = 0; i < keys.size(); ++i) {
            const float angle = std::atan2(keys[i].matrix.m[13] - kCentreY, keys[i].matrix.m[12] - kCentreX);
            // The short way: never round the far side of the ring.
            EXPECT_LE(std::fabs(angle), kPi / 8.0f + 1e-4f) << i;
            EXPECT_NEAR(std::hypot(keys[i].matrix.m[12] - kCentreX, keys[i].matrix.m[13] - kCentreY), kRadius, 1e-2f);
            if (i > 0 && i + 1 < keys.size()) {
                EXPECT_NEAR(std::fabs(angle - last), kPi / 32.0f, 1e-4f) << i;
            }
            last = angle;
        }
    }
    // Nothing reacts while the coins move.
    Point(SlotX(4), SlotY(4));
    Button(true);
    Frame(0.01f);
    ReleaseButtons();
    EXPECT_EQ(m_coins->GetHovered(), -1);
    EXPECT_FALSE(Slot(4).m_glowOn);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSwapping);
    // The "game" command's own sound, then the two clicks'.
    EXPECT_EQ(Plays("show_score"), 3u);
    ASSERT_TRUE(FramesUntil([this] { return m_coins->GetGameState() == MinigameL7Coins::kIdle; }, kDt));
    std::vector<int32_t> expected = before;
    std::swap(expected[0], expected[7]);
    EXPECT_EQ(Arrangement(), expected);
    EXPECT_EQ(m_coins->GetSelected(), -1);
}

TEST_F(CoinsTest, AClickTwoPlacesAwayMovesTheSelectionAndTheSelectedCoinClickedAgainClearsIt)
{
    ASSERT_NE(OpenCoins(), nullptr);
    const std::vector<int32_t> before = Arrangement();
    // Hover lights the glow and asks for the finger.
    Point(SlotX(1), SlotY(1));
    Frame(kDt);
    EXPECT_EQ(m_coins->GetHovered(), 0);
    EXPECT_TRUE(Slot(1).m_glowOn);
    EXPECT_EQ(m_stage.m_cursor.m_cursors.back(), "finger");
    ClickSlot(1);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSelected);
    EXPECT_TRUE(Slot(1).m_lightOn);
    EXPECT_FALSE(Slot(1).m_glowOn);
    // Leaving the selected slot keeps its light.
    Point(-5000.0f, -5000.0f);
    Frame(kDt);
    EXPECT_EQ(m_coins->GetHovered(), -1);
    EXPECT_TRUE(Slot(1).m_lightOn);

    ClickSlot(3);
    EXPECT_EQ(m_coins->GetSelected(), 2);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSelected);
    EXPECT_FALSE(Slot(1).m_lightOn);
    EXPECT_TRUE(Slot(3).m_lightOn);
    EXPECT_EQ(Arrangement(), before);

    ClickSlot(3);
    EXPECT_EQ(m_coins->GetSelected(), -1);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kIdle);
    EXPECT_FALSE(Slot(3).m_lightOn);
    EXPECT_EQ(Arrangement(), before);
    EXPECT_EQ(Plays("show_score"), 1u + 3u);  // the "game" command's, then the clicks'
    // Still under the pointer, it glows again.
    Run(0.5f, kDt);
    EXPECT_TRUE(Slot(3).m_glowOn);
    EXPECT_FLOAT_EQ(Alpha(Slot(3).m_glow), 1.0f);
}

TEST_F(CoinsTest, TwoCoinsAtHomeSwapAsPlainCoinsAndLandOnTheirSlotsWholeMatrices)
{
    ASSERT_NE(OpenCoins(), nullptr);
    // Bubble towards home until two neighbours are home with the game still open.
    int pair = 0;
    for (int pass = 0; pass < 8 && pair == 0 && !m_coins->IsWon(); ++pass) {
        for (int n = 1; n < 8 && pair == 0; ++n) {
            if (Slot(n).m_coinIndex < Slot(n + 1).m_coinIndex)
                continue;
            Swap(n, n + 1);
            for (int k = 1; k < 8 && pair == 0; ++k)
                if (Slot(k).HoldsOwnCoin() && Slot(k + 1).HoldsOwnCoin() && !m_coins->IsWon())
                    pair = k;
        }
    }
    ASSERT_NE(pair, 0) << "the seed gave no two neighbours home before the win";
    ClickSlot(pair);
    ClickAt(SlotX(pair + 1), SlotY(pair + 1), kDt);
    ReleaseButtons();
    // The coins move, not the gold coins.
    for (int k : {pair, pair + 1}) {
        EXPECT_TRUE(Slot(k).m_coin->IsVisible());
        EXPECT_FALSE(Slot(k).m_goldCoin->IsVisible());
    }
    // The exchange waits for the moving coins though the faces (the gold coins) stand still.
    Frame(kDt);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSwapping);
    ASSERT_TRUE(FramesUntil([this] { return m_coins->GetGameState() == MinigameL7Coins::kIdle; }, kDt));
    for (int k : {pair, pair + 1}) {
        const CoinSlot& slot = Slot(k);
        EXPECT_FALSE(slot.HoldsOwnCoin());
        EXPECT_TRUE(slot.m_coin->IsVisible());
        EXPECT_FALSE(slot.m_goldCoin->IsVisible());
        EXPECT_TRUE(OnItsHome(slot));
    }
    EXPECT_FALSE(m_coins->IsWon());
}

TEST_F(CoinsTest, ASkipDuringASwapLeavesNothingMovingOverTheNextDeal)
{
    ASSERT_NE(OpenCoins(), nullptr);
    ClickSlot(4);
    ClickAt(SlotX(5), SlotY(5), kDt);
    ReleaseButtons();
    ASSERT_EQ(m_coins->GetGameState(), MinigameL7Coins::kSwapping);
    m_coins->Skip();
    ASSERT_TRUE(FramesUntil([this] { return m_coins->IsClosed(); }, 0.01f));
    m_coins->Show();
    EXPECT_TRUE(m_coins->GetArcMoves().empty());
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kIdle);
    Run(0.5f, kDt);
    ExpectDealt();
}

TEST_F(CoinsTest, MissingPartsAreLoggedOnceAndLeftOutOfFadesHitsAndMoves)
{
    ASSERT_NE(OpenCoins(Coins({"center", "coin_glow03", "gold_coin05", "coin_light02"})), nullptr);
    for (const char* name : {"\"center\"", "\"coin_glow03\"", "\"gold_coin05\"", "\"coin_light02\""})
        EXPECT_EQ(LogCount(std::string("no ") + name + " in the model"), 1u) << name;
    for (const CoinSlot& slot : m_coins->GetSlots())
        EXPECT_NE(slot.m_coinIndex, slot.m_index);
    // Slot 3 has no click area.
    ClickSlot(3);
    EXPECT_EQ(m_coins->GetGameState(), MinigameL7Coins::kIdle);
    // Slot 2 has no light, yet selects and swaps; without a centre the arc turns about the origin.
    const std::vector<int32_t> before = Arrangement();
    Swap(2, 1);
    std::vector<int32_t> expected = before;
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(Arrangement(), expected);
    EXPECT_FALSE(m_coins->GetFades().IsFading(nullptr));
}
