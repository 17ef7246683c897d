/*
 * Tests the "magic_emitter" scene object, its ptc resource and the order in which scene, textures
 * and magic lock are taken down. The fixture writes small ptc files into the scene folder; the
 * tests make emitters of them by type index, from scene XML or directly under the root, then look
 * at the render object an emitter hands out. The last test does this while a second thread finds
 * and releases the same files. The object manager has to be destroyed first, since its emitters
 * use the resources and the lock.
 */
#include "engine/objects/magic_emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/particles/magic_emitter_resource.h"
#include "engine/particles/magic_lock.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/support/ptc_builders.h"
#include "tests/support/hang_guard.h"

namespace {

// EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a result
// cannot do. After a failed write the caller therefore still gets a string, made of whatever bytes
// there are.
std::string PtcBytes(const cPtcEmitter& emitter)
{
    cPtcFile file;
    file.m_emitters = {emitter};
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WritePtcFile(file, bytes, nullptr));
    return std::string(bytes.begin(), bytes.end());
}

// "spark.ptc": "Spark", 2 s, one birth per tick, textured "Spark.PNG"; "late.ptc": visible from
// 500 ms. Both loose files of the scene folder, read through the "ptc" extension.
class MagicEmitterObjectTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for again
        // before anything is registered or written.
        if (IsSkipped())
            return;
        RegisterMagicTypes();
        cPtcEmitter spark = ptc_builders::StillEmitter("Spark", 2000, 100.0f, 5000.0f);
        spark.m_types[0].m_texture = "Spark.PNG";
        m_dir.WriteFile("scenes/spark.ptc", PtcBytes(spark));
        cPtcEmitter late = ptc_builders::StillEmitter("Late", 2000, 100.0f, 5000.0f);
        late.m_visibleFrom = 500;
        m_dir.WriteFile("scenes/late.ptc", PtcBytes(late));
    }
    void TearDown() override
    {
        // The scene goes before the mounted folder that holds its ptc resources.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        cSceneTest::TearDown();
    }
    // Casts by reference, so an object that is no cMagicEmitter throws std::bad_cast and fails the
    // test instead of giving a null to follow.
    static MagicEmitterRender& Render(cGameObject* object)
    {
        return dynamic_cast<cMagicEmitter&>(*object).GetMagicRender();
    }
    static bool Collected(cGameObject* object)
    {
        std::vector<cRenderItem> items;
        cCamera* camera = nullptr;
        object->CollectDrawItems(items, camera);
        // The collection brings in children too, so a filled list says nothing about the object
        // itself; only an item of its own counts.
        return std::any_of(items.begin(), items.end(), [&](const cRenderItem& item) { return item.object == object; });
    }
};

TEST_F(MagicEmitterObjectTest, TheTypesAreRegisteredAndTheLockOutlivesTheScene)
{
    cObjectManager* manager = GetObjectManager();
    const int index = manager->FindTypeIndex("magic_emitter");
    ASSERT_GE(index, 0);
    // Made without a parent, so no tree owns it and the unique_ptr has to.
    std::unique_ptr<cGameObject> object(manager->CreateByTypeIndex(index, "fx", nullptr));
    ASSERT_NE(dynamic_cast<cMagicEmitter*>(object.get()), nullptr);
    EXPECT_STREQ(object->GetType(), "magic_emitter");
    std::unique_ptr<cResource> ptc(GetResourceManager()->CreateResourceForAlias("ptc", "loose", cResourceLocation()));
    ASSERT_NE(dynamic_cast<MagicEmitterResource*>(ptc.get()), nullptr);
    EXPECT_STREQ(ptc->GetTypeName(), "ptc");

    // The object manager goes directly before the lock.
    const std::list<SingletoneBase*> entries = SingletoneBase::Entries();
    const auto at = std::find(entries.begin(), entries.end(), static_cast<SingletoneBase*>(manager));
    ASSERT_NE(at, entries.end());
    EXPECT_EQ(*std::next(at), static_cast<SingletoneBase*>(GetMagicLock()));
    // An emitter of the scene is deleted by the sweep while the lock still lives.
    auto* emitter = new cMagicEmitter("fx", manager->GetRoot());
    // Starts false, so the test also fails if "on_delete" never runs.
    bool lockAlive = false;
    struct cWatch {
        bool* alive;
        void OnDelete(cGameObject*) { *alive = cMagicLock::IsCreated(); }
    } watch{&lockAlive};
    emitter->SetEventHandler("on_delete", MakeCallback(&watch, &cWatch::OnDelete));
    // Both were made outside the scene. They are let go before DestroyAll, since the unique_ptrs
    // would otherwise delete them at the end of the test, after the singletons.
    object.reset();
    ptc.reset();
    SingletoneBase::DestroyAll();
    EXPECT_TRUE(lockAlive);
}

