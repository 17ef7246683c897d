// The demo's windows on the options' panel: each centres its title on the panel's title bar, and
// everything else it shows stands clear below the bar, nothing under it nor on its edge; the
// options window offers no button that nothing in the game answers; and the panel's "+ n" of a
// rising score stays clear of the score and the buttons above it all the way up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "tests/demo/demo_content.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPanelModel = "options.panel";
// Within this many units of the bar's middle a title is centred on it.
constexpr float kCentred = 3.0f;
// What stands below the bar leaves at least this many units free under it.
constexpr float kClear = 4.0f;

bool LoadXml(const fs::path& path, cXmlDocument& document)
{
    const std::string text = ReadFile(path);
    cMemoryStream stream;
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    return document.Load(stream);
}

// The first element of that name in the tree, depth first.
const cXmlNode* FindElement(const cXmlNode& node, const std::string& name)
{
    if (node.m_name == name)
        return &node;
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next)
        if (const cXmlNode* found = FindElement(*child, name))
            return found;
    return nullptr;
}

// The place's height: the eleventh number of "local" (nine of the matrix, then x, y and z).
float PlaceY(const cXmlNode& node)
{
    std::istringstream numbers(GetXmlAttribute(&node, "local"));
    float value = 0.0f;
    for (int i = 0; i < 11 && numbers >> value; ++i) {
    }
    return value;
}

// The title bar, in units down from the panel picture's top: the rows of its middle column that
// differ from the panel's fill between the border and the middle.
bool FindBar(float& top, float& bottom, std::string& why)
{
    cQuadDescription quad;
    cPicture picture;
    if (!FindQuad(kPanelModel, quad, why))
        return false;
    if (!ReadDemoPicture(quad.texture, picture)) {
        why = "no picture " + quad.texture;
        return false;
    }
    const uint32_t x = picture.width / 2;
    const uint32_t fill = picture.At(x, picture.height / 2);
    auto isFill = [&](uint32_t y) {
        const uint32_t texel = picture.At(x, y);
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((texel >> shift) & 0xFF) - int((fill >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    uint32_t y = 0;
    while (y < picture.height / 2 && !isFill(y))
        ++y;
    while (y < picture.height / 2 && isFill(y))
        ++y;
    const uint32_t barTop = y;
    while (y < picture.height / 2 && !isFill(y))
        ++y;
    if (barTop == y || y == picture.height / 2) {
        why = "the panel's picture shows no title bar";
        return false;
    }
    const float scale = quad.height / static_cast<float>(picture.height);
    top = static_cast<float>(barTop) * scale - quad.pivotY;
    bottom = static_cast<float>(y) * scale - quad.pivotY;
    return true;
}

// The line height of a font id, from the game's font list and the font's description.
float FontHeight(const std::string& id)
{
    cXmlDocument config;
    if (!LoadXml(fs::path(CURIO_DEMO_DIR) / "data" / "game_config.xml", config))
        return 0.0f;
    const cXmlNode* fonts = FindElement(config.m_root, "fonts");
    for (const cXmlNode* font = fonts != nullptr ? fonts->m_firstChild : nullptr; font != nullptr; font = font->m_next) {
        if (GetXmlAttribute(font, "id") != id)
            continue;
        cXmlDocument description;
        if (!LoadXml(fs::path(CURIO_DEMO_DIR) / "data" / "fonts" / (GetXmlAttribute(font, "name") + ".resource"),
                     description))
            return 0.0f;
        const cXmlNode* resource = FindElement(description.m_root, "resource");
        return resource != nullptr ? static_cast<float>(std::atof(GetXmlAttribute(resource, "height").c_str())) : 0.0f;
    }
    return 0.0f;
}

// The top and bottom of what the child shows, in world units: its model's quad, or for a text
// without one its line, centred on its place. False when it has neither.
bool Extent(const cXmlNode& child, float& top, float& bottom, std::string& why)
{
    const float y = PlaceY(child);
    const std::string model = GetXmlAttribute(&child, "model");
    if (!model.empty()) {
        cQuadDescription quad;
        if (!FindQuad(model, quad, why))
            return false;
        top = y + quad.pivotY;
        bottom = top - quad.height;
        return true;
    }
    if (child.m_name != "text")
        return false;
    const float height = FontHeight(GetXmlAttribute(&child, "font_id"));
    top = y + height / 2.0f;
    bottom = y - height / 2.0f;
    return height > 0.0f;
}

// The first element below the node with that tag and name.
const cXmlNode* FindNamed(const cXmlNode& node, const std::string& tag, const std::string& name)
{
    if (node.m_name == tag && GetXmlAttribute(&node, "name") == name)
        return &node;
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next)
        if (const cXmlNode* found = FindNamed(*child, tag, name))
            return found;
    return nullptr;
}

// Checks the window (the element holding the panel) and looks for more below it.
void CheckWindows(const cXmlNode& node, const std::string& scene, float barTop, float barBottom, int& windows)
{
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next) {
        const cXmlNode* panel = nullptr;
        for (const cXmlNode* part = child->m_firstChild; part != nullptr; part = part->m_next)
            if (part->m_name == "geometry" && GetXmlAttribute(part, "model") == kPanelModel)
                panel = part;
        if (panel == nullptr) {
            CheckWindows(*child, scene, barTop, barBottom, windows);
            continue;
        }
        ++windows;
        const float panelTop = PlaceY(*panel);
        const float top = panelTop - barTop, bottom = panelTop - barBottom;
        bool titled = false;
        for (const cXmlNode* part = child->m_firstChild; part != nullptr; part = part->m_next) {
            if (part == panel)
                continue;
            const std::string name = GetXmlAttribute(part, "name");
            const std::string who = scene + ": \"" + name + "\"";
            float partTop = 0.0f, partBottom = 0.0f;
            std::string why;
            if (!Extent(*part, partTop, partBottom, why)) {
                EXPECT_TRUE(why.empty()) << who << ": " << why;
                continue;
            }
            if (name == "title") {
                titled = true;
                EXPECT_NEAR((partTop + partBottom) / 2.0f, (top + bottom) / 2.0f, kCentred)
                    << who << " is not centred on the title bar (" << bottom << " to " << top << ")";
                continue;
            }
            EXPECT_LE(partTop, bottom - kClear)
                << who << " reaches up to " << partTop << ", onto the title bar (" << bottom << " to " << top << ")";
        }
        EXPECT_TRUE(titled) << scene << ": a window on the panel without a title";
    }
}

}  // namespace

