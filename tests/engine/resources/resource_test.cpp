// Reference counting, loading under the manager's lock, registries, handles and the dump.
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/resources/resource.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

// Counts loads and unloads and notices when they overlap or come in the wrong state.
class cCountingResource : public cResource {
public:
    explicit cCountingResource(const std::string& name, bool loadFails = false, uint32_t size = 0)
        : cResource(name, cResourceLocation())
        , m_loadFails(loadFails)
        , m_size(size)
    {
    }

    // A failing load still runs Enter and Leave in full and leaves m_loaded true. The Unload that
    // follows therefore passes its Enter(true) check, and only the returned value tells the caller
    // of the failure.
    bool Load() override
    {
        Enter(false);
        ++loads;
        Leave(true);
        return !m_loadFails;
    }
    bool Unload() override
    {
        Enter(true);
        ++unloads;
        Leave(false);
        return true;
    }
    void GetInfo(ResourceInfo& info) override
    {
        info.name = GetName();
        info.size = m_size;
    }
    const char* GetTypeName() override { return "counting"; }

    // Atomic because the threaded tests run Load and Unload on worker threads. The two flags are
    // only ever set, so one bad moment among thousands of cycles is still visible once the threads
    // are joined.
    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    std::atomic<bool> overlap{false};
    std::atomic<bool> wrongState{false};

private:
    void Enter(bool mustBeLoaded)
    {
        // fetch_add returns the count before the call: 0 means nobody else is inside. A second
        // thread arriving before the first has left gets 1 and records the overlap.
        if (m_inside.fetch_add(1) != 0)
            overlap = true;
        // Load expects the unloaded state and Unload the loaded one, so two loads in a row are
        // caught even when they don't overlap in time.
        if (m_loaded.load() != mustBeLoaded)
            wrongState = true;
        // Widen the window in which another thread could break in.
        std::this_thread::yield();
    }
    void Leave(bool loaded)
    {
        // The state is stored before the inside count drops. In the opposite order, a thread
        // entering right after the decrement could read the old state and report a wrongState that
        // never happened.
        m_loaded = loaded;
        m_inside.fetch_sub(1);
    }

    bool m_loadFails;
    uint32_t m_size;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_loaded{false};
};

class CountingTest : public ::testing::Test {
protected:
    // Runs before each test body, so whatever the manager sets up on first use is done before a
    // resource is acquired or a thread is started.
    void SetUp() override { GetResourceManager(); }
};

// Acquire and Release return the count after the call. Only the step from 0 to 1 loads and only
// the step from 1 to 0 unloads; the steps 1 to 2 and 2 to 1 leave the counters alone.
TEST_F(CountingTest, AcquireTwiceReleaseTwiceLoadsAndUnloadsOnce)
{
    cCountingResource resource("twice");
    EXPECT_EQ(resource.Acquire(), 1);
    EXPECT_EQ(resource.Acquire(), 2);
    EXPECT_EQ(resource.loads, 1);
    EXPECT_EQ(resource.Release(), 1);
    EXPECT_EQ(resource.unloads, 0);
    EXPECT_EQ(resource.Release(), 0);
    EXPECT_EQ(resource.loads, 1);
    EXPECT_EQ(resource.unloads, 1);
    // It may cycle again.
    EXPECT_EQ(resource.Acquire(), 1);
    EXPECT_EQ(resource.Release(), 0);
    EXPECT_EQ(resource.loads, 2);
    EXPECT_EQ(resource.unloads, 2);
}

// The count stops at 0 instead of going to -1, and no Unload runs for a resource that was never
// loaded.
TEST_F(CountingTest, ReleaseAtZeroDoesNothing)
{
    cCountingResource resource("zero");
    EXPECT_EQ(resource.Release(), 0);
    EXPECT_EQ(resource.unloads, 0);
    EXPECT_EQ(resource.GetRefCount(), 0);
}

// Acquire returns 1 although Load returned false, so the caller owes a Release even after a failed
// load, and that Release runs Unload.
TEST_F(CountingTest, FailedLoadStillCountsAndUnloads)
{
    cCountingResource resource("fails", true);
    EXPECT_EQ(resource.Acquire(), 1);
    EXPECT_EQ(resource.Release(), 0);
    EXPECT_EQ(resource.unloads, 1);
}

