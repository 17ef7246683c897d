// PVR images built byte by byte from the header and pixel-type tables: uncompressed texel
// conversion, refused kinds, PVRTC at 2 and 4 bits per pixel against hand-computed texels, and
// damaged files.

#include "engine/render/pvr_image.h"
#include "tests/engine/render/texture_test_support.h"

using namespace image_builders;
using namespace texture_files;

namespace {

// PVRTC data of `blocks` identical 64-bit blocks: modulation word, then colour word.
tBytes Blocks(uint32_t blocks, uint32_t modulation, uint32_t colour)
{
    tBytes b;
    for (uint32_t i = 0; i < blocks; ++i) {
        Put32(b, modulation);
        Put32(b, colour);
    }
    return b;
}

// Colour A opaque (red 31, green 16, blue 8 of 4 bits) and colour B translucent (alpha 3 of 3
// bits, red 0, green 15, blue 5 of 4 bits); bit 0 is the modulation mode.
constexpr uint32_t kColourA = 0x8000 | (31 << 10) | (16 << 5) | (8 << 1);
constexpr uint32_t kColourB = (3 << 12) | (0 << 8) | (15 << 4) | 5;
constexpr uint32_t kColours = (kColourB << 16) | kColourA;
// Expanded to 8 bits: 5-bit c -> (c << 3) | (c >> 2), 4-bit alpha a -> a * 17, and the 4-bit
// channels of a translucent colour first widened to 5 bits (c << 1 | c >> 3), 3-bit alpha to 4 (a << 1).
constexpr uint32_t kA = 0xFFFF848Cu;  // alpha 255, red 255, green 132, blue 140
constexpr uint32_t kB = 0x6600FF52u;  // alpha 102, red 0, green 255, blue 82
// Weight 3 of 8 towards B: (A * 5 + B * 3) / 8 per channel.
constexpr uint32_t kMix3 = 0xC59FB276u;
// Punch-through weight 4: (A + B) / 2 with alpha 0.
constexpr uint32_t kPunch = 0x007FC16Fu;
// Weight 4 without punch-through: (A + B) / 2, alpha included.
constexpr uint32_t kMix4 = 0xB27FC16Fu;

// Decoded RGBA bytes as 0xAARRGGBB.
uint32_t Argb(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

class PvrImageTest : public cTextureTest {
protected:
    uint32_t Raw16(const cDirectXTexture& texture)
    {
        cGpuLockedRect r{};
        EXPECT_EQ(texture.GetTexture()->LockRect(0, &r, nullptr, GPULOCK_READONLY), GPU_OK);
        const uint8_t* p = static_cast<const uint8_t*>(r.pBits);
        const uint32_t v = p[0] | (p[1] << 8);
        texture.GetTexture()->UnlockRect(0);
        return v;
    }
};

} // namespace

TEST_F(PvrImageTest, UncompressedTexelsMoveToTheDirect3DLayout)
{
    struct cCase {
        uint32_t type;
        tBytes texel;
        uint32_t format;
        uint32_t expected;  // 16-bit raw value, or 0xAARRGGBB for 24- and 32-bit types
    };
    const cCase cases[] = {
        {0x10, {0x34, 0x12}, GPUFMT_A4R4G4B4, 0x4123},             // red 1, green 2, blue 3, alpha 4
        {0x11, {0x0B, 0xA5}, GPUFMT_A1R5G5B5, 0xD285},             // 10100 10100 00101 1 -> 1 10100 10100 00101
        {0x13, {0x34, 0x12}, GPUFMT_R5G6B5, 0x1234},               // same layout as Direct3D's
        {0x12, {0x10, 0x20, 0x30, 0x40}, GPUFMT_A8R8G8B8, 0x40102030u},
        {0x15, {0x10, 0x20, 0x30}, GPUFMT_R8G8B8, 0xFF102030u},
    };
    for (const cCase& c : cases) {
        tBytes data;
        for (int i = 0; i < 6; ++i)
            Append(data, c.texel);
        std::unique_ptr<cDirectXTexture> texture = Load(Pvr(44, 3, 2, c.type, 0, data));
        ASSERT_FALSE(texture->IsEmpty()) << c.type;
        EXPECT_EQ(Format(texture.get()), c.format) << c.type;
        EXPECT_EQ(texture->GetDescription().Width, 3u);
        EXPECT_EQ(texture->GetDescription().Height, 2u);
        EXPECT_EQ(texture->m_rect.right, 3);
        EXPECT_EQ(texture->m_rect.bottom, 2);
        EXPECT_FLOAT_EQ(texture->m_scaleU, 1.0f);
        if (c.texel.size() == 2)
            EXPECT_EQ(Raw16(*texture), c.expected) << c.type;
        else
            EXPECT_EQ(Texels(texture.get())[5], c.expected) << c.type;
    }
    EXPECT_FALSE(Logged("Error"));
}

TEST_F(PvrImageTest, HeaderKindsAndRefusedFlags)
{
    const tBytes pvrtc = Blocks(16 * 16, 0, kColours);
    cPvrImage image;
    // PVRTC is always twiddled: the flag is no refusal there, nor are mipmaps.
    const tBytes withFlags = Pvr(52, 64, 64, 0x19 | 0x200 | 0x100, 4, pvrtc);
    ASSERT_EQ(LoadPvrImage(withFlags.data(), uint32_t(withFlags.size()), image), kPvrLoaded);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.formatCode, 2);
    EXPECT_TRUE(image.decompressed);

