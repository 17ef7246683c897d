/*
 * Turns chained Bézier segments into a polyline whose entries carry the length travelled, so that
 * equal steps in length give equal steps along the path. BuildLengthTable must run after the
 * points change; PointAtLength and FindInterval read just the table.
 */
#include "game/search/spline.h"

#include <cmath>

namespace {

float Distance(float ax, float ay, float bx, float by)
{
    return std::hypot(bx - ax, by - ay);
}

}  // namespace

float cSpline::Evaluate(float a, float b, float c, float d, float t)
{
    // [t^3 t^2 t 1] x the Bezier basis x [a b c d]
    const float s = 1.0f - t;
    return s * s * s * a + 3.0f * t * s * s * b + 3.0f * t * t * s * c + t * t * t * d;
}

cSplinePoint cSpline::SegmentPoint(size_t s, float local) const
{
    // The wrap lets a last segment close the path: with 3 points, segment 0 uses points 0, 1, 2
    // and 0.
    const size_t n = points.size();
    const cSplinePoint& a = points[s % n];
    const cSplinePoint& b = points[(s + 1) % n];
    const cSplinePoint& c = points[(s + 2) % n];
    const cSplinePoint& d = points[(s + 3) % n];
    return {Evaluate(a.x, b.x, c.x, d.x, local), Evaluate(a.y, b.y, c.y, d.y, local)};
}

void cSpline::Refine(const cEntry& start, const cEntry& end, size_t s, int depth)
{
    if (depth >= kMaxDepth)
        return;
    // While the table is built, t counts segments. For s = 3 the ends are 1 and 2, so m is 1.5 and
    // the local parameter 0.5.
    const float m = (start.t + end.t) * 0.5f;
    const cSplinePoint p = SegmentPoint(s, m - static_cast<float>(s) / kStep);
    const float err = Distance(end.x, end.y, p.x, p.y) + Distance(p.x, p.y, start.x, start.y) -
                      Distance(end.x, end.y, start.x, start.y);
    // A NaN detour ends here too.
    if (!(err > kMaxDetour))
        return;
    const cEntry middle{m, 0.0f, p.x, p.y};
    Refine(start, middle, s, depth + 1);
    table.push_back(middle);
    Refine(middle, end, s, depth + 1);
}

void cSpline::BuildLengthTable()
{
    table.clear();
    if (points.empty())
        return;
    const cSplinePoint first = SegmentPoint(0, 0.0f);
    table.push_back({0.0f, 0.0f, first.x, first.y});
    // The test means s + 2 < size without unsigned underflow: 7 points give segments at 0 and 3.
    for (size_t s = 0; s + kStep < points.size() + 1; s += kStep) {
        // A copy, because the entries appended by Refine may move the table's storage.
        const cEntry start = table.back();
        const cSplinePoint e = SegmentPoint(s, 1.0f);
        const cEntry end{static_cast<float>(s + kStep) / kStep, 0.0f, e.x, e.y};
        Refine(start, end, s, 0);
        table.push_back(end);
    }
    // The lengths are the polyline's running chord sums, summed once the entries are in place.
    for (size_t i = 1; i < table.size(); ++i)
        table[i].length = table[i - 1].length + Distance(table[i - 1].x, table[i - 1].y, table[i].x, table[i].y);
    // Scaled last, as Refine needs t in segments.
    const float last = table.back().t;
    if (last > 0.0f)
        for (cEntry& entry : table)
            entry.t /= last;
}

size_t cSpline::FindInterval(float u) const
{
    size_t lo = 0;
    size_t hi = table.size();
    if (hi == 0)
        return 0;
    const bool rising = table.back().length >= table.front().length;
    while (hi != lo && hi - lo != 1) {
        const size_t mid = (lo + hi) / 2;
        const float length = table[mid].length;
        if (rising ? u < length : u >= length)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

cSplinePoint cSpline::PointAtLength(float u) const
{
    if (table.empty())
        return {};
    const cEntry& first = table.front();
    const cEntry& last = table.back();
    if (u <= first.length)
        return {first.x, first.y};
    if (u >= last.length)
        return {last.x, last.y};
    const size_t k = FindInterval(u);
    if (k + 1 >= table.size())
        return {last.x, last.y};
    const cEntry& a = table[k];
    const cEntry& b = table[k + 1];
    const float span = b.length - a.length;
    // Coinciding entries have no length between them; the first is taken instead of dividing by
    // zero.
    const float f = span > 0.0f ? (u - a.length) / span : 0.0f;
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}
