#pragma once
// Fixtures of the font and text tests: texture stand-ins of a chosen size, fonts described in
// code and registered in the font registry, and the glyph quads of a built mesh read back.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/dynamic_mesh.h"
#include "engine/render/font_resource.h"
#include "engine/render/text_renderer.h"
#include "tests/engine/render/model_test_support.h"

// A texture stand-in whose texture has the given size once loaded.
class cSizedTextureResource : public cFakeTextureResource {
public:
    cSizedTextureResource(const std::string& name, uint32_t width, uint32_t height)
        : cFakeTextureResource(name, cResourceLocation())
        , m_width(width)
        , m_height(height)
    {
    }
    bool Load() override
    {
        m_texture = cDirectXTexture::Create(m_width, m_height, 2, GPUPOOL_MANAGED, false);
        return true;
    }

private:
    uint32_t m_width;
    uint32_t m_height;
};

// One "symbol" element: code, rectangle, spacing and texture.
inline std::string Symbol(int code, int left, int top, int right, int bottom, float before = 0.0f,
                          float after = 0.0f, int texture = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, R"(<symbol char="%d" rect="%d %d %d %d" left="%g" right="%g" tex_id="%d"/>)",
                  code, left, top, right, bottom, before, after, texture);
    return text;
}

// The "resource" element of a font with the given attributes and children.
inline std::string FontElement(const std::string& attributes, const std::string& children,
                               const std::string& name = "font")
{
    return "<resource name=\"" + name + "\" type=\"font\" " + attributes + ">" + children + "</resource>";
}

// The layout fixture: letters 'a'..'z' and '.', '?', each 4 wide and 8 high side by side on
// texture "atlas" (128 x 16), space 3, line height 10.
inline std::string LetterFont(const std::string& extraAttributes = "", const std::string& extraChildren = "")
{
    std::string children = "<texture name=\"atlas\"/>";
    int x = 0;
    for (int c = 'a'; c <= 'z'; ++c, x += 4)
        children += Symbol(c, x, 0, x + 4, 8);
    children += Symbol('.', x, 0, x + 4, 8);
    children += Symbol('?', x + 4, 0, x + 8, 8);
    return FontElement("space=\"3\" height=\"10\" " + extraAttributes, children + extraChildren);
}

// Every printable ASCII character but the blank, code c at x = 4c on texture "ascii" (512 x 16),
// each 4 wide and 8 high; space 4, line height 10.
inline std::string AsciiFont()
{
    std::string children = "<texture name=\"ascii\"/>";
    for (int c = 33; c < 127; ++c)
        children += Symbol(c, 4 * c, 0, 4 * c + 4, 8);
    return FontElement("space=\"4\" height=\"10\"", children);
}

// A quad of a built mesh: its texture batch, its corners and their texture coordinates.
struct cQuad {
    size_t batch = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bottom-left and top-right
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // at the bottom-left and the top-right corner
};

// The quads of every batch in batch order, read back from the mesh's vertex buffer.
inline std::vector<cQuad> ReadQuads(cDynamicMesh& mesh)
{
    std::vector<cQuad> quads;
    if (mesh.GetVertexCount() == 0)
        return quads;
    const auto* v = static_cast<const float*>(mesh.m_vertices.Lock(0, 0, 1));
    if (v == nullptr)
        return quads;
    for (size_t b = 0; b < mesh.m_batches.size(); ++b) {
        const cTextBatch& batch = mesh.m_batches[b];
        const size_t first = static_cast<size_t>(batch.first_index) / 6 * 4;
        for (int q = 0; q < batch.triangle_count / 2; ++q) {
            const float* c = v + (first + q * 4) * 5;
            quads.push_back({b, c[0], c[1], c[10], c[11], c[3], c[4], c[13], c[14]});
        }
    }
    mesh.m_vertices.Unlock();
    return quads;
}

// The letters the quads of the letter font show, in emission order.
inline std::string QuadLetters(const std::vector<cQuad>& quads)
{
    std::string letters;
    for (const cQuad& q : quads) {
        const int cell = static_cast<int>(q.u0 * 128.0f + 0.5f) / 4;
        letters += cell < 26 ? char('a' + cell) : cell == 26 ? '.' : cell == 27 ? '?' : '#';
    }
    return letters;
}

// The characters the quads of the ASCII font show, a line feed wherever the baseline changes.
inline std::string QuadText(const std::vector<cQuad>& quads)
{
    std::string text;
    for (size_t i = 0; i < quads.size(); ++i) {
        if (i > 0 && quads[i].y0 != quads[i - 1].y0)
            text += '\n';
        text += char(static_cast<int>(quads[i].u0 * 512.0f + 0.5f) / 4);
    }
    return text;
}

// A device, stand-in textures, fonts made from elements and registered, and the text service;
// the service goes before the fonts it holds.
class cTextTest : public cModelTest {
protected:
    void TearDown() override
    {
        SingletoneBase::DestroyAll();
        cModelTest::TearDown();
    }

    cSizedTextureResource* AddSizedTexture(const std::string& name, uint32_t width, uint32_t height)
    {
        auto* r = new cSizedTextureResource(name, width, height);
        r->Register();
        m_resources.emplace_back(r);
        return r;
    }

    // A font named `name`, loaded from the element, registered and held once.
    cFontResource* AddFont(const std::string& name, const std::string& element)
    {
        auto* font = new cFontResource(name, cResourceLocation());
        font->Register();
        m_resources.emplace_back(font);
        const std::unique_ptr<cXmlNode> root = Xml::Parse(element.data(), element.size());
        EXPECT_NE(root, nullptr);
        if (root != nullptr)
            font->LoadFromNode(*root);
        return font;
    }
};
