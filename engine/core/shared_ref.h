#pragma once
// cSharedRef: a counted pointer whose use count lives in its own allocation, so any
// object can be shared without a count member. Not thread-safe: one thread at a time
// copies and releases the references of one object.

#include <cstdint>
#include <utility>

template <class T>
class cSharedRef {
public:
    cSharedRef() = default;

    // Takes ownership; a null pointer gives an empty reference.
    explicit cSharedRef(T* object)
    {
        if (object != nullptr) {
            m_object = object;
            m_count = new int32_t(1);
        }
    }

    cSharedRef(const cSharedRef& other) { Copy(other); }

    // Upcasts share the count of the derived reference.
    template <class U>
    cSharedRef(const cSharedRef<U>& other)
    {
        m_object = other.m_object;
        m_count = other.m_count;
        if (m_count != nullptr)
            ++*m_count;
    }

    cSharedRef(cSharedRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
        , m_count(std::exchange(other.m_count, nullptr))
    {
    }

    ~cSharedRef() { Release(); }

    cSharedRef& operator=(const cSharedRef& other)
    {
        Assign(other);
        return *this;
    }

    cSharedRef& operator=(cSharedRef&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_object = std::exchange(other.m_object, nullptr);
            m_count = std::exchange(other.m_count, nullptr);
        }
        return *this;
    }

    // Keeps the object alive when other refers to the same object (or is this reference).
    void Assign(const cSharedRef& other)
    {
        if (other.m_count != nullptr)
            ++*other.m_count;
        T* object = other.m_object;
        int32_t* count = other.m_count;
        Release();
        m_object = object;
        m_count = count;
    }

    // Resetting to the object already held does nothing.
    void Reset(T* object = nullptr)
    {
        if (object != nullptr && object == m_object)
            return;
        Release();
        if (object != nullptr) {
            m_object = object;
            m_count = new int32_t(1);
        }
    }

    void Release()
    {
        if (m_count == nullptr)
            return;
        T* object = m_object;
        int32_t* count = m_count;
        m_object = nullptr;
        m_count = nullptr;
        if (--*count <= 0) {
            delete object;
            delete count;
        }
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    int32_t UseCount() const { return m_count != nullptr ? *m_count : 0; }

    friend bool operator==(const cSharedRef& a, const cSharedRef& b) { return a.m_object == b.m_object; }

private:
    template <class U>
    friend class cSharedRef;

    void Copy(const cSharedRef& other)
    {
        m_object = other.m_object;
        m_count = other.m_count;
        if (m_count != nullptr)
            ++*m_count;
    }

    T* m_object = nullptr;
    int32_t* m_count = nullptr;
};
