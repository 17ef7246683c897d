/*
 * Hands out pointers into texture and buffer memory under a shared lock and tracks when texels
 * change. Texture memory comes from Allocate, is zeroed late by ClearOnFirstUse, written through
 * LockRect, BeginUpload or UnsharedBits, and read for sampling through View. The write paths set
 * m_decodedDirty and call Touch, so the next View decodes again where the format needs it. The
 * mutex, device pointer, counters and test hooks live in the core that the resources share. Locks
 * are counted, and an unlock without a matching lock returns INVALIDCALL.
 */
#include "platform/gpu/gpu_resources.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/pixel_format.h"

namespace {

// Formats nothing unless a device is present and recording. A format may use fewer numbers than
// are passed, as printf ignores surplus arguments.
void RecordOn(const cGpuCoreRef& core, const char* format, uint32_t id, uint32_t a = 0, uint32_t b = 0,
              uint32_t c = 0) {
  if (core->device && core->device->Recording()) {
    char line[128];
    std::snprintf(line, sizeof line, format, id, a, b, c);
    core->device->Record(line);
  }
}

}  // namespace

// Surfaces.

uint32_t cGpuSurface::AddRef() {
  if (m_container) return m_container->AddRef();
  return cGpuObject::AddRef();
}

uint32_t cGpuSurface::Release() {
  if (m_container) return m_container->Release();
  if (m_deviceOwned) {
    // The device deletes its own surfaces; a caller's extra Release must not wrap the count.
    uint32_t refs = m_refs.load(std::memory_order_acquire);
    // A failed exchange reloads `refs`, so zero is tested again on the current count. From 1 the
    // count drops to 0; at 0 the loop body is skipped and 0 is returned.
    while (refs > 0 && !m_refs.compare_exchange_weak(refs, refs - 1)) {
    }
    return refs > 0 ? refs - 1 : 0;
  }
  return cGpuObject::Release();
}

cGpuResult cGpuSurface::GetDesc(cGpuSurfaceDesc* desc) const {
  if (!desc) return GPUERR_INVALIDCALL;
  *desc = m_desc;
  return GPU_OK;
}

cGpuResult cGpuSurface::LockRect(cGpuLockedRect* locked, const cGpuRect* rect, uint32_t flags) {
  if (!m_container) return GPUERR_INVALIDCALL;
  return m_container->LockRect(0, locked, rect, flags);
}

cGpuResult cGpuSurface::UnlockRect() {
  if (!m_container) return GPUERR_INVALIDCALL;
  return m_container->UnlockRect(0);
}

// Textures.

namespace {
std::atomic<uint64_t> g_nextContentVersion{1};
}

// The counter is shared by all textures, so two of them never get the same version. Relaxed order
// is enough because only uniqueness matters.
void cGpuTexture::Touch() { m_contentVersion = g_nextContentVersion.fetch_add(1, std::memory_order_relaxed); }

bool cGpuTexture::Allocate(uint32_t width, uint32_t height, uint32_t usage, uint32_t format, uint32_t pool) {
  uint32_t rowBytes = 0, rows = 0;
  // With rowBytes 400 and pitchPadding 5 the pitch is 448 + 8 = 456. Padding is rounded to 4 so
  // that the pitch still divides into whole 32-bit pixels.
  GpuFormatRowSize(format, width, height, &rowBytes, &rows);
  // Rows are whole cache lines from a line boundary (the rasteriser reads and writes whole
  // vectors in place, and tiles side by side must not share a line); tests add padding to
  // catch code that assumes pitch = width * bytes.
  m_pitch = ((rowBytes + 63) & ~63u) + ((m_core->pitchPadding + 3) & ~3u);
  m_rows = rows;
  m_bytes = static_cast<uint64_t>(m_pitch) * rows;
  // Render targets start cleared; other textures only once something reads or partly writes
  // them (ClearOnFirstUse), so a loader that overwrites all of them never pays for a fill pass.
  const bool target = (usage & GPUUSAGE_RENDERTARGET) != 0;
  // Aligning moves the start forward by at most 63 bytes, so the 64 spare bytes keep m_bytes
  // usable from m_texels.
  m_bits.reset(static_cast<uint8_t*>(target ? std::calloc(m_bytes + 64, 1) : std::malloc(m_bytes + 64)));
  m_texels = GpuAlignToLine(m_bits.get());
  // With zero bytes and no surface, the destructor of a failed texture takes nothing off the
  // core's counters.
  if (!m_bits) {
    m_bytes = 0;
    return false;
  }
  m_unwritten = !target;
  Touch();
  m_surface = new cGpuSurface();
  // A plain back pointer without a reference: a counted one would form a cycle and keep the
  // texture alive for good.
  m_surface->m_container = this;
  m_surface->m_desc = {format, GPURTYPE_SURFACE, usage, pool, 0, 0, width, height};
  if (format == GPUFMT_A8R8G8B8 || format == GPUFMT_X8R8G8B8) {
    m_surface->m_pixels = reinterpret_cast<uint32_t*>(m_texels);
    m_surface->m_pitch = m_pitch / 4;
  }
  return true;
}

