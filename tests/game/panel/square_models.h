#pragma once
// Models of plain squares built from the gscene tables: each named node one rectangle from (0, 0)
// to (width, height) at z 0, its vertices where its bounds say, on one texture stage of `texture`
// when one is named, else without textures. Item pictures, hit areas and the like for the panel
// and game tests.

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"

struct cSquareNode {
    std::string name;
    float width = 1.0f;
    float height = 1.0f;
};

inline std::string SquareModelBytes(const std::vector<cSquareNode>& nodes, const std::string& texture = std::string())
{
    cGSceneBytes g;
    if (!texture.empty())
        g.Add(2, {g.AddString(texture)});
    std::vector<cWord> vertices;
    for (size_t n = 0; n < nodes.size(); ++n) {
        g.AddPart(0, 2, 0, 0, 0, texture.empty() ? 0 : 1);
        std::vector<cWord> square = SquareVertexWords();
        // Five words a vertex: the position's x and y first.
        for (size_t i = 0; i < square.size(); i += 5) {
            for (size_t j = 0; j < 2; ++j) {
                float f = 0.0f;
                std::memcpy(&f, &square[i + j].value, 4);
                square[i + j] = cWord(f * (j == 0 ? nodes[n].width : nodes[n].height));
            }
        }
        vertices.insert(vertices.end(), square.begin(), square.end());
    }
    g.AddVertexBuffer(GPUFVF_XYZ | GPUFVF_TEX1, 0, 0, static_cast<uint32_t>(4 * nodes.size()), vertices);
    g.AddIndexBuffer({0, 1, 2, 0, 2, 3});
    for (size_t n = 0; n < nodes.size(); ++n) {
        const auto k = static_cast<uint32_t>(n);
        g.AddMeshNode(nodes[n].name, k, k + 1, 0, 0, 0, 0, 0, 0, 0, 4 * k, 4 * k + 4, 0, 0, 6, {0, 0, 0},
                      {nodes[n].width, nodes[n].height, 0});
    }
    return g.Build();
}