    std::unique_ptr<cDirectXTexture> texture = Load(Pvr(52, 64, 64, 0x19, 4, pvrtc));
    EXPECT_EQ(Format(texture.get()), uint32_t(GPUFMT_A8R8G8B8));
    EXPECT_EQ(texture->GetDescription().Width, 64u);
    EXPECT_EQ(texture->GetDescription().Height, 64u);

    const tBytes texels(2 * 2 * 4, 0x11);
    struct cCase {
        const char* name;
        tBytes file;
    };
    const cCase refused[] = {
        {"cube map", Pvr(52, 64, 64, 0x19 | 0x1000, 4, pvrtc)},
        {"twiddled uncompressed", Pvr(44, 2, 2, 0x12 | 0x200, 32, texels)},
        {"unknown pixel type", Pvr(44, 2, 2, 0x14, 32, texels)},
        {"header size 40", [&] {
             tBytes b = Pvr(44, 2, 2, 0x12, 32, texels);
             b[0] = 40;
             return b;
         }()},
        {"shorter than a header", tBytes(20, 44)},
    };
    for (const cCase& c : refused)
        EXPECT_EQ(LoadPvrImage(c.file.data(), uint32_t(c.file.size()), image), kPvrNotPvr) << c.name;
    // Not taken by the PVR reader, nor by GIM: the generic loader reports it.
    ClearLog();
    std::unique_ptr<cDirectXTexture> cube = Load(refused[0].file);
    EXPECT_TRUE(cube->IsEmpty());
    EXPECT_TRUE(Logged("Loading image failed"));
}

