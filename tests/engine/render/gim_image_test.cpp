// GIM pictures built byte by byte from the block and image-header tables: size and texture-
// coordinate scale with border texels, colour and palette formats, DXT blocks in the PSP
// layout, swizzled data equal to its linear twin, and damaged files.

#include "engine/render/gim_image.h"
#include "tests/engine/render/texture_test_support.h"

using namespace image_builders;
using namespace texture_files;

namespace {

cGimSpec RgbaPalette(std::initializer_list<uint32_t> argb)
{
    cGimSpec p;
    p.format = 3;
    p.width = uint16_t(argb.size());
    p.pixels = Rgba(argb);
    return p;
}

class GimImageTest : public cTextureTest {};

} // namespace

TEST_F(GimImageTest, SizeScaleAndBorderTexels)
{
    cGimSpec s;
    s.width = 100;
    s.height = 50;
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            Append(s.pixels, Rgba({0xFF000000u | (x << 16) | (y << 8) | 0x7F}));
    std::unique_ptr<cDirectXTexture> texture = Load(Gim(s));
    ASSERT_FALSE(texture->IsEmpty());
    EXPECT_EQ(Format(texture.get()), uint32_t(GPUFMT_A8R8G8B8));
    EXPECT_EQ(texture->GetDescription().Width, 128u);
    EXPECT_EQ(texture->GetDescription().Height, 64u);
    EXPECT_EQ(texture->m_rect.right, 100);
    EXPECT_EQ(texture->m_rect.bottom, 50);
    EXPECT_FLOAT_EQ(texture->m_scaleU, 0.78125f);
    EXPECT_FLOAT_EQ(texture->m_scaleV, 0.78125f);
    const std::vector<uint32_t> t = Texels(texture.get());
    auto at = [&](uint32_t x, uint32_t y) { return t[y * 128 + x]; };
    EXPECT_EQ(at(7, 3), 0xFF07037Fu);  // red and blue in the texture's order
    for (uint32_t y = 0; y < 50; ++y) {
        ASSERT_EQ(at(100, y), at(99, y)) << y;
        ASSERT_EQ(at(127, y), at(0, y)) << y;
    }
    for (uint32_t x = 0; x < 128; ++x) {
        ASSERT_EQ(at(x, 50), at(x, 49)) << x;
        ASSERT_EQ(at(x, 63), at(x, 0)) << x;
    }
    EXPECT_EQ(at(110, 20), 0u) << "other padding stays as created";
}

