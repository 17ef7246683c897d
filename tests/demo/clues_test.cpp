// The bonus chapter's clues as its made pictures draw them: each piece of the easel's painting
// fills its own outline and no other, every finger hole of the telephone's dial shows its digit,
// and every position of the archive lock's rings its number. And the casket's levers: what takes
// a lever's click covers the slot it is drawn in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "tests/demo/demo_content.h"

namespace {

// The scene's node at the path of names ("pic_1/look"), each name looked for below the one before
// (depth first, the first match), as the playthrough finds its paths.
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

// The scene loaded, and the made picture of its node at the path.
bool ScenePicture(const std::string& name, const std::string& path, cXmlDocument& scene, cPicture& picture,
                  std::string& why)
{
    if (!LoadScene(name, scene)) {
        why = name + ": " + scene.GetLoadError();
        return false;
    }
    return NodePicture(scene.m_root, path, picture, why);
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


std::vector<float> Numbers(const std::string& text)
{
    std::vector<float> numbers;
    for (const char* at = text.c_str(); *at != '\0';) {
        char* end = nullptr;
        const float value = std::strtof(at, &end);
        if (end == at)
            break;
        numbers.push_back(value);
        at = end;
    }
    return numbers;
}

using tInk = bool (*)(uint32_t texel);
bool IsDarkInk(uint32_t texel)
{
    return (texel >> 24) > 127 && ((texel >> 16) & 0xFF) + ((texel >> 8) & 0xFF) + (texel & 0xFF) < 3 * 96;
}
bool IsLightInk(uint32_t texel)
{
    return (texel >> 24) > 127 && ((texel >> 16) & 0xFF) + ((texel >> 8) & 0xFF) + (texel & 0xFF) > 3 * 160;
}

// The ink of the square about (x, y), moved to the top left corner of its square (so that marks
// drawn alike at places a fraction of a texel apart compare alike), row by row.
std::vector<bool> InkAround(const cPicture& picture, int x, int y, int radius, tInk ink)
{
    const int size = 2 * radius + 1;
    int top = size, left = size;
    std::vector<bool> square(static_cast<size_t>(size * size), false);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const int px = x - radius + column, py = y - radius + row;
            if (px < 0 || py < 0 || px >= static_cast<int>(picture.width) || py >= static_cast<int>(picture.height) ||
                !ink(picture.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py))))
                continue;
            square[static_cast<size_t>(row * size + column)] = true;
            top = std::min(top, row);
            left = std::min(left, column);
        }
    }
    std::vector<bool> mask(square.size(), false);
    for (int row = top; row < size; ++row)
        for (int column = left; column < size; ++column)
            mask[static_cast<size_t>((row - top) * size + column - left)] = square[static_cast<size_t>(row * size + column)];
    return mask;
}

// Every two of the marks differ in more than a quarter of their ink: no two of them look alike.
void ExpectToldApart(const std::vector<std::vector<bool>>& marks, const char* what)
{
    for (size_t a = 0; a < marks.size(); ++a) {
        for (size_t b = a + 1; b < marks.size(); ++b) {
            size_t differ = 0, ink = 0;
            for (size_t i = 0; i < marks[a].size() && i < marks[b].size(); ++i) {
                differ += marks[a][i] != marks[b][i];
                ink += marks[a][i] + marks[b][i];
            }
            EXPECT_GT(4 * differ, ink / 2) << what << " " << a << " and " << b << " look alike (" << differ << " of "
                                           << ink / 2 << " texels differ)";
        }
    }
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

TEST(CluesTest, EveryFingerHoleOfTheDialShowsItsOwnDigit)
{
    cXmlDocument scene;
    cPicture disk;
    std::string why;
    ASSERT_TRUE(ScenePicture("ce_location_1_1_phone", "dial/disk", scene, disk, why)) << why;
    std::vector<std::vector<bool>> digits;
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = "hole" + std::to_string(digit);
        const cXmlNode* hole = FindSceneNode(scene.m_root, "dial/disk/" + name);
        const cXmlNode* local = hole != nullptr ? hole->FindAttribute("local") : nullptr;
        ASSERT_NE(local, nullptr) << name;
        const std::vector<float> numbers = Numbers(local->m_value);
        ASSERT_EQ(numbers.size(), 12u) << name;
        // The disk's picture is drawn at its own size about its centre, y up.
        const int x = static_cast<int>(disk.width) / 2 + static_cast<int>(numbers[9]);
        const int y = static_cast<int>(disk.height) / 2 - static_cast<int>(numbers[10]);
        digits.push_back(InkAround(disk, x, y, 10, IsDarkInk));
        EXPECT_GT(std::count(digits.back().begin(), digits.back().end(), true), 20) << name << " shows no digit";
    }
    ExpectToldApart(digits, "hole");
}

