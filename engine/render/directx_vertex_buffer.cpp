/*
 * Holds vertices in a device buffer along with their layout, given either by an FVF code or, when
 * the code is -1, by a vertex declaration. The layout fixes the stride, which turns every count
 * into bytes, so it must be set before vertices are added, and changing it drops the buffer.
 * Append makes room through Grow, raises the count, then locks, copies and unlocks. The buffer
 * last bound is remembered in the render globals, and releasing the device buffer clears that
 * entry if it names this object.
 */
#include "engine/render/directx_vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gpu_buffer_access.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/vertex_format.h"

uint32_t DeclElementSize(uint8_t type)
{
    return GpuDeclTypeSize(type);
}

cDirectXVertexBuffer::cDirectXVertexBuffer(int32_t format, const cGpuVertexElement* elements, uint32_t elementCount)
{
    SetFormat(format, elements, elementCount);
}

cDirectXVertexBuffer::~cDirectXVertexBuffer()
{
    // Leave the list first, so a reset walk never reaches a half-destroyed buffer.
    RemoveGraphicsResource(this);
    if (m_declaration != nullptr)
        m_declaration->Release();
    m_declaration = nullptr;
    ReleaseBuffer();
}

void cDirectXVertexBuffer::ReleaseBuffer()
{
    // The bind cache must not keep a buffer the device no longer has (or an address reused later).
    cRenderGlobals& globals = GetRenderGlobals();
    const cDirectXVertexBuffer* self = this;
    // Clears the entry only if it still names this object, in one atomic step, so a different
    // buffer bound meanwhile is not forgotten.
    globals.currentVertexBuffer.compare_exchange_strong(self, nullptr);
    if (m_buffer != nullptr)
        m_buffer->Release();
    m_buffer = nullptr;
}

void cDirectXVertexBuffer::Create()
{
    cGpuDevice* device = GetGpuDevice();
    if (device == nullptr || m_capacity == 0)
        return;
    // With a declaration there is no FVF code to pass on, so the buffer is created with 0.
    const uint32_t fvf = m_fvf == -1 ? 0u : static_cast<uint32_t>(m_fvf);
    device->CreateVertexBuffer(m_capacity * m_stride, GpuBufferUsage(m_dynamic), fvf, GpuBufferPool(m_dynamic),
                               &m_buffer);
}

void cDirectXVertexBuffer::BeforeReset()
{
    ReleaseBuffer();
}

void cDirectXVertexBuffer::AfterReset()
{
    ReleaseBuffer();
    Create();
    // The new buffer has the old capacity and count but not the vertices; the flag stays set until
    // Append supplies data.
    m_contentsLost = true;
}

void cDirectXVertexBuffer::SetFormat(int32_t format, const cGpuVertexElement* elements, uint32_t elementCount)
{
    if (format == m_fvf)
        return;
    if (m_declaration != nullptr)
        m_declaration->Release();
    m_declaration = nullptr;
    m_fvf = format;
    if (format != -1) {
        m_stride = GpuGetFVFVertexSize(static_cast<uint32_t>(format));
    } else {
        m_stride = 0;
        if (elements != nullptr) {
            if (cGpuDevice* device = GetGpuDevice())
                device->CreateVertexDeclaration(elements, &m_declaration);
            // Stops one short because the last element is the end marker, which elementCount must
            // include. A three-float position, a two-float texture coordinate and the marker make
            // a count of 3 and a stride of 12 + 8 = 20.
            for (uint32_t i = 0; i + 1 < elementCount; ++i)
                m_stride += DeclElementSize(elements[i].Type);
        }
    }
    // The stored vertices were laid out with the old stride, so nothing of them can be kept.
    if (m_capacity != 0) {
        ReleaseBuffer();
        m_count = 0;
        m_capacity = 0;
    }
}

void cDirectXVertexBuffer::CopyFormat(const cDirectXVertexBuffer& other)
{
    if (&other == this)
        return;
    // If both objects already share one declaration, the other's reference keeps it alive through
    // this release.
    if (m_declaration != nullptr)
        m_declaration->Release();
    m_fvf = other.m_fvf;
    m_declaration = other.m_declaration;
    if (m_declaration != nullptr)
        m_declaration->AddRef();
    m_stride = other.m_stride;
    ReleaseBuffer();
    m_capacity = 0;
    m_count = 0;
}

void cDirectXVertexBuffer::Reserve(uint32_t capacity)
{
    if (capacity == m_capacity)
        return;
    ReleaseBuffer();
    // Shrinking cuts the count too, so it never exceeds the new capacity.
    m_count = std::min(m_count, capacity);
    m_capacity = capacity;
    Create();
}

void cDirectXVertexBuffer::Grow(uint32_t capacity)
{
    // Read before Reserve, which releases the old buffer. Only the used vertices are copied, not
    // the spare capacity.
    const std::vector<uint8_t> kept = ReadGpuBufferBytes(m_buffer, m_count * m_stride);
    Reserve(capacity);
    WriteGpuBufferBytes(m_buffer, kept);
}