// calloc: large memory comes as fresh zero pages instead of a fill pass.
void cGpuTexture::ClearOnFirstUse() {
  // May move the storage, so texel pointers taken earlier are stale after the first call that
  // clears. If calloc fails, the old block is zeroed in place and stays where it is.
  if (!m_unwritten) return;
  m_unwritten = false;
  Touch();
  uint8_t* cleared = static_cast<uint8_t*>(std::calloc(m_bytes + 64, 1));
  if (!cleared) {
    std::memset(m_texels, 0, m_bytes);
    return;
  }
  m_bits.reset(cleared);
  m_texels = GpuAlignToLine(cleared);
  // The old block is freed by now, so the surface's copy of the address has to follow.
  if (m_surface->m_pixels) m_surface->m_pixels = reinterpret_cast<uint32_t*>(m_texels);
}

cGpuTexture::~cGpuTexture() {
  // The guard is destroyed at the end of this body, before the member m_core that owns the mutex
  // reference.
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  m_core->textureBytes -= m_bytes;
  if (m_surface && m_surface->m_desc.Pool == GPUPOOL_DEFAULT) --m_core->defaultPoolResources;
  RecordOn(m_core, "Release(tex#%u)", m_id);
  // Deleted directly, since the surface's Release would forward to this texture, which is already
  // being destroyed.
  delete m_surface;
}

cGpuResult cGpuTexture::GetLevelDesc(uint32_t level, cGpuSurfaceDesc* desc) const {
  if (level != 0 || !desc) return GPUERR_INVALIDCALL;
  *desc = m_surface->m_desc;
  return GPU_OK;
}

cGpuResult cGpuTexture::GetSurfaceLevel(uint32_t level, cGpuSurface** surface) {
  if (level != 0 || !surface) return GPUERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  ClearOnFirstUse();  // the surface's readers see its pixels directly
  // Balanced by the surface's Release, which drops this same count.
  AddRef();
  *surface = m_surface;
  return GPU_OK;
}

cGpuResult cGpuTexture::LockRect(uint32_t level, cGpuLockedRect* locked, const cGpuRect* rect, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  // Recorded before the checks, so refused calls appear in the log too.
  RecordOn(m_core, "LockRect(tex#%u, %u, 0x%x)", m_id, level, flags);
  const cGpuSurfaceDesc& d = m_surface->m_desc;
  if (level != 0 || !locked) return GPUERR_INVALIDCALL;
  // As on the platform: render targets and static default-pool textures are not lockable.
  if ((d.Usage & GPUUSAGE_RENDERTARGET) || (d.Pool == GPUPOOL_DEFAULT && !(d.Usage & GPUUSAGE_DYNAMIC)))
    return GPUERR_INVALIDCALL;
  cGpuFormatInfo info = GpuGetFormatInfo(d.Format);
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<int32_t>(d.Width) ||
        rect->bottom > static_cast<int32_t>(d.Height) || rect->left >= rect->right || rect->top >= rect->bottom)
      return GPUERR_INVALIDCALL;
    if (info.block) {
      // The OR tests both edges for a multiple of 4 at once. Left 8, top 4 with 16-byte blocks
      // gives one block row plus 2 * 16 = 32 bytes.
      if ((rect->left | rect->top) & 3) return GPUERR_INVALIDCALL;
      offset = static_cast<size_t>(rect->top / 4) * m_pitch + static_cast<size_t>(rect->left / 4) * info.bytes;
    } else if (d.Format == GPUFMT_YUY2) {
      // Two YUY2 pixels share four bytes, so a lock must start on an even pixel; left 6 is byte 12
      // of the row.
      if (rect->left & 1) return GPUERR_INVALIDCALL;
      offset = static_cast<size_t>(rect->top) * m_pitch + static_cast<size_t>(rect->left) * 2;
    } else {
      offset = static_cast<size_t>(rect->top) * m_pitch + static_cast<size_t>(rect->left) * info.bytes;
    }
  }
  // Must precede the clear and the caller's writes, which could replace or change texels that
  // pending draws still need.
  if (m_core->device) m_core->device->BeforeTextureAccess(this);
  // A partial or read-only lock keeps the flag, because texels the caller doesn't write must still
  // read as zero.
  if ((flags & GPULOCK_DISCARD) && !rect && !(flags & GPULOCK_READONLY)) m_unwritten = false;
  ClearOnFirstUse();
  ++m_locks;
  // A nested lock turns this off even when it is read-only itself, since the outer one may be
  // writing. The cost is at most a needless decode.
  m_lockReadOnly = (flags & GPULOCK_READONLY) != 0 && m_locks == 1;
  if (!(flags & GPULOCK_READONLY)) Touch();
  locked->Pitch = static_cast<int32_t>(m_pitch);
  locked->pBits = m_texels + offset;
  return GPU_OK;
}

