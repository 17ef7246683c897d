/*
 * Tests cDirectXTexture and the helpers around it on a graphics device whose calls are recorded:
 * translation of format codes, single texel reads and writes, creation, loading from a stream,
 * copying and the screen quad. Create and LoadFromStream hand back an object even when no texture
 * could be made, so a caller has to ask IsEmpty. The fixture opens a 640 x 480 mode before each
 * test, which is also the size a screen-sized render target takes. In these tests default-pool
 * textures are listed as graphics resources and managed ones are not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "engine/render/screen_quad.h"
#include "render_test_support.h"
#include "tests/support/image_builders.h"

namespace {

// A 24-bit BMP of width x height texels of one 0xRRGGBB colour.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, uint32_t rgb)
{
    return image_builders::Bmp(width, height, std::vector<uint32_t>(size_t(width) * height, rgb));
}

// A DDS file of one 4 x 4 DXT1 block.
std::vector<uint8_t> DdsDxt1()
{
    return image_builders::Dds(4, 4, image_builders::kDdsDxt1, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0});  // solid red
}

// Puts `skip` filler bytes in front of the image and seeks past them, so a load with a non-zero
// skip succeeds only if reading begins at the stream's current position and not at its start.
std::unique_ptr<cDirectXTexture> Load(const std::vector<uint8_t>& bytes, int32_t code, uint32_t skip = 0)
{
    cMemoryStream stream;
    std::vector<uint8_t> padded(skip, 0xAB);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    stream.Write(padded.data(), static_cast<uint32_t>(padded.size()));
    stream.Seek(static_cast<int32_t>(skip), 0);
    return cDirectXTexture::LoadFromStream(stream, code, true);
}

class DirectXTextureTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        m_graphics = Open(Desktop(1024, 768), Mode(640, 480, true));
        // Drops the calls made while opening the device, so a test sees only what it causes
        // itself.
        m_calls.Clear();
    }
    cGraphics* m_graphics = nullptr;
};

TEST(PixelFormatCodeTest, TranslationTable)
{
    struct cCase {
        int32_t code;
        uint32_t format;
        // What BytesPerTexel answers: 4 for the codes in this table other than 1, 4, 5 and 6,
        // block-compressed ones included. It is a nominal figure there, not the storage a DXT
        // block takes.
        uint32_t bytes;
    } cases[] = {{1, GPUFMT_R8G8B8, 3},   {2, GPUFMT_A8R8G8B8, 4}, {3, GPUFMT_X8R8G8B8, 4}, {4, GPUFMT_R5G6B5, 2},
                 {5, GPUFMT_A1R5G5B5, 2}, {6, GPUFMT_A4R4G4B4, 2}, {11, GPUFMT_V8U8, 4},    {12, GPUFMT_YUY2, 4},
                 {13, GPUFMT_DXT5, 4},    {14, GPUFMT_DXT3, 4},    {15, GPUFMT_DXT1, 4}};
    for (const cCase& c : cases) {
        EXPECT_EQ(D3DFromFormatCode(c.code), c.format) << c.code;
        EXPECT_EQ(FormatCodeFromD3D(c.format), c.code) << c.code;
        EXPECT_EQ(BytesPerTexel(c.code), c.bytes) << c.code;
    }
    // 0 is the answer for a format without a code, while a code without a format gives
    // GPUFMT_UNKNOWN. An unknown code still counts as 4 bytes per texel.
    EXPECT_EQ(FormatCodeFromD3D(GPUFMT_L8), 0);
    EXPECT_EQ(FormatCodeFromD3D(GPUFMT_X1R5G5B5), 0);
    EXPECT_EQ(D3DFromFormatCode(0), static_cast<uint32_t>(GPUFMT_UNKNOWN));
    EXPECT_EQ(D3DFromFormatCode(7), static_cast<uint32_t>(GPUFMT_UNKNOWN));
    EXPECT_EQ(BytesPerTexel(99), 4u);
}

TEST(PixelFormatCodeTest, TexelConversions)
{
    struct cCase {
        int32_t code;
        std::vector<uint8_t> bytes;
        // Values are 0xAARRGGBB. Narrow channels are shifted up, not stretched to 255: in code 4
        // the bytes 1F F8 form 0xF81F, red 31 becomes 31 << 3 = 0xF8, and green 63 becomes 63 << 2
        // = 0xFC. In code 6 the bytes 21 43 form 0x4321 and each digit moves to a high nibble,
        // 0x40302010. Formats without alpha read as opaque; the single alpha bit of code 5 gives
        // 0xFF or 0.
        uint32_t value;  // read from the bytes
        uint32_t written;  // what writing `value` back reads as
    } cases[] = {
        {1, {0x11, 0x22, 0x33}, 0xFF332211u, 0xFF332211u},
        {2, {0x11, 0x22, 0x33, 0x44}, 0x44332211u, 0x44332211u},
        {4, {0x1F, 0xF8}, 0xFFF800F8u, 0xFFF800F8u},  // red 31, green 0, blue 31
        {4, {0xE0, 0x07}, 0xFF00FC00u, 0xFF00FC00u},  // green 63
        {5, {0x00, 0xFC}, 0xFFF80000u, 0xFFF80000u},  // alpha bit and red 31
        {5, {0x1F, 0x00}, 0x000000F8u, 0x000000F8u},
        {6, {0x21, 0x43}, 0x40302010u, 0x40302010u},
    };
    for (const cCase& c : cases) {
        const uint8_t* p = c.bytes.data();
        uint32_t value = 0;
        ReadTexel(c.code, p, value);
        EXPECT_EQ(value, c.value) << c.code;
        // The position moves on by exactly one texel, which lets a caller walk a row by calling
        // again.
        EXPECT_EQ(p, c.bytes.data() + c.bytes.size()) << c.code;
        std::vector<uint8_t> out(c.bytes.size(), 0);
        uint8_t* q = out.data();
        WriteTexel(c.code, value, q);
        EXPECT_EQ(q, out.data() + out.size());
        const uint8_t* r = out.data();
        uint32_t again = 0;
        // Comparing through a second read checks the pair of functions together; shifted-up values
        // lose nothing when written back.
        ReadTexel(c.code, r, again);
        EXPECT_EQ(again, c.written) << c.code;
    }
    // Codes without a conversion leave value and position alone.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const uint8_t* p = bytes;
    uint32_t value = 0x12345678u;
    ReadTexel(13, p, value);
    EXPECT_EQ(p, bytes);
    EXPECT_EQ(value, 0x12345678u);
    uint8_t out[4] = {};
    uint8_t* q = out;
    // Code 3 has a device format but no texel conversion, so a write leaves the buffer and the
    // position as they were.
    WriteTexel(3, 0xFFFFFFFFu, q);
    EXPECT_EQ(q, out);
    EXPECT_EQ(out[0], 0);
}

TEST_F(DirectXTextureTest, CreatedTexturesTakeTheFormatOfTheirCode)
{
    struct cCase {
        int32_t code;
        uint32_t format;
    } cases[] = {{1, GPUFMT_R8G8B8},   {2, GPUFMT_A8R8G8B8}, {3, GPUFMT_X8R8G8B8}, {4, GPUFMT_R5G6B5},
                 {5, GPUFMT_A1R5G5B5}, {6, GPUFMT_A4R4G4B4}, {13, GPUFMT_DXT5},    {14, GPUFMT_DXT3},
                 {15, GPUFMT_DXT1},    {0, GPUFMT_A8R8G8B8}};
    for (const cCase& c : cases) {
        std::unique_ptr<cDirectXTexture> t = cDirectXTexture::Create(30, 10, c.code, GPUPOOL_MANAGED, false);
        ASSERT_FALSE(t->IsEmpty()) << c.code;
        EXPECT_EQ(t->GetDescription().Format, c.format) << c.code;
        // The stored code is worked out from the format really created. Asking for code 0
        // therefore gives A8R8G8B8 and a stored code of 2, not 0.
        EXPECT_EQ(t->m_formatCode, FormatCodeFromD3D(c.format));
        EXPECT_EQ(t->m_rect.right, 30);
        EXPECT_EQ(t->m_rect.bottom, 10);
        EXPECT_EQ(t->m_scaleU, 1.0f);
        EXPECT_EQ(t->GetPool(), static_cast<uint32_t>(GPUPOOL_MANAGED));
        EXPECT_FALSE(IsGraphicsResourceListed(t.get()));
        // 30 x 10 = 300 texels, so 900 bytes for code 1 and 600 for code 4.
        EXPECT_EQ(t->GetMemorySize(), 300u * BytesPerTexel(t->m_formatCode));
    }
    // A size of 0 x 0 means the size of the screen, here the 640 x 480 the fixture opened.
    std::unique_ptr<cDirectXTexture> target = cDirectXTexture::Create(0, 0, 2, GPUPOOL_DEFAULT, true);
    EXPECT_TRUE(target->m_screenSized);
    EXPECT_EQ(target->GetDescription().Width, 640u);
    EXPECT_EQ(target->GetDescription().Height, 480u);
    EXPECT_EQ(target->GetDescription().Usage, static_cast<uint32_t>(GPUUSAGE_RENDERTARGET));
    EXPECT_TRUE(IsGraphicsResourceListed(target.get()));
}

TEST_F(DirectXTextureTest, AFailedCreationLeavesAnEmptyUnlistedObject)
{
    Device()->FailTextureCreates(1);
    std::unique_ptr<cDirectXTexture> t = cDirectXTexture::Create(16, 8, 2, GPUPOOL_DEFAULT, true);
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(Logged("Create texture failed ( 8876017c ) w: 16, h: 8"));
    // The pool value of an object that holds no texture; a failed load further down gives the
    // same.
    EXPECT_EQ(t->GetPool(), 0x7FFFFFFFu);
    EXPECT_FALSE(IsGraphicsResourceListed(t.get()));
    EXPECT_EQ(t->Lock().bits, nullptr);
    EXPECT_TRUE(Logged("texture lock failed"));
    EXPECT_EQ(t->GetMemorySize(), 0u);
    // Binding an empty texture object must reach the device as a null texture.
    m_graphics->SetTexture(0, t.get());
    EXPECT_TRUE(HasCall("SetTexture(0, null)"));
}

TEST_F(DirectXTextureTest, TheWhiteTextureReadsBackWhite)
{
    std::unique_ptr<cDirectXTexture> white = NewWhiteTexture();
    ASSERT_FALSE(white->IsEmpty());
    EXPECT_EQ(white->GetPool(), static_cast<uint32_t>(GPUPOOL_MANAGED));
    const cLockedTexture locked = white->Lock();
    ASSERT_NE(locked.bits, nullptr);
    EXPECT_EQ(locked.height, 1u);
    uint32_t texel = 0;
    // The texel is copied out before Unlock, since the locked pointer is good only until then.
    std::memcpy(&texel, locked.bits, 4);
    white->Unlock();
    EXPECT_EQ(texel, 0xFFFFFFFFu);
}

TEST_F(DirectXTextureTest, LoadingTakesTheDefaultFormatOrTheDdsFilesOwn)
{
    // Used when a load asks for code 0 and the file does not bring its own format.
    GetRenderGlobals().defaultTextureFormat = 14;
    std::unique_ptr<cDirectXTexture> bmp = Load(Bmp(3, 2, 0x00FF00), 0, 5);
    ASSERT_FALSE(bmp->IsEmpty());
    EXPECT_EQ(bmp->GetDescription().Format, static_cast<uint32_t>(GPUFMT_DXT3));
    EXPECT_EQ(bmp->m_formatCode, 14);
    EXPECT_EQ(bmp->m_rect.right, 3);
    EXPECT_EQ(bmp->m_rect.bottom, 2);
    // A block-compressed texture may be wider than its 3-texel image, and the scale says how much
    // of it the image fills: with a width of 4 it would be 3/4. The width is read back instead of
    // assumed. In the uncompressed load below it stays 3 and the scale is 1.
    EXPECT_FLOAT_EQ(bmp->m_scaleU, 3.0f / static_cast<float>(bmp->GetDescription().Width));
    EXPECT_FALSE(bmp->m_renderTarget);

    std::unique_ptr<cDirectXTexture> asked = Load(Bmp(3, 2, 0x00FF00), 2);
    EXPECT_EQ(asked->GetDescription().Format, static_cast<uint32_t>(GPUFMT_A8R8G8B8));
    EXPECT_EQ(asked->m_scaleU, 1.0f);

    // Code 0 again, but a DDS file keeps its DXT1 even though the default is still code 14.
    std::unique_ptr<cDirectXTexture> dds = Load(DdsDxt1(), 0);
    ASSERT_FALSE(dds->IsEmpty());
    EXPECT_EQ(dds->GetDescription().Format, static_cast<uint32_t>(GPUFMT_DXT1));
    EXPECT_EQ(dds->m_formatCode, 15);

    cMemoryStream stream;
    stream.Write(DdsDxt1().data(), static_cast<uint32_t>(DdsDxt1().size()));
    stream.Seek(0, 0);
    std::unique_ptr<cDirectXTexture> system = cDirectXTexture::LoadFromStream(stream, 0, false);
    EXPECT_EQ(system->GetPool(), static_cast<uint32_t>(GPUPOOL_SYSTEMMEM));
}

// Stands for an engine image kind: recognises "TEST" and makes a 2 x 2 texture.
bool TestReader(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool)
{
    // The size test has to come first, or memcmp would read past the end of a shorter input.
    if (size < 4 || std::memcmp(data, "TEST", 4) != 0)
        return false;
    cGpuTexture* created = nullptr;
    if (GpuSucceeded(GetGpuDevice()->CreateTexture(2, 2, 1, 0, GPUFMT_A8R8G8B8, pool, &created))) {
        texture.AttachTexture(created, pool);
        texture.m_rect = {0, 0, 2, 2};
    }
    // True means the bytes were recognised, even if the device refused to create the texture; the
    // object is then left without one.
    return true;
}

TEST_F(DirectXTextureTest, UnreadableBytesGoToTheEngineReadersOrGiveAnEmptyTexture)
{
    const std::vector<uint8_t> junk = {'n', 'o', 'p', 'e', 1, 2, 3};
    std::unique_ptr<cDirectXTexture> none = Load(junk, 0);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(Logged("Loading image failed: 88760b59"));
    EXPECT_EQ(none->GetPool(), 0x7FFFFFFFu);

    // Registering the same reader twice must not disturb the load that follows.
    RegisterTextureImageReader(&TestReader);
    RegisterTextureImageReader(&TestReader);
    // The failure message of the first load is still in the log and would upset the check below.
    m_log.clear();
    std::unique_ptr<cDirectXTexture> own = Load({'T', 'E', 'S', 'T', 0}, 0);
    ASSERT_FALSE(own->IsEmpty());
    EXPECT_FALSE(Logged("Loading image failed"));
    // The reader set only the texture and the rectangle; code and scale are filled in from those
    // afterwards.
    EXPECT_EQ(own->m_formatCode, 2);
    EXPECT_EQ(own->m_scaleU, 1.0f);
    EXPECT_EQ(Load(junk, 0)->IsEmpty(), true);
}

TEST_F(DirectXTextureTest, ImageSizeScalesAndTheTextureMatrix)
{
    std::unique_ptr<cDirectXTexture> t = cDirectXTexture::Create(16, 8, 2, GPUPOOL_MANAGED, false);
    t->SetImageSize(12, 2);
    EXPECT_FLOAT_EQ(t->m_scaleU, 0.75f);
    EXPECT_FLOAT_EQ(t->m_scaleV, 0.25f);
    EXPECT_EQ(t->m_rect.right, 12);

    cMatrix m;
    m.MakeTranslation({0.5f, 0.5f, 0});
    t->ApplyToTextureMatrix(m);
    EXPECT_FLOAT_EQ(m.m[0], 0.75f);
    EXPECT_FLOAT_EQ(m.m[5], 0.25f);
    EXPECT_FLOAT_EQ(m.m[10], 1.0f);
    // The scale is applied after the translation, so the offset shrinks too: 0.5 x 0.75 = 0.375,
    // and 0.5 x 0.25 = 0.125 below. The other order would leave both at 0.5.
    EXPECT_FLOAT_EQ(m.m[12], 0.375f);
    EXPECT_FLOAT_EQ(m.m[13], 0.125f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);
}

TEST_F(DirectXTextureTest, CopiesShareTheTexture)
{
    std::unique_ptr<cDirectXTexture> target = cDirectXTexture::Create(8, 8, 2, GPUPOOL_DEFAULT, true);
    cDirectXTexture copy;
    copy.CopyFrom(*target);
    EXPECT_EQ(copy.GetTexture(), target->GetTexture());
    EXPECT_EQ(copy.m_rect.right, 8);
    EXPECT_TRUE(copy.m_renderTarget);
    // Both let go of the shared texture before a reset, or the reset would be refused.
    EXPECT_TRUE(IsGraphicsResourceListed(&copy));
    EXPECT_TRUE(m_graphics->ApplyVideoMode(Mode(640, 480, true)));
    EXPECT_NE(copy.GetTexture(), nullptr);
    // Sharing ends with the reset: each object creates a texture of its own afterwards.
    EXPECT_NE(copy.GetTexture(), target->GetTexture());
}

TEST_F(DirectXTextureTest, TheScreenQuadDrawsWithDepthOffAndRestoresIt)
{
    m_graphics->BeginFrame();
    m_calls.Clear();
    GetScreenQuad()->Draw(true);
    EXPECT_TRUE(HasCall("SetRenderState(7, 0)"));
    EXPECT_TRUE(HasCall("DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"));
    EXPECT_TRUE(m_graphics->IsDepthOn());
    // Restoring must be the last thing the quad does, so that no later call of its own undoes it.
    EXPECT_EQ(m_calls.Calls().back(), "SetRenderState(14, 1)");
    const uint8_t* design = GetScreenQuad()->GetDesignQuad().GetBuffer()->Data();
    float corner[5];
    // A vertex is five floats, 20 bytes, so offset 40 is the third corner, the one at the full
    // screen size.
    std::memcpy(corner, design + 2 * 20, sizeof corner);
    EXPECT_EQ(corner[0], 640.0f);
    EXPECT_EQ(corner[1], 480.0f);
    EXPECT_EQ(corner[3], 1.0f);
    EXPECT_EQ(corner[4], 0.0f);
    m_graphics->EndFrame(nullptr);
}

} // namespace