TEST(CluesTest, EveryMarkOfTheArchiveLockShowsItsOwnNumber)
{
    cXmlDocument scene;
    cPicture ring;
    std::string why;
    ASSERT_TRUE(ScenePicture("ce_location_1_2_archive", "lock/ring_0", scene, ring, why)) << why;
    cQuadDescription wheel;
    ASSERT_TRUE(FindQuad("ce_location_1_2_archive.wheel", wheel, why)) << why;
    // Position k lies k sevenths of a turn clockwise from the top, outside the wheel: the mark is
    // the light ink along that ray.
    std::vector<std::vector<bool>> marks;
    const float centre = static_cast<float>(ring.width) / 2.0f;
    for (int k = 0; k < 7; ++k) {
        const float angle = 6.2831853f * static_cast<float>(k) / 7.0f;
        float sum = 0.0f;
        int found = 0;
        for (float r = wheel.width / 2.0f + 1.0f; r < centre; r += 0.5f) {
            const int x = static_cast<int>(centre + r * std::sin(angle)), y = static_cast<int>(centre - r * std::cos(angle));
            if (IsLightInk(ring.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))) {
                sum += r;
                ++found;
            }
        }
        ASSERT_GT(found, 0) << "position " << k << " has no mark";
        const float r = sum / static_cast<float>(found);
        marks.push_back(InkAround(ring, static_cast<int>(centre + r * std::sin(angle)),
                                  static_cast<int>(centre - r * std::cos(angle)), 8, IsLightInk));
    }
    ExpectToldApart(marks, "position");
}

TEST(CluesTest, EachLeverOfTheCasketTakesClicksAllAlongItsSlot)
{
    cXmlDocument scene;
    cPicture plate;
    std::string why;
    ASSERT_TRUE(ScenePicture("location_1_1_cu", "lock", scene, plate, why)) << why;
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "lock/line0" + std::to_string(n);
        const cXmlNode* lever = FindSceneNode(scene.m_root, name);
        ASSERT_NE(lever, nullptr) << name;
        const cXmlNode* model = lever->FindAttribute("model");
        const cXmlNode* local = lever->FindAttribute("local");
        ASSERT_TRUE(model != nullptr && local != nullptr) << name;
        cQuadDescription quad;
        ASSERT_TRUE(FindQuad(model->m_value, quad, why)) << why;
        const std::vector<float> numbers = Numbers(local->m_value);
        ASSERT_EQ(numbers.size(), 12u) << name;
        // The lever's quad on the plate's picture (the plate hangs from its top left corner, y up);
        // its slot is the dark ink straight down the quad's middle from the quad's top.
        const int left = static_cast<int>(numbers[9] - quad.pivotX), top = static_cast<int>(quad.pivotY - numbers[10]);
        const int column = left + static_cast<int>(quad.width) / 2;
        ASSERT_TRUE(column >= 0 && column < static_cast<int>(plate.width) && top >= 0) << name;
        int slotEnd = -1;
        for (int row = top; row < static_cast<int>(plate.height); ++row) {
            if (!IsDarkInk(plate.At(static_cast<uint32_t>(column), static_cast<uint32_t>(row))))
                break;
            slotEnd = row + 1;
        }
        EXPECT_GT(slotEnd, top + 20) << name << " stands over no slot";
        EXPECT_GE(top + static_cast<int>(quad.height), slotEnd) << name << "'s slot reaches below what takes its click";
    }
}
