#pragma once
// Every service of the engine and the game is a singleton created on first use and
// destroyed in one sweep at exit, newest first.

#include <list>

class SingletoneBase {
public:
    // Puts the object at the front of the registry (destroyed first).
    SingletoneBase();
    // Does not unlink the entry: the sweep removes entries itself.
    virtual ~SingletoneBase();

    SingletoneBase(const SingletoneBase&) = delete;
    SingletoneBase& operator=(const SingletoneBase&) = delete;

    // Destroys every registered object, front first. Singletons created by a
    // destructor during the sweep are destroyed in the same sweep.
    static void DestroyAll();
    // Destroys one registered object now and removes its entry (tests that rebuild one
    // service between cases). Not during DestroyAll.
    static void Destroy(SingletoneBase* object);
    // Arranges that b is destroyed directly before a; nothing happens when either is unregistered.
    static void OrderBefore(SingletoneBase* a, SingletoneBase* b);
    // Arranges that b is destroyed before a, leaving b where it is when it goes first already
    // (so earlier orderings of b, before the application say, hold). Nothing happens when either
    // is unregistered.
    static void EnsureBefore(SingletoneBase* a, SingletoneBase* b);
    // Moves the object to the back of the registry (appends it when it has no entry).
    static void DestroyLast(SingletoneBase* object);

    // Registrations after this is set log a warning (the check stays dormant until something sets it).
    static void SetInitialisationFinished(bool finished);

    // The registry in destruction order (tests and diagnostics).
    static std::list<SingletoneBase*> Entries();
};

// Per-class layer: the instance pointer and the created flag.
// The destructor clears both, so a getter called during or after the sweep
// builds a fresh instance (swept too) instead of returning a dangling pointer.
template <class T>
class cSingleton : public SingletoneBase {
public:
    static T* GetInstance()
    {
        if (s_instance == nullptr) {
            s_instance = new T();
            s_created = true;
        }
        return s_instance;
    }
    // False before the first getter call and once the sweep has destroyed the object.
    static bool IsCreated() { return s_created; }

protected:
    cSingleton() = default;
    ~cSingleton() override
    {
        s_created = false;
        s_instance = nullptr;
    }

private:
    static inline T* s_instance = nullptr;
    static inline bool s_created = false;
};
