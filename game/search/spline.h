#pragma once
// A path of cubic Bézier segments in the plane with an arc-length table, so that a point can be
// found by the distance travelled along it. Segment k uses the control points 3k .. 3k + 3 (the
// segments share their end points; indices wrap around the point list). The table is an
// adaptive polyline: each interval is split at its middle parameter until the detour through the
// middle is at most 0.1 units, at most 12 times, so a segment holds at most 4096 entries however
// long or bent it is.

#include <cstddef>
#include <vector>

struct cSplinePoint {
    float x = 0.0f;
    float y = 0.0f;
};

class cSpline {
public:
    struct cEntry {
        float t = 0.0f;       // 0 at the first point, 1 at the last
        float length = 0.0f;  // the polyline's length up to this entry
        float x = 0.0f;
        float y = 0.0f;
    };

    static constexpr int kStep = 3;
    static constexpr float kMaxDetour = 0.1f;
    static constexpr int kMaxDepth = 12;

    // One coordinate of the cubic with control values a..d at t.
    static float Evaluate(float a, float b, float c, float d, float t);

    // Rebuilds the table from the points: segments start at points 0, 3, 6, ... below the point
    // count minus 2, so fewer than 3 points give the first point only (no entry without points).
    void BuildLengthTable();
    // The point at a length along the table, linear between its entries; clamped to the first
    // and last entries. (0, 0) for an empty table.
    cSplinePoint PointAtLength(float u) const;
    // The entry at which the interval holding u starts, by binary search over the lengths
    // (rising or falling); 0 for a table of one entry or none.
    size_t FindInterval(float u) const;

    std::vector<cSplinePoint> points;
    std::vector<cEntry> table;

private:
    // The segment starting at point `s`, at its local parameter 0..1.
    cSplinePoint SegmentPoint(size_t s, float local) const;
    // Appends the entries strictly between `start` and `end` (in parameter order), splitting at
    // the middle parameter while the detour is above kMaxDetour and `depth` allows.
    void Refine(const cEntry& start, const cEntry& end, size_t s, int depth);
};
