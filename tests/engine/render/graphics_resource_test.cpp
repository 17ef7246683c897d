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

// Reset operations that move entries about: one leaving and joining again (a texture taking
// another's place), one dropping a later entry, one listing a newcomer. Nobody is skipped or
// called twice, and a newcomer is walked too.
class cMover : public cGraphicsResource {
public:
    cMover(std::vector<std::string>* journal, std::string name, cGraphicsResource* drop = nullptr,
           cGraphicsResource* list = nullptr)
        : m_journal(journal)
        , m_name(std::move(name))
        , m_drop(drop)
        , m_list(list)
    {
    }
    void BeforeReset() override
    {
        m_journal->push_back(m_name);
        RemoveGraphicsResource(this);
        AddGraphicsResource(this);
        if (m_drop != nullptr)
            RemoveGraphicsResource(m_drop);
        if (m_list != nullptr)
            AddGraphicsResource(m_list);
    }

private:
    std::vector<std::string>* m_journal;
    std::string m_name;
    cGraphicsResource* m_drop;
    cGraphicsResource* m_list;
};

TEST(GraphicsResourceTest, EntriesMovedDuringAWalkAreEachCalledOnce)
{
    std::vector<std::string> journal;
    cProbe a(&journal, "a"), c(&journal, "c"), d(&journal, "d"), late(&journal, "late");
    cMover b(&journal, "b", &d, &late);
    for (cGraphicsResource* entry : std::vector<cGraphicsResource*>{&a, &b, &c, &d})
        AddGraphicsResource(entry);
    NotifyBeforeReset();
    EXPECT_EQ(journal, (std::vector<std::string>{"before a", "b", "before c", "before late"}));
    EXPECT_TRUE(IsGraphicsResourceListed(&b));
    EXPECT_FALSE(IsGraphicsResourceListed(&d));
    journal.clear();
    NotifyAfterReset();
    EXPECT_EQ(journal, (std::vector<std::string>{"after a", "after c", "after late"})) << "b moved to the end";
    for (cGraphicsResource* entry : std::vector<cGraphicsResource*>{&a, &b, &c, &late})
        RemoveGraphicsResource(entry);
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
