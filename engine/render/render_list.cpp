/*
 * Turns an object tree into a sorted run of draw calls. Render empties the list, notes the device
 * lighting in m_lighting, resets the scene lights, hands over to DrawTree and puts the lighting
 * back. DrawTree collects, enables the scene lights, sorts with DrawsBefore and then draws, so the
 * order of collection does not decide the order on screen.
 */
#include "engine/render/render_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/object_manager_host.h"
#include "engine/render/transform_node.h"

cRenderList::cRenderList()
{
    m_items.reserve(50000);
}

namespace {

// World z; a NaN (a broken matrix) counts as nearest, so the order stays a strict weak ordering
// that the sort can rely on.
float DepthKey(cRenderOwner* object)
{
    // Element 14 is row 3, column 2 of the row-major matrix, the z of the translation.
    const float z = object->GetTransform().m_worldMatrix.m[14];
    return std::isnan(z) ? -std::numeric_limits<float>::infinity() : z;
}

} // namespace

bool cRenderList::DrawsBefore(const cRenderItem& a, const cRenderItem& b)
{
    const int32_t sortA = a.object->GetSort(), sortB = b.object->GetSort();
    if (sortA != sortB)
        return sortA < sortB;
    // kOpaque is the top bit, so an opaque item's flags compare larger than 0 and put it first.
    if (a.flags != b.flags)
        return a.flags > b.flags;
    // With equal sort and flags, z 30 draws before z 10, and a NaN, keyed as minus infinity, draws
    // last.
    return DepthKey(a.object) > DepthKey(b.object);
}

void cRenderList::Render(cRenderOwner* root)
{
    m_items.clear();
    cGraphics* graphics = GetGraphics();
    // Read before DrawTree, which may leave the device switched to whatever its last item wanted.
    m_lighting = graphics->GetLighting();
    GetObjectManagerHost().ResetSceneLights();
    DrawTree(root, m_items, nullptr);
    graphics->SetLighting(m_lighting);
}

void cRenderList::DrawTree(cRenderOwner* root, std::vector<cRenderItem>& items, cCamera* camera)
{
    if (root != nullptr)
        root->CollectDrawItems(items, camera);
    const bool lights = GetObjectManagerHost().EnableSceneLights() > 0;
    std::sort(items.begin(), items.end(), DrawsBefore);
    cGraphics* graphics = GetGraphics();
    bool lighting = graphics->GetLighting();
    // Starts null, so the first item with a camera applies it. Sorting can interleave cameras:
    // items with A, B, A cause three Apply calls, and an item without one draws with the camera
    // applied last.
    const cCamera* applied = nullptr;
    for (const cRenderItem& item : items) {
        if (item.camera != nullptr && item.camera != applied) {
            item.camera->Apply();
            applied = item.camera;
        }
        if (m_lighting) {
            // Lit only when the object asks for it and some scene light is on.
            const bool wanted = (item.object->GetDrawFlags() & cRenderOwner::kDrawLightRec) != 0 && lights;
            if (wanted != lighting) {
                lighting = wanted;
                graphics->SetLighting(lighting);
            }
        }
        item.object->Draw();
    }
}