TEST(DemoWindowsTest, TitlesSitOnTheirBarAndTheRestBelowIt)
{
    float barTop = 0.0f, barBottom = 0.0f;
    std::string why;
    ASSERT_TRUE(FindBar(barTop, barBottom, why)) << why;
    int windows = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(CURIO_DEMO_DIR) / "data" / "scenes")) {
        if (entry.path().extension() != ".rscene")
            continue;
        cXmlDocument document;
        ASSERT_TRUE(LoadXml(entry.path(), document)) << entry.path() << ": " << document.GetLoadError();
        CheckWindows(document.m_root, entry.path().filename().string(), barTop, barBottom, windows);
    }
    EXPECT_GE(windows, 4) << "the options, the players, the pause menu and the high scores";
}

// The options window's "help" and "to_main_menu" only fire their events, which neither the main menu
// nor the pause menu binds: a button there would do nothing at all.
TEST(DemoWindowsTest, TheOptionsWindowOffersNoButtonThatDoesNothing)
{
    cXmlDocument document;
    ASSERT_TRUE(LoadXml(fs::path(CURIO_DEMO_DIR) / "data" / "scenes" / "options.rscene", document));
    const cXmlNode* window = FindElement(document.m_root, "object");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(GetXmlAttribute(window, "name"), "window_options");
    for (const cXmlNode* child = window->m_firstChild; child != nullptr; child = child->m_next)
        for (const char* idle : {"help", "to_main_menu"})
            EXPECT_NE(GetXmlAttribute(child, "name"), idle) << "a \"" << idle << "\" button that does nothing when clicked";
}

// The rise's line, at every key of its motion, lies between the score's line below it and the
// menu and exit buttons above it (all three share the panel's slide).
TEST(DemoWindowsTest, TheScoresRiseStandsClearOfTheScoreAndTheButtons)
{
    cXmlDocument scene, models;
    ASSERT_TRUE(LoadXml(fs::path(CURIO_DEMO_DIR) / "data" / "scenes" / "gamepanel.rscene", scene));
    ASSERT_TRUE(LoadXml(fs::path(CURIO_DEMO_DIR) / "models" / "panel.xml", models));
    const cXmlNode* rise = FindNamed(scene.m_root, "text", "score_add");
    const cXmlNode* points = FindNamed(scene.m_root, "object", "window_points");
    const cXmlNode* score = FindNamed(scene.m_root, "text", "text_points");
    ASSERT_TRUE(rise != nullptr && points != nullptr && score != nullptr);
    const float scoreHeight = FontHeight(GetXmlAttribute(score, "font_id"));
    const float riseHeight = FontHeight(GetXmlAttribute(rise, "font_id"));
    ASSERT_GT(scoreHeight, 0.0f);
    ASSERT_GT(riseHeight, 0.0f);
    const float scoreTop = PlaceY(*points) + scoreHeight / 2.0f;
    float buttonsBottom = 1e9f;
    for (const char* name : {"menu", "exit"}) {
        const cXmlNode* button = FindNamed(scene.m_root, "button", name);
        ASSERT_NE(button, nullptr) << name;
        float top = 0.0f, bottom = 0.0f;
        std::string why;
        ASSERT_TRUE(Extent(*button, top, bottom, why)) << name << ": " << why;
        buttonsBottom = std::min(buttonsBottom, bottom);
    }
    const std::string motion = GetXmlAttribute(rise, "motion");
    ASSERT_EQ(motion.rfind("panel.", 0), 0u) << motion;
    const cXmlNode* track = FindNamed(models.m_root, "track", motion.substr(6));
    ASSERT_NE(track, nullptr) << motion;
    int keys = 0;
    for (const cXmlNode* key = track->m_firstChild; key != nullptr; key = key->m_next, ++keys) {
        std::istringstream numbers(GetXmlAttribute(key, "translation"));
        float x = 0.0f, y = 0.0f;
        numbers >> x >> y;
        const float middle = PlaceY(*rise) + y;
        const std::string at = "at the key of time " + GetXmlAttribute(key, "time");
        EXPECT_GE(middle - riseHeight / 2.0f, scoreTop) << at << " the rise stands on the score, whose line ends at "
                                                       << scoreTop;
        EXPECT_LE(middle + riseHeight / 2.0f, buttonsBottom)
            << at << " the rise reaches the buttons, which begin at " << buttonsBottom;
    }
    EXPECT_GT(keys, 0) << motion << " has no keys";
}
