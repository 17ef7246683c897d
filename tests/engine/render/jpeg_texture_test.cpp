// JPEG and JIMG textures: the texel layout by component count, the alpha of the container's
// second image, and the damaged inputs that still give a texture, give none, or are refused.

#include <cstring>

#include "engine/render/jpeg_texture.h"
#include "tests/engine/render/texture_test_support.h"

using namespace image_builders;

namespace {

// Position of the first marker FF xx in a JPEG file (npos when absent).
size_t MarkerAt(const tBytes& file, uint8_t marker)
{
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    return std::string::npos;
}

class JpegTextureTest : public cTextureTest {
protected:
    std::unique_ptr<cDirectXTexture> Jpg(const tBytes& bytes)
    {
        cMemoryStream stream;
        Fill(stream, bytes);
        return CreateJpgTexture(stream, true);
    }
    std::unique_ptr<cDirectXTexture> Jimg(const tBytes& bytes)
    {
        cMemoryStream stream;
        Fill(stream, bytes);
        return CreateJimgTexture(stream, true);
    }
};

} // namespace

TEST_F(JpegTextureTest, ComponentCountsGiveTheirTexelLayouts)
{
    struct cCase {
        const char* name;
        uint32_t width, height;
        int components;
        uint32_t source;    // every pixel of the file
        uint32_t expected;  // every texel, 0xAARRGGBB
    };
    const cCase cases[] = {
        // Three components: blue, green, red in bytes 0 to 2, alpha 255.
        {"colour", 5, 3, 3, 0x2080C0u, 0xFF2080C0u},
        {"colour 1 x 1", 1, 1, 3, 0xC04010u, 0xFFC04010u},
        // Four components: the samples straight into the texel bytes, no alpha fill.
        {"cmyk", 3, 2, 4, 0x40C08020u, 0x40C08020u},
    };
    for (const cCase& c : cases) {
        ClearLog();
        std::unique_ptr<cDirectXTexture> texture =
            Jpg(Jpeg(c.width, c.height, std::vector<uint32_t>(c.width * c.height, c.source), c.components));
        ASSERT_NE(texture, nullptr) << c.name;
        ASSERT_FALSE(texture->IsEmpty()) << c.name;
        EXPECT_EQ(Format(texture.get()), uint32_t(GPUFMT_A8R8G8B8)) << c.name;
        EXPECT_EQ(texture->GetDescription().Width, c.width) << c.name;
        EXPECT_EQ(texture->GetDescription().Height, c.height) << c.name;
        EXPECT_EQ(texture->GetPool(), uint32_t(GPUPOOL_MANAGED));
        for (uint32_t texel : Texels(texture.get())) {
            EXPECT_TRUE(NearColour(texel, c.expected, 3)) << c.name << std::hex << " " << texel;
            if (c.components == 3) {
                EXPECT_EQ(texel >> 24, 0xFFu) << c.name;
            }
        }
        EXPECT_EQ(LogCount(), 0u) << c.name;
    }

    cMemoryStream stream;
    Fill(stream, Jpeg(2, 2, std::vector<uint32_t>(4, 0)));
    EXPECT_EQ(CreateJpgTexture(stream, false)->GetPool(), uint32_t(GPUPOOL_SYSTEMMEM));
}

TEST_F(JpegTextureTest, TheStreamIsReadFromItsPosition)
{
    tBytes bytes = {1, 2, 3};
    Append(bytes, Jpeg(2, 2, std::vector<uint32_t>(4, 0x808080u)));
    cMemoryStream stream;
    Fill(stream, bytes);
    stream.Seek(3, 0);
    std::unique_ptr<cDirectXTexture> texture = CreateJpgTexture(stream, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDescription().Width, 2u);
}

