/*
 * Checks how the vertex and index buffer wrappers turn counts, locks, formats and binds into
 * device calls. The tests drive a wrapper, then compare its count, capacity and stride with the
 * recorded call strings or with the bytes held by the device buffer. Count is the number of
 * elements in use and capacity the number allocated, and many expectations rest on that
 * difference. Recorded calls pile up within a test, so they are cleared wherever an exact number
 * of calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/directx_index_buffer.h"
#include "engine/render/directx_vertex_buffer.h"
#include "render_test_support.h"

namespace {

// Five packed floats, 20 bytes, which must stay equal to the stride of kFvf because whole arrays
// are copied and compared as raw memory.
struct cVertex {  // GPUFVF_XYZ | GPUFVF_TEX1
    float x, y, z, u, v;
};
constexpr int32_t kFvf = GPUFVF_XYZ | GPUFVF_TEX1;

std::vector<cVertex> Vertices(uint32_t n, float base)
{
    std::vector<cVertex> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = {base + static_cast<float>(i), 1, 2, 3, 4};
    return v;
}

// Opens a 320 x 240 device for each test and then drops the recorded calls, so that those made
// while opening it are not counted.
class GpuBufferTest : public cGraphicsTest {
protected:
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        Open(Desktop(320, 240), Mode(320, 240, false));
        m_calls.Clear();
    }
    std::string Name(const cGpuObject* object, const char* kind)
    {
        return std::string(kind) + "#" + std::to_string(object->GetId());
    }
};

// Growth leaves room to spare: the capacities expected in these tests fit n + n / 10 + 2 in whole
// numbers, so 10 gives 13, 20 gives 24 and 100 gives 112. A smaller count, or one that still fits,
// creates no new buffer.
TEST_F(GpuBufferTest, CountsGrowWithAMarginAndNeverShrinkTheBuffer)
{
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    EXPECT_EQ(vb.GetStride(), 20u);
    vb.SetCount(10);
    EXPECT_EQ(vb.GetCapacity(), 13u);
    // 13 vertices of 20 bytes make 260.
    EXPECT_TRUE(HasCall("CreateVertexBuffer(260, 0x0, 0x102, 1)"));
    m_calls.Clear();
    vb.SetCount(12);
    vb.SetCount(3);
    EXPECT_EQ(CountCalls("CreateVertexBuffer"), 0);
    EXPECT_EQ(vb.GetCapacity(), 13u);
    EXPECT_EQ(vb.GetCount(), 3u);
    vb.SetCount(20);
    EXPECT_EQ(vb.GetCapacity(), 24u);

    cDirectXIndexBuffer ib;
    ib.SetCount(100);
    EXPECT_EQ(ib.GetCapacity(), 112u);
    ib.SetCount(50);
    EXPECT_EQ(ib.GetCapacity(), 112u);
    // SetData sizes the buffer exactly, without the margin, and even gives up a larger one: 112
    // falls to 7.
    ib.SetData(std::vector<uint16_t>(7, 1).data(), 7);
    EXPECT_EQ(ib.GetCapacity(), 7u);
    EXPECT_EQ(ib.GetCount(), 7u);
}

// Ranges are held to the count of 10, not to the capacity of 13. A start at or past the count
// returns null without a log line, a length of 0 means up to the count, and a longer range is cut:
// 8 and 5 lock 2 vertices, 40 bytes from byte 160.
TEST_F(GpuBufferTest, LockBoundsAndFlags)
{
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    vb.SetCount(10);
    const std::string name = Name(reinterpret_cast<cGpuObject*>(vb.GetBuffer()), "vb");
    m_log.clear();
    EXPECT_EQ(vb.Lock(10, 1, 0), nullptr);
    EXPECT_EQ(vb.Lock(11, 0, 0), nullptr);
    EXPECT_TRUE(m_log.empty());
    struct cCase {
        uint32_t first, n, flags;
        std::string call;
    } cases[] = {
        {0, 0, 0, "(0, 200, 0x0)"},     {8, 5, 0, "(160, 40, 0x0)"},   {2, 3, 1, "(40, 60, 0x10)"},
        {0, 1, 2, "(0, 20, 0x0)"},      {0, 1, 3, "(0, 20, 0x10)"},
    };
    for (const cCase& c : cases) {
        m_calls.Clear();
        ASSERT_NE(vb.Lock(c.first, c.n, c.flags), nullptr);
        vb.Unlock();
        // The table's opening bracket is dropped because the buffer's name comes first in the
        // recorded call.
        EXPECT_TRUE(HasCall("Lock(" + name + ", " + c.call.substr(1))) << c.call;
    }
    vb.SetDynamic(true);
    vb.SetCount(4);
    m_calls.Clear();
    // Flag 2 has an effect only on a dynamic buffer, where it becomes 0x2000; the static cases
    // above pass 0x0 for it.
    ASSERT_NE(vb.Lock(0, 0, 2), nullptr);
    vb.Unlock();
    const std::vector<std::string> locks = m_calls.Only({"Lock"});
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_NE(locks.back().find(", 0x2000)"), std::string::npos);
}

// The count is kept apart from the device buffer: it becomes 4 although no buffer exists, and
// Append still raises it to 5. Unlike a range refused for its bounds, a lock without a buffer is
// logged.
TEST_F(GpuBufferTest, FailedLocksAreLoggedAndReturnNull)
{
    cDirectXVertexBuffer vb;  // FVF 0: no stride, so no buffer can be made
    vb.SetCount(4);
    EXPECT_EQ(vb.GetBuffer(), nullptr);
    EXPECT_EQ(vb.Lock(0, 0, 0), nullptr);
    EXPECT_TRUE(Logged("vertex buffer lock failed"));
    const cVertex v{};
    vb.Append(&v, 1);  // the copy is skipped
    EXPECT_EQ(vb.GetCount(), 5u);
}

TEST_F(GpuBufferTest, SetFormatKeepsOrEmptiesTheBuffer)
{
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    const auto data = Vertices(5, 0);
    vb.SetData(data.data(), 5);
    vb.SetFormat(kFvf, nullptr, 0);
    EXPECT_EQ(vb.GetCount(), 5u);
    EXPECT_NE(vb.GetBuffer(), nullptr);
    // A different format makes the old bytes meaningless, so count, capacity and buffer all go;
    // setting the same format again, as above, keeps them.
    vb.SetFormat(GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, nullptr, 0);
    EXPECT_EQ(vb.GetStride(), 24u);
    EXPECT_EQ(vb.GetCount(), 0u);
    EXPECT_EQ(vb.GetCapacity(), 0u);
    EXPECT_EQ(vb.GetBuffer(), nullptr);
}

cGpuVertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0)
{
    return {0, offset, type, 0, usage, index};
}

TEST_F(GpuBufferTest, DeclarationStridesCountEveryElementType)
{
    struct cCase {
        std::vector<cGpuVertexElement> elements;
        uint32_t stride;
    } cases[] = {
        {{Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION), Element(12, GPUDECLTYPE_FLOAT2, GPUDECLUSAGE_TEXCOORD)},
         20},
        {{Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION), Element(12, GPUDECLTYPE_D3DCOLOR, GPUDECLUSAGE_COLOR),
          Element(16, GPUDECLTYPE_FLOAT2, GPUDECLUSAGE_TEXCOORD)},
         24},
        {{Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION), Element(12, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_NORMAL),
          Element(24, GPUDECLTYPE_UBYTE4, GPUDECLUSAGE_BLENDINDICES),
          Element(28, GPUDECLTYPE_FLOAT4, GPUDECLUSAGE_BLENDWEIGHT)},
         44},
        {{Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION), Element(12, GPUDECLTYPE_FLOAT1, GPUDECLUSAGE_PSIZE),
          Element(16, GPUDECLTYPE_SHORT2, GPUDECLUSAGE_TEXCOORD), Element(20, GPUDECLTYPE_FLOAT16_4, GPUDECLUSAGE_TEXCOORD, 1)},
         28},
    };
    for (const cCase& c : cases) {
        std::vector<cGpuVertexElement> elements = c.elements;
        // The element count passed to the constructor includes this end marker. An FVF of -1 goes
        // with a declaration.
        elements.push_back(GPUDECL_END);
        cDirectXVertexBuffer vb(-1, elements.data(), static_cast<uint32_t>(elements.size()));
        EXPECT_EQ(vb.GetStride(), c.stride);
        EXPECT_EQ(vb.GetFVF(), -1);
        EXPECT_NE(vb.GetDeclaration(), nullptr);
        vb.SetCount(2);
        // A count of 2 allocates 4 vertices, and the FVF argument is 0 because the declaration
        // describes the layout.
        EXPECT_TRUE(HasCall("CreateVertexBuffer(" + std::to_string(4 * c.stride) + ", 0x0, 0x0, 1)"));
    }
    EXPECT_EQ(DeclElementSize(GPUDECLTYPE_UNUSED), 0u);
}

// Offsets are the sizes of the elements in front: with position, normal, colour and two texture
// coordinate sets, the second set starts at 12 + 12 + 4 + 8 = 36. Codes 0x100 and 0x200 ask for
// the first and second set. An FVF without the element gives the whole stride, as the missing
// specular colour does with 40.
TEST_F(GpuBufferTest, ElementOffsets)
{
    struct cFvfCase {
        int32_t fvf;
        uint32_t code, offset;
    } fvfCases[] = {
        {GPUFVF_XYZ | GPUFVF_TEX1, GPUFVF_XYZ, 0},
        {GPUFVF_XYZ | GPUFVF_TEX1, 0x100, 12},
        {GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, GPUFVF_DIFFUSE, 12},
        {GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, 0x100, 16},
        {GPUFVF_XYZ | GPUFVF_NORMAL | GPUFVF_DIFFUSE | 0x200, GPUFVF_NORMAL, 12},
        {GPUFVF_XYZ | GPUFVF_NORMAL | GPUFVF_DIFFUSE | 0x200, 0x200, 36},
        {GPUFVF_XYZ | GPUFVF_NORMAL | 0x200, GPUFVF_SPECULAR, 40},
    };
    for (const cFvfCase& c : fvfCases) {
        cDirectXVertexBuffer vb(c.fvf, nullptr, 0);
        EXPECT_EQ(vb.GetElementOffset(c.code), c.offset) << std::hex << c.fvf << " " << c.code;
    }
    const cGpuVertexElement elements[] = {Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION),
                                          Element(12, GPUDECLTYPE_D3DCOLOR, GPUDECLUSAGE_COLOR),
                                          Element(16, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_NORMAL),
                                          Element(28, GPUDECLTYPE_FLOAT2, GPUDECLUSAGE_TEXCOORD, 0),
                                          Element(36, GPUDECLTYPE_FLOAT2, GPUDECLUSAGE_TEXCOORD, 1), GPUDECL_END};
    cDirectXVertexBuffer vb(-1, elements, 6);
    struct cDeclCase {
        uint32_t code, offset;
    } declCases[] = {{GPUFVF_XYZ, 0}, {GPUFVF_NORMAL, 16}, {0x100, 28}, {0x200, 36}, {GPUFVF_DIFFUSE, 44}};
    for (const cDeclCase& c : declCases)
        EXPECT_EQ(vb.GetElementOffset(c.code), c.offset) << std::hex << c.code;
}

TEST_F(GpuBufferTest, AppendingKeepsEarlierVerticesOfADynamicBuffer)
{
    // A discarding lock gives up the buffer's old contents, so an Append that discarded after the
    // first upload would lose vertices; the comparison below is there to notice that.
    GetGpuDevice()->SetDiscardPoison(true);
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    vb.SetDynamic(true);
    const auto first = Vertices(3, 0);
    const auto second = Vertices(30, 100);
    const auto third = Vertices(2, 500);
    vb.Append(first.data(), 3);
    vb.Append(second.data(), 30);  // grows the buffer
    vb.Append(third.data(), 2);    // fits
    ASSERT_EQ(vb.GetCount(), 35u);
    EXPECT_GE(vb.GetCapacity(), 35u);
    std::vector<cVertex> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    ASSERT_NE(vb.GetBuffer(), nullptr);
    EXPECT_EQ(std::memcmp(vb.GetBuffer()->Data(), expected.data(), expected.size() * sizeof(cVertex)), 0);
    // Only the upload into an empty buffer may discard.
    int discards = 0;
    for (const std::string& c : m_calls.Only({"Lock"}))
        discards += c.find("0x2000") != std::string::npos;
    // Three appends, one discard: neither the growing append nor the one that fits may use the
    // flag, since vertices are already held.
    EXPECT_EQ(discards, 1);

    // SetData starts over and may discard again.
    vb.SetData(third.data(), 2);
    EXPECT_EQ(vb.GetCount(), 2u);
    EXPECT_EQ(std::memcmp(vb.GetBuffer()->Data(), third.data(), 2 * sizeof(cVertex)), 0);
}

TEST_F(GpuBufferTest, AppendingKeepsEarlierIndices)
{
    cDirectXIndexBuffer ib;
    std::vector<uint16_t> a = {1, 2, 3}, b(40);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint16_t>(100 + i);
    ib.Append(a.data(), 3);
    ib.Append(b.data(), 40);
    ASSERT_EQ(ib.GetCount(), 43u);
    std::vector<uint16_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(std::memcmp(ib.GetBuffer()->Indices(), expected.data(), expected.size() * 2), 0);
}

// A dynamic buffer is listed for device loss for as long as it is dynamic. Switching it on also
// empties the buffer, so the count has to be set again before use.
TEST_F(GpuBufferTest, DynamicBuffersJoinAndLeaveTheDeviceLossList)
{
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    vb.SetCount(4);
    EXPECT_FALSE(IsGraphicsResourceListed(&vb));
    vb.SetDynamic(true);
    EXPECT_TRUE(IsGraphicsResourceListed(&vb));
    EXPECT_EQ(vb.GetCapacity(), 0u);  // emptied: must be filled again
    vb.SetCount(4);
    // A count of 4 allocates 6 vertices of 20 bytes; usage and the last argument differ from those
    // of a static buffer.
    EXPECT_TRUE(HasCall("CreateVertexBuffer(120, 0x208, 0x102, 0)"));
    vb.SetDynamic(false);
    EXPECT_FALSE(IsGraphicsResourceListed(&vb));
    {
        // Destroyed while still dynamic: the destructor must take it off the list, or the list
        // would keep a dangling pointer.
        cDirectXVertexBuffer gone(kFvf, nullptr, 0);
        gone.SetDynamic(true);
    }
    EXPECT_EQ(GetGraphicsResourceCount(), 0u);
}

TEST_F(GpuBufferTest, BindSkipsTheCurrentBufferUntilTheNextFrameOrANewBuffer)
{
    cDirectXVertexBuffer vb(kFvf, nullptr, 0);
    vb.SetCount(4);
    cDirectXIndexBuffer ib;
    ib.SetCount(6);
    m_calls.Clear();
    vb.Bind();
    vb.Bind();
    ib.Bind();
    ib.Bind();
    EXPECT_EQ(CountCalls("SetStreamSource"), 1);
    EXPECT_EQ(CountCalls("SetFVF(0x102)"), 1);
    EXPECT_EQ(CountCalls("SetIndices"), 1);
    GetGraphics()->BeginFrame();
    vb.Bind();
    ib.Bind();
    EXPECT_EQ(CountCalls("SetStreamSource"), 2);
    EXPECT_EQ(CountCalls("SetIndices"), 2);
    // A recreated buffer is bound again although the object is the same.
    vb.SetCount(100);
    vb.Bind();
    EXPECT_EQ(CountCalls("SetStreamSource"), 3);

    const cGpuVertexElement elements[] = {Element(0, GPUDECLTYPE_FLOAT3, GPUDECLUSAGE_POSITION), GPUDECL_END};
    cDirectXVertexBuffer declared(-1, elements, 2);
    declared.SetCount(3);
    declared.Bind();
    EXPECT_EQ(CountCalls("SetVertexDeclaration"), 1);
    cDirectXVertexBuffer copy;
    // Only the format is copied: the declaration is shared by pointer and the stride is 12, but no
    // storage comes with it.
    copy.CopyFormat(declared);
    EXPECT_EQ(copy.GetDeclaration(), declared.GetDeclaration());
    EXPECT_EQ(copy.GetStride(), 12u);
    EXPECT_EQ(copy.GetCapacity(), 0u);
    GetGraphics()->EndFrame(nullptr);
}

} // namespace