cGpuResult cGpuTexture::UnlockRect(uint32_t level) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  RecordOn(m_core, "UnlockRect(tex#%u, %u)", m_id, level);
  if (level != 0 || m_locks == 0) return GPUERR_INVALIDCALL;
  --m_locks;
  if (!m_lockReadOnly) {
    m_decodedDirty = true;
    // A second new version after the one from LockRect: texels may have changed in between, so a
    // version read during the lock must not match the final contents.
    Touch();
  }
  return GPU_OK;
}

uint8_t* cGpuTexture::BeginUpload(uint32_t* pitch) {
  // Stays locked on return; the same thread must call EndUpload or other threads block. The mutex
  // is recursive, so that thread can still call locking methods meanwhile.
  m_core->mutex.lock();
  if (m_core->device) m_core->device->BeforeTextureAccess(this);
  ClearOnFirstUse();
  Touch();
  *pitch = m_pitch;
  return m_texels;
}

void cGpuTexture::EndUpload() {
  m_decodedDirty = true;
  Touch();
  m_core->mutex.unlock();
}

uint8_t* cGpuTexture::UnsharedBits(uint32_t* pitch) {
  // The dirty mark and version are set before the caller writes, which works because nobody else
  // can call View until the filling is done.
  ClearOnFirstUse();
  m_decodedDirty = true;
  Touch();
  *pitch = m_pitch;
  return m_texels;
}

// 32-bit formats are sampled in place, with the pitch turned into texels: 448 bytes become 112.
// Other sampled formats go through m_decoded, which is tightly packed and kept until the stored
// texels change.
cGpuTexelView cGpuTexture::View() {
  ClearOnFirstUse();
  cGpuTexelView v;
  const cGpuSurfaceDesc& d = m_surface->m_desc;
  v.width = d.Width;
  v.height = d.Height;
  if (d.Format == GPUFMT_A8R8G8B8 || d.Format == GPUFMT_X8R8G8B8) {
    v.texels = reinterpret_cast<const uint32_t*>(m_texels);
    v.pitch = m_pitch / 4;
    v.alphaOr = d.Format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    return v;
  }
  if (!GpuGetFormatInfo(d.Format).sampled) return v;  // V8U8, YUY2: sampled as opaque white
  if (m_decodedDirty || m_decoded.empty()) {
    m_decoded.resize(static_cast<size_t>(d.Width) * d.Height);
    GpuDecodeTexels(d.Format, m_texels, m_pitch, d.Width, d.Height, m_decoded.data(), d.Width);
    m_decodedDirty = false;
  }
  v.texels = m_decoded.data();
  v.pitch = d.Width;
  return v;
}

// Vertex and index buffers.