// The -1 sets a null argument apart from 0, which means the last reference has just gone.
TEST_F(CountingTest, ManagerReleaseOfNullIsMinusOne)
{
    EXPECT_EQ(GetResourceManager()->Release(nullptr), -1);
    EXPECT_EQ(ReleaseResource(nullptr), -1);
}

TEST_F(CountingTest, EightThreadsLoadOnce)
{
    cCountingResource resource("eight");
    // Holds the threads until all eight have arrived, so that their Acquire calls compete for the
    // first load instead of running one after another.
    std::barrier start(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            resource.Acquire();
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Whichever thread takes the count from 0 to 1 loads; the other seven only add a reference,
    // which gives one load and a count of 8.
    EXPECT_EQ(resource.loads, 1);
    EXPECT_EQ(resource.GetRefCount(), 8);
    EXPECT_FALSE(resource.overlap);
    // The count falls from 8 to 0 and only the eighth Release unloads.
    for (int i = 0; i < 8; ++i)
        resource.Release();
    EXPECT_EQ(resource.unloads, 1);
}

TEST_F(CountingTest, CyclingAndAcquiringNeverLoadAndUnloadAtOnce)
{
    cCountingResource resource("cycling");
    std::barrier start(2);
    auto cycle = [&] {
        start.arrive_and_wait();
        // How often the count touches 0 depends on how the threads interleave. The 6000 Acquire
        // calls may cause anything from one load up to 6000, so the test compares loads with
        // unloads and expects no fixed number.
        for (int i = 0; i < 3000; ++i) {
            resource.Acquire();
            resource.Release();
        }
    };
    std::thread first(cycle);
    std::thread second(cycle);
    first.join();
    second.join();
    EXPECT_FALSE(resource.overlap);
    EXPECT_FALSE(resource.wrongState);
    EXPECT_EQ(resource.GetRefCount(), 0);
    EXPECT_EQ(resource.loads.load(), resource.unloads.load());
}

// ---- registries ------------------------------------------------------------------------------

TEST(ResourceRegistryTest, LaterRegistrationWinsWithWarning)
{
    cLogCapture log;
    ResourceRegistry registry;
    cCountingResource first("shared");
    cCountingResource second("shared");
    registry.Add(&first);
    EXPECT_EQ(log.Count("Duplicated"), 0u);
    registry.Add(&second);
    char expected[128];
    // The type name is right-aligned in 15 columns: "counting" has 8 letters, so 7 spaces come
    // before it.
    std::snprintf(expected, sizeof expected, "Warning: Duplicated: %15s  \"%s\"", "counting", "shared");
    EXPECT_TRUE(log.Contains(expected)) << expected;

    cResource* found = registry.Find("shared");
    EXPECT_EQ(found, &second);
    // Find hands out a reference of its own, hence the count of 1 without an Acquire here. The
    // caller has to give it back.
    EXPECT_EQ(second.GetRefCount(), 1);
    second.Release();

    // Removal is by name, whichever resource the entry points at.
    registry.Remove(&first);
    // The entry pointed at second, yet removing first under the same name took it out.
    EXPECT_EQ(registry.Find("shared"), nullptr);
}

// A resource with an empty name can be passed to Add but can't be found again, and the failed
// lookup doesn't load it.
TEST(ResourceRegistryTest, EmptyAndUnknownNamesFindNothing)
{
    ResourceRegistry registry;
    cCountingResource unnamed("");
    registry.Add(&unnamed);
    EXPECT_EQ(registry.Find(""), nullptr);
    EXPECT_EQ(registry.Find("missing"), nullptr);
    EXPECT_EQ(unnamed.loads, 0);
    EXPECT_EQ(GetXmlResourceRegistry().Find(""), nullptr);
}

TEST(ResourceRegistryTest, DumpListsLoadedResourcesLargestFirst)
{
    GetResourceManager();
    ResourceRegistry registry;
    cCountingResource small("small", false, 100000);
    cCountingResource big("big", false, 200000);
    // The largest of the three but never acquired, so it must appear neither in the list nor in
    // the total: 300000 is summed, not 800000.
    cCountingResource idle("idle", false, 500000);
    registry.Add(&small);
    registry.Add(&big);
    registry.Add(&idle);
    small.Acquire();
    big.Acquire();

    // Created just before the dump because Lines is compared as a whole, and earlier messages
    // would spoil the match.
    cLogCapture log;
    GetResourceManager()->DumpResourceList(registry, "itexture");
    // Sizes are shown in units of 1000000 bytes with two decimals: 200000 gives 0.20, and 100000 +
    // 200000 gives 0.30. The total stands both before and after the list, and big comes first
    // although small was added first.
    const std::vector<std::string> expected = {
        "beginning dumping resource list\n", "resource type: itexture\n", "total size: 0.30\n", "name: big\n",
        "size: 0.20\n", "name: small\n", "size: 0.10\n", "total size: 0.30\n"};
    EXPECT_EQ(log.Lines(), expected);
    small.Release();
    big.Release();
}

// ---- handles ---------------------------------------------------------------------------------

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetResourceManager();
        GetTextureResourceRegistry().Add(&m_picture);
        GetSoundResourceRegistry().Add(&m_voice);
        GetSceneResourceRegistry().Add(&m_scene);
        GetXmlResourceRegistry().Add(&m_document);
        GetEmitterResourceRegistry().Add(&m_emitter);
        GetParticleResourceRegistry().Add(&m_particles);
    }
    // The registries outlive the test while the resources are members of the fixture. Without
    // these removals the registries would keep pointers to destroyed objects.
    void TearDown() override
    {
        GetTextureResourceRegistry().Remove(&m_picture);
        GetSoundResourceRegistry().Remove(&m_voice);
        GetSceneResourceRegistry().Remove(&m_scene);
        GetXmlResourceRegistry().Remove(&m_document);
        GetEmitterResourceRegistry().Remove(&m_emitter);
        GetParticleResourceRegistry().Remove(&m_particles);
    }

    // Each test gets a new fixture, so all counters start at 0 and the tests can expect exact
    // numbers.
    cCountingResource m_picture{"handle_picture"};
    cCountingResource m_voice{"handle_voice"};
    cCountingResource m_scene{"handle_scene"};
    cCountingResource m_document{"handle_document"};
    cCountingResource m_emitter{"handle_emitter"};
    cCountingResource m_particles{"handle_particles"};
};