TEST_F(MagicEmitterObjectTest, ABuiltEmitterDuplicatesThePtcsEmitterAndReadsSimOverParent)
{
    Open();
    // The four values tell "0" from nothing: "0" turns ancestor mode on with a count of 0 and "2"
    // with a count of 2, while an empty attribute counts like a missing one and leaves the mode
    // off.
    WriteScene("fx", "<m><object name=\"fx\"><magic_emitter name=\"zero\" emitter=\"spark\" shader=\"glow\" "
                     "sim_over_parent=\"0\"/><magic_emitter name=\"two\" emitter=\"spark\" sim_over_parent=\"2\"/>"
                     "<magic_emitter name=\"empty\" emitter=\"spark\" sim_over_parent=\"\"/>"
                     "<magic_emitter name=\"absent\" emitter=\"spark\"/></object></m>");
    cGameObject* fx = Build("fx");
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->GetChildren().size(), 4u);
    MagicEmitterResource* spark = FindPtc("spark");
    ASSERT_NE(spark, nullptr);
    for (const auto& child : fx->GetChildren()) {
        SCOPED_TRACE(child->GetName());
        EXPECT_STREQ(child->GetType(), "magic_emitter");
        MagicEmitterRender& render = Render(child.get());
        EXPECT_NE(render.GetKitEmitter(), 0u);
        // A handle other than the resource's own shows that the object does not play the
        // resource's emitter itself.
        EXPECT_NE(render.GetKitEmitter(), spark->FindEmitter(""));
        EXPECT_EQ(render.GetAnimationName(), "spark");
        EXPECT_EQ(child->GetRenderObject(), &render);
    }
    EXPECT_TRUE(Render(fx->FindChild("zero")).IsAncestorMode());
    EXPECT_EQ(Render(fx->FindChild("zero")).GetAncestorCount(), 0);
    EXPECT_TRUE(Render(fx->FindChild("two")).IsAncestorMode());
    EXPECT_EQ(Render(fx->FindChild("two")).GetAncestorCount(), 2);
    EXPECT_FALSE(Render(fx->FindChild("empty")).IsAncestorMode());
    EXPECT_FALSE(Render(fx->FindChild("absent")).IsAncestorMode());
    // The fixture writes no file for "Spark.PNG", so this line is expected in the log; the checks
    // above show that the emitters are made all the same.
    EXPECT_TRUE(Logged("magic texture loading failed spark"));
    ReleaseResource(spark);
}

TEST_F(MagicEmitterObjectTest, TheObjectIsDrawnOnlyWhileActiveAndInsideItsInterval)
{
    Open();
    WriteScene("mount", "<m><object name=\"o\"/></m>");
    cObjectManager* manager = GetObjectManager();
    auto* spark = new cMagicEmitter("spark", manager->GetRoot());
    auto* late = new cMagicEmitter("late", manager->GetRoot());
    auto* child = new cGameObject("child", spark);
    // No render object is set on the child. The force flag gets it an item anyway, which shows
    // that an idle emitter leaves out only itself.
    child->SetDrawFlag(cRenderOwner::kDrawForce, true);
    SetPropertyValue(spark->GetProperties(), "emitter", "spark");
    SetPropertyValue(late->GetProperties(), "emitter", "late");
    EXPECT_FALSE(Collected(spark));
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    spark->CollectDrawItems(items, camera);
    ASSERT_EQ(items.size(), 1u);  // its children still are
    EXPECT_EQ(items[0].object, child);

    spark->PlayAnimation("spark");
    late->PlayAnimation("late");
    EXPECT_TRUE(Collected(spark));
    EXPECT_FALSE(Collected(late));
    // The two steps of 0.25 s reach exactly 500 ms, the late file's m_visibleFrom. At 250 ms the
    // emitter is still left out; at 500 ms it is drawn, so the start of the interval belongs to
    // it.
    manager->Update(0.0f);
    manager->Update(0.25f);
    EXPECT_FALSE(Collected(late));
    manager->Update(0.25f);
    EXPECT_TRUE(Collected(late));
    spark->StopNamedAnimation("spark");
    EXPECT_FALSE(Collected(spark));
}

