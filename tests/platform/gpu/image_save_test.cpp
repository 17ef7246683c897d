// Saving a texture as DDS into memory and a surface as BMP, and the size and format rules of
// textures made from image files that the texture resources rely on.

#include <cstring>

#include "platform/gpu/image_save.h"
#include "platform/gpu/pixel_format.h"
#include "tests/platform/gpu/gpu_test_support.h"
#include "tests/support/image_builders.h"

using namespace image_builders;

namespace {

class cImageSaveTest : public cGpuTest {
protected:
    cGpuRef<cGpuTexture> Load(const tBytes& file, uint32_t format, uint32_t size = GPUX_DEFAULT_NONPOW2,
                              cGpuImageInfo* info = nullptr)
    {
        cGpuRef<cGpuTexture> tex;
        EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), file.data(), uint32_t(file.size()), size, size, 1, 0,
                                                     format, GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0,
                                                     info, tex.Out()),
                  GPU_OK);
        return tex;
    }
    std::vector<uint32_t> Texels(cGpuTexture* tex)
    {
        cGpuSurface* s = nullptr;
        tex->GetSurfaceLevel(0, &s);
        std::vector<uint32_t> px = Pixels(s);
        s->Release();
        return px;
    }
    uint32_t Format(cGpuTexture* tex)
    {
        cGpuSurfaceDesc d{};
        tex->GetLevelDesc(0, &d);
        return d.Format;
    }
};

} // namespace

TEST_F(cImageSaveTest, TextureSavedAsDdsFollowsTheHeaderTable)
{
    Open(8, 8);
    Dev()->SetTexturePitchPadding(12);  // saved rows must be tightly packed all the same
    const std::vector<uint32_t> argb = {0xFF102030u, 0x80FF0000u, 0x0000FF00u, 0xFFFFFFFFu, 0x11223344u, 0x55667788u};
    cGpuRef<cGpuTexture> tex = Load(Png(3, 2, argb), GPUFMT_A8R8G8B8);
    std::vector<uint8_t> dds;
    ASSERT_EQ(GpuSaveTextureToFileInMemory(tex.Get(), GPUIFF_DDS, &dds), GPU_OK);
    ASSERT_EQ(dds.size(), 128u + 3 * 2 * 4);
    EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
    EXPECT_EQ(Get32(dds, 4), 124u);
    EXPECT_EQ(Get32(dds, 4 + 8), 2u);  // height
    EXPECT_EQ(Get32(dds, 4 + 12), 3u);  // width
    EXPECT_EQ(Get32(dds, 4 + 16), 12u);  // pitch
    EXPECT_EQ(Get32(dds, 4 + 72), 32u);
    EXPECT_EQ(Get32(dds, 4 + 76), 0x41u);  // RGB with alpha
    EXPECT_EQ(Get32(dds, 4 + 84), 32u);
    EXPECT_EQ(Get32(dds, 4 + 88), 0xFF0000u);
    EXPECT_EQ(Get32(dds, 4 + 100), 0xFF000000u);
    for (size_t i = 0; i < argb.size(); ++i)
        EXPECT_EQ(Get32(dds, 128 + i * 4), argb[i]);

    // Read back by the image loader: same format, same texels.
    cGpuRef<cGpuTexture> back = Load(dds, GPUFMT_UNKNOWN);
    EXPECT_EQ(Format(back.Get()), uint32_t(GPUFMT_A8R8G8B8));
    EXPECT_EQ(Texels(back.Get()), argb);

    // Block and 16-bit formats keep their stored bytes.
    for (uint32_t format : {uint32_t(GPUFMT_DXT1), uint32_t(GPUFMT_DXT3), uint32_t(GPUFMT_DXT5),
                            uint32_t(GPUFMT_R5G6B5), uint32_t(GPUFMT_A4R4G4B4), uint32_t(GPUFMT_X8R8G8B8)}) {
        cGpuRef<cGpuTexture> t = Load(Png(8, 4, std::vector<uint32_t>(32, 0x80C04020u)), format);
        ASSERT_EQ(GpuSaveTextureToFileInMemory(t.Get(), GPUIFF_DDS, &dds), GPU_OK) << format;
        cGpuRef<cGpuTexture> r = Load(dds, GPUFMT_UNKNOWN);
        EXPECT_EQ(Format(r.Get()), format);
        EXPECT_EQ(Texels(r.Get()), Texels(t.Get())) << format;
        if (GpuGetFormatInfo(format).block) {
            EXPECT_EQ(Get32(dds, 4 + 80), format);
        }
    }
}

