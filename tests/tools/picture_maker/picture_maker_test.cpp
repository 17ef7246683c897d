/*
 * Checks the tool that turns SVG sources into PNG and JPEG pictures. Each test has the tool write
 * into a temporary folder; where a picture is made, that folder is mounted, the engine loads the
 * file as a texture and the texels of level 0 are compared with the colours of the source. This
 * covers the engine's file reading as well as the drawing. Refused sources are checked by exit
 * code, by message and by what is left in the folder.
 */
#include "tools/picture_maker/picture_maker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/engine/render/texture_test_support.h"

namespace {

// 8 x 4: a red top half over a half-transparent blue bottom half (straight alpha 0x80).
const char kPicture[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="4">
  <rect x="0" y="0" width="8" height="2" fill="#ff0000"/>
  <rect x="0" y="2" width="8" height="2" fill="#0000ff" fill-opacity="0.50196"/>
</svg>
)";

class PictureMakerTest : public cTextureTest {
protected:
    // The base fixture is set up first. When the skip is taken, gtest leaves out the test's body
    // but still calls TearDown, which then finds m_held empty.
    void SetUp() override
    {
        cTextureTest::SetUp();
        if (ManagerGone())
            GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
    }
    void TearDown() override
    {
        // The textures are released before the base fixture takes down what they were loaded with.
        for (cResource* resource : m_held)
            ReleaseResource(resource);
        m_held.clear();
        cTextureTest::TearDown();
    }
    // The tool's output for the source, into pictures/<output>.
    int Make(const std::string& source, const std::string& output, const std::string& options = "")
    {
        m_dir.WriteFile("sources/picture.svg", source);
        // The file has no content of interest; it makes sure that the folder exists before the
        // tool writes into it.
        m_dir.WriteFile("pictures/.keep", "");
        const std::string tool = CURIO_PICTURE_MAKER;
        // The error output is written anew by each run, so err.txt tells about the latest run
        // only.
        return std::system((tool + " " + m_dir.Path() + "/sources/picture.svg " + m_dir.Path() + "/pictures/" + output +
                            " " + options + " 2>" + m_dir.Path() + "/err.txt")
                               .c_str());
    }
    // The texture the engine makes of pictures/<name>.*, its level 0 as 0xAARRGGBB.
    std::vector<uint32_t> Texels(const std::string& name, uint32_t& width, uint32_t& height, std::string& type)
    {
        Mount("pictures");
        cResource* resource = FindTextureResource(name);
        if (resource == nullptr)
            return {};
        // Kept until TearDown releases it, so the texture stays alive while its texels are read
        // and compared.
        m_held.push_back(resource);
        auto* texture = dynamic_cast<cTextureResource*>(resource);
        type = resource->GetTypeName();
        cDirectXTexture* device = texture->GetTexture();
        width = device->GetDescription().Width;
        height = device->GetDescription().Height;
        // The qualified name is needed: this method hides the base fixture's function of the same
        // name.
        return cTextureTest::Texels(device->GetTexture());
    }

    std::vector<cResource*> m_held;
};

} // namespace

TEST_F(PictureMakerTest, PngKeepsTheSizeColoursAndStraightAlphaThroughTheTexturePath)
{
    ASSERT_EQ(Make(kPicture, "halves.png"), 0) << m_dir.ReadFile("err.txt");
    uint32_t width = 0, height = 0;
    std::string type;
    const std::vector<uint32_t> texels = Texels("halves", width, height, type);
    ASSERT_EQ(texels.size(), 32u);
    EXPECT_EQ(type, "texture");
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    // Texels lie row by row, 8 to a row: 8 + 7 is the last texel of row 1, the end of the red
    // half, and 16 is the first of the blue one.
    EXPECT_EQ(texels[8 + 7], 0xFFFF0000u);
    // An opacity of 0.50196 is 128 of 255, or 0x80. With straight alpha the blue stays 0xFF;
    // multiplied by the alpha it would be about 0x80 and fail here.
    EXPECT_TRUE(NearColour(texels[16], 0x800000FFu, 1)) << std::hex << texels[16];
    EXPECT_TRUE(NearColour(texels[31], 0x800000FFu, 1)) << std::hex << texels[31];
}

TEST_F(PictureMakerTest, JpegIsOpaqueAndReadsAsAJpgTexture)
{
    const char opaque[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">
  <rect width="16" height="16" fill="#3060a0"/></svg>)";
    ASSERT_EQ(Make(opaque, "flat.jpg"), 0) << m_dir.ReadFile("err.txt");
    uint32_t width = 0, height = 0;
    std::string type;
    const std::vector<uint32_t> texels = Texels("flat", width, height, type);
    ASSERT_EQ(texels.size(), 256u);
    EXPECT_EQ(type, "jpg_texture");
    // JPEG is lossy, so each colour may be off by a little. The alpha must come out as full.
    EXPECT_TRUE(NearColour(texels[0], 0xFF3060A0u, 3)) << std::hex << texels[0];
    EXPECT_TRUE(NearColour(texels[255], 0xFF3060A0u, 3)) << std::hex << texels[255];
    // A picture that is not opaque makes no JPEG.
    EXPECT_NE(Make(kPicture, "halves.jpg"), 0);
    EXPECT_NE(m_dir.ReadFile("err.txt").find("must be opaque"), std::string::npos);
    EXPECT_FALSE(m_dir.Exists("pictures/halves.jpg"));
}

TEST_F(PictureMakerTest, ASizeAskedForScalesTheDocument)
{
    ASSERT_EQ(Make(kPicture, "large.png", "--size 16 8"), 0) << m_dir.ReadFile("err.txt");
    uint32_t width = 0, height = 0;
    std::string type;
    const std::vector<uint32_t> texels = Texels("large", width, height, type);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);
    ASSERT_EQ(texels.size(), 128u);
    // Doubling the size turns the two red rows into four, so row 3 is the last red one. 16 * 3 + 5
    // is its sixth texel.
    EXPECT_EQ(texels[16 * 3 + 5], 0xFFFF0000u);
}

TEST_F(PictureMakerTest, AnSvgThatDoesNotParseNamesItsFileAndLineAndWritesNothing)
{
    // An older output that is no real picture: it only has to come through each failed run
    // unchanged, byte for byte.
    m_dir.WriteFile("pictures/broken.png", "older");
    const char* cases[][2] = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">\n<rect x=\"0\"\n</svg>\n", "picture.svg:3: "},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">\n<g>\n</svg>\n", "picture.svg:4: "},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "states no width and height"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9000\" height=\"4\"/>", "is not made (1 to 8192 a side)"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Make(c[0], "broken.png"), 0) << c[0];
        EXPECT_NE(m_dir.ReadFile("err.txt").find(c[1]), std::string::npos) << m_dir.ReadFile("err.txt");
        EXPECT_EQ(m_dir.ReadFile("pictures/broken.png"), "older");
        EXPECT_FALSE(m_dir.Exists("pictures/broken.png.part"));
    }
}