// Textures are registered but not loaded; the ptc files are loaded first by a loader thread
// while the main thread makes emitters of them, updates and draws them. The kit lock and the
// resource manager's lock are always taken in that order, so this ends.
TEST_F(MagicEmitterObjectTest, ALoaderThreadLoadsPtcFilesWhileEmittersAreMadeAndDrawn)
{
    Open();
    SetResourceTextureGetter(&cFakeTextureResource::TextureOf);
    std::vector<std::unique_ptr<cResource>> textures;
    constexpr int kFiles = 6;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "fx" + std::to_string(i);
        names.push_back(name);
        cPtcEmitter emitter = ptc_builders::StillEmitter("Fx" + std::to_string(i), 500, 200.0f, 300.0f);
        emitter.m_loop = true;
        emitter.m_types[0].m_size = {{0.0f, 0.002f}};  // a pixel or so under the default camera
        emitter.m_types[0].m_texture = "tex" + std::to_string(i) + ".png";
        m_dir.WriteFile("scenes/" + name + ".ptc", PtcBytes(emitter));
        textures.emplace_back(new cFakeTextureResource("tex" + std::to_string(i), cResourceLocation()));
        textures.back()->Register();
    }
    WriteScene("mount", "<m><object name=\"o\"/></m>");
    cObjectManager* manager = GetObjectManager();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // Twenty rounds over six files make 120 finds, each result given back before the next
        // find.
        for (int round = 0; round < 20; ++round)
            for (const std::string& name : names) {
                MagicEmitterResource* ptc = FindPtc(name);
                if (ptc != nullptr)
                    ReleaseResource(ptc);
            }
        done = true;
    });
    int frame = 0;
    // Both conditions count: a fast loader still leaves 30 frames to run, and a slow one is waited
    // for.
    WaitUntil([&] { return done && frame >= 30; }, "the loader's releases and 30 frames", [&] {
        auto* emitter = new cMagicEmitter("e" + std::to_string(frame), manager->GetRoot());
        // Goes round the files by remainder: frame 7 uses names[1], "fx1", which is also the name
        // its animation is played under.
        SetPropertyValue(emitter->GetProperties(), "emitter", names[frame % kFiles]);
        emitter->PlayAnimation("fx" + std::to_string(frame % kFiles));
        // Keeps the scene at twelve emitters, two per file. Frame 12 makes "e12" and marks "e0";
        // the update that follows deletes it and leaves "e1" to "e12". So emitters are also
        // deleted while the loader works.
        if (frame >= kFiles * 2)
            manager->GetRoot()->FindChild("e" + std::to_string(frame - kFiles * 2))->ScheduleDelete();
        manager->Update(0.016f);
        GetGraphics()->BeginFrame();
        manager->Render();
        GetGraphics()->EndFrame(nullptr);
        ++frame;
    });
    loader.join();
    int drawn = 0;
    // The root has other children, such as the default camera; the cast passes over them.
    for (const auto& child : manager->GetRoot()->GetChildren())
        if (auto* emitter = dynamic_cast<cMagicEmitter*>(child.get()))
            drawn += emitter->GetMagicRender().IsPlaying() ? 1 : 0;
    EXPECT_GT(drawn, 0);
    SingletoneBase::Destroy(manager);  // the emitters go before their textures
    // Registered by hand above, so they are taken out by hand before the vector deletes them.
    for (auto& texture : textures)
        texture->Unregister();
    // The getter is global and would otherwise keep pointing at the fake textures after this test.
    SetResourceTextureGetter(nullptr);
}

} // namespace
