#pragma once

// Resources of the software device: surfaces, textures, vertex and index buffers, vertex
// declarations and event queries. Every call takes the device-wide lock, so loader threads may
// create and fill resources while the main thread draws.

#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_device_core.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_types.h"

class cGpuTexture;
class cGpuDevice;

// The first 64-byte boundary at or after `p` (storage allocated with 64 bytes to spare).
template <class T>
T* GpuAlignToLine(T* p) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t{63});
}

// A 2D array of pixels: the back buffer, the depth-stencil buffer or level 0 of a texture.
// A texture's surface shares the texture's count: AddRef and Release act on the texture.
class cGpuSurface : public cGpuObject {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  cGpuResult GetDesc(cGpuSurfaceDesc* desc) const;
  // The texels of a texture's or offscreen surface as the texture's LockRect gives them;
  // INVALIDCALL for the device's own surfaces (back buffer, depth).
  cGpuResult LockRect(cGpuLockedRect* locked, const cGpuRect* rect, uint32_t flags);
  cGpuResult UnlockRect();

  // Device internals: 32-bit pixels (colour BGRA in memory, depth as depth << 8 | stencil).
  uint32_t* Pixels() const { return m_pixels; }
  uint32_t PitchPixels() const { return m_pitch; }
  const cGpuSurfaceDesc& Desc() const { return m_desc; }
  cGpuTexture* Container() const { return m_container; }
  // References held by callers of a device-owned surface (back buffer, depth); they block Reset.
  uint32_t OutsideRefs() const { return RefCount(); }

 private:
  friend class cGpuTexture;
  friend class cGpuDevice;
  cGpuSurface() = default;
  ~cGpuSurface() override = default;

  cGpuTexture* m_container = nullptr;
  bool m_deviceOwned = false;
  cGpuSurfaceDesc m_desc{};
  uint32_t* m_pixels = nullptr;
  uint32_t m_pitch = 0;
  std::vector<uint32_t> m_storage;  // device-owned surfaces only
};

// Sampling view of a texture: 32-bit BGRA texels, decoded from the stored format when needed.
struct cGpuTexelView {
  const uint32_t* texels = nullptr;  // null: nothing to sample (reads as opaque white)
  uint32_t pitch = 0;                // in texels
  uint32_t width = 0, height = 0;
  uint32_t alphaOr = 0;  // 0xFF000000 for formats without alpha stored in 32 bits
};

// A one-level texture. Lockable unless it is a render target or lives in the default pool.
class cGpuTexture : public cGpuObject {
 public:
  uint32_t GetLevelCount() const { return 1; }
  // INVALIDCALL for a level other than 0 or a null output.
  cGpuResult GetLevelDesc(uint32_t level, cGpuSurfaceDesc* desc) const;
  // The returned surface holds one reference on this texture.
  cGpuResult GetSurfaceLevel(uint32_t level, cGpuSurface** surface);
  // Rows are `Pitch` bytes apart (block rows for DXT formats); pitch may exceed width * bytes.
  // Pending draws that sample this texture are finished first. A new texture reads as zero; a
  // DISCARD lock of the whole level (any pool here) promises to write every texel and may hand
  // back memory that was never cleared.
  cGpuResult LockRect(uint32_t level, cGpuLockedRect* locked, const cGpuRect* rect, uint32_t flags);
  cGpuResult UnlockRect(uint32_t level);

  // Device internals.
  const cGpuSurfaceDesc& Desc() const { return m_surface->m_desc; }
  cGpuSurface* Surface() const { return m_surface; }
  uint64_t MemoryBytes() const { return m_bytes; }
  // Rebuilds the decoded copy when the stored texels changed; call with the device lock held.
  cGpuTexelView View();
  // Write access for the image loaders, also to textures LockRect refuses (default pool); the
  // device lock is held from BeginUpload to EndUpload.
  uint8_t* BeginUpload(uint32_t* pitch);
  void EndUpload();
  // Write access without the device lock, only for the creator of a texture that nothing else can
  // reach yet (a loader filling what it has just made), so a long decode never holds up drawing.
  uint8_t* UnsharedBits(uint32_t* pitch);
  uint64_t m_pendingSerial = 0;  // queue generation of the last deferred draw that used it
  uint64_t m_writeSerial = 0;    // the same, of the last one that drew into it
  uint64_t m_readSerial = 0;     // and of the last one that sampled it
  // Names the texels' contents: new whenever they may change (a write, an unlock after a lock for
  // writing, an upload, a draw into it), never one a texture had before.
  uint64_t ContentVersion() const { return m_contentVersion; }
  void Touch();

