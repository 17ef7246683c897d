#pragma once
// Counted delegates: a target object and one of its member functions, called with one
// argument whose type each caller chooses (the sender object of an event, an XML element,
// an activation flag, a button index). Handles share one callback through a separately
// allocated use count; the target itself is never counted or owned.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Identity of a bound member function; with the target it tells two delegates apart.
struct cCallbackFunction {
    std::array<unsigned char, 2 * sizeof(void*)> m_bytes{};
    friend bool operator==(const cCallbackFunction&, const cCallbackFunction&) = default;
};

template <class TArgument>
class cCallback {
public:
    virtual void* GetTarget() const = 0;
    virtual cCallbackFunction GetFunction() const = 0;
    virtual ~cCallback() = default;
    // The target must still exist: nothing here notices when it is gone.
    virtual void Invoke(TArgument argument) = 0;

    bool IsSameAs(const cCallback& other) const
    {
        return GetTarget() == other.GetTarget() && GetFunction() == other.GetFunction();
    }
};

template <class TTarget, class TArgument>
class cMemberCallback : public cCallback<TArgument> {
public:
    using tFunction = void (TTarget::*)(TArgument);

    cMemberCallback(TTarget* target, tFunction function)
        : m_function(function)
        , m_target(target)
    {
    }

    void* GetTarget() const override { return static_cast<void*>(m_target); }

    cCallbackFunction GetFunction() const override
    {
        static_assert(sizeof(tFunction) <= sizeof(cCallbackFunction{}.m_bytes));
        cCallbackFunction id;
        std::memcpy(id.m_bytes.data(), &m_function, sizeof m_function);
        return id;
    }

    void Invoke(TArgument argument) override { (m_target->*m_function)(argument); }

private:
    tFunction m_function;
    TTarget* m_target;
};

// A counted reference to a callback. The count is atomic, so handles of one callback may
// be copied and released on different threads; invoking stays the caller's business.
template <class TArgument>
class cCallbackHandle {
public:
    using tCallback = cCallback<TArgument>;

    cCallbackHandle() = default;
    // Takes ownership of a callback no other handle holds.
    explicit cCallbackHandle(tCallback* callback) { Reset(callback); }
    cCallbackHandle(const cCallbackHandle& other) { Share(other); }
    cCallbackHandle(cCallbackHandle&& other) noexcept
        : m_callback(std::exchange(other.m_callback, nullptr))
        , m_count(std::exchange(other.m_count, nullptr))
    {
    }
    ~cCallbackHandle() { Release(); }

    cCallbackHandle& operator=(const cCallbackHandle& other)
    {
        Assign(other);
        return *this;
    }
    cCallbackHandle& operator=(cCallbackHandle&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_callback = std::exchange(other.m_callback, nullptr);
            m_count = std::exchange(other.m_count, nullptr);
        }
        return *this;
    }

    // Holds a fresh callback with a count of 1 (none: the handle becomes empty).
    // Resetting to the callback already held keeps it and its count.
    void Reset(tCallback* callback = nullptr)
    {
        if (callback != nullptr && callback == m_callback)
            return;
        Release();
        if (callback != nullptr) {
            m_callback = callback;
            m_count = new std::atomic<int32_t>(1);
        }
    }

    // Shares the other handle's callback. The new count is taken before the old one is
    // dropped, so assigning a handle to itself, or to a handle of the same callback, keeps it.
    void Assign(const cCallbackHandle& other)
    {
        if (other.m_count != nullptr)
            other.m_count->fetch_add(1, std::memory_order_relaxed);
        tCallback* callback = other.m_callback;
        std::atomic<int32_t>* count = other.m_count;
        Release();
        m_callback = callback;
        m_count = count;
    }

    // Drops this handle's share; the last share deletes the callback. The handle is empty afterwards.
    void Release()
    {
        tCallback* callback = std::exchange(m_callback, nullptr);
        std::atomic<int32_t>* count = std::exchange(m_count, nullptr);
        if (count == nullptr)
            return;
        if (count->fetch_sub(1, std::memory_order_acq_rel) <= 1) {
            delete callback;
            delete count;
        }
    }

    tCallback* Get() const { return m_callback; }
    explicit operator bool() const { return m_callback != nullptr; }
    int32_t UseCount() const { return m_count != nullptr ? m_count->load(std::memory_order_relaxed) : 0; }

    // Calls the callback when one is held; false for an empty handle.
    bool Invoke(TArgument argument) const
    {
        if (m_callback == nullptr)
            return false;
        m_callback->Invoke(argument);
        return true;
    }

private:
    void Share(const cCallbackHandle& other)
    {
        m_callback = other.m_callback;
        m_count = other.m_count;
        if (m_count != nullptr)
            m_count->fetch_add(1, std::memory_order_relaxed);
    }

    tCallback* m_callback = nullptr;
    std::atomic<int32_t>* m_count = nullptr;
};

// A handle to a new member callback. The target's class is taken from the function, so a
// derived object can be bound to a function of its base.
template <class TTarget, class TArgument>
cCallbackHandle<TArgument> MakeCallback(std::type_identity_t<TTarget>* target, void (TTarget::*function)(TArgument))
{
    return cCallbackHandle<TArgument>(new cMemberCallback<TTarget, TArgument>(target, function));
}
