// Offscreen plain surfaces and the scaled surface copy the desktop wallpaper is made with.

#include <vector>

#include "platform/gpu/surface_copy.h"
#include "tests/platform/gpu/gpu_test_support.h"

namespace {

// Tests creating system-side plain surfaces and copying between surfaces with scaling, filtering
// and a colour key. The fixture opens a small device and hands out raw surface pointers, which
// each test must release itself. Sources are made as textures, because those can be filled from a
// list of texels, and destinations are offscreen surfaces that start out zeroed. Each test copies
// from one to the other, reads the destination back as 32-bit texels and compares exact values,
// then checks that bad arguments are refused.
class cSurfaceCopyTest : public cGpuTest {
protected:
    void SetUp() override { Open(8, 8); }

    // Uses EXPECT because a function that returns a value cannot use ASSERT, so a caller that
    // needs the surface checks the pointer. The caller owns the returned reference.
    cGpuSurface* Offscreen(uint32_t w, uint32_t h, uint32_t format = GPUFMT_R8G8B8)
    {
        cGpuSurface* s = nullptr;
        EXPECT_EQ(Dev()->CreateOffscreenPlainSurface(w, h, format, GPUPOOL_SCRATCH, &s), GPU_OK);
        return s;
    }
    // Level 0 of a texture of the texels, with a reference of its own.
    cGpuSurface* Source(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
    {
        m_sources.push_back(MakeTexture(w, h, argb));
        cGpuSurface* s = nullptr;
        m_sources.back()->GetSurfaceLevel(0, &s);
        return s;
    }
    // The blue channel of each texel, row by row.
    std::vector<int> Blue(cGpuSurface* s)
    {
        std::vector<int> out;
        for (uint32_t c : Pixels(s))
            out.push_back(static_cast<int>(c & 0xFF));
        return out;
    }

    // Holds a reference to each source texture beyond the call that made it, so a test releases
    // only the surface it was given.
    std::vector<cGpuRef<cGpuTexture>> m_sources;
};

} // namespace

TEST_F(cSurfaceCopyTest, AnOffscreenSurfaceIsZeroedLockableAndMayExceedTheTextureLimit)
{
    // Compared again after the release below, so a surface that kept its memory charged would show
    // up.
    const uint32_t before = Dev()->GetAvailableTextureMem();
    cGpuSurface* s = Offscreen(3, 2);
    ASSERT_NE(s, nullptr);
    cGpuSurfaceDesc d{};
    ASSERT_EQ(s->GetDesc(&d), GPU_OK);
    EXPECT_EQ(d.Format, uint32_t(GPUFMT_R8G8B8));
    EXPECT_EQ(d.Pool, uint32_t(GPUPOOL_SCRATCH));
    EXPECT_EQ(d.Width, 3u);
    EXPECT_EQ(d.Height, 2u);
    cGpuLockedRect locked{};
    ASSERT_EQ(s->LockRect(&locked, nullptr, 0), GPU_OK);
    // Three texels of 3 bytes need 9 bytes; a row may be padded beyond that, so the write below
    // steps by Pitch.
    EXPECT_GE(locked.Pitch, 9);
    static_cast<uint8_t*>(locked.pBits)[locked.Pitch + 3] = 0x40;  // blue of (1, 1)
    EXPECT_EQ(s->UnlockRect(), GPU_OK);
    // The format stores no alpha, so texels read back with 0xFF on top. Texel (1, 1) is index 1 *
    // 3 + 1 = 4, and the zeros elsewhere show the surface was cleared on creation.
    EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000040u,
                                                 0xFF000000u}));
    s->Release();
    EXPECT_EQ(Dev()->GetAvailableTextureMem(), before);

    cGpuSurface* wide = Offscreen(GPU_MAX_TEXTURE_SIZE + 8, 1);
    ASSERT_NE(wide, nullptr);
    wide->Release();

    struct cCase {
        uint32_t w, h, format, pool;
    };
    // In turn: no width, one row over the surface limit, two pools that are not accepted, and a
    // depth format.
    for (const cCase& c : {cCase{0, 4, GPUFMT_R8G8B8, GPUPOOL_SCRATCH}, cCase{4, GPU_MAX_SURFACE_SIZE + 1,
                                                                                GPUFMT_R8G8B8, GPUPOOL_SCRATCH},
                           cCase{4, 4, GPUFMT_R8G8B8, GPUPOOL_DEFAULT}, cCase{4, 4, GPUFMT_R8G8B8, GPUPOOL_MANAGED},
                           cCase{4, 4, GPUFMT_D24S8, GPUPOOL_SCRATCH}}) {
        // Starts non-null so that the check below proves a refused call writes null, not merely
        // that it leaves the pointer alone.
        cGpuSurface* refused = reinterpret_cast<cGpuSurface*>(1);
        EXPECT_EQ(Dev()->CreateOffscreenPlainSurface(c.w, c.h, c.format, c.pool, &refused), GPUERR_INVALIDCALL)
            << c.w << "x" << c.h << " " << c.format << " " << c.pool;
        EXPECT_EQ(refused, nullptr);
    }
    cGpuSurface* back = nullptr;
    ASSERT_EQ(Dev()->GetRenderTarget(0, &back), GPU_OK);
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), GPUERR_INVALIDCALL);
    back->Release();
}