TEST_F(JpegTextureTest, DamagedJpgFiles)
{
    std::vector<uint32_t> pattern(32 * 32);
    for (uint32_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (i * 2654435761u) & 0xFFFFFFu;
    const tBytes good = Jpeg(32, 32, pattern);
    // The entropy data start after the scan header, whose length follows its marker.
    const size_t scan = MarkerAt(good, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    const size_t data = scan + 2 + ((size_t(good[scan + 2]) << 8) | good[scan + 3]);
    ASSERT_LT(data + 64, good.size());
    tBytes garbled = good;
    for (size_t i = data + 16; i < garbled.size() - 2; ++i)
        garbled[i] = uint8_t(i * 37);
    struct cCase {
        const char* name;
        tBytes file;
        bool texture;  // a texture object comes back (its content as far as decoding got)
    };
    const cCase cases[] = {
        {"empty", {}, false},
        {"not a JPEG", tBytes(64, 0x41), false},
        {"header cut short", tBytes(good.begin(), good.begin() + 40), false},
        // A good header: the texture is returned whatever the data hold, and nothing is logged.
        {"data cut short", tBytes(good.begin(), good.begin() + (data + good.size()) / 2), true},
        {"garbled entropy data", garbled, true},
        {"one component", Jpeg(4, 4, std::vector<uint32_t>(16, 0x80), 1), true},
    };
    for (const cCase& c : cases) {
        ClearLog();
        std::unique_ptr<cDirectXTexture> texture = Jpg(c.file);
        EXPECT_EQ(texture != nullptr, c.texture) << c.name;
        if (texture != nullptr) {
            EXPECT_FALSE(texture->IsEmpty()) << c.name;
            // Nothing the decoder left unwritten shows old memory: a file it cannot make into
            // colour texels gives transparent black.
            if (std::string(c.name) == "one component") {
                EXPECT_EQ(Texels(texture.get()), std::vector<uint32_t>(16, 0u)) << c.name;
            }
        }
        EXPECT_EQ(LogCount(), 0u) << c.name;
    }
}

TEST_F(JpegTextureTest, JimgAlphaComesFromTheSecondImage)
{
    const tBytes colour = Jpeg(4, 2, std::vector<uint32_t>(8, 0x20C040u));
    struct cCase {
        const char* name;
        tBytes alpha;
        std::vector<uint32_t> expectedAlpha;  // per texel; empty: not checked
    };
    const cCase cases[] = {
        {"black", Jpeg(4, 2, std::vector<uint32_t>(8, 0), 1), std::vector<uint32_t>(8, 0)},
        {"white", Jpeg(4, 2, std::vector<uint32_t>(8, 255), 1), std::vector<uint32_t>(8, 255)},
        {"halves", Jpeg(4, 2, {0, 0, 0, 0, 255, 255, 255, 255}, 1), {0, 0, 0, 0, 255, 255, 255, 255}},
        // A colour alpha image is reduced to its grey samples.
        {"colour alpha", Jpeg(4, 2, std::vector<uint32_t>(8, 0xFFFFFFu)), std::vector<uint32_t>(8, 255)},
        // Smaller than the colour image: only the part it covers takes its alpha.
        {"smaller alpha", Jpeg(2, 1, {0, 0}, 1), {}},
        // Not a JPEG: the colour is there, alpha as created, and the builder logs nothing.
        {"alpha not a JPEG", tBytes(32, 0x55), {}},
    };
    for (const cCase& c : cases) {
        ClearLog();
        std::unique_ptr<cDirectXTexture> texture = Jimg(Container(colour, c.alpha));
        ASSERT_NE(texture, nullptr) << c.name;
        ASSERT_FALSE(texture->IsEmpty()) << c.name;
        EXPECT_EQ(Format(texture.get()), uint32_t(GPUFMT_A8R8G8B8)) << c.name;
        const std::vector<uint32_t> t = Texels(texture.get());
        ASSERT_EQ(t.size(), 8u) << c.name;
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_TRUE(NearColour(t[i] | 0xFF000000u, 0xFF20C040u, 3)) << c.name << " " << i;
            if (!c.expectedAlpha.empty()) {
                EXPECT_NEAR(int(t[i] >> 24), int(c.expectedAlpha[i]), 1) << c.name << " " << i;
            }
        }
        if (std::string(c.name) == "smaller alpha") {
            EXPECT_LE(t[0] >> 24, 1u);
            EXPECT_LE(t[1] >> 24, 1u);
        }
        EXPECT_EQ(LogCount(), 0u) << c.name;
    }
}

TEST_F(JpegTextureTest, JimgLengthsPastTheEndAreRefused)
{
    const tBytes colour = Jpeg(2, 2, std::vector<uint32_t>(4, 0x808080u));
    const tBytes alpha = Jpeg(2, 2, std::vector<uint32_t>(4, 0x80), 1);
    const tBytes good = Container(colour, alpha);
    auto withLength = [&](size_t at, uint32_t value) {
        tBytes b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    struct cCase {
        const char* name;
        tBytes file;
        const char* line;  // null: refused without a line of its own
    };
    const cCase cases[] = {
        {"no colour length", {1, 2}, "jimg container of 2 bytes has no colour length"},
        {"colour length past the end", withLength(0, uint32_t(good.size())), "jimg colour length"},
        {"colour length wraps", withLength(0, 0xFFFFFFFCu), "jimg colour length"},
        {"alpha length field cut off", tBytes(good.begin(), good.begin() + 4 + colour.size() + 2),
         "jimg colour length"},
        {"alpha length past the end", withLength(4 + colour.size(), uint32_t(alpha.size()) + 1),
         "jimg alpha length"},
        {"alpha length wraps", withLength(4 + colour.size(), 0xFFFFFFFFu), "jimg alpha length"},
        {"colour not a JPEG", Container(tBytes(40, 7), alpha), nullptr},
        {"empty", {}, nullptr},
    };
    for (const cCase& c : cases) {
        ClearLog();
        EXPECT_EQ(Jimg(c.file), nullptr) << c.name;
        if (c.line != nullptr)
            EXPECT_TRUE(Logged(c.line)) << c.name;
        else
            EXPECT_EQ(LogCount(), 0u) << c.name;
    }
    ClearLog();
    EXPECT_NE(Jimg(good), nullptr);
    EXPECT_EQ(LogCount(), 0u);
}
