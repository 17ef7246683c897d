// Pictures into textures: the tables' colours, what each mode writes, the 4:2:2 layout, odd and
// oversized pictures, pitches, and the vectorised writer against the tables.

#include <random>

#include "engine/render/shader_resource.h"
#include "tests/engine/video/movie_test_support.h"

using namespace movie_test;

namespace {

// Planes of a picture, each sample given by plane(x, y).
struct cPlanes {
    // The picture only points into the data vectors, so a cPlanes must outlive every use of its
    // picture and must not be resized after this constructor.
    cPlanes(uint32_t width, uint32_t height, const std::function<uint8_t(int plane, uint32_t x, uint32_t y)>& sample)
    {
        for (int p = 0; p < 3; ++p) {
            // Chroma sizes round up, so an odd edge still has samples: a luma row of 321 comes
            // with a chroma row of 161.
            const uint32_t w = p == 0 ? width : (width + 1) / 2;
            const uint32_t h = p == 0 ? height : (height + 1) / 2;
            // Strides wider than the rows, as the decoder's are.
            strides[p] = static_cast<int32_t>(w + 7);
            // The seven spare bytes of each row keep 0xEE, a value that can show up as a wrong
            // texel if a writer reads on past the row or mistakes the width for the stride.
            data[p].assign(size_t(strides[p]) * h, 0xEE);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    data[p][y * strides[p] + x] = sample(p, x, y);
        }
        picture.width = width;
        picture.height = height;
        for (int p = 0; p < 3; ++p) {
            picture.planes[p] = data[p].data();
            picture.strides[p] = strides[p];
        }
    }
    std::vector<uint8_t> data[3];
    int32_t strides[3];
    cYuvPicture picture;
};

cPlanes Flat(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v)
{
    return cPlanes(width, height, [=](int p, uint32_t, uint32_t) { return p == 0 ? y : p == 1 ? u : v; });
}

// Copying four bytes avoids an unaligned read. On a little-endian machine the bytes B, G, R, A
// come back as 0xAARRGGBB; with a pitch of 8, texel (1, 1) is bytes 12 to 15.
uint32_t At(const std::vector<uint8_t>& texels, int32_t pitch, uint32_t x, uint32_t y)
{
    uint32_t value = 0;
    std::memcpy(&value, texels.data() + y * pitch + x * 4, 4);
    return value;
}

// Covers the whole pitch in steps of four, not just the visible width, so the padding holds the
// old value as well.
void Fill(cDirectXTexture& texture, uint32_t value)
{
    const cLockedTexture locked = texture.Lock();
    for (uint32_t y = 0; y < locked.height; ++y)
        for (int32_t x = 0; x + 4 <= locked.pitch; x += 4)
            std::memcpy(locked.bits + y * locked.pitch + x, &value, 4);
    texture.Unlock();
}

} // namespace

TEST(MovieConversion, TheTablesGiveTheKnownColoursAndAlphas)
{
    struct cCase {
        uint8_t y, u, v;
        uint32_t rgb;
    };
    // Alpha is left out here and added as 0xFF in the check. White is expected as 0xFE, not 0xFF,
    // so a change in the tables' rounding fails this test.
    const cCase cases[] = {
        {16, 128, 128, 0x000000}, {235, 128, 128, 0xFEFEFE}, {128, 128, 128, 0x828282},
        {81, 90, 240, 0xFD0000},  {145, 54, 34, 0x00FF00},   {41, 240, 110, 0x0001FE},
    };
    for (const cCase& c : cases) {
        // 34 pixels: two vectorised groups and a pair through the tables.
        cPlanes planes = Flat(34, 2, c.y, c.u, c.v);
        for (auto writer : {WriteRgbPicture, WriteRgbPictureByTables}) {
            std::vector<uint8_t> texels(34 * 4 * 2, 0x11);
            writer(planes.picture, texels.data(), 34 * 4, false);
            // Pixels 0 and 17 lie in the first and second groups of 16 and pixel 33 in the
            // remaining pair, so both paths are checked. Reading row 1 also proves the step by
            // pitch.
            for (uint32_t x : {0u, 17u, 33u})
                EXPECT_EQ(At(texels, 34 * 4, x, 1), 0xFF000000u | c.rgb)
                    << int(c.y) << "," << int(c.u) << "," << int(c.v) << " at " << x;
        }
    }
    const cMovieConversionTables& tables = GetMovieConversionTables();
    // Luma up to 16 gives alpha 0 and luma from 235 gives 255, with the first step right after 16.
    EXPECT_EQ(tables.alpha[0], 0);
    EXPECT_EQ(tables.alpha[16], 0);
    EXPECT_EQ(tables.alpha[17], 1);
    EXPECT_EQ(tables.alpha[235], 255);
    EXPECT_EQ(tables.alpha[255], 255);
    // The clamp table is indexed by a 16-bit unsigned sum, so a negative sum wraps to the top: -1
    // becomes 65535 and has to read as 0.
    EXPECT_EQ(tables.clamp[static_cast<uint16_t>(-1)], 0);
    EXPECT_EQ(tables.clamp[300], 255);
}

