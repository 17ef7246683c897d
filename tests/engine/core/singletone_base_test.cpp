/*
 * Checks the order in which SingletoneBase destroys its singletons, using small types whose
 * destructors append a tag to one shared list, g_destroyed. A getter puts its new object at the
 * front of the registry and DestroyAll sweeps from the front, so a test reads Entries() before a
 * sweep and g_destroyed after it. Both are shared by the whole process, which is why the fixture
 * empties them around each test.
 */
#include "engine/core/singletone_base.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
std::vector<std::string> g_destroyed;

// Each letter makes a distinct type and so a singleton of its own; the destructor records the
// letter, which turns the order of destruction into something a test can compare.
template <char Tag>
struct cTagged : cSingleton<cTagged<Tag>> {
    ~cTagged() override { g_destroyed.push_back(std::string(1, Tag)); }
};
using X = cTagged<'X'>;
using Y = cTagged<'Y'>;
using Z = cTagged<'Z'>;

// Creates another singleton while being destroyed.
struct cLate : cSingleton<cLate> {
    ~cLate() override { g_destroyed.push_back("late"); }
};
// Writes its record before asking for cLate, so "maker" comes ahead of "late" in the list. The new
// object enters the registry while the sweep is still running.
struct cMaker : cSingleton<cMaker> {
    ~cMaker() override
    {
        g_destroyed.push_back("maker");
        cLate::GetInstance();
    }
};

class SingletonRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sweep comes before the clear, because a tagged singleton still alive would write to
        // the list as it goes.
        SingletoneBase::DestroyAll();
        g_destroyed.clear();
    }
    void TearDown() override { SingletoneBase::DestroyAll(); }
};
} // namespace

TEST_F(SingletonRegistry, DestroysNewestFirst)
{
    X::GetInstance();
    Y::GetInstance();
    Z::GetInstance();
    EXPECT_EQ(X::GetInstance(), X::GetInstance());
    EXPECT_TRUE(Z::IsCreated());
    SingletoneBase::DestroyAll();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"Z", "Y", "X"}));
    EXPECT_FALSE(Z::IsCreated());
    EXPECT_TRUE(SingletoneBase::Entries().empty());
}

TEST_F(SingletonRegistry, OrderBeforeAndDestroyLast)
{
    X* x = X::GetInstance();
    Y* y = Y::GetInstance();
    Z* z = Z::GetInstance();
    // Registry Z, Y, X; OrderBefore(Z, X) puts X directly before Z.
    SingletoneBase::OrderBefore(z, x);
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{x, z, y}));

    SingletoneBase::OrderBefore(z, z);
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{x, z, y}));
    SingletoneBase::DestroyAll();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"X", "Z", "Y"}));
}

TEST_F(SingletonRegistry, EnsureBeforeMovesOnlyWhatWouldGoLater)
{
    X* x = X::GetInstance();
    Y* y = Y::GetInstance();
    Z* z = Z::GetInstance();
    // Registry Z, Y, X: Z already goes before X and stays ahead of Y too.
    SingletoneBase::EnsureBefore(x, z);
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{z, y, x}));
    // X stands at the back, behind Z, so this time it moves to the place directly before Z: Z, Y,
    // X becomes X, Z, Y.
    SingletoneBase::EnsureBefore(z, x);
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{x, z, y}));
}

TEST_F(SingletonRegistry, DestroyLastMovesToTheBack)
{
    X* x = X::GetInstance();
    Y* y = Y::GetInstance();
    Z* z = Z::GetInstance();
    SingletoneBase::DestroyLast(z);
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{y, x, z}));
    SingletoneBase::DestroyAll();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"Y", "X", "Z"}));
}

TEST_F(SingletonRegistry, DestroyTakesOneObjectOutAndItsGetterBuildsAFreshOne)
{
    X* x = X::GetInstance();
    Y* y = Y::GetInstance();
    SingletoneBase::Destroy(x);
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"X"}));
    EXPECT_FALSE(X::IsCreated());
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{y}));
    // The getter builds a new X and registers it at the front, ahead of the older Y, so the sweep
    // adds a second "X" and then "Y" to the one already recorded.
    X* again = X::GetInstance();
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{again, y}));
    SingletoneBase::DestroyAll();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"X", "X", "Y"}));
}

TEST_F(SingletonRegistry, OrderBeforeWithAnUnregisteredObjectChangesNothing)
{
    X* x = X::GetInstance();
    Y* y = Y::GetInstance();
    SingletoneBase::DestroyAll();
    g_destroyed.clear();
    Y* y2 = Y::GetInstance();
    (void)y;
    // If the new Y happens to sit at the address X had, this orders an object before itself, and
    // the expected list is still the same.
    SingletoneBase::OrderBefore(y2, x); // x is gone from the registry
    EXPECT_EQ(SingletoneBase::Entries(), (std::list<SingletoneBase*>{y2}));
}

TEST_F(SingletonRegistry, DestructorCreatingASingletonIsSweptToo)
{
    X::GetInstance();
    cMaker::GetInstance();
    SingletoneBase::DestroyAll();
    // cMaker is newer than X and goes first; cLate is registered at the front during the sweep, so
    // it also goes before X.
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"maker", "late", "X"}));
    EXPECT_FALSE(cLate::IsCreated());
    EXPECT_TRUE(SingletoneBase::Entries().empty());
}

// A loader thread makes its singletons while the main thread makes others: every one is
// registered once and swept (ThreadSanitizer reports the registry's list without its lock).
TEST_F(SingletonRegistry, SingletonsMadeOnTwoThreadsAtOnceAreAllRegistered)
{
    // The entries are counted before the thread starts and again after join, so neither count runs
    // alongside a registration.
    const size_t before = SingletoneBase::Entries().size();
    std::thread other([] {
        cTagged<'a'>::GetInstance();
        cTagged<'b'>::GetInstance();
        cTagged<'c'>::GetInstance();
    });
    cTagged<'d'>::GetInstance();
    cTagged<'e'>::GetInstance();
    cTagged<'f'>::GetInstance();
    other.join();
    EXPECT_EQ(SingletoneBase::Entries().size(), before + 6);
    SingletoneBase::DestroyAll();
    EXPECT_EQ(g_destroyed.size(), 6u);
    EXPECT_TRUE(SingletoneBase::Entries().empty());
}