 private:
  friend class cGpuDevice;
  cGpuTexture() = default;
  ~cGpuTexture() override;
  // False when the memory cannot be had.
  bool Allocate(uint32_t width, uint32_t height, uint32_t usage, uint32_t format, uint32_t pool);
  // Makes the memory read as zero, unless something has written it already.
  void ClearOnFirstUse();

  cGpuCoreRef m_core;
  cGpuSurface* m_surface = nullptr;
  struct cFreeBits {
    void operator()(uint8_t* bits) const { std::free(bits); }
  };
  std::unique_ptr<uint8_t[], cFreeBits> m_bits;  // the allocation
  uint8_t* m_texels = nullptr;                     // its first 64-byte boundary
  uint32_t m_pitch = 0;  // bytes per row (per block row for DXT)
  uint32_t m_rows = 0;
  uint64_t m_bytes = 0;
  bool m_unwritten = false;  // never cleared nor written: reads as zero once reached
  int m_locks = 0;
  bool m_lockReadOnly = false;
  std::vector<uint32_t> m_decoded;
  bool m_decodedDirty = true;
  uint64_t m_contentVersion = 0;
};

class cGpuVertexBuffer : public cGpuObject {
 public:
  // size 0 locks from offset to the end. DISCARD may hand back fresh (in tests, poisoned)
  // memory; NOOVERWRITE and READONLY keep the contents. INVALIDCALL outside the buffer.
  cGpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  cGpuResult Unlock();
  cGpuResult GetDesc(cGpuBufferDesc* desc) const;

  const uint8_t* Data() const { return m_data.get(); }
  uint32_t Size() const { return m_desc.Size; }

 private:
  friend class cGpuDevice;
  cGpuVertexBuffer() = default;
  ~cGpuVertexBuffer() override;

  cGpuCoreRef m_core;
  cGpuBufferDesc m_desc{};
  std::unique_ptr<uint8_t[]> m_data;
  int m_locks = 0;
};

// 16-bit indices only.
class cGpuIndexBuffer : public cGpuObject {
 public:
  cGpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  cGpuResult Unlock();
  cGpuResult GetDesc(cGpuBufferDesc* desc) const;

  const uint16_t* Indices() const { return reinterpret_cast<const uint16_t*>(m_data.get()); }
  uint32_t IndexCount() const { return m_desc.Size / 2; }

 private:
  friend class cGpuDevice;
  cGpuIndexBuffer() = default;
  ~cGpuIndexBuffer() override;

  cGpuCoreRef m_core;
  cGpuBufferDesc m_desc{};
  std::unique_ptr<uint8_t[]> m_data;
  int m_locks = 0;
};

class cGpuVertexDeclaration : public cGpuObject {
 public:
  // Copies the elements including the terminating one into `elements` when it is not null;
  // `count` always receives their number. INVALIDCALL when `count` is null.
  cGpuResult GetDeclaration(cGpuVertexElement* elements, uint32_t* count) const;

  const std::vector<cGpuVertexElement>& Elements() const { return m_elements; }  // without end

 private:
  friend class cGpuDevice;
  cGpuVertexDeclaration() = default;
  ~cGpuVertexDeclaration() override = default;

  cGpuCoreRef m_core;
  std::vector<cGpuVertexElement> m_elements;
};

// Event query. The device runs every draw to completion by the time it is asked, so GetData
// answers OK, or S_FALSE while a test hook says the work is still in flight.
class cGpuQuery : public cGpuObject {
 public:
  uint32_t GetType() const { return GPUQUERYTYPE_EVENT; }
  uint32_t GetDataSize() const { return sizeof(uint32_t); }
  cGpuResult Issue(uint32_t flags);
  // Writes TRUE (as a 32-bit value) when `data` has room for it.
  cGpuResult GetData(void* data, uint32_t size, uint32_t flags);

 private:
  friend class cGpuDevice;
  cGpuQuery() = default;
  ~cGpuQuery() override = default;

  cGpuCoreRef m_core;
};
