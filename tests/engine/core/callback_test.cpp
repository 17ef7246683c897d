/*
 * Tests the shared ownership of callbacks, their comparison and their behaviour once the target
 * has died. Handles share one callback, which is deleted with the last share; g_deleted shows
 * when, and the tests that read it set it to 0 first. Objects derived from cLiveObject have a life
 * token, through which cObjectRef and callbacks made by MakeCallback learn that the object is
 * gone. Both kinds of sharing are also put through copying on eight threads.
 */
#include "engine/core/callback.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A plain int is enough: in the threaded test the shared handle outlives the threads, so the
// deletion happens on the main thread after they are joined.
int g_deleted = 0;

// A callback that counts its deletions.
class cCountedCallback : public cCallback<int> {
public:
    void* GetTarget() const override { return nullptr; }
    cCallbackFunction GetFunction() const override { return {}; }
    ~cCountedCallback() override { ++g_deleted; }
    void Invoke(int value) override { m_last = value; }
    int m_last = 0;
};

// Its method is bound through a derived object, to check which address the callback takes as its
// target.
struct cListenerBase {
    void OnActivate(bool active) { m_active = active; }
    bool m_active = false;
};

struct cListener : cListenerBase {
    void OnButton(int button) { m_buttons.push_back(button); }
    // Has the same signature as OnButton, so callbacks to the two differ by the method alone.
    void OnOther(int button) { m_buttons.push_back(-button); }
    std::vector<int> m_buttons;
};

