#pragma once

#include <atomic>
#include <cstdint>

// Base of every device object: counted like the COM objects the renderer was written against.
// An object starts with one reference, owned by whoever created it; Release deletes it at zero.
class cGpuObject {
 public:
  cGpuObject(const cGpuObject&) = delete;
  cGpuObject& operator=(const cGpuObject&) = delete;

  // Return the new count. Surfaces of a texture forward both to the texture.
  virtual uint32_t AddRef();
  virtual uint32_t Release();

  // Serial number given at creation; the call recorder prints objects by it.
  uint32_t GetId() const { return m_id; }

 protected:
  cGpuObject() = default;
  virtual ~cGpuObject() = default;
  uint32_t RefCount() const { return m_refs.load(std::memory_order_acquire); }

  uint32_t m_id = 0;
  std::atomic<uint32_t> m_refs{1};
};

// Releases the object on scope exit; for code that must not leak on an early return.
template <class T>
class cGpuRef {
 public:
  cGpuRef() = default;
  explicit cGpuRef(T* p) : m_p(p) {}
  ~cGpuRef() { Reset(); }
  cGpuRef(const cGpuRef&) = delete;
  cGpuRef& operator=(const cGpuRef&) = delete;
  cGpuRef(cGpuRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  cGpuRef& operator=(cGpuRef&& o) noexcept {
    if (this != &o) {
      Reset();
      m_p = o.m_p;
      o.m_p = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  T** Out() {
    Reset();
    return &m_p;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
