#pragma once
// Counted delegates: a target object and one of its member functions, called with one
// argument whose type each caller chooses (the sender object of an event, an XML element,
// an activation flag, a button index). Handles share one callback through a separately
// allocated use count; the target itself is never counted or owned.
//
// Targets that can die while delegates or references still name them (scene objects) derive
// from cLiveObject: delegates to them are made weak and do nothing once the target's
// destruction has begun, and cObjectRef is a pointer to them that reads null from then on.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The flag that tells whoever still names an object whether it lives, in an allocation of its
// own: the object holds one share and every weak delegate or reference one more, so the flag
// outlives the object. Shares may be taken and dropped on any thread; reading the flag and then
// using the object is safe only on the thread that destroys objects (the main thread).
class cLifeToken {
public:
    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // The last share frees the token.
    void Release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
            delete this;
    }
    bool IsAlive() const { return m_alive.load(std::memory_order_acquire); }
    void Kill() { m_alive.store(false, std::memory_order_release); }

private:
    friend class cLiveObject;
    cLifeToken() = default;
    ~cLifeToken() = default;

    std::atomic<int32_t> m_count{1};
    std::atomic<bool> m_alive{true};
};

// Base of objects that weak delegates and cObjectRef may name. A copy is a new object with a
// token of its own.
class cLiveObject {
public:
    // False once EndLife ran, which the destructor does at the latest.
    bool IsAlive() const { return m_lifeToken->IsAlive(); }
    // Never null while the object exists; callers that keep it take a share (AddRef).
    cLifeToken* GetLifeToken() const { return m_lifeToken; }

protected:
    cLiveObject()
        : m_lifeToken(new cLifeToken())
    {
    }
    cLiveObject(const cLiveObject&)
        : cLiveObject()
    {
    }
    cLiveObject& operator=(const cLiveObject&) { return *this; }
    ~cLiveObject()
    {
        m_lifeToken->Kill();
        m_lifeToken->Release();
    }

    // Marks the object dead for every weak holder; idempotent. Classes whose teardown runs code
    // that may reach weak holders call it first thing in their destructor.
    void EndLife() { m_lifeToken->Kill(); }

private:
    cLifeToken* m_lifeToken;
};

// One share of a life token: copies share it, the last share frees it.
class cLifeTokenRef {
public:
    cLifeTokenRef() = default;
    explicit cLifeTokenRef(cLifeToken* token)
        : m_token(token)
    {
        if (m_token != nullptr)
            m_token->AddRef();
    }
    cLifeTokenRef(const cLifeTokenRef& other)
        : cLifeTokenRef(other.m_token)
    {
    }
    cLifeTokenRef(cLifeTokenRef&& other) noexcept
        : m_token(std::exchange(other.m_token, nullptr))
    {
    }
    ~cLifeTokenRef()
    {
        if (m_token != nullptr)
            m_token->Release();
    }
    // By value: the new share is taken before the old one goes, so self-assignment is safe.
    cLifeTokenRef& operator=(cLifeTokenRef other) noexcept
    {
        std::swap(m_token, other.m_token);
        return *this;
    }

    // False for an empty share.
    bool IsAlive() const { return m_token != nullptr && m_token->IsAlive(); }

private:
    cLifeToken* m_token = nullptr;
};

// A weak pointer to a live object: Get answers null once the target's destruction has begun
// (from its EndLife on), never a dangling pointer. Copies share the target's token. Read it on
// the thread that destroys the targets; T must be complete where a reference is made from a
// pointer.
template <class T>
class cObjectRef {
public:
    cObjectRef() = default;
    cObjectRef(std::nullptr_t) {}
    cObjectRef(T* object)
        : m_object(object)
        , m_token(object != nullptr ? static_cast<const cLiveObject*>(object)->GetLifeToken() : nullptr)
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    cObjectRef(const cObjectRef<U>& other)
        : m_object(other.m_object)
        , m_token(other.m_token)
    {
    }

    cObjectRef& operator=(T* object) { return *this = cObjectRef(object); }
    void Reset(T* object = nullptr) { *this = cObjectRef(object); }

    // Null for an empty reference and once the target's destruction has begun.
    T* Get() const { return m_token.IsAlive() ? m_object : nullptr; }
    // Only on a reference whose Get is not null.
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    // Compares what Get reads: a reference whose target is gone equals null.
    friend bool operator==(const cObjectRef& a, const cObjectRef& b) { return a.Get() == b.Get(); }
    friend bool operator==(const cObjectRef& a, const T* b) { return a.Get() == b; }

private:
    template <class U>
    friend class cObjectRef;

    T* m_object = nullptr;
    cLifeTokenRef m_token;
};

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
    // A plain member callback needs its target to exist; a weak one checks it.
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

    // The target's address; for a weak callback also after the target is gone, only to tell
    // delegates apart.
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

// A member callback on a live object: once the target's destruction has begun, Invoke does
// nothing. A null target never runs.
template <class TTarget, class TArgument>
class cWeakMemberCallback : public cMemberCallback<TTarget, TArgument> {
public:
    cWeakMemberCallback(TTarget* target, typename cMemberCallback<TTarget, TArgument>::tFunction function)
        : cMemberCallback<TTarget, TArgument>(target, function)
        , m_token(target != nullptr ? static_cast<const cLiveObject*>(target)->GetLifeToken() : nullptr)
    {
    }

    void Invoke(TArgument argument) override
    {
        if (m_token.IsAlive())
            cMemberCallback<TTarget, TArgument>::Invoke(argument);
    }

    bool IsTargetAlive() const { return m_token.IsAlive(); }

private:
    cLifeTokenRef m_token;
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

    // Calls the callback when one is held; false for an empty handle. The call holds a share of
    // its own, so the callback may rebind or release the handle it was called through.
    bool Invoke(TArgument argument) const
    {
        if (m_callback == nullptr)
            return false;
        const cCallbackHandle keep(*this);
        keep.m_callback->Invoke(argument);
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
// derived object can be bound to a function of its base. When that class derives from
// cLiveObject the callback is weak: it does nothing once the target's destruction has begun.
template <class TTarget, class TArgument>
cCallbackHandle<TArgument> MakeCallback(std::type_identity_t<TTarget>* target, void (TTarget::*function)(TArgument))
{
    if constexpr (std::is_base_of_v<cLiveObject, TTarget>)
        return cCallbackHandle<TArgument>(new cWeakMemberCallback<TTarget, TArgument>(target, function));
    else
        return cCallbackHandle<TArgument>(new cMemberCallback<TTarget, TArgument>(target, function));
}
