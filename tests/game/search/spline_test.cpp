// The Bezier path's arc-length table: an adaptive polyline of the curve whose lengths are the
// running chord sums, looked up by length with clamped ends, bounded however large the curve.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/search/spline.h"

namespace {

// Evaluates x and y separately at the same t, from the first four points only, so it matches the
// curve just for a spline of a single segment.
cSplinePoint CurvePoint(const cSpline& spline, float t)
{
    const auto& p = spline.points;
    return {cSpline::Evaluate(p[0].x, p[1].x, p[2].x, p[3].x, t), cSpline::Evaluate(p[0].y, p[1].y, p[2].y, p[3].y, t)};
}

float Distance(float ax, float ay, float bx, float by)
{
    return std::hypot(bx - ax, by - ay);
}

// A spline with lengths but no control points: enough for FindInterval, which is checked here
// without BuildLengthTable.
cSpline TableOf(const std::vector<float>& lengths)
{
    cSpline spline;
    for (float length : lengths)
        spline.table.push_back({0.0f, length, length, 0.0f});
    return spline;
}

}  // namespace

// With a and d zero at t = 0.5, b and c each add 3 x 0.125 x 300 = 112.5, which makes the 225
// below; at t = 0 and t = 1 a single weight is left, so the curve starts and ends on its outer
// values.
TEST(SplineTest, EvaluateIsTheCubicBezierOfItsFourValues)
{
    EXPECT_FLOAT_EQ(cSpline::Evaluate(1.0f, 2.0f, 3.0f, 4.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(cSpline::Evaluate(1.0f, 2.0f, 3.0f, 4.0f, 1.0f), 4.0f);
    // (1-t)^3 a + 3t(1-t)^2 b + 3t^2(1-t) c + t^3 d at t = 0.5
    EXPECT_FLOAT_EQ(cSpline::Evaluate(0.0f, 300.0f, 300.0f, 0.0f, 0.5f), 225.0f);
}

TEST(SplineTest, TheLengthTableIsAnAdaptivePolylineOfTheCurve)
{
    cSpline spline;
    spline.points = {{0, 0}, {100, 300}, {400, 300}, {500, 0}};
    spline.BuildLengthTable();
    const auto& table = spline.table;
    ASSERT_GT(table.size(), 10u);
    EXPECT_LE(table.size(), 4097u);
    EXPECT_EQ(table.front().t, 0.0f);
    EXPECT_EQ(table.front().length, 0.0f);
    EXPECT_FLOAT_EQ(table.back().t, 1.0f);
    EXPECT_FLOAT_EQ(table.back().x, 500.0f);
    // The end's y is 0, where a tolerance relative to the value leaves almost no room, so this
    // check takes an absolute one.
    EXPECT_NEAR(table.back().y, 0.0f, 1e-4f);
    for (size_t i = 1; i < table.size(); ++i) {
        const cSpline::cEntry& a = table[i - 1];
        const cSpline::cEntry& b = table[i];
        ASSERT_LT(a.t, b.t) << i;
        EXPECT_NEAR(b.length - a.length, Distance(a.x, a.y, b.x, b.y), 1e-3f) << i;
        // The detour through the interval's middle parameter is at most 0.1.
        const cSplinePoint m = CurvePoint(spline, (a.t + b.t) * 0.5f);
        const float detour = Distance(a.x, a.y, m.x, m.y) + Distance(m.x, m.y, b.x, b.y) - Distance(a.x, a.y, b.x, b.y);
        EXPECT_LE(detour, 0.1f + 1e-3f) << i;
    }
    // A reference length from 100000 equal steps in t, summed in double so that the many tiny
    // chords lose no digits. Chords cut corners, so the coarser table may come out slightly
    // shorter.
    double fine = 0.0;
    cSplinePoint previous = CurvePoint(spline, 0.0f);
    for (int i = 1; i <= 100000; ++i) {
        const cSplinePoint p = CurvePoint(spline, static_cast<float>(i) / 100000.0f);
        fine += Distance(previous.x, previous.y, p.x, p.y);
        previous = p;
    }
    EXPECT_NEAR(table.back().length, fine, 1.0);
}

TEST(SplineTest, PointAtLengthInterpolatesBetweenEntriesAndClampsBothEnds)
{
    cSpline spline;
    spline.points = {{0, 0}, {100, 300}, {400, 300}, {500, 0}};
    spline.BuildLengthTable();
    const auto& table = spline.table;
    const cSplinePoint before = spline.PointAtLength(-50.0f);
    EXPECT_EQ(before.x, 0.0f);
    EXPECT_EQ(before.y, 0.0f);
    const cSplinePoint after = spline.PointAtLength(table.back().length + 50.0f);
    EXPECT_EQ(after.x, table.back().x);
    EXPECT_EQ(after.y, table.back().y);
    const size_t k = table.size() / 2;
    // Half way between two lengths must give the middle of the chord, not the curve's own point at
    // the middle parameter.
    const float u = (table[k].length + table[k + 1].length) * 0.5f;
    const cSplinePoint mid = spline.PointAtLength(u);
    EXPECT_NEAR(mid.x, (table[k].x + table[k + 1].x) * 0.5f, 1e-3f);
    EXPECT_NEAR(mid.y, (table[k].y + table[k + 1].y) * 0.5f, 1e-3f);
    EXPECT_EQ(spline.FindInterval(u), k);
}

TEST(SplineTest, FindIntervalSearchesRisingAndFallingTables)
{
    struct cCase {
        std::vector<float> lengths;
        float u;
        size_t interval;
    };
    // 2.5 lies between entries 2 and 3 of the rising table, but between entries 1 and 2 of the
    // falling one (lengths 3 and 2). A length before the first entry, a single entry and an empty
    // table give interval 0.
    const cCase cases[] = {
        {{0, 1, 2, 3, 4}, 2.5f, 2}, {{0, 1, 2, 3, 4}, 0.0f, 0}, {{0, 1, 2, 3, 4}, -1.0f, 0},
        {{0, 1, 2, 3, 4}, 3.99f, 3}, {{4, 3, 2, 1, 0}, 2.5f, 1}, {{4, 3, 2, 1, 0}, 0.5f, 3},
        {{4, 3, 2, 1, 0}, 5.0f, 0}, {{7}, 3.0f, 0}, {{}, 3.0f, 0},
    };
    for (const cCase& c : cases)
        EXPECT_EQ(TableOf(c.lengths).FindInterval(c.u), c.interval) << c.u << " in " << c.lengths.size() << " entries";
}

TEST(SplineTest, AHugeCurveEndsWithABoundedTable)
{
    // Rounding at this size keeps every detour above 0.1: the split depth bounds the table.
    cSpline spline;
    // Near 1.5e9 neighbouring floats are 128 apart, so a detour of 0.1 cannot be resolved.
    spline.points = {{0, 0}, {3e8f, 9e8f}, {1.2e9f, 9e8f}, {1.5e9f, 0}};
    spline.BuildLengthTable();
    EXPECT_LE(spline.table.size(), 4097u);
    EXPECT_FLOAT_EQ(spline.table.back().t, 1.0f);
    for (size_t i = 1; i < spline.table.size(); ++i)
        ASSERT_GE(spline.table[i].length, spline.table[i - 1].length);

    cSpline two;
    // Seven points make two segments, 0 to 3 and 3 to 6, sharing point 3.
    two.points = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {100, -100}, {200, -100}, {200, 0}};
    two.BuildLengthTable();
    EXPECT_FLOAT_EQ(two.table.back().x, 200.0f);
    EXPECT_FLOAT_EQ(two.table.back().t, 1.0f);
    // The segments meet at point 3, half way in parameter.
    bool joined = false;
    // The comparison is exact: the joint must be an entry of its own, not merely passed nearby.
    for (const cSpline::cEntry& entry : two.table)
        joined = joined || (entry.t == 0.5f && entry.x == 100.0f && entry.y == 0.0f);
    EXPECT_TRUE(joined);
    // Fewer than four points make no segment, so the table holds just the first point.
    cSpline few;
    few.points = {{5, 6}, {7, 8}};
    few.BuildLengthTable();
    ASSERT_EQ(few.table.size(), 1u);
    EXPECT_EQ(few.table[0].x, 5.0f);
}
