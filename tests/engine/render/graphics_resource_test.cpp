#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/graphics_resource.h"

namespace {

// Records its reset calls into a shared journal.
class cProbe : public cGraphicsResource {
public:
    cProbe(std::vector<std::string>* journal, std::string name)
        : m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void BeforeReset() override { m_journal->push_back("before " + m_name); }
    void AfterReset() override { m_journal->push_back("after " + m_name); }

private:
    std::vector<std::string>* m_journal;
    std::string m_name;
};

TEST(GraphicsResourceTest, ListedOnceAndRemovedByTheDestructor)
{
    std::vector<std::string> journal;
    const size_t before = GetGraphicsResourceCount();
    {
        cProbe a(&journal, "a");
        EXPECT_TRUE(AddGraphicsResource(&a));
        EXPECT_FALSE(AddGraphicsResource(&a));
        EXPECT_EQ(GetGraphicsResourceCount(), before + 1);
        EXPECT_TRUE(RemoveGraphicsResource(&a));
        EXPECT_FALSE(RemoveGraphicsResource(&a));
        EXPECT_TRUE(AddGraphicsResource(&a));
    }
    EXPECT_EQ(GetGraphicsResourceCount(), before);
    {
        cProbe never(&journal, "never");
    }
    EXPECT_EQ(GetGraphicsResourceCount(), before);
    EXPECT_FALSE(AddGraphicsResource(nullptr));
}

TEST(GraphicsResourceTest, WalksRunInInsertionOrder)
{
    std::vector<std::string> journal;
    cProbe a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    AddGraphicsResource(&b);
    AddGraphicsResource(&a);
    AddGraphicsResource(&c);
    NotifyBeforeReset();
    NotifyAfterReset();
    EXPECT_EQ(journal, (std::vector<std::string>{"before b", "before a", "before c", "after b", "after a", "after c"}));
}

// An entry that leaves the list from inside its own reset operation (a buffer switched to
// static while recreating) does not make the walk skip or repeat its neighbours.
class cLeaver : public cGraphicsResource {
public:
    explicit cLeaver(std::vector<std::string>* journal)
        : m_journal(journal)
    {
    }
    void BeforeReset() override
    {
        m_journal->push_back("leaver");
        RemoveGraphicsResource(this);
    }

private:
    std::vector<std::string>* m_journal;
};

TEST(GraphicsResourceTest, AnEntryLeavingDuringAWalk)
{
    std::vector<std::string> journal;
    cProbe a(&journal, "a"), c(&journal, "c");
    cLeaver b(&journal);
    AddGraphicsResource(&a);
    AddGraphicsResource(&b);
    AddGraphicsResource(&c);
    NotifyBeforeReset();
    EXPECT_EQ(journal, (std::vector<std::string>{"before a", "leaver", "before c"}));
    EXPECT_FALSE(IsGraphicsResourceListed(&b));
}

// Loader threads add and remove entries while the main thread walks: the list stays whole.
// Like every listed class, the counter leaves the list before its own members go.
class cCounter : public cGraphicsResource {
public:
    ~cCounter() override { RemoveGraphicsResource(this); }
    void BeforeReset() override { ++m_calls; }
    std::atomic<int> m_calls{0};
};

TEST(GraphicsResourceTest, ChangesFromOtherThreadsNeverOverlapAWalk)
{
    const size_t before = GetGraphicsResourceCount();
    cCounter fixed;
    AddGraphicsResource(&fixed);
    std::atomic<bool> stop{false};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t)
        loaders.emplace_back([&stop] {
            while (!stop.load()) {
                auto object = std::make_unique<cCounter>();
                AddGraphicsResource(object.get());
            }
        });
    for (int i = 0; i < 200; ++i)
        NotifyBeforeReset();
    stop = true;
    for (std::thread& t : loaders)
        t.join();
    EXPECT_EQ(fixed.m_calls.load(), 200);
    RemoveGraphicsResource(&fixed);
    EXPECT_EQ(GetGraphicsResourceCount(), before);
}

} // namespace
