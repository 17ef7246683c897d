// Collision shapes taken from gscene resources.

#include "engine/core/log.h"
#include "engine/render/collision_shape.h"
#include "engine/render/gscene.h"
#include "engine/resources/resource_manager.h"

namespace {

// The shape's points and its 16-bit indices (the record's further pair, a range of section 6
// counted from the shape's first point). False, logged, when an index leaves the points.
bool ResolvePart(const cGSceneData& data, const cGSceneCollisionShape& shape, const std::string& name,
                 cCollisionPart& part)
{
    part.kind = shape.kind;
    part.bounds = cBoundingBox(shape.boundsMin, shape.boundsMax);
    const cGSceneRange points = shape.points;
    // The range is checked against the scene's array before copying, since the iterators below do
    // no bounds check of their own.
    if (points.end > data.vectors3.size()) {
        ENGINE_LOG(2, "collision shape %s: points outside the scene", name.c_str());
        return false;
    }
    part.points.assign(data.vectors3.begin() + points.first, data.vectors3.begin() + points.first + points.Size());
    const cGSceneRange indices{shape.extra[0], shape.extra[1]};
    // A part without indices is valid; BeginTriangles then takes its points three at a time.
    if (indices.IsEmpty())
        return true;
    if (indices.end > data.values16.size()) {
        ENGINE_LOG(2, "collision shape %s: indices outside the scene", name.c_str());
        return false;
    }
    part.indices.assign(data.values16.begin() + indices.first, data.values16.begin() + indices.end);
    // Indices count from the shape's first point, so the limit is the copied point count and not
    // the scene's: with 4 points, 0 to 3 pass and 4 refuses the whole part.
    for (uint16_t index : part.indices)
        if (index >= part.points.size()) {
            ENGINE_LOG(2, "collision shape %s: index %u past its %zu points", name.c_str(), index,
                       part.points.size());
            return false;
        }
    return true;
}

}  // namespace

void cCollisionShape::SetPart(const std::string& name)
{
    // Everything is cleared before the lookup, so any failure below leaves the shape without a
    // part instead of with the previous one.
    ReleaseModel();
    m_instance = nullptr;
    m_custom = nullptr;
    m_hasPart = false;
    m_part = cCollisionPart{};
    if (name.empty())
        return;
    const size_t dot = name.find('.');
    // Only the first dot splits: "crate.lid.top" gives model "crate" and part "lid.top".
    const std::string modelName = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string partName = dot == std::string::npos ? std::string("dummy") : name.substr(dot + 1);
    cGSceneResource* scene = FindGSceneResource(modelName);
    // Stored before the part is looked up, so ReleaseModel gives the reference back even when no
    // part is found.
    m_model = scene;
    const cGSceneData* data = scene != nullptr ? scene->GetData() : nullptr;
    const cGSceneCollisionShape* shape = data != nullptr ? data->FindCollisionShape(partName) : nullptr;
    if (shape == nullptr)
        return;
    cCollisionPart part;
    // Resolving into a local keeps a half-filled part out of m_part when a check fails.
    if (ResolvePart(*data, *shape, name, part)) {
        m_part = std::move(part);
        m_hasPart = true;
    }
}