namespace {

// Shared by both buffer kinds. A failed call leaves the lock count alone, and a range failure also
// nulls the output pointer.
cGpuResult LockBuffer(const cGpuCoreRef& core, const char* kind, uint32_t id, const cGpuBufferDesc& desc,
                      uint8_t* data, int* locks, uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(core->mutex);
  if (core->device && core->device->Recording()) {
    char line[128];
    std::snprintf(line, sizeof line, "Lock(%s#%u, %u, %u, 0x%x)", kind, id, offset, size, flags);
    core->device->Record(line);
  }
  if (!out) return GPUERR_INVALIDCALL;
  // In a 100-byte buffer, offset 40 with size 0 becomes 60 bytes, while size 61 is refused.
  // Comparing with Size - offset avoids the overflow that offset + size could have, and the offset
  // test before it stops the subtraction from wrapping.
  if (offset == 0 && size == 0) size = desc.Size;
  else if (size == 0 && offset < desc.Size) size = desc.Size - offset;
  if (offset >= desc.Size || size > desc.Size - offset) {
    *out = nullptr;
    return GPUERR_INVALIDCALL;
  }
  // Draws read vertex and index data when they are issued, so a discard never affects queued
  // work; the poison only shows callers that rely on old contents after a discard.
  if ((flags & GPULOCK_DISCARD) && (desc.Usage & GPUUSAGE_DYNAMIC) && core->poisonDiscard)
    std::memset(data, 0xCD, desc.Size);
  ++*locks;
  *out = data + offset;
  return GPU_OK;
}

cGpuResult UnlockBuffer(const cGpuCoreRef& core, const char* kind, uint32_t id, int* locks) {
  std::lock_guard<std::recursive_mutex> lock(core->mutex);
  if (core->device && core->device->Recording()) {
    char line[64];
    std::snprintf(line, sizeof line, "Unlock(%s#%u)", kind, id);
    core->device->Record(line);
  }
  if (*locks == 0) return GPUERR_INVALIDCALL;
  --*locks;
  return GPU_OK;
}

}  // namespace

cGpuVertexBuffer::~cGpuVertexBuffer() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (m_desc.Pool == GPUPOOL_DEFAULT) --m_core->defaultPoolResources;
  RecordOn(m_core, "Release(vb#%u)", m_id);
}

cGpuResult cGpuVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  return LockBuffer(m_core, "vb", m_id, m_desc, m_data.get(), &m_locks, offset, size, data, flags);
}

cGpuResult cGpuVertexBuffer::Unlock() { return UnlockBuffer(m_core, "vb", m_id, &m_locks); }

cGpuResult cGpuVertexBuffer::GetDesc(cGpuBufferDesc* desc) const {
  if (!desc) return GPUERR_INVALIDCALL;
  *desc = m_desc;
  return GPU_OK;
}

cGpuIndexBuffer::~cGpuIndexBuffer() {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  if (m_desc.Pool == GPUPOOL_DEFAULT) --m_core->defaultPoolResources;
  RecordOn(m_core, "Release(ib#%u)", m_id);
}

cGpuResult cGpuIndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  return LockBuffer(m_core, "ib", m_id, m_desc, m_data.get(), &m_locks, offset, size, data, flags);
}

cGpuResult cGpuIndexBuffer::Unlock() { return UnlockBuffer(m_core, "ib", m_id, &m_locks); }

cGpuResult cGpuIndexBuffer::GetDesc(cGpuBufferDesc* desc) const {
  if (!desc) return GPUERR_INVALIDCALL;
  *desc = m_desc;
  return GPU_OK;
}

// Declarations and queries.

cGpuResult cGpuVertexDeclaration::GetDeclaration(cGpuVertexElement* elements, uint32_t* count) const {
  // Callers can pass null elements first to learn the size: three stored elements give a count of
  // 4. The array must have room for that many, as the incoming count isn't read.
  if (!count) return GPUERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  *count = static_cast<uint32_t>(m_elements.size() + 1);
  if (elements) {
    std::copy(m_elements.begin(), m_elements.end(), elements);
    elements[m_elements.size()] = GPUDECL_END;
  }
  return GPU_OK;
}

cGpuResult cGpuQuery::Issue(uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  RecordOn(m_core, "Issue(query#%u, %u)", m_id, flags);
  return GPU_OK;
}

cGpuResult cGpuQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(m_core->mutex);
  RecordOn(m_core, "GetData(query#%u, %u, %u)", m_id, size, flags);
  // Tested before queryBusy, so a lost device doesn't use up the countdown. With queryBusy at 2,
  // two calls return S_FALSE and the third succeeds; the countdown is shared by all queries on
  // this core.
  if (m_core->device && m_core->device->IsLost()) return GPUERR_DEVICELOST;
  if (m_core->queryBusy > 0) {
    --m_core->queryBusy;
    return GPU_S_FALSE;
  }
  // Missing or too small a buffer is no error: it is left untouched and the call still returns OK.
  if (data && size >= sizeof(uint32_t)) {
    uint32_t done = 1;
    std::memcpy(data, &done, sizeof done);
  }
  return GPU_OK;
}
