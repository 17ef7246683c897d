/*
 * Holds 16-bit indices in a device buffer, with a used count and a capacity, and fills, grows and
 * binds it. Append and SetData make room through Reserve or Grow, raise the count, then lock, copy
 * and unlock. Lock clamps to the count, so the count has to be set before anything is written. The
 * render globals remember which buffer is bound, and dropping the device buffer clears that entry
 * if it names this object.
 */
#include "engine/render/directx_index_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gpu_buffer_access.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"

cDirectXIndexBuffer::~cDirectXIndexBuffer()
{
    RemoveGraphicsResource(this);
    ReleaseBuffer();
}

void cDirectXIndexBuffer::ReleaseBuffer()
{
    cRenderGlobals& globals = GetRenderGlobals();
    const cDirectXIndexBuffer* self = this;
    // Test and clear are one atomic step, so another buffer bound meanwhile stays recorded. With a
    // stale entry, Bind would skip SetIndices for a recreated buffer.
    globals.currentIndexBuffer.compare_exchange_strong(self, nullptr);
    if (m_buffer != nullptr)
        m_buffer->Release();
    m_buffer = nullptr;
}

void cDirectXIndexBuffer::Create()
{
    cGpuDevice* device = GetGpuDevice();
    if (device == nullptr || m_capacity == 0)
        return;
    device->CreateIndexBuffer(m_capacity * 2, GpuBufferUsage(m_dynamic), GPUFMT_INDEX16, GpuBufferPool(m_dynamic),
                              &m_buffer);
}

void cDirectXIndexBuffer::BeforeReset()
{
    ReleaseBuffer();
}

void cDirectXIndexBuffer::AfterReset()
{
    ReleaseBuffer();
    Create();
}

void cDirectXIndexBuffer::Reserve(uint32_t capacity)
{
    if (capacity == m_capacity)
        return;
    ReleaseBuffer();
    m_count = std::min(m_count, capacity);
    m_capacity = capacity;
    Create();
}

void cDirectXIndexBuffer::Grow(uint32_t capacity)
{
    // Copied out first, because Reserve releases the old buffer and its contents with it.
    const std::vector<uint8_t> kept = ReadGpuBufferBytes(m_buffer, m_count * 2);
    Reserve(capacity);
    WriteGpuBufferBytes(m_buffer, kept);
}

void cDirectXIndexBuffer::SetCount(uint32_t n)
{
    if (n != m_count && n > m_capacity)
        Reserve(n + n / 10 + 2);
    m_count = n;
}

uint16_t* cDirectXIndexBuffer::Lock(uint32_t first, uint32_t n, uint32_t flags)
{
    if (first >= m_count)
        return nullptr;
    // The test above ensures first < m_count, so the subtraction cannot wrap.
    if (n == 0 || n > m_count - first)
        n = m_count - first;
    void* data = nullptr;
    if (m_buffer == nullptr || GpuFailed(m_buffer->Lock(first * 2, n * 2, &data, GpuBufferLockFlags(flags, m_dynamic))))
        data = nullptr;
    if (data == nullptr)
        ENGINE_LOG(0, "index buffer lock failed");
    return static_cast<uint16_t*>(data);
}

void cDirectXIndexBuffer::Unlock()
{
    if (m_buffer != nullptr)
        m_buffer->Unlock();
}

void cDirectXIndexBuffer::Append(const uint16_t* indices, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t first = m_count;
    const uint32_t count = first + n;
    if (count > m_capacity)
        Grow(count + count / 10 + 2);
    m_count = count;
    uint16_t* target = Lock(first, n, 0);
    if (target == nullptr)
        return;
    std::memcpy(target, indices, static_cast<size_t>(n) * 2);
    Unlock();
}

void cDirectXIndexBuffer::SetData(const uint16_t* indices, uint32_t n)
{
    m_count = 0;
    // The capacity becomes exactly n, so Append finds count equal to capacity and adds no margin.
    Reserve(n);
    Append(indices, n);
}

void cDirectXIndexBuffer::Bind()
{
    cRenderGlobals& globals = GetRenderGlobals();
    if (globals.currentIndexBuffer == this || globals.device == nullptr)
        return;
    globals.device->SetIndices(m_buffer);
    globals.currentIndexBuffer = this;
}
