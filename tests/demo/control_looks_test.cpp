// Every button and check box of the demo's scenes shows each of its looks whole: its quad maps
// one cell of its picture's grid, the offsets the control moves the texture by keep every look
// inside the picture, and each look's cell holds a whole picture of the control at its own size.
// A disabled control looks it: its disabled look is not its enabled one, and no control's looks
// are drawn by a picture of a child over a clear one of its own, the same in every state.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "tests/demo/demo_content.h"

namespace fs = std::filesystem;

namespace {

struct cLook {
    const char* name;
    float u, v;
};

// The texture offsets of each look, as the controls set them, the cell each look may span, and
// which looks (by index) a disabled control shows in place of which.
struct cControlKind {
    float cellU, cellV;
    std::vector<cLook> looks;
    std::vector<std::pair<size_t, size_t>> disabled;
};

cControlKind KindOf(const std::string& type, int variants)
{
    if (type == "checkbox")
        return {0.25f, 0.5f,
                {{"unchecked", 0.0f, 0.0f}, {"unchecked over", 0.25f, 0.0f}, {"unchecked pushed", 0.5f, 0.0f},
                 {"checked", 0.75f, 0.0f}, {"checked over", 0.0f, 0.5f}, {"checked pushed", 0.25f, 0.5f},
                 {"unchecked disabled", 0.5f, 0.5f}, {"checked disabled", 0.75f, 0.5f}},
                {{0, 6}, {3, 7}}};
    if (variants <= 1)
        return {0.5f,
                0.5f,
                {{"normal", 0.0f, 0.0f}, {"over", 0.5f, 0.0f}, {"pushed", 0.0f, 0.5f}, {"disabled", 0.5f, 0.5f}},
                {{0, 3}}};
    // Disabled, a button of several variants keeps the look it had.
    cControlKind kind{0.5f, 1.0f / static_cast<float>(variants), {}};
    for (int i = 0; i < variants; ++i) {
        const float row = static_cast<float>(i) / static_cast<float>(variants);
        kind.looks.push_back({"normal", 0.0f, row});
        kind.looks.push_back({"over", 0.5f, row});
    }
    return kind;
}

struct cControl {
    std::string scene, type, name, model;
    int variants = 1;
    // The first child drawn with a model of its own, which shows the same in every look.
    std::string dressedBy;
};

void CollectControls(const cXmlNode& node, const std::string& scene, std::vector<cControl>& out)
{
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next) {
        if (child->m_name == "button" || child->m_name == "api_button" || child->m_name == "checkbox") {
            cControl control{scene, child->m_name, "", "", 1};
            if (const cXmlNode* a = child->FindAttribute("name"))
                control.name = a->m_value;
            if (const cXmlNode* a = child->FindAttribute("model"))
                control.model = a->m_value;
            if (const cXmlNode* a = child->FindAttribute("variants"))
                control.variants = std::max(1, std::atoi(a->m_value.c_str()));
            for (const cXmlNode* part = child->m_firstChild; part != nullptr && control.dressedBy.empty();
                 part = part->m_next)
                if (part->m_name == "geometry" && part->FindAttribute("model") != nullptr)
                    control.dressedBy = GetXmlAttribute(part, "name");
            out.push_back(control);
        }
        CollectControls(*child, scene, out);
    }
}

std::vector<cControl> DemoControls()
{
    std::vector<cControl> controls;
    for (const auto& entry : fs::directory_iterator(fs::path(CURIO_DEMO_DIR) / "data" / "scenes")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".rscene" && extension != ".resource")
            continue;
        const std::string text = ReadFile(entry.path());
        cMemoryStream stream;
        stream.Write(text.data(), static_cast<uint32_t>(text.size()));
        stream.Seek(0, 0);
        cXmlDocument document;
        EXPECT_TRUE(document.Load(stream)) << entry.path() << ": " << document.GetLoadError();
        CollectControls(document.m_root, entry.path().filename().string(), controls);
    }
    return controls;
}

bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

}  // namespace