// Copies and assigns the shared value on eight threads at once.
template <class T>
void CopyOnManyThreads(const T& shared)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            // Each round takes two shares and gives both back, 32000 over the eight threads. A
            // count that lost a step would leave the wrong number, or delete the value too early.
            for (int i = 0; i < 2000; ++i) {
                T copy(shared);
                T second;
                second = copy;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

TEST(Callback, SharedHandlesDeleteTheCallbackExactlyOnce)
{
    g_deleted = 0;
    {
        cCallbackHandle<int> first(new cCountedCallback());
        cCallbackHandle<int> second(first);
        EXPECT_EQ(first.UseCount(), 2);
        first.Reset();
        EXPECT_FALSE(first);
        EXPECT_EQ(g_deleted, 0);
        ASSERT_TRUE(second.Invoke(5));
        EXPECT_EQ(static_cast<cCountedCallback*>(second.Get())->m_last, 5);
    }
    EXPECT_EQ(g_deleted, 1);

    // Replacing the callback of one handle leaves the other's alone.
    g_deleted = 0;
    {
        cCallbackHandle<int> first(new cCountedCallback());
        cCallbackHandle<int> second;
        second = first;
        // Only second moves on to the new callback. The old one stays with first, whose count
        // falls from 2 to 1.
        second.Reset(new cCountedCallback());
        EXPECT_EQ(g_deleted, 0);
        EXPECT_EQ(first.UseCount(), 1);
        // The old callback loses its last share here and is deleted. Both handles now hold the new
        // one, which goes at the end of the block as the second deletion.
        first = second;
        EXPECT_EQ(g_deleted, 1);
        EXPECT_EQ(second.UseCount(), 2);
    }
    EXPECT_EQ(g_deleted, 2);
}

TEST(Callback, AssignOrResetToTheHeldCallbackKeepsIt)
{
    g_deleted = 0;
    auto* callback = new cCountedCallback();
    cCallbackHandle<int> handle(callback);
    cCallbackHandle<int>& alias = handle;
    // With a count of 1, giving up the old share before taking the new one would delete the
    // callback being assigned.
    handle = alias;
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(handle.UseCount(), 1);
    handle.Assign(handle);
    // The pointer is the one already held, so it must be neither deleted nor counted again.
    handle.Reset(callback);
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(handle.UseCount(), 1);
    EXPECT_EQ(handle.Get(), callback);

    cCallbackHandle<int> other(handle);
    // The same with two shares: neither this reset nor the assignment after it may move the count
    // from 2.
    other.Reset(callback);
    other = handle;
    EXPECT_EQ(handle.UseCount(), 2);
    handle.Release();
    // The first release left one share, so this one deletes the callback. The handle is then empty
    // and its Invoke returns false.
    other.Release();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_FALSE(other.Invoke(1));
}

TEST(Callback, MemberCallbacksCallTheirTargetWithTheArgument)
{
    cListener listener;
    cCallbackHandle<int> button = MakeCallback(&listener, &cListener::OnButton);
    cCallbackHandle<bool> activate = MakeCallback(&listener, &cListenerBase::OnActivate);
    EXPECT_TRUE(button.Invoke(2));
    EXPECT_TRUE(activate.Invoke(true));
    EXPECT_EQ(listener.m_buttons, std::vector<int>{2});
    EXPECT_TRUE(listener.m_active);
    // The target is the address of the base part, as the method belongs to cListenerBase.
    EXPECT_EQ(activate.Get()->GetTarget(), static_cast<void*>(static_cast<cListenerBase*>(&listener)));

    cCallbackHandle<int> same = MakeCallback(&listener, &cListener::OnButton);
    cCallbackHandle<int> other = MakeCallback(&listener, &cListener::OnOther);
    cListener stranger;
    cCallbackHandle<int> elsewhere = MakeCallback(&stranger, &cListener::OnButton);
    // Callbacks are the same when object and method are: same is a separate callback object, other
    // differs in the method, elsewhere in the object.
    EXPECT_TRUE(button.Get()->IsSameAs(*same.Get()));
    EXPECT_FALSE(button.Get()->IsSameAs(*other.Get()));
    EXPECT_FALSE(button.Get()->IsSameAs(*elsewhere.Get()));
}

TEST(Callback, HandlesCopiedOnManyThreadsCountEveryShare)
{
    g_deleted = 0;
    {
        cCallbackHandle<int> shared(new cCountedCallback());
        CopyOnManyThreads(shared);
        // The copies went with their threads, which leaves the one share of shared.
        EXPECT_EQ(shared.UseCount(), 1);
        EXPECT_EQ(g_deleted, 0);
    }
    EXPECT_EQ(g_deleted, 1);
}

namespace {

struct cLiveTarget : cLiveObject {
    void OnValue(int value) { m_values.push_back(value); }
    std::vector<int> m_values;
};

struct cLiveDerived : cLiveTarget {
    // Ends its life before its own teardown, as scene objects do.
    ~cLiveDerived() { EndLife(); s_seenInTeardown = static_cast<bool>(*m_watch); }
    // A reference held outside the object. It has to be set before the delete, as the destructor
    // reads through it unchecked.
    cObjectRef<cLiveTarget>* m_watch = nullptr;
    // Starts as true, so the test passes only if the destructor ran and found the reference null.
    static inline bool s_seenInTeardown = true;
};

} // namespace

TEST(Callback, ObjectReferencesReadNullOnceTheTargetDies)
{
    cObjectRef<cLiveTarget> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_TRUE(empty == nullptr);

    auto* target = new cLiveTarget();
    cObjectRef<cLiveTarget> ref(target);
    cObjectRef<cLiveTarget> copy = ref;
    // Moving empties the source: copy reads null although the target still lives.
    cObjectRef<cLiveTarget> moved = std::move(copy);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(ref.Get(), target);
    EXPECT_TRUE(moved == target);
    EXPECT_EQ(target->GetLifeToken()->IsAlive(), true);

    delete target;
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(ref == nullptr);
    // Both read null now, so they compare equal.
    EXPECT_TRUE(ref == moved);

    // Reassigned to a live target it reads it; the old token goes with the last reference.
    cLiveTarget other;
    ref = &other;
    EXPECT_EQ(ref.Get(), &other);
    moved.Reset();
    cObjectRef<cLiveTarget>& alias = ref;
    ref = alias;
    EXPECT_EQ(ref.Get(), &other);

    // A copy of an object is another object.
    cLiveTarget copyOfOther = other;
    // With a shared token, the death of one object would turn references to the other null.
    EXPECT_NE(copyOfOther.GetLifeToken(), other.GetLifeToken());
}

TEST(Callback, ADerivedTeardownThatEndsLifeFirstHidesTheObjectAtOnce)
{
    auto* object = new cLiveDerived();
    cObjectRef<cLiveTarget> upcast = cObjectRef<cLiveDerived>(object);
    object->m_watch = &upcast;
    EXPECT_EQ(upcast.Get(), object);
    // Without the early EndLife the reference would still give out the half-destroyed object
    // inside this destructor.
    delete object;
    EXPECT_FALSE(cLiveDerived::s_seenInTeardown);
}

TEST(Callback, CallbacksToLiveObjectsAreWeak)
{
    auto* target = new cLiveTarget();
    cCallbackHandle<int> handle = MakeCallback(target, &cLiveTarget::OnValue);
    cCallbackHandle<int> same = MakeCallback(target, &cLiveTarget::OnValue);
    EXPECT_TRUE(handle.Get()->IsSameAs(*same.Get()));
    EXPECT_TRUE(handle.Invoke(1));
    EXPECT_EQ(target->m_values, std::vector<int>{1});

    delete target;
    EXPECT_TRUE(handle.Invoke(2));  // held, yet the gone target is not called
    // The comparison still works after the target's death, so such a callback can still be matched
    // with its equal.
    EXPECT_TRUE(handle.Get()->IsSameAs(*same.Get()));

    // A null target still gives a callback to hold, so Invoke returns true: the result says that a
    // callback is held, not that a method ran.
    cCallbackHandle<int> none = MakeCallback(static_cast<cLiveTarget*>(nullptr), &cLiveTarget::OnValue);
    EXPECT_TRUE(none.Invoke(3));
}

TEST(Callback, ReferencesCopiedOnManyThreadsKeepTheTokenUntilTheLast)
{
    auto* target = new cLiveTarget();
    cObjectRef<cLiveTarget> shared(target);
    CopyOnManyThreads(shared);
    delete target;
    EXPECT_EQ(shared.Get(), nullptr);  // the token outlived the object; LeakSanitizer checks it goes with `shared`
}