void cDirectXVertexBuffer::SetCount(uint32_t n)
{
    if (n == m_count)
        return;
    // The margin spares a new buffer for each small increase: n = 100 reserves 100 + 10 + 2 = 112
    // vertices.
    if (n > m_capacity)
        Reserve(n + n / 10 + 2);
    m_count = n;
}

void* cDirectXVertexBuffer::Lock(uint32_t first, uint32_t n, uint32_t flags)
{
    if (first >= m_count)
        return nullptr;
    // An n of 0 means everything up to the count. With 100 vertices, first 90 and n 20, the range
    // is cut to 10.
    if (n == 0 || n > m_count - first)
        n = m_count - first;
    void* data = nullptr;
    if (m_buffer == nullptr ||
        GpuFailed(m_buffer->Lock(first * m_stride, n * m_stride, &data, GpuBufferLockFlags(flags, m_dynamic))))
        data = nullptr;
    if (data == nullptr)
        ENGINE_LOG(0, "vertex buffer lock failed");
    return data;
}

void cDirectXVertexBuffer::Unlock()
{
    if (m_buffer != nullptr)
        m_buffer->Unlock();
}

void cDirectXVertexBuffer::Append(const void* data, uint32_t n)
{
    m_contentsLost = false;
    if (n == 0)
        return;
    const uint32_t first = m_count;
    const uint32_t count = first + n;
    if (count > m_capacity)
        Grow(count + count / 10 + 2);
    // Lock rejects a start at or beyond the count, so the count is raised before locking.
    m_count = count;
    // A discard would throw the earlier vertices away.
    void* target = Lock(first, n, first == 0 ? 2u : 0u);
    if (target == nullptr)
        return;
    std::memcpy(target, data, static_cast<size_t>(n) * m_stride);
    Unlock();
}

void cDirectXVertexBuffer::SetData(const void* data, uint32_t n)
{
    // Append then starts at vertex 0 and Grow has no old bytes to save. A large enough buffer is
    // reused, so the capacity may stay above n.
    m_count = 0;
    Append(data, n);
}

void cDirectXVertexBuffer::Bind()
{
    cRenderGlobals& globals = GetRenderGlobals();
    if (globals.currentVertexBuffer == this || globals.device == nullptr)
        return;
    // Stream and vertex format are set together, so the one remembered pointer stands for both.
    globals.device->SetStreamSource(0, m_buffer, 0, m_stride);
    if (m_fvf == -1)
        globals.device->SetVertexDeclaration(m_declaration);
    else
        globals.device->SetFVF(static_cast<uint32_t>(m_fvf));
    globals.currentVertexBuffer = this;
}

void cDirectXVertexBuffer::SetDynamic(bool on)
{
    if (on == m_dynamic)
        return;
    if (on)
        AddGraphicsResource(this);
    else
        RemoveGraphicsResource(this);
    m_dynamic = on;
    // Usage and pool are fixed when a buffer is created, so the old one is dropped with its
    // vertices. The next Append creates one of the new kind.
    Reserve(0);
}

uint32_t cDirectXVertexBuffer::GetElementOffset(uint32_t code) const
{
    uint32_t offset = 0;
    if (m_fvf == -1) {
        if (m_declaration == nullptr)
            return 0;
        for (const cGpuVertexElement& e : m_declaration->Elements()) {
            // Texture coordinate codes count sets in steps of 0x100, starting from one: 0x300
            // looks for usage index 3 - 1 = 2.
            const bool match = (code == GPUFVF_XYZ && e.Usage == GPUDECLUSAGE_POSITION) ||
                               (code == GPUFVF_NORMAL && e.Usage == GPUDECLUSAGE_NORMAL) ||
                               (code >= 0x100 && (code & 0xFF) == 0 && e.Usage == GPUDECLUSAGE_TEXCOORD &&
                                e.UsageIndex == (code >> 8) - 1);
            if (match)
                return offset;
            // Offsets are summed from the element sizes, which assumes elements packed in order
            // without gaps. Without a match, the result is the sum of them all.
            offset += DeclElementSize(e.Type);
        }
        return offset;
    }
    const uint32_t fvf = static_cast<uint32_t>(m_fvf);
    if (code == GPUFVF_XYZ)
        return 0;
    if (fvf & GPUFVF_XYZ)
        offset += 12;
    if (code == GPUFVF_NORMAL)
        return offset;
    if (fvf & GPUFVF_NORMAL)
        offset += 12;
    if (code == GPUFVF_DIFFUSE)
        return offset;
    if (fvf & GPUFVF_DIFFUSE)
        offset += 4;
    const uint32_t sets = (fvf & GPUFVF_TEXCOUNT_MASK) >> GPUFVF_TEXCOUNT_SHIFT;
    // Each set is taken as two floats, 8 bytes. With position, normal and diffuse present, code
    // 0x200 gives 12 + 12 + 4 + 8 = 36.
    if (code >= 0x100 && (code & 0xFF) == 0)
        return offset + ((code >> 8) - 1) * 8;
    // Other codes get the offset just past the last texture coordinate set.
    return offset + sets * 8;
}