TEST_F(HandleTest, AssignmentHoldsOneReferenceAndDestructionReleasesIt)
{
    {
        cResourceHandle handle;
        handle.AssignTexture("handle_picture");
        EXPECT_EQ(handle.Get(), &m_picture);
        EXPECT_EQ(m_picture.GetRefCount(), 1);
        EXPECT_EQ(m_picture.loads, 1);
    }
    EXPECT_EQ(m_picture.GetRefCount(), 0);
    EXPECT_EQ(m_picture.unloads, 1);
}

// One handle is reused throughout, so each assignment also has to release what the previous one
// held. The emitter's count shows it, going from 1 to 0 as the particles are assigned.
TEST_F(HandleTest, EveryKindSearchesItsOwnRegistry)
{
    cResourceHandle handle;
    handle.AssignSound("handle_voice");
    EXPECT_EQ(handle.Get(), &m_voice);
    handle.AssignSoundString(std::string("handle_voice"));
    EXPECT_EQ(handle.Get(), &m_voice);
    handle.AssignScene("handle_scene");
    EXPECT_EQ(handle.Get(), &m_scene);
    handle.AssignSceneCString("handle_scene");
    EXPECT_EQ(handle.Get(), &m_scene);
    handle.AssignXml(std::string("handle_document"));
    EXPECT_EQ(handle.Get(), &m_document);
    handle.AssignXml("handle_document");
    EXPECT_EQ(handle.Get(), &m_document);
    handle.AssignEmitter("handle_emitter");
    EXPECT_EQ(handle.Get(), &m_emitter);
    EXPECT_EQ(m_emitter.GetRefCount(), 1);
    handle.AssignParticle("handle_particles");
    EXPECT_EQ(handle.Get(), &m_particles);
    EXPECT_EQ(m_emitter.GetRefCount(), 0);
    // A name of another registry finds nothing.
    handle.AssignEmitter("handle_particles");
    EXPECT_FALSE(handle);
    handle.AssignTexture("handle_voice");
    EXPECT_FALSE(handle);
    EXPECT_EQ(m_voice.GetRefCount(), 0);
    EXPECT_EQ(m_scene.GetRefCount(), 0);
    EXPECT_EQ(m_document.GetRefCount(), 0);
    EXPECT_EQ(m_particles.GetRefCount(), 0);
}