TEST_F(cImageSaveTest, TexturesThatCannotBeSavedAreRefused)
{
    Open(8, 8);
    std::vector<uint8_t> out = {1, 2, 3};
    cGpuRef<cGpuTexture> target;
    ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, target.Out()),
              GPU_OK);
    EXPECT_EQ(GpuSaveTextureToFileInMemory(target.Get(), GPUIFF_DDS, &out), GPUERR_INVALIDCALL);
    EXPECT_TRUE(out.empty());
    cGpuRef<cGpuTexture> v8u8;
    ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_V8U8, GPUPOOL_MANAGED, v8u8.Out()), GPU_OK);
    EXPECT_EQ(GpuSaveTextureToFileInMemory(v8u8.Get(), GPUIFF_DDS, &out), GPUERR_INVALIDCALL);
    cGpuRef<cGpuTexture> plain = Load(Png(1, 1, {0xFFFFFFFFu}), GPUFMT_A8R8G8B8);
    EXPECT_EQ(GpuSaveTextureToFileInMemory(plain.Get(), GPUIFF_BMP, &out), GPUERR_INVALIDCALL);
    EXPECT_EQ(GpuSaveTextureToFileInMemory(nullptr, GPUIFF_DDS, &out), GPUERR_INVALIDCALL);
}

TEST_F(cImageSaveTest, SurfaceSavedAsBmp)
{
    Open(4, 3);
    ASSERT_EQ(Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF112233u, 1.0f, 0), GPU_OK);
    const cGpuRect corner{0, 0, 2, 1};
    ASSERT_EQ(Dev()->Clear(1, &corner, GPUCLEAR_TARGET, 0xFFAABBCCu, 1.0f, 0), GPU_OK);
    cGpuSurface* back = nullptr;
    ASSERT_EQ(Dev()->GetRenderTarget(0, &back), GPU_OK);
    std::vector<uint8_t> bmp;
    ASSERT_EQ(GpuSaveSurfaceToFileInMemory(Dev(), GPUIFF_BMP, back, nullptr, &bmp), GPU_OK);
    const uint32_t rowBytes = 12;  // 4 x 3 bytes, already a multiple of 4
    ASSERT_EQ(bmp.size(), 54u + rowBytes * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Get32(bmp, 2), uint32_t(bmp.size()));
    EXPECT_EQ(Get32(bmp, 10), 54u);
    EXPECT_EQ(Get32(bmp, 18), 4u);
    EXPECT_EQ(Get32(bmp, 22), 3u);
    EXPECT_EQ(bmp[28], 24);
    // Bottom-up: the top row, with the cleared corner, is the last one in the file.
    const uint8_t* top = bmp.data() + 54 + rowBytes * 2;
    EXPECT_EQ(top[0], 0xCC);
    EXPECT_EQ(top[1], 0xBB);
    EXPECT_EQ(top[2], 0xAA);
    EXPECT_EQ(top[6], 0x33);
    EXPECT_EQ(bmp[54], 0x33);

    // A part of the surface, with padded rows; rectangles outside it are refused.
    const cGpuRect part{1, 0, 2, 2};
    ASSERT_EQ(GpuSaveSurfaceToFileInMemory(Dev(), GPUIFF_BMP, back, &part, &bmp), GPU_OK);
    ASSERT_EQ(bmp.size(), 54u + 4 * 2);
    EXPECT_EQ(bmp[54 + 4], 0xCC);  // top row (second in the file) is the corner colour
    EXPECT_EQ(bmp[54], 0x33);
    EXPECT_EQ(bmp[54 + 3], 0);  // row padding
    const cGpuRect outside{5, 5, 9, 9};
    EXPECT_EQ(GpuSaveSurfaceToFileInMemory(Dev(), GPUIFF_BMP, back, &outside, &bmp), GPUERR_INVALIDCALL);
    EXPECT_EQ(GpuSaveSurfaceToFileInMemory(Dev(), GPUIFF_DDS, back, nullptr, &bmp), GPUERR_INVALIDCALL);
    back->Release();
}

