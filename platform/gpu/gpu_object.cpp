/*
 * Counts references atomically; acquire-release order makes other threads' writes visible before
 * the deletion.
 */
#include "platform/gpu/gpu_object.h"

uint32_t cGpuObject::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cGpuObject::Release() {
  uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}
