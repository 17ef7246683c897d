#pragma once
// What the puzzle scenes are made of, for the puzzle tests and the game's own: collision
// rectangles as a gscene of named polygons, clip tracks as a gscene of motion tracks, and the
// scene-description snippets that place an object and give it a clip.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gscene.h"
#include "tests/engine/render/gscene_test_support.h"

// A named rectangle in the x-y plane (z 0) of the object that uses it as its collision shape.
struct cHitRect {
    std::string name;
    float left;
    float bottom;
    float right;
    float top;
};

// A gscene holding the rectangles as collision polygons, each named as given.
inline std::string HitRectBytes(const std::vector<cHitRect>& rects)
{
    cGSceneBytes bytes;
    uint32_t first = 0;
    for (const cHitRect& r : rects) {
        for (const cVector3& p : {cVector3{r.left, r.bottom, 0}, cVector3{r.right, r.bottom, 0}, cVector3{r.right, r.top, 0},
                                  cVector3{r.left, r.top, 0}})
            bytes.Add(11, {p.x, p.y, p.z});
        bytes.Add(5, {cWord::Unchanged(0), cWord::Unchanged(0), bytes.AddString(r.name), cGSceneCollisionShape::kPolygon,
                      r.left, r.bottom, 0.0f, r.right, r.top, 0.0f, first, first + 4, 0u, 0u});
        first += 4;
    }
    return bytes.Build();
}

// The motion tracks the puzzle scenes use: "still" (four keys that leave the object where the
// scene put it), "turn" (six keys turning about z from 0 to -300 degrees, 60 degrees apart) and
// "rise" (four keys moving 0, 100, 200 and 300 up from where the scene put it).
inline std::string ClipTrackBytes()
{
    cTrackKeys still{"still", {0, 1, 2, 3}, {}, {}, {}, {}};
    cTrackKeys turn{"turn", {0, 1, 2, 3, 4, 5}, {}, {}, {}, {}};
    for (int i = 0; i < 6; ++i) {
        const float half = -60.0f * static_cast<float>(i) * 3.14159265358979f / 360.0f;
        turn.rotations.push_back({0.0f, 0.0f, std::sin(half), std::cos(half)});
    }
    cTrackKeys rise{"rise", {0, 1, 2, 3}, {{0, 0, 0}, {0, 100, 0}, {0, 200, 0}, {0, 300, 0}}, {}, {}, {}};
    return MotionTrackBytes({still, turn, rise});
}

// "local" of a translation.
inline std::string At(float x, float y, float z = 0.0f)
{
    char text[128];
    std::snprintf(text, sizeof text, " local=\"1 0 0 0 1 0 0 0 1 %g %g %g\"", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(z));
    return text;
}

// A still clip of `length` seconds for the object's motion "clips.still".
inline std::string Clip(const std::string& name, float length)
{
    char text[160];
    std::snprintf(text, sizeof text, "<add_motion name=\"%s\" first=\"0\" last=\"3\" length=\"%g\"/>", name.c_str(),
                  static_cast<double>(length));
    return text;
}

// The gscenes a stage test registers: the clip tracks as "clips", its collision rectangles as
// "hits" (a new set replaces the old) and any of its own; all unregistered at its end.
class cStageGScenes {
protected:
    void UseClips() { UseGScene("clips", ClipTrackBytes()); }
    void UseHits(const std::vector<cHitRect>& rects)
    {
        if (m_hits)
            m_hits->Unregister();
        m_hits = std::make_unique<cGSceneResource>("hits", MemoryLocation(HitRectBytes(rects)));
        m_hits->Register();
    }
    // A gscene of the test's own (motion tracks, collision shapes) under the name.
    void UseGScene(const std::string& name, const std::string& bytes)
    {
        m_gscenes.push_back(std::make_unique<cGSceneResource>(name, MemoryLocation(bytes)));
        m_gscenes.back()->Register();
    }
    void UnregisterGScenes()
    {
        if (m_hits)
            m_hits->Unregister();
        for (const auto& scene : m_gscenes)
            scene->Unregister();
    }

private:
    std::unique_ptr<cGSceneResource> m_hits;
    std::vector<std::unique_ptr<cGSceneResource>> m_gscenes;
};