TEST_F(cImageSaveTest, SizePoliciesAndFormatsOfImageFiles)
{
    Open(8, 8);
    const std::vector<uint32_t> argb = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu, 0x40DDEEFFu, 0xC0010203u};
    const tBytes png = Png(3, 2, argb);
    cGpuImageInfo info{};
    cGpuRef<cGpuTexture> exact = Load(png, GPUFMT_UNKNOWN, GPUX_DEFAULT_NONPOW2, &info);
    EXPECT_EQ(Texels(exact.Get()), argb);
    cGpuRef<cGpuTexture> padded = Load(png, GPUFMT_UNKNOWN, GPUX_DEFAULT, &info);
    cGpuSurfaceDesc d{};
    padded->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(Texels(padded.Get()),
              (std::vector<uint32_t>{argb[0], argb[1], argb[2], 0, argb[3], argb[4], argb[5], 0}));

    // DDS files keep their own format when none is asked for.
    const tBytes argbBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const tBytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    tBytes dxt3(8, 0x5A);
    Append(dxt3, dxt1);
    tBytes dxt5 = {0x20, 0xC0, 0, 0, 0, 0, 0, 0};
    Append(dxt5, dxt1);
    const struct {
        tBytes file;
        uint32_t format;
    } dds[] = {
        {Dds(2, 2, kDdsA8R8G8B8, argbBytes), GPUFMT_A8R8G8B8}, {Dds(2, 2, kDdsX8R8G8B8, argbBytes), GPUFMT_X8R8G8B8},
        {Dds(4, 4, kDdsDxt1, dxt1), GPUFMT_DXT1},           {Dds(4, 4, kDdsDxt3, dxt3), GPUFMT_DXT3},
        {Dds(4, 4, kDdsDxt5, dxt5), GPUFMT_DXT5},
    };
    for (const auto& c : dds) {
        cGpuRef<cGpuTexture> t = Load(c.file, GPUFMT_UNKNOWN);
        EXPECT_EQ(Format(t.Get()), c.format);
    }

    // A DXT3 request compresses; its 4-bit alpha comes back exactly.
    std::vector<uint32_t> ramp(16);
    for (uint32_t i = 0; i < 16; ++i)
        ramp[i] = (i * 17u) << 24 | 0x00406080u;
    cGpuRef<cGpuTexture> dxt = Load(Png(4, 4, ramp), GPUFMT_DXT3);
    EXPECT_EQ(Format(dxt.Get()), uint32_t(GPUFMT_DXT3));
    const std::vector<uint32_t> back = Texels(dxt.Get());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(back[i] >> 24, i * 17u) << i;

    // DXT5 keeps alpha to within one of its interpolation steps; a DXT1 block of two colours
    // that RGB565 holds exactly comes back exactly, and both encoders cover partial blocks.
    cGpuRef<cGpuTexture> alphaSteps = Load(Png(4, 4, ramp), GPUFMT_DXT5);
    EXPECT_EQ(Format(alphaSteps.Get()), uint32_t(GPUFMT_DXT5));
    const std::vector<uint32_t> five = Texels(alphaSteps.Get());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(int(five[i] >> 24), int(i * 17u), 19) << i;
    std::vector<uint32_t> two(6 * 5);
    for (uint32_t i = 0; i < two.size(); ++i)
        two[i] = (i % 6) < 3 ? 0xFFFF0000u : 0xFF0000FFu;
    cGpuRef<cGpuTexture> twoColours = Load(Png(6, 5, two), GPUFMT_DXT1);
    EXPECT_EQ(Texels(twoColours.Get()), two);
}