// Dropping the old reference before taking the new one would bring the count to 0 and cause an
// unload and a second load. One load and no unload rule that out.
TEST_F(HandleTest, ReassigningTheHeldResourceNeitherUnloadsNorReloads)
{
    cResourceHandle handle;
    handle.AssignTexture("handle_picture");
    handle.AssignTexture("handle_picture");
    EXPECT_EQ(m_picture.GetRefCount(), 1);
    EXPECT_EQ(m_picture.loads, 1);
    EXPECT_EQ(m_picture.unloads, 0);
}

// A failed lookup doesn't keep the old resource: the handle lets go of it and ends up empty.
TEST_F(HandleTest, UnknownNameReleasesAndEmpties)
{
    cResourceHandle handle;
    handle.AssignTexture("handle_picture");
    handle.AssignTexture("no_such_picture");
    EXPECT_FALSE(handle);
    EXPECT_EQ(m_picture.GetRefCount(), 0);
    EXPECT_EQ(m_picture.unloads, 1);
}

// Assigning an effect empties the handle whatever it held, because the lookup behind it finds
// nothing even for "default".
TEST_F(HandleTest, EffectHandleIsAlwaysEmpty)
{
    cResourceHandle handle;
    handle.AssignTexture("handle_picture");
    handle.AssignEffect("default");
    EXPECT_FALSE(handle);
    EXPECT_EQ(m_picture.GetRefCount(), 0);
    EXPECT_EQ(FindEffectResource("default"), nullptr);
}

TEST_F(HandleTest, CopiesAddReferences)
{
    cResourceHandle handle;
    handle.AssignTexture("handle_picture");
    {
        cResourceHandle copy(handle);
        EXPECT_EQ(copy.Get(), &m_picture);
        EXPECT_EQ(m_picture.GetRefCount(), 2);
        cResourceHandle assigned;
        assigned = handle;
        EXPECT_EQ(m_picture.GetRefCount(), 3);
        // Assigns the handle to itself through a second name. The count has to stay at 3, and the
        // resource must not be released on the way.
        const cResourceHandle& same = assigned;
        assigned = same;
        EXPECT_EQ(m_picture.GetRefCount(), 3);
    }
    // The inner block destroyed copy and assigned, which takes the count from 3 back to 1.
    EXPECT_EQ(m_picture.GetRefCount(), 1);
    cResourceHandle empty;
    cResourceHandle emptyCopy(empty);
    EXPECT_FALSE(emptyCopy);
    EXPECT_EQ(m_picture.loads, 1);
    // A resource itself: a reference of the handle's own, the one held before released.
    cResourceHandle direct;
    direct.AssignResource(&m_voice);
    direct.AssignResource(&m_picture);
    // One reference belongs to handle and one to direct. The voice went up to 1 and back to 0 when
    // the picture replaced it.
    EXPECT_EQ(m_picture.GetRefCount(), 2);
    EXPECT_EQ(m_voice.GetRefCount(), 0);
    direct.AssignResource(nullptr);
    EXPECT_FALSE(direct);
    EXPECT_EQ(m_picture.GetRefCount(), 1);
}

// The call empties the handle but doesn't delete the object, so the caller still owns it. The
// destructor then finds an empty handle and has nothing left to release.
TEST_F(HandleTest, ReleaseResourceHandleReleasesOnce)
{
    auto* handle = new cResourceHandle();
    handle->AssignTexture("handle_picture");
    ReleaseResourceHandle(handle);
    EXPECT_EQ(m_picture.GetRefCount(), 0);
    EXPECT_FALSE(*handle);
    delete handle;
    EXPECT_EQ(m_picture.GetRefCount(), 0);
    EXPECT_EQ(m_picture.unloads, 1);
}

} // namespace
