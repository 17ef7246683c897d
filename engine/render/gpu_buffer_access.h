#pragma once
// What the vertex and index buffers share about their device buffers: where they live, how the
// engine's lock flags map onto the device's, and keeping their bytes across a regrowth.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gpu/gpu_device.h"

// Dynamic buffers are written every frame and live in the default pool; the rest are managed.
inline uint32_t GpuBufferUsage(bool dynamic) { return dynamic ? (GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY) : 0u; }
inline uint32_t GpuBufferPool(bool dynamic) { return dynamic ? GPUPOOL_DEFAULT : GPUPOOL_MANAGED; }

// Engine lock flags: 1 read only, 2 discard (honoured by dynamic buffers only).
inline uint32_t GpuBufferLockFlags(uint32_t flags, bool dynamic)
{
    if (flags & 1)
        return GPULOCK_READONLY;
    if ((flags & 2) && dynamic)
        return GPULOCK_DISCARD;
    return 0;
}

// The first `size` bytes of a device buffer; empty when there are none or it does not lock.
template <class tBuffer>
std::vector<uint8_t> ReadGpuBufferBytes(tBuffer* buffer, uint32_t size)
{
    std::vector<uint8_t> bytes;
    void* data = nullptr;
    if (size > 0 && buffer != nullptr && GpuSucceeded(buffer->Lock(0, size, &data, GPULOCK_READONLY)) &&
        data != nullptr) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        bytes.assign(begin, begin + size);
        buffer->Unlock();
    }
    return bytes;
}

// Writes bytes read by ReadGpuBufferBytes back at the start of a (new) device buffer.
template <class tBuffer>
void WriteGpuBufferBytes(tBuffer* buffer, const std::vector<uint8_t>& bytes)
{
    void* data = nullptr;
    if (!bytes.empty() && buffer != nullptr &&
        GpuSucceeded(buffer->Lock(0, static_cast<uint32_t>(bytes.size()), &data, 0)) && data != nullptr) {
        std::memcpy(data, bytes.data(), bytes.size());
        buffer->Unlock();
    }
}
