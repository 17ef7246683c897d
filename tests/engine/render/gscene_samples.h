#pragma once
// Whole gscene files the model tests load and the gscene fuzz target starts from.

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/gscene.h"
#include "tests/engine/render/gscene_test_support.h"

inline std::vector<cWord> Floats(int count, float base)
{
    std::vector<cWord> words;
    for (int i = 0; i < count; ++i)
        words.push_back(cWord(base + static_cast<float>(i)));
    return words;
}

// Scene "s": nodes over one FVF 0x112 buffer of 8 vertices, a morphing node over a
// position-only buffer and a texture-frame node.
inline std::string SceneS()
{
    cGSceneBytes g;
    const uint32_t wood = g.AddString("wood"), missing = g.AddString("missing"), none = g.AddString("");
    g.Add(2, {wood});
    g.Add(2, {missing});
    g.Add(2, {none});
    g.Add(9, {3, 1});
    g.Add(9, {1, 3});
    g.AddPart(0, 1, 0, 1, 0, 1);  // "wood", CLAMP/WRAP
    g.AddPart(3, 1, 0, 2, 1, 3);  // "missing" and "", two address pairs
    g.AddVertexBuffer(0x112, 0, 0, 8, Floats(8 * 8, 0.0f));
    g.AddVertexBuffer(0x002, 0, 0, 4, Floats(4 * 3, 0.0f));
    g.AddIndexBuffer({0, 1, 2, 1, 2, 3});
    g.AddMeshNode("node", 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 6, 0, 0, 6);
    g.AddMeshNode("dummy", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
    g.AddMeshNode("door.left", 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 8, 0, 0, 6);
    // Morph: keys at 0, 1 and 2 s with positions 0, 10 and 20.
    g.Add(7, {0.0f});
    g.Add(7, {1.0f});
    g.Add(7, {2.0f});
    for (float pose : {0.0f, 10.0f, 20.0f})
        for (int v = 0; v < 4; ++v)
            g.Add(11, {pose, pose, pose});
    g.Add(17, {0, 4});
    g.Add(17, {4, 8});
    g.Add(17, {8, 12});
    g.Add(18, {0, 0, 0});
    g.Add(15, {0, 1});
    g.AddClip("open", 0.0f, 2.0f, 1.0f, 0);
    g.AddClip("step", 0.0f, 2.0f, 1.0f, cGSceneClip::kStep);
    g.AddClip("loop", 0.0f, 2.0f, 1.0f, cGSceneClip::kLoop);
    g.AddMeshNode("morph", 0, 1, 1, 0, 0, 3, 0, 3, 1, 0, 4, 0, 0, 6);
    // Texture frames 0..7 over 4 columns in 1 s.
    g.Add(14, {0.25f, 0.5f, 8, 4});
    g.AddClip("run", 0.0f, 7.0f, 1.0f, 0);
    g.AddMeshNode("frames", 0, 1, 2, 0, 3, 4, 0, 0, 0, 0, 4, 0, 0, 6);
    return g.Build();
}

// Scene "skin": node "body", three vertices (position, normal) of the floor triangle (0,0,0)
// (1,0,0) (0,1,0), one bone (id 10, slot 0) that clip "turn" turns by 90 degrees about z.
// Vertices 0 and 1 follow the bone; vertex 2 has no influence. `rotationKeys` below 2 makes the
// channel's key range shorter than the node's key-time list.
inline std::string SkinScene(uint32_t rotationKeys = 2)
{
    cGSceneBytes g;
    g.AddVertexBuffer(0x012, 0, 0, 3,
                      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,  //
                       1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,  //
                       0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    g.AddIndexBuffer({0, 1, 2});
    g.AddPart(0, 1, 0, 0, 0, 0);
    g.AddClip("turn", 0.0f, 1.0f, 5.0f, 0);
    g.AddMeshNode("body", 0, 1, cGSceneMeshNode::kSkeleton, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 3);
    g.Add(7, {0.0f});
    g.Add(7, {1.0f});
    const float s = std::sin(0.7853982f), c = std::cos(0.7853982f);
    g.Add(12, {0.0f, 0.0f, s, c});
    g.Add(12, {0.0f, 0.0f, s, c});
    g.Add(20, {10, 0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0});
    g.Add(19, {10, 0, 0, 0, rotationKeys, 0, 0});
    const uint32_t name = g.AddString("root");
    g.Add(21, {name, 0, 2, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
               1.0f});
    g.Add(22, {0, 1.0f});
    g.Add(22, {1, 1.0f});
    g.Add(16, {0, 0, 0, 1, 0, 1, 0, 1});
    return g.Build();
}