TEST_F(GimImageTest, ColourAndPaletteFormats)
{
    struct cCase {
        const char* name;
        cGimSpec image;
        bool palette;
        std::vector<uint32_t> expected;  // the first texels of row 0
    };
    auto spec = [](uint16_t format, uint16_t width, uint16_t bpp, tBytes pixels) {
        cGimSpec s;
        s.format = format;
        s.width = width;
        s.bpp = bpp;
        s.pixels = std::move(pixels);
        return s;
    };
    const cCase cases[] = {
        // RGBA5650: red bits 0-4, green 5-10, blue 11-15. 0x07E0 is full green, 0x001F full red.
        {"5650", spec(0, 2, 16, {0x1F, 0x00, 0x10, 0x84}), false, {0xFFFF0000u, 0xFF848284u}},
        // RGBA5551: bit 15 alpha.
        {"5551", spec(1, 2, 16, {0x1F, 0x80, 0x00, 0x7C}), false, {0xFFFF0000u, 0x000000FFu}},
        // RGBA4444: red bits 0-3 ... alpha 12-15, each nibble times 17.
        {"4444", spec(2, 1, 16, {0x21, 0x43}), false, {0x44112233u}},
        {"8888", spec(3, 1, 32, Rgba({0x80102030u})), false, {0x80102030u}},
        // INDEX4: two pixels a byte, low nibble first.
        {"index4", spec(4, 2, 4, {0x10}), true, {0xFFFF0000u, 0xFF00FF00u}},
        {"index8", spec(5, 3, 8, {1, 0, 1}), true, {0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u}},
        {"index16", spec(6, 2, 16, {1, 0, 0, 0}), true, {0xFF00FF00u, 0xFFFF0000u}},
        {"index32", spec(7, 2, 32, {0, 0, 0, 0, 1, 0, 0, 0}), true, {0xFFFF0000u, 0xFF00FF00u}},
        // A low byte above 10 writes nothing.
        {"unknown format", spec(11, 1, 32, {1, 2, 3, 4}), false, {0u}},
    };
    const cGimSpec palette = RgbaPalette({0xFFFF0000u, 0xFF00FF00u});
    for (const cCase& c : cases) {
        std::unique_ptr<cDirectXTexture> texture = Load(Gim(c.image, c.palette ? &palette : nullptr));
        ASSERT_FALSE(texture->IsEmpty()) << c.name;
        const std::vector<uint32_t> t = Texels(texture.get());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(t[i], c.expected[i]) << c.name << " texel " << i;
    }

    // A 16-bit palette converts by its own format.
    cGimSpec p565;
    p565.format = 0;
    p565.width = 2;
    p565.pixels = {0x1F, 0x00, 0xE0, 0x07};
    std::unique_ptr<cDirectXTexture> texture = Load(Gim(spec(5, 2, 8, {1, 0}), &p565));
    const std::vector<uint32_t> t = Texels(texture.get());
    EXPECT_EQ(t[0], 0xFF00FF00u);
    EXPECT_EQ(t[1], 0xFFFF0000u);
}

TEST_F(GimImageTest, DxtBlocksInThePspLayout)
{
    // Colour part: u32 indices (two bits a pixel, row 0 in the low byte), then c0 and c1 (RGB565).
    auto colourPart = [](uint32_t indices, uint16_t c0, uint16_t c1) {
        tBytes b;
        Put32(b, indices);
        Put16(b, c0);
        Put16(b, c1);
        return b;
    };
    auto load = [&](uint16_t format, const tBytes& block) {
        cGimSpec s;
        s.format = format;
        s.width = 4;
        s.height = 4;
        s.bpp = format == 8 ? 4 : 8;
        s.pixels = block;
        return Texels(Load(Gim(s)).get());
    };
    // Three-colour mode (c0 <= c1): red, blue, their mean, transparent black by column.
    std::vector<uint32_t> t = load(8, colourPart(0xE4E4E4E4u, 0xF800, 0xF800 + 0x001F));
    EXPECT_EQ(t[0], 0xFFFF0000u);
    EXPECT_EQ(t[1], 0xFFFF00FFu);
    EXPECT_EQ(t[2], 0xFFFF007Fu);
    EXPECT_EQ(t[3], 0x00000000u);
    // Four-colour mode (c1 < c0): thirds, rounded down. 0x108 decodes as DXT1 too.
    t = load(0x108, colourPart(0xE4E4E4E4u, 0x001F, 0x0000));
    EXPECT_EQ(t[0], 0xFF0000FFu);
    EXPECT_EQ(t[1], 0xFF000000u);
    EXPECT_EQ(t[2], 0xFF0000AAu);
    EXPECT_EQ(t[3], 0xFF000055u);

    // Rows of blocks lie four pixel-row pitches apart: 4 x 8 at 4 bits with 2-byte alignment
    // gives 2-byte rows, so the second row of blocks starts at byte 8, right after the first.
    {
        cGimSpec s;
        s.format = 8;
        s.width = 4;
        s.height = 8;
        s.bpp = 4;
        s.rowAlignment = 2;
        s.pixels = colourPart(0, 0xF800, 0xF800);
        Append(s.pixels, colourPart(0, 0x001F, 0x001F));
        t = Texels(Load(Gim(s)).get());
        ASSERT_EQ(t.size(), 4u * 8u);
        for (uint32_t y = 0; y < 8; ++y)
            EXPECT_EQ(t[y * 4 + 1], y < 4 ? 0xFFFF0000u : 0xFF0000FFu) << y;
    }

    // DXT3: colour part first, then one 16-bit word of 4-bit alphas per row.
    tBytes dxt3 = colourPart(0, 0xFFFF, 0xFFFF);
    for (uint16_t row : {0x3210, 0x7654, 0xBA98, 0xFEDC})
        Put16(dxt3, row);
    t = load(9, dxt3);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(t[(i / 4) * 4 + i % 4] >> 24, i * 17) << i;

    // DXT5: indices in bytes 8-13 (row r from bit 12 r), alpha 0 in byte 14, alpha 1 in byte 15.
    auto dxt5 = [&](uint8_t a0, uint8_t a1) {
        tBytes b = colourPart(0, 0xFFFF, 0xFFFF);
        uint64_t bits = 0;
        for (uint64_t i = 0; i < 8; ++i)
            bits |= i << (3 * i);  // pixels 0..7 take indices 0..7
        for (int k = 0; k < 6; ++k)
            b.push_back(uint8_t(bits >> (8 * k)));
        b.push_back(a0);
        b.push_back(a1);
        return load(10, b);
    };
    t = dxt5(200, 60);  // a1 < a0: six interpolated values
    const uint32_t eight[8] = {200, 60, (6 * 200 + 60 + 3) / 7, (5 * 200 + 2 * 60 + 3) / 7, (4 * 200 + 3 * 60 + 3) / 7,
                               (3 * 200 + 4 * 60 + 3) / 7, (2 * 200 + 5 * 60 + 3) / 7, (200 + 6 * 60 + 3) / 7};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(t[i] >> 24, eight[i]) << i;
    t = dxt5(60, 200);  // otherwise four, then 0 and 255
    const uint32_t six[8] = {60, 200, (4 * 60 + 200 + 2) / 5, (3 * 60 + 2 * 200 + 2) / 5, (2 * 60 + 3 * 200 + 2) / 5,
                             (60 + 4 * 200 + 2) / 5, 0, 255};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(t[i] >> 24, six[i]) << i;
}

