/*
 * Decides whether a pick ray meets a shape, and where. Each setter drops the other sources and any
 * held resource reference, so at most one source is attached. HitTest and HitTestPoint first
 * reject by source and bounds, then hand over to the custom shape, the polygon test or a walk over
 * triangles. A walk is BeginTriangles, then NextTriangle until it returns false or the caller
 * stops, then EndTriangles, which must follow every successful begin because model buffers stay
 * locked in between. HitTest stops at the first triangle hit, while HitTestPoint visits them all
 * to find the smallest t.
 */
#include "engine/render/collision_shape.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/resources/resource_manager.h"

namespace {

constexpr float kPlaneEpsilon = 0.0001f;
constexpr float kDetEpsilon = 0.00001f;
constexpr float kFarDistance = 100000.0f;

cVector3 ReadPoint(const uint8_t* p)
{
    // The address may lie inside an interleaved vertex, so the bytes are copied out instead of
    // being read through a cast pointer.
    cVector3 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

bool IsWithin(float value, float low, float high)
{
    // A NaN value fails these comparisons too, so it counts as outside.
    return low <= value && value <= high && low <= high;
}

// Finds the point on the triangle's plane, then solves hit - p0 = beta * (p1 - p0) + gamma * (p2 -
// p0) in two dimensions. Example: triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,-1)
// along (0,0,2) give k = 2, t = 0.5, and beta = gamma = 0.25, a hit.
bool IntersectTriangle(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cRay& ray)
{
    cVector3 n = Cross(p1 - p0, p2 - p0);
    float d = -Dot(n, p0);
    const float length = n.Length();
    // A triangle with almost no area keeps its tiny normal, which avoids a division by zero here.
    if (length >= kPlaneEpsilon) {
        n /= length;
        d /= length;
    }
    const float k = Dot(n, ray.m_direction);
    if (std::fabs(k) < kPlaneEpsilon)
        return false;
    const float t = -(Dot(n, ray.m_origin) + d) / k;
    if (t <= 0.0f)
        return false;
    const cVector3 hit = ray.m_origin + ray.m_direction * t;

    // Project onto the two axes other than the dominant one of the normal.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Dropping the axis where the normal is largest keeps the flattened triangle from collapsing
    // to a line; a triangle facing along x would have no area if y or z were dropped.
    const float m = std::max(std::max(ax, ay), az);
    const cVector3 pv = hit - p0, bv = p1 - p0, cv = p2 - p0;
    float p[2], b[2], c[2];
    if (std::fabs(m - ax) < kPlaneEpsilon) {
        p[0] = pv.y, p[1] = pv.z, b[0] = bv.y, b[1] = bv.z, c[0] = cv.y, c[1] = cv.z;
    } else if (std::fabs(m - ay) < kPlaneEpsilon) {
        p[0] = pv.x, p[1] = pv.z, b[0] = bv.x, b[1] = bv.z, c[0] = cv.x, c[1] = cv.z;
    } else {
        p[0] = pv.x, p[1] = pv.y, b[0] = bv.x, b[1] = bv.y, c[0] = cv.x, c[1] = cv.y;
    }

    float beta, gamma;
    // With b[0] near zero the first equation holds gamma alone, and dividing by b[0] in the other
    // branch would blow up. The negated range tests also reject a NaN gamma, such as 0/0.
    if (std::fabs(b[0]) < kPlaneEpsilon) {
        gamma = p[0] / c[0];
        if (!(gamma >= 0.0f && gamma <= 1.0f))
            return false;
        beta = (p[1] - gamma * c[1]) / b[1];
    } else {
        gamma = (b[0] * p[1] - b[1] * p[0]) / (b[0] * c[1] - b[1] * c[0]);
        if (!(gamma >= 0.0f && gamma <= 1.0f))
            return false;
        beta = (p[0] - gamma * c[0]) / b[0];
    }
    return beta >= 0.0f && beta + gamma <= 1.0f;
}

// Solves the two line equations by determinants, with h as the common divisor; h near zero means
// the lines are parallel in x-y. Example: origin (0,0,1.5), direction (1,0,0) and edge (2,-1) to
// (2,1) give h = 2, crossing (2,0) and distance sqrt(4 + 2.25) = 2.5.
bool IntersectEdgeXY(const cRay& ray, const cVector3& a, const cVector3& b, float& distance)
{
    const float dx = ray.m_direction.x, dy = ray.m_direction.y;
    const float ox = ray.m_origin.x, oy = ray.m_origin.y;
    const float h = dy * (a.x - b.x) + dx * (b.y - a.y);
    if (std::fabs(h) < kDetEpsilon)
        return false;
    const float o = dx * oy - ox * dy;
    const float r = b.x * a.y - a.x * b.y;
    const float x = (-dx * r - (a.x - b.x) * o) / h;
    const float y = ((b.y - a.y) * o - dy * r) / h;
    if (!IsWithin(x, std::min(a.x, b.x), std::max(a.x, b.x)) || !IsWithin(y, std::min(a.y, b.y), std::max(a.y, b.y)))
        return false;
    distance = cVector3{x - ox, y - oy, -ray.m_origin.z}.Length();
    return true;
}

bool IntersectTriangleT(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cRay& ray, float& t)
{
    const cVector3 e1 = p1 - p0, e2 = p2 - p0;
    const cVector3 p = Cross(ray.m_direction, e2);
    const float det = Dot(e1, p);
    // Both signs of the determinant are accepted, so the triangle is hit from either side. u and v
    // are the weights of e1 and e2, and each is range-checked before t is computed.
    if (det <= -kDetEpsilon || det >= kDetEpsilon) {
        const float inv = 1.0f / det;
        const cVector3 s = ray.m_origin - p0;
        const float u = Dot(s, p) * inv;
        if (!(u >= 0.0f && u <= 1.0f))
            return false;
        const cVector3 q = Cross(s, e1);
        const float v = Dot(ray.m_direction, q) * inv;
        if (!(v >= 0.0f && u + v <= 1.0f))
            return false;
        t = Dot(e2, q) * inv;
        return true;
    }
    float best = kFarDistance;
    bool hit = false;
    const cVector3* edges[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p0, &p2}};
    for (const auto& edge : edges) {
        float distance = 0.0f;
        if (IntersectEdgeXY(ray, *edge[0], *edge[1], distance)) {
            hit = true;
            best = std::min(best, distance);
        }
    }
    // On a miss t keeps the caller's value.
    if (hit)
        t = best;
    return hit;
}

// ---- cCollisionShape ---------------------------------------------------------------------------

cCollisionShape::~cCollisionShape()
{
    ReleaseModel();
}

void cCollisionShape::ReleaseModel()
{
    // Clearing the pointer after the release lets the setters and the destructor call this in any
    // order without giving the reference back twice.
    if (m_model != nullptr) {
        ReleaseResource(m_model);
        m_model = nullptr;
    }
}

void cCollisionShape::SetCustom(cCustomShape* shape)
{
    ReleaseModel();
    m_hasPart = false;
    m_part = cCollisionPart{};
    m_instance = nullptr;
    m_custom = shape;
}

void cCollisionShape::SetPartData(const cCollisionPart& part)
{
    // m_part is not reset before the copy, so passing this shape's own GetPart() keeps its data.
    ReleaseModel();
    m_instance = nullptr;
    m_custom = nullptr;
    m_part = part;
    m_hasPart = true;
}

bool cCollisionShape::EarlyOut(const cRay& ray) const
{
    // The source check comes first because a shape without a source has only an empty box to test.
    if (!HasSource())
        return true;
    return !GetBounds().HitByRay(ray);
}

bool cCollisionShape::HitTest(const cRay& ray) const
{
    if (EarlyOut(ray))
        return false;
    if (m_custom != nullptr)
        return m_custom->HitTest(ray);
    // A polygon's points are one outline, not a list of triangles, so it must not reach the
    // walker, which would take them in threes.
    if (m_hasPart && m_part.kind == cCollisionPart::kPolygon) {
        float t = 0.0f;
        return IntersectRayPolygon(m_part.points.data(), static_cast<int>(m_part.points.size()), ray, t);
    }
    cTriangleWalker walker;
    if (!BeginTriangles(walker))
        return false;
    bool hit = false;
    const uint8_t* corners[3];
    // hit is tested first, so nothing more is read after a hit, and leaving the loop instead of
    // returning lets EndTriangles run.
    while (!hit && NextTriangle(walker, corners))
        hit = IntersectTriangle(ReadPoint(corners[0]), ReadPoint(corners[1]), ReadPoint(corners[2]), ray);
    EndTriangles(walker);
    return hit;
}

bool cCollisionShape::HitTestPoint(const cRay& ray, cVector3& point) const
{
    // This return comes before point is written, so the caller's value stays as it was.
    if (EarlyOut(ray))
        return false;
    if (m_custom != nullptr)
        return m_custom->HitTestPoint(ray, point);
    if (m_hasPart && m_part.kind == cCollisionPart::kPolygon) {
        float t = 0.0f;
        const bool hit =
            IntersectRayPolygon(m_part.points.data(), static_cast<int>(m_part.points.size()), ray, t);
        point = ray.m_origin + ray.m_direction * t;
        return hit;
    }
    float best = kFarDistance;
    bool hit = false;
    cTriangleWalker walker;
    if (BeginTriangles(walker)) {
        const uint8_t* corners[3];
        while (NextTriangle(walker, corners)) {
            float t = 0.0f;
            if (IntersectTriangleT(ReadPoint(corners[0]), ReadPoint(corners[1]), ReadPoint(corners[2]), ray, t)) {
                hit = true;
                if (t < best)
                    best = t;
            }
        }
        EndTriangles(walker);
    }
    const float length = ray.m_direction.Length();
    // A zero direction is left undivided, and the point then falls on the ray's origin.
    const cVector3 unit = length > 0.0f ? ray.m_direction / length : ray.m_direction;
    point = ray.m_origin + unit * best;
    return hit;
}

bool cCollisionShape::GetPolygon(std::vector<const cVector3*>& points) const
{
    points.clear();
    if (m_hasPart && m_part.kind == cCollisionPart::kPolygon) {
        // These addresses point into m_part and stop being valid when another source is set.
        for (const cVector3& p : m_part.points)
            points.push_back(&p);
        return true;
    }
    cTriangleWalker walker;
    if (!BeginTriangles(walker))
        return true;
    const uint8_t* corners[3];
    while (NextTriangle(walker, corners))
        for (const uint8_t* corner : corners)
            points.push_back(reinterpret_cast<const cVector3*>(corner));
    EndTriangles(walker);
    return true;
}

bool cCollisionShape::NextTriangle(cTriangleWalker& walker, const uint8_t* corners[3]) const
{
    while (walker.trianglesLeft > 0) {
        --walker.trianglesLeft;
        // Without indices, base itself moves on three vertices per triangle: at stride 32 the
        // corners sit at 0, 32 and 64, and base advances by 96. With indices, base stays put and
        // only the index pointer moves.
        if (walker.indices == nullptr) {
            for (int i = 0; i < 3; ++i)
                corners[i] = walker.base + static_cast<size_t>(i) * walker.stride;
            walker.base += static_cast<size_t>(3) * walker.stride;
            return true;
        }
        const uint16_t* index = walker.indices;
        walker.indices += 3;
        // A skipped triangle has already been counted off, so the loop still ends.
        if (index[0] >= walker.vertexCount || index[1] >= walker.vertexCount || index[2] >= walker.vertexCount)
            continue;  // never read outside the locked range; loaders refuse such data already
        for (int i = 0; i < 3; ++i)
            corners[i] = walker.base + static_cast<size_t>(index[i]) * walker.stride;
        return true;
    }
    return false;
}

// ---- sources -----------------------------------------------------------------------------------

void cCollisionShape::SetModel(cModelInstance* instance)
{
    ReleaseModel();
    m_hasPart = false;
    m_part = cCollisionPart{};
    m_custom = nullptr;
    // Only the instance is stored; its mesh node is looked up again at each query.
    m_instance = instance;
}

bool cCollisionShape::HasSource() const
{
    return m_hasPart || m_custom != nullptr || HasInstanceNode();
}

cBoundingBox cCollisionShape::GetBounds() const
{
    if (m_custom != nullptr)
        return m_custom->GetBounds();
    if (m_hasPart)
        return m_part.bounds;
    return InstanceBounds();
}

bool cCollisionShape::BeginTriangles(cTriangleWalker& walker) const
{
    walker = cTriangleWalker{};
    if (m_hasPart) {
        walker.base = reinterpret_cast<const uint8_t*>(m_part.points.data());
        walker.stride = sizeof(cVector3);
        walker.vertexCount = static_cast<uint32_t>(m_part.points.size());
        if (!m_part.indices.empty()) {
            walker.indices = m_part.indices.data();
            walker.trianglesLeft = static_cast<uint32_t>(m_part.indices.size() / 3);
        } else {
            // Leftover points are ignored: 7 points make 2 triangles.
            walker.trianglesLeft = walker.vertexCount / 3;
        }
        // An empty point list may have a null data pointer, which is reported as nothing to walk.
        return walker.base != nullptr;
    }
    return BeginInstanceTriangles(walker);
}

void cCollisionShape::EndTriangles(cTriangleWalker& walker) const
{
    if (walker.lockedInstance)
        EndInstanceTriangles(walker);
    // The reset also clears lockedInstance, so a second call unlocks nothing.
    walker = cTriangleWalker{};
}
