#pragma once
// A vertex buffer of the device, described by an FVF code or a vertex declaration. Static
// buffers live in the managed pool; dynamic ones in the default pool, listed for device loss,
// and lose their contents at each reset (reported through IsContentsLost until the next upload).

#include <cstdint>

#include "engine/render/graphics_resource.h"
#include "platform/gpu/gpu_types.h"

class cGpuVertexBuffer;
class cGpuVertexDeclaration;

// Bytes of one declaration element type (0 for UNUSED or an unknown type): the one table for
// strides, element offsets and vertex byte swapping.
uint32_t DeclElementSize(uint8_t type);

class cDirectXVertexBuffer : public cGraphicsResource {
public:
    cDirectXVertexBuffer() = default;
    cDirectXVertexBuffer(int32_t format, const cGpuVertexElement* elements, uint32_t elementCount);
    ~cDirectXVertexBuffer() override;
    cDirectXVertexBuffer(const cDirectXVertexBuffer&) = delete;
    cDirectXVertexBuffer& operator=(const cDirectXVertexBuffer&) = delete;

    void BeforeReset() override;
    void AfterReset() override;

    // An FVF code, or -1 with `elements` (`elementCount` including the terminating element).
    // Nothing when the code equals the current one; otherwise the buffer is emptied.
    void SetFormat(int32_t format, const cGpuVertexElement* elements, uint32_t elementCount);
    // Takes the other's format (sharing its declaration); empties this buffer.
    void CopyFormat(const cDirectXVertexBuffer& other);
    // Recreates the buffer at `capacity` vertices; contents are lost. 0 leaves no buffer.
    void Reserve(uint32_t capacity);
    // Grows by a 10 % + 2 margin when `n` exceeds the capacity (contents are then lost).
    void SetCount(uint32_t n);
    // Null when `first` >= count or the lock fails (logged). `n` 0 locks to the end. Flags: bit 0
    // read-only, else bit 1 discards a dynamic buffer.
    void* Lock(uint32_t first, uint32_t n, uint32_t flags);
    void Unlock();
    // Adds `n` vertices after the current ones, growing by the margin; earlier vertices stay.
    void Append(const void* data, uint32_t n);
    void SetData(const void* data, uint32_t n);
    // Sets stream 0 and the format unless this buffer is already bound this frame.
    void Bind();
    // Joins or leaves the device-loss list and empties the buffer.
    void SetDynamic(bool on);
    // Byte offset in a vertex of an element code: GPUFVF_XYZ, GPUFVF_NORMAL, GPUFVF_DIFFUSE, or
    // k * 256 for texture-coordinate set k - 1. A code that matches nothing gives the vertex end.
    uint32_t GetElementOffset(uint32_t code) const;

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetStride() const { return m_stride; }
    int32_t GetFVF() const { return m_fvf; }
    bool IsDynamic() const { return m_dynamic; }
    bool IsContentsLost() const { return m_contentsLost; }
    cGpuVertexBuffer* GetBuffer() const { return m_buffer; }
    cGpuVertexDeclaration* GetDeclaration() const { return m_declaration; }

private:
    void Create();
    void ReleaseBuffer();
    // Recreates at `capacity` with the current vertices copied over.
    void Grow(uint32_t capacity);

    cGpuVertexBuffer* m_buffer = nullptr;
    cGpuVertexDeclaration* m_declaration = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_stride = 0;
    int32_t m_fvf = 0;
    bool m_dynamic = false;
    bool m_contentsLost = false;
};
