// JPEG decoding through libjpeg-turbo: output layouts, reuse of one decoder, damaged files that
// must fail (or, for damaged entropy data, decode) without ending the process, and jpg as an
// image-file kind.

#include <cstdlib>
#include <string>

#include "platform/gpu/jpeg_codec.h"
#include "tests/platform/gpu/gpu_test_support.h"
#include "tests/support/image_builders.h"

using namespace image_builders;

namespace {

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

// Position of the first byte after a marker (FF xx) in a JPEG file.
size_t MarkerAt(const tBytes& file, uint8_t marker)
{
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    return std::string::npos;
}

} // namespace

TEST(cGpuJpegDecoder, DecodesEachLayout)
{
    cGpuJpegDecoder decoder;
    uint32_t w = 0, h = 0, n = 0;

    const tBytes colour = Jpeg(5, 3, std::vector<uint32_t>(15, 0x2080C0u));
    ASSERT_TRUE(decoder.ReadHeader(colour.data(), colour.size(), &w, &h, &n));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(n, 3u);
    std::vector<uint8_t> bgr(16 * 3, 0xEE);  // rows of 16 bytes: padding past 15 stays untouched
    ASSERT_TRUE(decoder.Decode(bgr.data(), 16, GPUJPEG_BGR));
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* p = &bgr[y * 16 + x * 3];
            EXPECT_TRUE(Near(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], 0x2080C0u, 2)) << x << "," << y;
        }
        EXPECT_EQ(bgr[y * 16 + 15], 0xEE);
    }

    // The same decoder, a second stream: grey samples of a grey file are exact for flat areas.
    const tBytes grey = Jpeg(4, 2, {0, 0, 0, 0, 255, 255, 255, 255}, 1);
    ASSERT_TRUE(decoder.ReadHeader(grey.data(), grey.size(), &w, &h, &n));
    EXPECT_EQ(n, 1u);
    std::vector<uint8_t> g(8);
    ASSERT_TRUE(decoder.Decode(g.data(), 4, GPUJPEG_GREY));
    EXPECT_TRUE(g[0] <= 2 && g[7] >= 253);

    // Grey to three channels is a conversion libjpeg makes; CMYK from a colour file is not.
    ASSERT_TRUE(decoder.ReadHeader(grey.data(), grey.size(), &w, &h, &n));
    std::vector<uint8_t> three(8 * 3);
    EXPECT_TRUE(decoder.Decode(three.data(), 12, GPUJPEG_BGR));
    ASSERT_TRUE(decoder.ReadHeader(colour.data(), colour.size(), &w, &h, &n));
    std::vector<uint8_t> four(15 * 4, 0xEE);
    EXPECT_FALSE(decoder.Decode(four.data(), 20, GPUJPEG_CMYK));
    // A failed decode clears every row it could not write (callers may hand it uncleared memory).
    EXPECT_EQ(four, std::vector<uint8_t>(15 * 4, 0));

    // A four-component file gives its samples as stored.
    const tBytes cmyk = Jpeg(2, 2, std::vector<uint32_t>(4, 0x40302010u), 4);
    ASSERT_TRUE(decoder.ReadHeader(cmyk.data(), cmyk.size(), &w, &h, &n));
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(decoder.Decode(four.data(), 8, GPUJPEG_CMYK));
    EXPECT_TRUE(Near(uint32_t(four[3]) << 24 | uint32_t(four[2]) << 16 | uint32_t(four[1]) << 8 | four[0],
                     0x40302010u, 2));

    // Decode without a header read, or a second Decode of one header, fails.
    EXPECT_FALSE(decoder.Decode(four.data(), 8, GPUJPEG_CMYK));
}

