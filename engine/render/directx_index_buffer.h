#pragma once
// A buffer of 16-bit indices, created in the managed pool (nothing makes one dynamic), so it is
// never listed for device loss.

#include <cstdint>

#include "engine/render/graphics_resource.h"

class cGpuIndexBuffer;

class cDirectXIndexBuffer : public cGraphicsResource {
public:
    cDirectXIndexBuffer() = default;
    ~cDirectXIndexBuffer() override;
    cDirectXIndexBuffer(const cDirectXIndexBuffer&) = delete;
    cDirectXIndexBuffer& operator=(const cDirectXIndexBuffer&) = delete;

    void BeforeReset() override;
    void AfterReset() override;

    // Recreates the buffer at `capacity` indices; contents are lost. 0 leaves no buffer.
    void Reserve(uint32_t capacity);
    // Grows by a 10 % + 2 margin when `n` exceeds the capacity (contents are then lost).
    void SetCount(uint32_t n);
    // As cDirectXVertexBuffer::Lock, two bytes per index; failures log "index buffer lock failed".
    uint16_t* Lock(uint32_t first, uint32_t n, uint32_t flags);
    void Unlock();
    // Adds `n` indices after the current ones, growing by the margin; earlier indices stay.
    void Append(const uint16_t* indices, uint32_t n);
    // Exactly `n` indices.
    void SetData(const uint16_t* indices, uint32_t n);
    // SetIndices unless this buffer is already bound this frame.
    void Bind();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    cGpuIndexBuffer* GetBuffer() const { return m_buffer; }

private:
    void Create();
    void ReleaseBuffer();
    void Grow(uint32_t capacity);

    cGpuIndexBuffer* m_buffer = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    bool m_dynamic = false;
};