TEST(MovieConversion, TheVectorisedWriterMatchesTheTablesBitForBit)
{
    std::mt19937 random(29);
    // Less than one group of 16, exactly one, an odd width below two, four groups with six left
    // over, and ten groups with one left over.
    for (uint32_t width : {2u, 16u, 31u, 70u, 161u}) {
        cPlanes planes(width, 7, [&](int, uint32_t, uint32_t) { return static_cast<uint8_t>(random()); });
        for (bool keepAlpha : {false, true}) {
            const int32_t pitch = static_cast<int32_t>(width * 4 + 8);
            std::vector<uint8_t> fast(size_t(pitch) * 7), tables(size_t(pitch) * 7);
            // Both buffers start with the same varying bytes, so kept alpha, padding and an
            // unwritten odd column compare equal only if both writers leave the same bytes alone.
            for (size_t i = 0; i < fast.size(); ++i)
                fast[i] = tables[i] = static_cast<uint8_t>(i * 31);
            WriteRgbPicture(planes.picture, fast.data(), pitch, keepAlpha);
            WriteRgbPictureByTables(planes.picture, tables.data(), pitch, keepAlpha);
            EXPECT_EQ(fast, tables) << width << (keepAlpha ? " keeping alpha" : "");
        }
    }
}

TEST(MovieConversion, EachModeWritesItsOwnBytes)
{
    cPlanes planes = Flat(4, 2, 128, 128, 128);
    struct cCase {
        const char* name;
        int32_t mode;
        uint32_t texel;
    };
    // The old texels are 0x12345678; grey 130 is 0x82.
    const cCase cases[] = {
        {"colour keeps alpha", cTextureUploadTarget::kModeColorKeepAlpha, 0x12828282u},
        {"alpha only", cTextureUploadTarget::kModeAlphaOnly, (uint32_t(GetMovieConversionTables().alpha[128]) << 24) | 0x345678u},
        {"opaque", cTextureUploadTarget::kModeOpaque, 0xFF828282u},
    };
    cBareGpuDevice device;
    for (const cCase& c : cases) {
        std::unique_ptr<cDirectXTexture> texture = CreateMovieTexture(4, 2, c.mode != cTextureUploadTarget::kModeOpaque);
        ASSERT_EQ(texture->m_formatCode, 2);
        Fill(*texture, 0x12345678u);
        cTextureUploadTarget target;
        target.SetTexture(texture.get());
        target.SetMode(c.mode);
        EXPECT_TRUE(ConvertPicture(planes.picture, target)) << c.name;
        // The target gives up its lock before Texel reads the texture.
        target.Unlock();
        EXPECT_EQ(Texel(*texture, 3, 1), c.texel) << c.name;
    }
    // The shader route writes raw values; it is off here.
    EXPECT_FALSE(IsShaderPipelineOn());
    EXPECT_FALSE(UseMovieShader());
    // Luma 10 or 11, U 20 and V 30 are 0x0A or 0x0B, 0x14 and 0x1E, so each byte of the texel
    // names its plane. The top byte stays 0x77 when alpha is kept and becomes 0xFF otherwise.
    cPlanes yuv = cPlanes(2, 2, [](int p, uint32_t x, uint32_t) { return static_cast<uint8_t>(p == 0 ? 10 + x : p == 1 ? 20 : 30); });
    std::vector<uint8_t> raw(16, 0x77);
    WriteRawYuvPicture(yuv.picture, raw.data(), 8, true);
    EXPECT_EQ(At(raw, 8, 0, 0), 0x770A141Eu);
    EXPECT_EQ(At(raw, 8, 1, 1), 0x770B141Eu);
    WriteRawYuvPicture(yuv.picture, raw.data(), 8, false);
    EXPECT_EQ(At(raw, 8, 1, 0), 0xFF0B141Eu);
}