TEST(cGpuJpegDecoder, DamagedFilesFailWithoutEndingTheProcess)
{
    const tBytes good = Jpeg(16, 16, std::vector<uint32_t>(256, 0x336699u));
    tBytes zeroWidth = good, huge = good;
    const size_t sof = MarkerAt(good, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    // SOF0: FF C0, length(2), precision(1), height(2), width(2).
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    huge[sof + 7] = 0x50;  // width 20496
    huge[sof + 8] = 0x10;
    tBytes badTable = good;
    const size_t dht = MarkerAt(good, 0xC4);
    ASSERT_NE(dht, std::string::npos);
    badTable[dht + 4] = 0x7F;  // table class/id out of range
    struct cCase {
        const char* name;
        tBytes bytes;
    };
    const cCase headerFails[] = {
        {"empty", {}},
        {"two bytes", {0xFF, 0xD8}},
        {"not a jpeg", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"cut inside the header", tBytes(good.begin(), good.begin() + 30)},
        {"width 0", zeroWidth},
        {"above the size limit", huge},
        {"bad table", badTable},
    };
    cGpuJpegDecoder decoder;
    for (const cCase& c : headerFails) {
        uint32_t w = 0, h = 0, n = 0;
        EXPECT_FALSE(decoder.ReadHeader(c.bytes.data(), c.bytes.size(), &w, &h, &n)) << c.name;
    }

    // Good header, damaged or missing entropy data: libjpeg recovers, the image decodes.
    const size_t sos = MarkerAt(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    tBytes corrupt = good;
    for (size_t i = sos + 20; i < corrupt.size() - 2; ++i)
        corrupt[i] = uint8_t(i * 37);
    const tBytes truncated(good.begin(), good.begin() + long(sos) + 16);
    for (const tBytes* bytes : {static_cast<const tBytes*>(&corrupt), &truncated}) {
        uint32_t w = 0, h = 0, n = 0;
        ASSERT_TRUE(decoder.ReadHeader(bytes->data(), bytes->size(), &w, &h, &n));
        std::vector<uint8_t> out(16 * 16 * 3);
        decoder.Decode(out.data(), 48, GPUJPEG_BGR);  // either result; never a crash or an exit
    }
    // The decoder is still usable afterwards.
    uint32_t w = 0, h = 0, n = 0;
    ASSERT_TRUE(decoder.ReadHeader(good.data(), good.size(), &w, &h, &n));
    std::vector<uint8_t> out(16 * 16 * 3);
    EXPECT_TRUE(decoder.Decode(out.data(), 48, GPUJPEG_BGR));
}

TEST_F(cGpuTest, JpgIsAnImageFileKind)
{
    Open(8, 8);
    GpuRegisterJpegImageLoader();
    GpuRegisterJpegImageLoader();  // a second call registers nothing more
    const tBytes jpg = Jpeg(3, 2, std::vector<uint32_t>(6, 0xC08040u));
    cGpuImageInfo info{};
    ASSERT_EQ(GpuGetImageInfoFromFileInMemory(jpg.data(), uint32_t(jpg.size()), &info), GPU_OK);
    EXPECT_EQ(info.ImageFileFormat, uint32_t(GPUIFF_JPG));
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);

    cGpuRef<cGpuTexture> tex;
    ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), jpg.data(), uint32_t(jpg.size()), GPUX_DEFAULT, GPUX_DEFAULT,
                                                 1, 0, GPUFMT_UNKNOWN, GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                                 GPUX_FILTER_NONE, 0, &info, tex.Out()),
              GPU_OK);
    cGpuSurfaceDesc d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, uint32_t(GPUFMT_X8R8G8B8));
    EXPECT_EQ(d.Width, 4u);
    cGpuSurface* s = nullptr;
    tex->GetSurfaceLevel(0, &s);
    const std::vector<uint32_t> px = Pixels(s);
    s->Release();
    EXPECT_TRUE(Near(px[0], 0xFFC08040u, 2));
    EXPECT_TRUE(Near(px[6], 0xFFC08040u, 2));

    const tBytes cut(jpg.begin(), jpg.begin() + 20);
    EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), cut.data(), uint32_t(cut.size()), GPUX_DEFAULT, GPUX_DEFAULT, 1,
                                                 0, GPUFMT_UNKNOWN, GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                                 GPUX_FILTER_NONE, 0, &info, tex.Out()),
              GPUERR_INVALIDDATA);
}
