// Types, aliases, the "data" fallback, locations, and the manager's destruction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/resources/data_resource.h"
#include "engine/resources/resource_file.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

class ManagerTest : public ResourceTest {};

TEST_F(ManagerTest, AliasesAreExact)
{
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("ogg"), "sound");
    // No case folding happens here, so whoever looks up a file extension must lower it first. An
    // unknown alias gives the empty string.
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("OGG"), "");
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("unknown"), "");
}

TEST_F(ManagerTest, UnregisteredTypesBecomeData)
{
    for (const char* type : {"data", "no_such_type", ""}) {
        SCOPED_TRACE(type);
        // The manager hands over a resource that no mount owns, with a count of 0, so the test
        // deletes it through the unique_ptr.
        std::unique_ptr<cResource> resource(GetResourceManager()->CreateResource(type, "thing", cResourceLocation()));
        ASSERT_NE(resource, nullptr);
        EXPECT_STREQ(resource->GetTypeName(), "data");
        EXPECT_EQ(resource->GetName(), "thing");
        EXPECT_EQ(resource->GetRefCount(), 0);
        // The type name alone could come from another class; the cast proves the fallback really
        // makes a cDataResource.
        EXPECT_NE(dynamic_cast<cDataResource*>(resource.get()), nullptr);
    }
    std::unique_ptr<cResource> sound(
        GetResourceManager()->CreateResourceForAlias("wav", "voice", cResourceLocation()));
    EXPECT_STREQ(sound->GetTypeName(), "sound");
    std::unique_ptr<cResource> data(GetResourceManager()->CreateResourceForAlias("zzz", "voice", cResourceLocation()));
    EXPECT_STREQ(data->GetTypeName(), "data");
}

// Aliases and types are replaced separately: "swp" now leads to "swap_kind", and that to the
// texture's Create. The name checked at the end comes from the created object, not from the name
// it was registered under.
TEST_F(ManagerTest, LaterTypeRegistrationReplaces)
{
    GetResourceManager()->RegisterType("swap_kind", cTestSound::Create);
    GetResourceManager()->RegisterType("swap_kind", cTestTexture::Create);
    GetResourceManager()->RegisterAlias("swp", "sound");
    GetResourceManager()->RegisterAlias("swp", "swap_kind");
    std::unique_ptr<cResource> resource(GetResourceManager()->CreateResourceForAlias("swp", "x", cResourceLocation()));
    EXPECT_STREQ(resource->GetTypeName(), "texture");
}

TEST_F(ManagerTest, DataLoadsTheWholeFileAndUnloadFreesIt)
{
    m_dir.WriteFile("blob.bin", "0123456789");
    cDataResource blob("blob", cResourceLocation(cSharedRef<cStream>(), EnginePath("blob.bin"), "", false));
    // The size is known from the file before anything is loaded.
    EXPECT_EQ(blob.GetLocation().GetSize(), 10u);
    blob.Acquire();
    EXPECT_EQ(LoadedBytes(&blob), "0123456789");
    // Gives back the last reference, which unloads the data.
    blob.Release();
    EXPECT_EQ(blob.GetData().GetSize(), 0u);
}

TEST_F(ManagerTest, LocationReadFailsWithoutSourceOrFile)
{
    cMemoryStream memory;
    cResourceLocation nothing;
    EXPECT_FALSE(nothing.Read(memory));
    EXPECT_EQ(nothing.GetSize(), 0u);
    EXPECT_EQ(nothing.GetStream(), nullptr);
    cResourceLocation missing(cSharedRef<cStream>(), EnginePath("missing.bin"), "", false);
    EXPECT_FALSE(missing.Read(memory));
    EXPECT_EQ(missing.GetStream(), nullptr);
    // This location has a source, so the failure comes from the unknown method alone.
    cResourceLocation unknownMethod(cSharedRef<cStream>(new cMemoryStream()), "", "Lzma", false);
    EXPECT_FALSE(unknownMethod.Read(memory));
}

TEST_F(ManagerTest, GetStreamOpensTheFileOnceAndCopiesShareIt)
{
    m_dir.WriteFile("song.ogg", "ogg bytes");
    cResourceLocation location(cSharedRef<cStream>(), EnginePath("song.ogg"), "", false);
    cStream* stream = location.GetStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 9u);
    // The second call returns the stream opened by the first one.
    EXPECT_EQ(location.GetStream(), stream);
    cResourceLocation copy(location);
    EXPECT_EQ(copy.GetStream(), stream);
    // One reference each for the location and its copy.
    EXPECT_EQ(location.GetSource().UseCount(), 2);
    cMemoryStream memory;
    EXPECT_TRUE(copy.Read(memory));
    // Read leaves the stream at its start, ready for the caller to read from.
    EXPECT_EQ(memory.GetPosition(), 0u);
    EXPECT_EQ(memory.GetSize(), 9u);
    location.SetSource(nullptr);
    // Clearing one location drops just its own reference; the copy keeps the stream open.
    EXPECT_EQ(copy.GetSource().UseCount(), 1);
}