TEST(MovieConversion, PackedTexturesTakeY0UY1V)
{
    cBareGpuDevice device;
    std::unique_ptr<cDirectXTexture> texture = cDirectXTexture::Create(4, 2, 12, GPUPOOL_MANAGED, false);
    ASSERT_FALSE(texture->IsEmpty());
    // Each sample tells its plane and place. Row 1 has luma 16 to 19, and each U and V pair serves
    // two pixels, giving 16, 100, 17, 200 and then 18, 101, 19, 201.
    cPlanes planes(4, 2, [](int p, uint32_t x, uint32_t y) {
        return static_cast<uint8_t>(p == 0 ? 16 * y + x : p == 1 ? 100 + x : 200 + x);
    });
    cTextureUploadTarget target;
    target.SetTexture(texture.get());
    target.SetMode(cTextureUploadTarget::kModeOpaque);
    ASSERT_TRUE(ConvertPicture(planes.picture, target));
    const cLockedTexture& locked = target.Lock();
    const uint8_t* row1 = locked.bits + locked.pitch;
    EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 8), (std::vector<uint8_t>{16, 100, 17, 200, 18, 101, 19, 201}));
    target.Unlock();
    // An alpha-only write never goes into a packed texture.
    target.SetMode(cTextureUploadTarget::kModeAlphaOnly);
    EXPECT_FALSE(ConvertPicture(planes.picture, target));
    // Nor does any write go into a 24-bit texture.
    std::unique_ptr<cDirectXTexture> rgb24 = cDirectXTexture::Create(4, 2, 1, GPUPOOL_MANAGED, false);
    target.SetTexture(rgb24.get());
    // Back to opaque, so that the refusal below is due to the texture's format and not to the
    // alpha-only mode.
    target.SetMode(cTextureUploadTarget::kModeOpaque);
    EXPECT_FALSE(ConvertPicture(planes.picture, target));
}

TEST(MovieConversion, OddEdgesAreLeftAndLargerPicturesDropped)
{
    cBareGpuDevice device;
    std::unique_ptr<cDirectXTexture> texture = CreateMovieTexture(330, 250, false);
    Fill(*texture, 0x01020304u);
    cPlanes odd = Flat(321, 241, 235, 128, 128);
    cTextureUploadTarget target;
    // No mode is set, so this also relies on the target's default writing opaque texels, as the
    // 0xFF alpha looked for below shows.
    target.SetTexture(texture.get());
    ASSERT_TRUE(ConvertPicture(odd.picture, target));
    target.Unlock();
    const cLockedTexture locked = texture->Lock();
    uint32_t written = 0;
    for (uint32_t y = 0; y < 250; ++y)
        for (uint32_t x = 0; x < 330; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, locked.bits + y * locked.pitch + x * 4, 4);
            // The position check and the count work together: no texel outside 320 x 240 may
            // change, and all 76800 inside must.
            if (texel == 0xFFFEFEFEu) {
                ++written;
                EXPECT_TRUE(x < 320 && y < 240) << x << "," << y;
            }
        }
    texture->Unlock();
    EXPECT_EQ(written, 320u * 240u);

    // Each size exceeds the 330 x 250 texture by one in a single direction, so width and height
    // are tested apart.
    for (auto size : {std::pair<uint32_t, uint32_t>{331, 2}, {2, 251}}) {
        cPlanes large = Flat(size.first, size.second, 16, 128, 128);
        EXPECT_FALSE(ConvertPicture(large.picture, target));
    }
    target.Unlock();
    // The refused pictures were black, so a white first texel shows that they wrote nothing there.
    EXPECT_EQ(Texel(*texture, 0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(CreateMovieTexture(0, 48, false)->IsEmpty(), true);
}

TEST(MovieConversion, WritersKeepToTheirRowsWhateverThePitch)
{
    cPlanes planes = Flat(34, 4, 200, 60, 190);
    // Each row has 136 bytes of texels and 20 of padding that must keep 0xAB.
    const int32_t pitch = 34 * 4 + 20;
    using tWriter = std::function<void(uint8_t*)>;
    const std::pair<const char*, tWriter> writers[] = {
        {"rgb", [&](uint8_t* t) { WriteRgbPicture(planes.picture, t, pitch, false); }},
        {"tables", [&](uint8_t* t) { WriteRgbPictureByTables(planes.picture, t, pitch, true); }},
        {"raw", [&](uint8_t* t) { WriteRawYuvPicture(planes.picture, t, pitch, false); }},
        {"alpha", [&](uint8_t* t) { WriteAlphaFromLuma(planes.picture, t, pitch); }},
    };
    for (const auto& [name, writer] : writers) {
        std::vector<uint8_t> texels(size_t(pitch) * 4, 0xAB);
        writer(texels.data());
        for (uint32_t y = 0; y < 4; ++y)
            for (int32_t x = 34 * 4; x < pitch; ++x)
                EXPECT_EQ(texels[y * pitch + x], 0xAB) << name << " row " << y;
        // The last texel must have changed, or a writer that did nothing would pass the padding
        // check.
        EXPECT_NE(At(texels, pitch, 33, 3), 0xABABABABu) << name;
    }
    std::vector<uint8_t> packed(size_t(pitch) * 4, 0xAB);
    WriteYuy2Picture(planes.picture, packed.data(), pitch);
    for (uint32_t y = 0; y < 4; ++y)
        for (int32_t x = 34 * 2; x < pitch; ++x)
            ASSERT_EQ(packed[y * pitch + x], 0xAB) << "4:2:2 row " << y;
}