TEST_F(GimImageTest, SwizzledDataReadsAsItsLinearTwin)
{
    cGimSpec linear;
    linear.format = 0;
    linear.width = 32;
    linear.height = 16;
    linear.bpp = 16;
    for (uint32_t i = 0; i < 32 * 16; ++i)
        Put16(linear.pixels, (i * 2654435761u) >> 16);
    // Rows of 64 bytes; bands of 8 rows made of 16-byte x 8-row blocks, stored block after block.
    cGimSpec swizzled = linear;
    swizzled.order = 1;
    const uint32_t pitch = 64;
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t j = 0; j < pitch / 16; ++j)
            for (uint32_t k = 0; k < 16; ++k)
                swizzled.pixels[(r / 8) * pitch * 8 + j * 128 + (r % 8) * 16 + k] = linear.pixels[r * pitch + j * 16 + k];
    ASSERT_NE(swizzled.pixels, linear.pixels);
    const std::vector<uint32_t> a = Texels(Load(Gim(linear)).get());
    const std::vector<uint32_t> b = Texels(Load(Gim(swizzled)).get());
    ASSERT_EQ(a.size(), 32u * 16u);
    EXPECT_EQ(a, b);
}

TEST_F(GimImageTest, DamagedPicturesAreRefused)
{
    cGimSpec good;
    good.width = 2;
    good.height = 2;
    good.rowAlignment = 4;  // rows of 8 bytes
    good.pixels = Rgba({1, 2, 3, 4});
    const cGimSpec palette = RgbaPalette({0xFFFF0000u, 0xFF00FF00u});
    struct cCase {
        const char* name;
        tBytes file;
        const char* line;
    };
    std::vector<cCase> cases;
    {
        cGimSpec s = good;
        s.levelTable = 4000;
        cases.push_back({"level table past the block", Gim(s), "GIM image block offsets lie outside the block"});
    }
    {
        cGimSpec s = good;
        s.levelEntry = 0x10000;
        cases.push_back({"level offset past the block", Gim(s), "GIM image block offsets lie outside the block"});
    }
    {
        tBytes file = Gim(good);
        file[16 + 16 + 16 + 4] = 0xFF;  // image block size far past the picture
        cases.push_back({"child block past its parent", file, "GIM block runs past its parent block"});
    }
    {
        tBytes file = Gim(good);
        file[16 + 6] = 0x10;  // root block size past the file
        cases.push_back({"root past the file", file, "GIM root block runs past the end of the file"});
    }
    {
        cGimSpec s = good;
        s.rowAlignment = 0;
        cases.push_back({"row alignment 0", Gim(s), "GIM row alignment of 0 refused"});
    }
    {
        cGimSpec s = good;
        s.order = 1;
        s.heightAlignment = 0;
        cases.push_back({"height alignment 0", Gim(s), "GIM height alignment of 0 refused"});
    }
    {
        cGimSpec s = good;
        s.format = 5;
        s.bpp = 8;
        s.pixels = {0, 1, 0, 0, 5, 0, 0, 0};  // rows 4 bytes apart
        cases.push_back({"palette index past the entries", Gim(s, &palette), "GIM palette index 5 past the 2"});
    }
    {
        cGimSpec s = good;
        s.format = 4;
        s.bpp = 4;
        s.pixels = tBytes(16, 0);
        cases.push_back({"index format without palette", Gim(s), "GIM palette index 0 past the 0"});
    }
    {
        cGimSpec s = good;
        s.pixels.resize(15);
        cases.push_back({"short pixel data", Gim(s), "GIM pixel data too short"});
    }
    {
        cGimSpec s = good;
        s.order = 1;
        s.rowAlignment = 16;
        s.pixels.resize(16 * 8 - 1);
        cases.push_back({"short swizzled band", Gim(s), "GIM pixel data too short"});
    }
    for (uint16_t bpp : {0, 16}) {
        // Swizzled rows of 0 or 16 bytes for 8 texels of 4 bytes.
        cGimSpec s = good;
        s.order = 1;
        s.rowAlignment = 16;
        s.width = 8;
        s.bpp = bpp;
        s.pixels = tBytes(16 * 8, 7);
        cases.push_back({bpp == 0 ? "swizzled rows of 0 bits a pixel" : "swizzled rows narrower than their texels",
                         Gim(s), "GIM swizzled rows of"});
    }
    {
        cGimSpec s = good;
        s.format = 8;
        s.width = 8;
        s.height = 8;
        s.bpp = 4;
        s.pixels.resize(16 + 15);
        cases.push_back({"short DXT rows", Gim(s), "GIM pixel data too short"});
    }
    {
        cGimSpec s = good;
        s.width = 0;
        cases.push_back({"width 0", Gim(s), "GIM image of size 0 x 2 refused"});
    }
    {
        cGimSpec p = palette;
        p.levelTable = 9999;
        cases.push_back({"palette table past its block", Gim(good, &p), "GIM palette block offsets lie outside"});
    }
    for (const cCase& c : cases) {
        ClearLog();
        std::unique_ptr<cDirectXTexture> texture = Load(c.file);
        EXPECT_TRUE(texture->IsEmpty()) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
    }

    // Not GIM pictures at all: the generic loader's line only.
    const tBytes file = Gim(good);
    for (const tBytes& bytes : {tBytes(file.begin(), file.begin() + 31), [&] {
             tBytes b = file;
             b[8] = 'X';
             return b;
         }()}) {
        ClearLog();
        cGimImage image;
        EXPECT_FALSE(LoadGimImage(image, bytes.data(), uint32_t(bytes.size())));
        EXPECT_TRUE(Load(bytes)->IsEmpty());
        EXPECT_TRUE(Logged("Loading image failed"));
        EXPECT_FALSE(Logged("GIM"));
    }
}
