#include "engine/core/shared_ref.h"

#include <gtest/gtest.h>

// GCC 12 cannot see that a shared count is still above one when two references to it are
// released in turn, and warns of a use after free on a path that never runs.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace {
struct cTracked {
    explicit cTracked(int* deaths) : m_deaths(deaths) {}
    virtual ~cTracked() { ++*m_deaths; }
    int* m_deaths;
};
struct cDerived : cTracked {
    using cTracked::cTracked;
};
} // namespace

TEST(SharedRef, LastReleaseDeletes)
{
    int deaths = 0;
    cSharedRef<cTracked> a(new cTracked(&deaths));
    cSharedRef<cTracked> b(a);
    EXPECT_EQ(a.UseCount(), 2);
    a.Release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.Get(), nullptr);
    b.Release();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(b.UseCount(), 0);
}

TEST(SharedRef, NullAndReset)
{
    cSharedRef<cTracked> empty(nullptr);
    EXPECT_EQ(empty.UseCount(), 0);
    cSharedRef<cTracked> copy(empty);
    EXPECT_FALSE(copy);

    int deaths = 0;
    auto* object = new cTracked(&deaths);
    cSharedRef<cTracked> ref(object);
    ref.Reset(object); // the object already held: nothing happens
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(ref.UseCount(), 1);
    ref.Reset(nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(ref);
}

TEST(SharedRef, SelfAssignmentKeepsTheOnlyUse)
{
    int deaths = 0;
    cSharedRef<cTracked> ref(new cTracked(&deaths));
    ref.Assign(ref);
    auto& alias = ref;
    ref = alias;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(ref.UseCount(), 1);

    cSharedRef<cTracked> other(ref);
    ref.Assign(other); // same object through another reference
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(ref.UseCount(), 2);
}

TEST(SharedRef, UpcastSharesTheCountAndDeletesVirtually)
{
    int deaths = 0;
    cSharedRef<cDerived> derived(new cDerived(&deaths));
    cSharedRef<cTracked> base(derived);
    EXPECT_EQ(derived.UseCount(), 2);
    derived.Release();
    base.Release();
    EXPECT_EQ(deaths, 1);
}