TEST_F(PvrImageTest, PvrtcSolidBlocksDecodeToHandComputedTexels)
{
    struct cCase {
        const char* name;
        uint32_t type, width, height, blocks, modulation, colours;
        uint32_t expected[4];  // texels at x = 0, 1, 2, 3 of every row
    };
    const cCase cases[] = {
        // 4 bpp, 16 x 8 (4 x 2 blocks): two bits a pixel.
        {"4bpp all A", 0x19, 16, 8, 8, 0x00000000u, kColours, {kA, kA, kA, kA}},
        {"4bpp all B", 0x19, 16, 8, 8, 0xFFFFFFFFu, kColours, {kB, kB, kB, kB}},
        {"4bpp weight 3", 0x19, 16, 8, 8, 0x55555555u, kColours, {kMix3, kMix3, kMix3, kMix3}},
        // Value = column: weights 0, 3, 5 and 8.
        {"4bpp by column", 0x19, 16, 8, 8, 0xE4E4E4E4u, kColours, {kA, kMix3, 0, kB}},
        {"4bpp punch-through", 0x19, 16, 8, 8, 0xAAAAAAAAu, kColours | 1, {kPunch, kPunch, kPunch, kPunch}},
        // 2 bpp, 32 x 8 (4 x 2 blocks of 8 x 4): one bit a pixel, or interpolated values.
        {"2bpp all A", 0x18, 32, 8, 8, 0x00000000u, kColours, {kA, kA, kA, kA}},
        {"2bpp odd columns B", 0x18, 32, 8, 8, 0xAAAAAAAAu, kColours, {kA, kB, kA, kB}},
        {"2bpp interpolated all B", 0x18, 32, 8, 8, 0xFFFFFFFFu, kColours | 1, {kB, kB, kB, kB}},
        // 8 x 8 at 2 bpp still takes the minimum of 2 x 2 blocks.
        {"2bpp smaller than the block minimum", 0x18, 8, 8, 4, 0x00000000u, kColours, {kA, kA, kA, kA}},
    };
    for (const cCase& c : cases) {
        const tBytes file = Pvr(52, c.width, c.height, c.type, c.type == 0x19 ? 4 : 2,
                                Blocks(c.blocks, c.modulation, c.colours));
        std::unique_ptr<cDirectXTexture> texture = Load(file);
        ASSERT_FALSE(texture->IsEmpty()) << c.name;
        ASSERT_EQ(texture->GetDescription().Width, c.width) << c.name;
        ASSERT_EQ(texture->GetDescription().Height, c.height) << c.name;
        const std::vector<uint32_t> texels = Texels(texture.get());
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                uint32_t expected = c.expected[x % 4];
                if (std::string(c.name) == "4bpp by column" && x % 4 == 2)
                    expected = 0x9F5FD067u;  // weight 5: (A * 3 + B * 5) / 8
                ASSERT_EQ(texels[y * c.width + x], expected) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(PvrImageTest, DamagedFilesAreRefusedWithAnErrorLine)
{
    struct cCase {
        const char* name;
        tBytes file;
        const char* line;
    };
    const cCase cases[] = {
        {"short uncompressed", Pvr(44, 4, 4, 0x12, 32, tBytes(63, 0)), "PVR data too short"},
        {"short PVRTC (4 x 2 blocks need 64 bytes)", Pvr(52, 16, 8, 0x19, 4, tBytes(63, 0)), "PVR data too short"},
        {"short PVRTC of a tiny image", Pvr(52, 4, 4, 0x18, 2, tBytes(24, 0)), "PVR data too short"},
        {"width 0", Pvr(44, 0, 4, 0x12, 32, tBytes(64, 0)), "PVR image of size 0 x 4"},
    };
    for (const cCase& c : cases) {
        ClearLog();
        cPvrImage image;
        EXPECT_EQ(LoadPvrImage(c.file.data(), uint32_t(c.file.size()), image), kPvrDamaged) << c.name;
        std::unique_ptr<cDirectXTexture> texture = Load(c.file);
        EXPECT_TRUE(texture->IsEmpty()) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
    }
}

TEST(PvrtcDecoder, EdgeWrapTakesTheOppositeBlocks)
{
    // 4 x 2 blocks, all A except the last column of blocks, which is B: with wrap the first
    // column's left half blends towards B; without it, it stays A.
    tBytes data;
    const uint32_t countX = 4, countY = 2;
    std::vector<uint32_t> colourOf(countX * countY);
    // Twiddled order, y in the lowest bit: index = (x << 1) | y for a 4 x 2 grid.
    for (uint32_t x = 0; x < countX; ++x)
        for (uint32_t y = 0; y < countY; ++y)
            colourOf[(x << 1) | y] = x == countX - 1 ? ((kColourB << 16) | kColourB) : kColours;
    for (uint32_t i = 0; i < countX * countY; ++i) {
        Put32(data, 0);
        Put32(data, colourOf[i]);
    }
    std::vector<uint8_t> wrapped(16 * 8 * 4), clamped(16 * 8 * 4);
    DecodePvrtc(data.data(), false, 16, 8, true, wrapped.data());
    DecodePvrtc(data.data(), false, 16, 8, false, clamped.data());
    // Pixel (0, 2) lies half a block left of block 0's centre: weight 2 of 4 from the wrapped
    // neighbour (x = 3), whose colour A is kColourB (red 0): (0 * 8 + 31 * 8) at 5 bits is 127.
    EXPECT_EQ(wrapped[(2 * 16 + 0) * 4 + 0], 127);
    EXPECT_EQ(clamped[(2 * 16 + 0) * 4 + 0], 255);
    // Centre of block 1 (x = 6, y = 2): block 1's own colour A, red 255.
    EXPECT_EQ(wrapped[(2 * 16 + 6) * 4 + 0], 255);
}

TEST(PvrtcDecoder, NeighbouringBlocksAndTwoBitModesGiveHandComputedTexels)
{
    // 4 bpp, 2 x 2 blocks (twiddled: (0,0), (0,1), (1,0), (1,1)): the left column opaque red,
    // the right one opaque black. Block centres lie at pixels 2 and 6; between them the colour
    // blends by distance, and with wrap pixel 0 blends the right column in as well.
    const uint32_t red = 0x8000u | (31u << 10), black = 0x8000u;
    tBytes columns;
    for (uint32_t colour : {red, red, black, black}) {
        Put32(columns, 0);
        Put32(columns, (colour << 16) | colour);
    }
    std::vector<uint8_t> out(8 * 8 * 4);
    DecodePvrtc(columns.data(), false, 8, 8, true, out.data());
    struct cTexel {
        uint32_t x, y, argb;
    };
    for (const cTexel& t : {cTexel{4, 2, 0xFF7F0000u}, cTexel{2, 4, 0xFFFF0000u}, cTexel{6, 2, 0xFF000000u},
                            cTexel{2, 2, 0xFFFF0000u}, cTexel{0, 2, 0xFF7F0000u}, cTexel{3, 6, 0xFFBF0000u}})
        EXPECT_EQ(Argb(out, 8, t.x, t.y), t.argb) << t.x << "," << t.y;

    // 2 bpp interpolated modulation (colour bit 0 set) over identical blocks. Even rows store
    // weight 8 (B), odd rows weight 0 (A), on the pixels where x + y is even; the others are
    // interpolated: from left and right (horizontal), above and below (vertical), or all four.
    // The first stored value's low bit picks one direction, the centre value's (bit 20) which.
    struct cMode {
        const char* name;
        uint32_t modulation;
        uint32_t (*expected)(uint32_t x, uint32_t y);
    };
    const cMode modes[] = {
        {"horizontal only", 0x00EF00FFu, [](uint32_t, uint32_t y) { return y % 2 == 0 ? kB : kA; }},
        {"vertical only", 0x00FF00FFu, [](uint32_t x, uint32_t) { return x % 2 == 0 ? kB : kA; }},
        {"both directions", 0x00FF00FEu,
         [](uint32_t x, uint32_t y) { return (x + y) % 2 != 0 ? kMix4 : y % 2 == 0 ? kB : kA; }},
    };
    for (const cMode& mode : modes) {
        const tBytes data = Blocks(4, mode.modulation, kColours | 1);
        std::vector<uint8_t> texels(16 * 8 * 4);
        DecodePvrtc(data.data(), true, 16, 8, true, texels.data());
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(Argb(texels, 16, x, y), mode.expected(x, y)) << mode.name << " at " << x << "," << y;
    }
}
