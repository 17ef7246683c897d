// The keys of a found item's flight: two pulses, then 19 keys along the bend to the line, timed
// by the path's length (easing in, full speed, slowing down), turning, shrinking and fading near
// the line; and the paths that make no flight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/math.h"
#include "game/search/found_item_flight.h"

namespace {

constexpr float kThirty = 0.5235988f;

float RowLength(const cMatrix& m, int row)
{
    return std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] + m.m[4 * row + 2] * m.m[4 * row + 2]);
}

cMatrix At(float x, float y, float z)
{
    cMatrix m;
    m.MakeTranslation({x, y, z});
    return m;
}

// The seconds from one path key to the next at the share u of a path D long: 600 units a second,
// eased in over min(100, D - 200), slowed to a fifth over the last 200.
float ExpectedInterval(float d, float u)
{
    float v = 1.0f;
    const float travelled = u * d;
    if (travelled < std::min(100.0f, d - 200.0f))
        v = travelled / std::min(100.0f, d - 200.0f);
    if (travelled > d - 200.0f)
        v = std::max(0.2f, 1.0f - (travelled - (d - 200.0f)) / 200.0f);
    return d / (600.0f * v) / 20.0f;
}

float PathLength(float fromX, float fromY, float toX, float toY, float& turn)
{
    cSpline path;
    EXPECT_TRUE(cFoundItemFlight::MakePath({fromX, fromY}, {toX, toY}, path, turn));
    return path.table.back().length;
}

}  // namespace

TEST(FlightKeysTest, TwoPulsesThenNineteenKeysToTheLineTimedByThePath)
{
    cMatrix start = At(700.0f, 300.0f, -10.0f);
    std::vector<cTransformKey> keys;
    float strike = 0.0f;
    ASSERT_TRUE(cFoundItemFlight::BuildKeys(start, 200.0f, -300.0f, keys, strike));
    ASSERT_EQ(keys.size(), 24u);

    cMatrix s = start;
    s.m[14] = -1530.0f;
    cMatrix pulse = s;
    pulse.ScaleRows({1.5f, 1.5f, 0.0f});
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(keys[i].time, 0.25f * i);
        for (int e = 0; e < 16; ++e)
            EXPECT_FLOAT_EQ(keys[i].matrix.m[e], (i % 2 == 0 ? s : pulse).m[e]) << i << " " << e;
        EXPECT_EQ(keys[i].colour.a, 1.0f);
    }

    float turn = 0.0f;
    const float d = PathLength(700.0f, 300.0f, 200.0f, -300.0f, turn);
    EXPECT_FLOAT_EQ(turn, kThirty);
    for (int i = 1; i <= 19; ++i) {
        const cTransformKey& key = keys[4 + i];
        EXPECT_NEAR(key.time - keys[3 + i].time, ExpectedInterval(d, i / 19.0f), 1e-4f) << "path key " << i;
        EXPECT_EQ(key.matrix.m[14], -1530.0f);
    }
    EXPECT_FLOAT_EQ(strike, keys[4 + 18].time);

    // Far from the line: whole, opaque, a little turned.
    const cTransformKey& first = keys[5];
    EXPECT_NEAR(RowLength(first.matrix, 0), 1.0f, 1e-5f);
    EXPECT_EQ(first.colour.a, 1.0f);
    // On the line: a tenth, transparent, turned by +30 degrees.
    const cTransformKey& last = keys.back();
    EXPECT_NEAR(last.matrix.m[12], 200.0f, 1e-3f);
    EXPECT_NEAR(last.matrix.m[13], -300.0f, 1e-3f);
    EXPECT_NEAR(RowLength(last.matrix, 0), 0.1f, 1e-5f);
    EXPECT_NEAR(RowLength(last.matrix, 1), 0.1f, 1e-5f);
    EXPECT_NEAR(RowLength(last.matrix, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(last.colour.a, 0.0f, 1e-6f);
    cMatrix turned;
    turned.MakeRotationZ(kThirty);
    EXPECT_NEAR(last.matrix.m[0], 0.1f * turned.m[0], 1e-5f);
    EXPECT_NEAR(last.matrix.m[1], 0.1f * turned.m[1], 1e-5f);
}

TEST(FlightKeysTest, ShortPathsEaseInOverLessOrSlowFromTheFirstKey)
{
    struct cCase {
        float toY;
        float minLength;
        float maxLength;
    };
    // From x 300 (the left half) straight down: near 250 and near 150 units.
    for (const cCase& c : {cCase{70.0f, 200.0f, 300.0f}, cCase{160.0f, 0.0f, 200.0f}}) {
        std::vector<cTransformKey> keys;
        float strike = 0.0f;
        ASSERT_TRUE(cFoundItemFlight::BuildKeys(At(300.0f, 300.0f, 0.0f), 300.0f, c.toY, keys, strike));
        ASSERT_EQ(keys.size(), 24u);
        float turn = 0.0f;
        const float d = PathLength(300.0f, 300.0f, 300.0f, c.toY, turn);
        EXPECT_GT(d, c.minLength);
        EXPECT_LT(d, c.maxLength);
        for (int i = 1; i <= 19; ++i)
            EXPECT_NEAR(keys[4 + i].time - keys[3 + i].time, ExpectedInterval(d, i / 19.0f), 1e-4f) << d << " key " << i;
    }
}

TEST(FlightKeysTest, TheBendAndTheTurnChangeSidesWithTheStart)
{
    // Both straight down by 400: from the right half the path bends to -x and turns +30 degrees,
    // from the left half to +x and -30 degrees.
    for (const float x : {700.0f, 300.0f}) {
        std::vector<cTransformKey> keys;
        float strike = 0.0f;
        ASSERT_TRUE(cFoundItemFlight::BuildKeys(At(x, 500.0f, 0.0f), x, 100.0f, keys, strike));
        const float middle = keys[4 + 10].matrix.m[12];
        cMatrix turned;
        turned.MakeRotationZ(x >= 512.0f ? kThirty : -kThirty);
        if (x >= 512.0f)
            EXPECT_LT(middle, x - 10.0f);
        else
            EXPECT_GT(middle, x + 10.0f);
        EXPECT_NEAR(keys.back().matrix.m[1], 0.1f * turned.m[1], 1e-5f) << x;
    }
}

TEST(FlightKeysTest, APathOfNoLengthOnlyPulsesAndStrikesAtOneSecond)
{
    std::vector<cTransformKey> keys;
    float strike = 0.0f;
    ASSERT_TRUE(cFoundItemFlight::BuildKeys(At(200.0f, -300.0f, 0.0f), 200.0f, -300.0f, keys, strike));
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(strike, 1.0f);
    for (const cTransformKey& key : keys)
        for (float e : key.matrix.m)
            EXPECT_TRUE(std::isfinite(e));
}

TEST(FlightKeysTest, AStartOutOfReachMakesNoKeys)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const cMatrix& start : {At(1e7f, 300.0f, 0.0f), At(nan, 300.0f, 0.0f), At(300.0f, inf, 0.0f)}) {
        std::vector<cTransformKey> keys{{0.0f, kIdentityMatrix}};
        float strike = 3.0f;
        EXPECT_FALSE(cFoundItemFlight::BuildKeys(start, 200.0f, -300.0f, keys, strike));
        EXPECT_EQ(keys.size(), 1u);
        EXPECT_EQ(strike, 3.0f);
    }
    std::vector<cTransformKey> keys;
    float strike = 0.0f;
    EXPECT_FALSE(cFoundItemFlight::BuildKeys(At(300.0f, 300.0f, 0.0f), 2e6f, -300.0f, keys, strike));
}