TEST(ControlLooksTest, EveryDemoControlShowsEachLookFromItsOwnCell)
{
    const std::vector<cControl> controls = DemoControls();
    ASSERT_FALSE(controls.empty());
    for (const cControl& control : controls) {
        const std::string who = control.scene + ": " + control.type + " \"" + control.name + "\" (" + control.model + ")";
        cQuadDescription quad;
        std::string why;
        if (!FindQuad(control.model, quad, why)) {
            ADD_FAILURE() << who << ": " << why;
            continue;
        }
        const cControlKind kind = KindOf(control.type, control.variants);
        if (!Near(quad.cellU, kind.cellU) || !Near(quad.cellV, kind.cellV)) {
            ADD_FAILURE() << who << ": its quad maps a cell of " << quad.cellU << " x " << quad.cellV
                          << " of its picture; its looks are cells of " << kind.cellU << " x " << kind.cellV;
            continue;
        }
        cPicture picture;
        const fs::path path = fs::path(CURIO_DEMO_DIR) / "data" / "textures" / (quad.texture + ".png");
        if (!ReadPicture(path, picture)) {
            ADD_FAILURE() << who << ": no picture " << path;
            continue;
        }
        bool clear = true;
        for (uint32_t texel : picture.texels)
            clear = clear && (texel >> 24) == 0;
        if (clear) {
            // Only hit, never seen: any look will do, unless a child shows in its place.
            EXPECT_TRUE(control.dressedBy.empty())
                << who << ": its own picture is clear, and its child \"" << control.dressedBy
                << "\" is drawn alike in every look: disabled, it looks as if it took a press";
            continue;
        }
        const uint32_t cellWidth = static_cast<uint32_t>(std::lround(picture.width * kind.cellU));
        const uint32_t cellHeight = static_cast<uint32_t>(std::lround(picture.height * kind.cellV));
        EXPECT_TRUE(cellWidth == static_cast<uint32_t>(quad.width) && cellHeight == static_cast<uint32_t>(quad.height))
            << who << ": a look of its " << picture.width << " x " << picture.height << " picture is " << cellWidth << " x "
            << cellHeight << ", drawn " << quad.width << " x " << quad.height;
        std::vector<std::vector<uint32_t>> cells;
        for (const cLook& look : kind.looks) {
            const uint32_t left = static_cast<uint32_t>(std::lround(look.u * picture.width));
            const uint32_t top = static_cast<uint32_t>(std::lround(look.v * picture.height));
            ASSERT_LE(left + cellWidth, picture.width) << who << ": " << look.name;
            ASSERT_LE(top + cellHeight, picture.height) << who << ": " << look.name;
            // A whole control inside its cell: something drawn, and nothing opaque on the cell's
            // edge, where a look cut out of a larger picture would be cut.
            bool drawn = false, cutAtEdge = false;
            std::vector<uint32_t> cell;
            for (uint32_t y = 0; y < cellHeight; ++y) {
                for (uint32_t x = 0; x < cellWidth; ++x) {
                    const uint32_t texel = picture.At(left + x, top + y);
                    cell.push_back(texel);
                    drawn = drawn || (texel >> 24) != 0;
                    const bool edge = x == 0 || y == 0 || x + 1 == cellWidth || y + 1 == cellHeight;
                    cutAtEdge = cutAtEdge || (edge && (texel >> 24) == 0xFF);
                }
            }
            EXPECT_TRUE(drawn) << who << ": its " << look.name << " look is empty";
            EXPECT_FALSE(cutAtEdge) << who << ": its " << look.name << " look is cut at the cell's edge";
            cells.push_back(std::move(cell));
        }
        // The pointer over it changes what it shows, and so does disabling it.
        EXPECT_NE(cells[0], cells[1]) << who << ": its " << kind.looks[1].name << " look is its " << kind.looks[0].name << " look";
        for (const auto& [enabled, disabled] : kind.disabled)
            EXPECT_NE(cells[enabled], cells[disabled])
                << who << ": its " << kind.looks[disabled].name << " look is its " << kind.looks[enabled].name << " look";
    }
}