TEST_F(cSurfaceCopyTest, EachFilterScalesIntoTheRectangleOnly)
{
    struct cCase {
        const char* name;
        uint32_t filter;
        std::vector<uint32_t> source;  // one row, blue only
        uint32_t width;                // of the destination row
        std::vector<int> blue;
    };
    // Texel centres decide the linear values: going from 2 to 4 texels, destination 1 samples at
    // 1.5 * 2 / 4 - 0.5 = 0.25, giving 63.75, rounded to 64. Destination 0 falls at -0.25 and is
    // held at the edge value. Averages of 127.5 round up to 128.
    const cCase cases[] = {
        {"point up", GPUX_FILTER_POINT, {0x10, 0x20}, 4, {0x10, 0x10, 0x20, 0x20}},
        {"linear up", GPUX_FILTER_LINEAR, {0, 255}, 4, {0, 64, 191, 255}},
        {"triangle up is linear", GPUX_FILTER_TRIANGLE, {0, 255}, 4, {0, 64, 191, 255}},
        {"default is triangle", GPUX_DEFAULT, {0, 255}, 4, {0, 64, 191, 255}},
        {"box down averages", GPUX_FILTER_BOX, {0, 255, 0, 255}, 2, {128, 128}},
        {"triangle down averages", GPUX_FILTER_TRIANGLE, {0, 0, 255, 255}, 1, {128}},
        {"none cuts and pads", GPUX_FILTER_NONE, {0x30, 0x40}, 3, {0x30, 0x40, 0}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> argb;
        for (uint32_t b : c.source)
            argb.push_back(0xFF000000u | b);
        cGpuSurface* src = Source(static_cast<uint32_t>(c.source.size()), 1, argb);
        cGpuSurface* dst = Offscreen(c.width + 2, 3);
        // Into the middle row, one texel in from either side: the frame stays black.
        const cGpuRect into{1, 1, static_cast<int32_t>(c.width) + 1, 2};
        ASSERT_EQ(GpuLoadSurfaceFromSurface(dst, &into, src, nullptr, c.filter, 0), GPU_OK);
        std::vector<int> row = Blue(dst);
        // A destination row is width + 2 texels. For width 4 the middle row is indices 6 to 11, so
        // the picture is 7 to 10 and the side texels are 6 and 11.
        EXPECT_EQ(std::vector<int>(row.begin() + (c.width + 2) + 1, row.begin() + 2 * (c.width + 2) - 1), c.blue);
        EXPECT_EQ(row[c.width + 2], 0);
        EXPECT_EQ(row[2 * (c.width + 2) - 1], 0);
        EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + c.width + 2), std::vector<int>(c.width + 2, 0));
        src->Release();
        dst->Release();
    }
}

TEST_F(cSurfaceCopyTest, FiltersReadOnlyTheSourceRectangleAndTheColourKeyClears)
{
    // A uniform picture inside a frame of another colour: a smooth filter must not bleed the frame.
    std::vector<uint32_t> argb(16, 0xFFFF0000u);
    for (uint32_t y = 1; y < 3; ++y)
        for (uint32_t x = 1; x < 3; ++x)
            argb[y * 4 + x] = 0xFF00C000u;
    cGpuSurface* src = Source(4, 4, argb);
    cGpuSurface* dst = Offscreen(5, 5);
    // Right and bottom are exclusive, so this covers texels 1 and 2 each way, exactly the green
    // block.
    const cGpuRect inner{1, 1, 3, 3};
    ASSERT_EQ(GpuLoadSurfaceFromSurface(dst, nullptr, src, &inner, GPUX_FILTER_TRIANGLE, 0), GPU_OK);
    EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(25, 0xFF00C000u));

    // The key equals the frame colour including its alpha. Point sampling keeps source colours
    // unmixed, so a texel either matches the key exactly or not at all.
    ASSERT_EQ(GpuLoadSurfaceFromSurface(dst, nullptr, src, nullptr, GPUX_FILTER_POINT, 0xFFFF0000u), GPU_OK);
    const std::vector<uint32_t> keyed = Pixels(dst);
    // The cleared alpha cannot be seen here, since the destination stores none and reads back as
    // opaque.
    EXPECT_EQ(keyed[0], 0xFF000000u);  // the frame became transparent black
    EXPECT_EQ(keyed[2 * 5 + 2], 0xFF00C000u);

    // Reaches 6 on a destination 5 texels wide and high; it is refused, not clipped.
    const cGpuRect outside{3, 3, 6, 6};
    // Left equals right, so it has no width although it is one row high.
    const cGpuRect empty{2, 2, 2, 3};
    EXPECT_EQ(GpuLoadSurfaceFromSurface(dst, &outside, src, nullptr, GPUX_DEFAULT, 0), GPUERR_INVALIDCALL);
    EXPECT_EQ(GpuLoadSurfaceFromSurface(dst, nullptr, src, &empty, GPUX_DEFAULT, 0), GPUERR_INVALIDCALL);
    EXPECT_EQ(GpuLoadSurfaceFromSurface(dst, nullptr, src, nullptr, 9, 0), GPUERR_INVALIDCALL);
    // A block-compressed destination is refused even though its size matches the source.
    cGpuRef<cGpuTexture> dxt;
    ASSERT_EQ(Dev()->CreateTexture(4, 4, 1, 0, GPUFMT_DXT1, GPUPOOL_MANAGED, dxt.Out()), GPU_OK);
    cGpuSurface* block = nullptr;
    dxt->GetSurfaceLevel(0, &block);
    EXPECT_EQ(GpuLoadSurfaceFromSurface(block, nullptr, src, nullptr, GPUX_DEFAULT, 0), GPUERR_INVALIDCALL);
    block->Release();
    cGpuSurface* back = nullptr;
    ASSERT_EQ(Dev()->GetRenderTarget(0, &back), GPU_OK);
    // The render target, which also refuses LockRect in the first test, is no valid destination
    // either.
    EXPECT_EQ(GpuLoadSurfaceFromSurface(back, nullptr, src, nullptr, GPUX_DEFAULT, 0), GPUERR_INVALIDCALL);
    back->Release();
    src->Release();
    dst->Release();
}