// ---- destruction -----------------------------------------------------------------------------

// Holds, once loaded, a handle to a texture of another mount.
class cHolderResource : public cResource {
public:
    using cResource::cResource;
    // The reference to the picture exists only while the holder is loaded, and Unload gives it
    // back.
    bool Load() override
    {
        m_handle.AssignTexture("held_picture");
        return true;
    }
    bool Unload() override
    {
        ReleaseResourceHandle(&m_handle);
        return true;
    }
    const char* GetTypeName() override { return "holder"; }
    static cResource* Create(const std::string& name, const cResourceLocation& location)
    {
        return new cHolderResource(name, location);
    }

private:
    cResourceHandle m_handle;
};

// Mounts both folders and finds the holder, which holds the other mount's picture.
int MountAndHold(const std::string& root)
{
    // Runs once for each manager, since a new manager knows none of the types registered with the
    // one before. The result is 0, or a code from 2 to 4 for the step that failed.
    RegisterStandInTypes();
    cResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return 2;
    manager->RegisterType("holder", cHolderResource::Create);
    manager->RegisterAlias("hold", "holder");
    // Mounts go in name order: "a_pictures" before "z_holders".
    manager->AddResourceFile(root + "\\a_pictures");
    manager->AddResourceFile(root + "\\z_holders");
    // The reference is kept on purpose, so the holder stays loaded and is still holding the
    // picture when the manager is destroyed.
    if (GetBaseResourceRegistry().Find("keeper") == nullptr)
        return 3;
    cResource* picture = FindTextureResource("held_picture");
    // One reference from the holder's handle and one from the lookup just above.
    if (picture == nullptr || picture->GetRefCount() != 2)
        return 4;
    ReleaseResource(picture);
    return 0;
}

// Destroys the manager while a resource of one mount holds a resource of a mount that is
// deleted before it, then ends the shut-down and reads through a new manager. Exits 0 only when
// all of it holds.
void DestroyWhileHoldingAndMakeAgain(const cTempDir& dir)
{
    // _Exit skips destructors: the folder of this process goes by hand.
    auto finish = [&](int code) {
        // The overload with an error code does not throw, so a failed removal cannot change the
        // exit code.
        std::error_code ignored;
        std::filesystem::remove_all(dir.Path(), ignored);
        // Does not return, which is why the checks below can call finish without an else or a
        // return.
        std::_Exit(code);
    };
    if (int failed = MountAndHold(dir.EnginePath()))
        finish(failed);
    // Belongs to no mount, so destroying the manager does not delete it and its count can be
    // checked afterwards.
    cDataResource loose("loose", cResourceLocation());
    loose.Register();
    loose.Acquire();
    SingletoneBase::Destroy(GetResourceManager());

    // Shutting down lasts beyond the destruction, until EndShutDown is called.
    if (cResourceManager::IsCreated() || !cResourceManager::IsShuttingDown())
        finish(5);
    if (GetResourceManager() != nullptr)
        finish(6);
    // Releases are refused and leave the count; lookups find nothing.
    if (ReleaseResource(&loose) != -1 || loose.GetRefCount() != 1)
        finish(7);
    if (GetDataResourceRegistry().Find("loose") != nullptr || FindTextureResource("held_picture") != nullptr)
        finish(8);

    // A new run: no registry keeps an entry of a resource the old mounts deleted, and the new
    // manager mounts and reads as the first did.
    cResourceManager::EndShutDown();
    if (cResourceManager::IsShuttingDown() || FindTextureResource("held_picture") != nullptr)
        finish(9);
    if (int failed = MountAndHold(dir.EnginePath()))
        finish(10 + failed);
    // The release refused before now works and takes the count from 1 to 0. The resource is also
    // still registered, and finding it takes a new reference, which the next line gives back.
    if (ReleaseResource(&loose) != 0 || GetDataResourceRegistry().Find("loose") != &loose)
        finish(20);
    ReleaseResource(&loose);
    loose.Unregister();
    SingletoneBase::DestroyAll();
    finish(0);
}

TEST(ManagerDestructionTest, DestroyingWithHandlesAcrossMountsIsCleanAndTheManagerIsMadeAgain)
{
    // In this style the child process starts the test program again and runs this test from its
    // beginning, so it makes a temporary folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cTempDir dir;
    dir.WriteFile("a_pictures/held_picture.png", "pixels");
    dir.WriteFile("z_holders/keeper.hold", "");
    // The empty pattern accepts whatever the child prints; just the exit code counts.
    EXPECT_EXIT(DestroyWhileHoldingAndMakeAgain(dir), ::testing::ExitedWithCode(0), "");
}

} // namespace
