// The bonus chapter's clues as its made pictures draw them: each piece of the easel's painting
// fills its own outline and no other, and every finger hole of the telephone's dial shows a digit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "tests/demo/demo_content.h"

namespace {

// The scene's node at the path of names ("pic_1/look"), each a child of the one before.
const cXmlNode* FindSceneNode(const cXmlNode& root, const std::string& path)
{
    const cXmlNode* node = &root;
    size_t begin = 0;
    while (node != nullptr && begin <= path.size()) {
        const size_t end = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        const cXmlNode* found = nullptr;
        for (const cXmlNode* child = node->m_firstChild; child != nullptr && found == nullptr; child = child->m_next) {
            const cXmlNode* a = child->FindAttribute("name");
            if (a != nullptr && a->m_value == name)
                found = child;
            else if (const cXmlNode* deeper = FindSceneNode(*child, name))
                found = deeper;
        }
        node = found;
        begin = end + 1;
    }
    return node;
}

bool LoadScene(const std::string& scene, cXmlDocument& document)
{
    const std::string text = ReadFile(std::filesystem::path(CURIO_DEMO_DIR) / "data" / "scenes" / (scene + ".rscene"));
    cMemoryStream stream;
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    return document.Load(stream);
}

// The made picture of the scene node's model quad.
bool NodePicture(const cXmlNode& root, const std::string& path, cPicture& picture, std::string& why)
{
    const cXmlNode* node = FindSceneNode(root, path);
    const cXmlNode* model = node != nullptr ? node->FindAttribute("model") : nullptr;
    if (model == nullptr) {
        why = path + ": no such node with a model";
        return false;
    }
    cQuadDescription quad;
    if (!FindQuad(model->m_value, quad, why))
        return false;
    if (!ReadDemoPicture(quad.texture, picture)) {
        why = path + ": no picture " + quad.texture;
        return false;
    }
    return true;
}

// Of the texels either picture covers (alpha above half), the share both cover.
float Overlap(const cPicture& a, const cPicture& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.texels.size() && i < b.texels.size(); ++i) {
        const bool inA = (a.texels[i] >> 24) > 127, inB = (b.texels[i] >> 24) > 127;
        both += inA && inB;
        either += inA || inB;
    }
    return either == 0 ? 0.0f : static_cast<float>(both) / static_cast<float>(either);
}

}  // namespace

TEST(CluesTest, EachPaintingPieceFillsItsOwnOutlineAndNoOther)
{
    cXmlDocument scene;
    ASSERT_TRUE(LoadScene("ce_l1_2_paint", scene)) << scene.GetLoadError();
    std::vector<cPicture> pieces(3), outlines(3);
    for (int n = 1; n <= 3; ++n) {
        std::string why;
        ASSERT_TRUE(NodePicture(scene.m_root, "pic_" + std::to_string(n) + "/look", pieces[n - 1], why)) << why;
        ASSERT_TRUE(NodePicture(scene.m_root, "area_" + std::to_string(n), outlines[n - 1], why)) << why;
        ASSERT_EQ(pieces[n - 1].width, outlines[n - 1].width);
        ASSERT_EQ(pieces[n - 1].height, outlines[n - 1].height);
    }
    for (int piece = 0; piece < 3; ++piece) {
        for (int outline = 0; outline < 3; ++outline) {
            const float overlap = Overlap(pieces[piece], outlines[outline]);
            if (piece == outline)
                EXPECT_GT(overlap, 0.9f) << "piece " << piece + 1 << " on its own outline";
            else
                EXPECT_LT(overlap, 0.8f) << "piece " << piece + 1 << " on outline " << outline + 1;
        }
    }
}

TEST(CluesTest, EveryFingerHoleOfTheDialShowsADigit)
{
    cXmlDocument scene;
    ASSERT_TRUE(LoadScene("ce_location_1_1_phone", scene)) << scene.GetLoadError();
    cPicture disk;
    std::string why;
    ASSERT_TRUE(NodePicture(scene.m_root, "dial/disk", disk, why)) << why;
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = "hole" + std::to_string(digit);
        const cXmlNode* hole = FindSceneNode(scene.m_root, "dial/disk/" + name);
        const cXmlNode* local = hole != nullptr ? hole->FindAttribute("local") : nullptr;
        ASSERT_NE(local, nullptr) << name;
        // The translation, the last three of the twelve numbers; the disk's picture is drawn at
        // its own size about its centre, y up.
        std::vector<float> numbers;
        for (const char* at = local->m_value.c_str(); *at != '\0';) {
            char* end = nullptr;
            numbers.push_back(std::strtof(at, &end));
            at = end;
        }
        ASSERT_EQ(numbers.size(), 12u) << name;
        const int cx = static_cast<int>(disk.width) / 2 + static_cast<int>(numbers[9]);
        const int cy = static_cast<int>(disk.height) / 2 - static_cast<int>(numbers[10]);
        int ink = 0;
        for (int y = cy - 10; y <= cy + 10; ++y) {
            for (int x = cx - 10; x <= cx + 10; ++x) {
                const uint32_t texel = disk.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                const uint32_t r = (texel >> 16) & 0xFF, g = (texel >> 8) & 0xFF, b = texel & 0xFF;
                ink += (texel >> 24) > 127 && r + g + b < 3 * 96;
            }
        }
        EXPECT_GT(ink, 20) << name << " at " << cx << ", " << cy << " of the disk shows no digit";
    }
}
