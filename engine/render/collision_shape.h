#pragma once
// Whether a pick segment touches an object. A shape takes its geometry from one source at a
// time: a collision shape of a gscene resource, a model instance's mesh node, or a custom shape
// supplied by the owner. Pick segments are rays whose direction spans the whole segment.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

class cModelInstance;
class cResource;

// Geometry supplied by an owner (the animated text object is one). Not owned by the shape.
class cCustomShape {
public:
    virtual ~cCustomShape() = default;
    virtual cBoundingBox GetBounds() = 0;
    virtual bool HitTest(const cRay& ray) = 0;
    virtual bool HitTestPoint(const cRay& ray, cVector3& point) = 0;
};

// A gscene collision shape resolved for testing: its points and 16-bit indices (relative to
// the first point), both checked against each other when the part is taken.
struct cCollisionPart {
    enum : uint32_t { kPolygon = 3 };

    uint32_t kind = 0;
    cBoundingBox bounds;
    std::vector<cVector3> points;
    std::vector<uint16_t> indices;
};

// low <= value <= high, and false when low > high.
bool IsWithin(float value, float low, float high);
// Segment against triangle by its plane: parallel (|n . direction| < 0.0001) and t <= 0 miss;
// edges and vertices hit. No upper limit on t.
bool IntersectTriangle(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cRay& ray);
// The determinant form; t is in units of the direction and its sign is not tested. A segment
// parallel to the triangle is tested against its edges in the x-y plane, t then a distance.
bool IntersectTriangleT(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cRay& ray, float& t);
// Crossing of the segment's x-y line with edge a-b (inclusive); distance from the origin to the
// crossing point taken at z = 0.
bool IntersectEdgeXY(const cRay& ray, const cVector3& a, const cVector3& b, float& distance);

class cCollisionShape {
public:
    cCollisionShape() = default;
    ~cCollisionShape();
    cCollisionShape(const cCollisionShape&) = delete;
    cCollisionShape& operator=(const cCollisionShape&) = delete;

    // "model.part" (split at the first "."), or "model" for the part "dummy"; the gscene of the
    // model name stays referenced while the shape holds it. An unknown part leaves no part; one
    // whose indices leave its points is refused (logged). An empty name clears every source and
    // the reference.
    void SetPart(const std::string& name);
    // The instance is not owned; it must outlive its use here.
    void SetModel(cModelInstance* instance);
    // The shape is not owned.
    void SetCustom(cCustomShape* shape);
    // Takes an already resolved part (no gscene reference held); for owners with their own data.
    void SetPartData(const cCollisionPart& part);

    bool HasSource() const;
    // Callers ask only when a source is attached; an empty box otherwise.
    cBoundingBox GetBounds() const;
    bool HitTest(const cRay& ray) const;
    // On no hit the point is 100000 units along the unit direction and the result false.
    bool HitTestPoint(const cRay& ray, cVector3& point) const;
    // Polygon part: one pointer per point; otherwise three per triangle in walk order. Pointers
    // into the source's data: for a model instance into its buffer memory, read after the locks
    // are released. Always true.
    bool GetPolygon(std::vector<const cVector3*>& points) const;

    const cCollisionPart* GetPart() const { return m_hasPart ? &m_part : nullptr; }
    cModelInstance* GetModelInstance() const { return m_instance; }
    cCustomShape* GetCustom() const { return m_custom; }

private:
    struct cTriangleWalker {
        const uint8_t* base = nullptr;
        uint32_t stride = 0;
        const uint16_t* indices = nullptr;
        uint32_t trianglesLeft = 0;
        uint32_t vertexCount = 0;  // bounds every index read
        bool lockedInstance = false;
    };

    bool EarlyOut(const cRay& ray) const;
    bool BeginTriangles(cTriangleWalker& walker) const;
    // Reads the next triangle's points by value; false when the walk is done.
    bool NextTriangle(cTriangleWalker& walker, const uint8_t* corners[3]) const;
    void EndTriangles(cTriangleWalker& walker) const;
    void ReleaseModel();
    // The model-instance source (collision_shape_model.cpp).
    bool HasInstanceNode() const;
    cBoundingBox InstanceBounds() const;
    bool BeginInstanceTriangles(cTriangleWalker& walker) const;
    void EndInstanceTriangles(cTriangleWalker& walker) const;

    cResource* m_model = nullptr;  // one reference held
    cCollisionPart m_part;
    bool m_hasPart = false;
    cModelInstance* m_instance = nullptr;
    cCustomShape* m_custom = nullptr;
};
