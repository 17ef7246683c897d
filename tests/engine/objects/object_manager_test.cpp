/*
 * Tests the object manager: its catalogue of types, the queue that brings objects into the scene,
 * the input pass with its modal stack, updating and drawing. An object can be built without a
 * parent, also on a loader thread, and handed to AttachLater; a later Update attaches it and runs
 * its completion. Attach slots hold such requests back until they close, and form slots build a
 * form on a loader of their own. Queued objects belong to the queue and attached ones to their
 * parent, so destroying the manager deletes both kinds.
 */
#include "engine/objects/object_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/property_name_registry.h"
#include "engine/core/stream.h"
#include "engine/core/thread.h"
#include "engine/objects/form_slot.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_form.h"
#include "engine/render/graphics.h"
#include "engine/render/object_manager_host.h"
#include "engine/render/scene_resource.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

// Adds nothing to the scene fixture; it names the suite and gives InputPassTest its base.
class ObjectManagerTest : public cSceneTest {};

// ---- types ------------------------------------------------------------------------------------

TEST(ObjectManagerIds, BuiltInNamesHoldTheirIdsAndEarlierNamesKeepTheirs)
{
    // Interned before there is a manager, so plain counting would give this name one of the low
    // ids. The built-in names must still get 0 to 11, and this one must keep the id it has.
    const int32_t early = GetPropertyId("interned_before_the_manager");
    GetObjectManager();
    EXPECT_EQ(GetPropertyId("interned_before_the_manager"), early);
    const char* names[] = {"sort",   "visible", "opaque",    "light_rec",   "collision", "shader",
                           "filter", "model",   "intensive", "alpha_blend", "on_delete", "on_input"};
    // The position in the array is the id: "sort" is 0, "visible" 1, and so on up to "on_input" at
    // 11.
    for (int32_t id = 0; id < 12; ++id)
        EXPECT_EQ(GetPropertyId(names[id]), id) << names[id];
    // A plain TEST without a fixture, so it has to take down the singletons it brought to life.
    SingletoneBase::DestroyAll();
}

TEST_F(ObjectManagerTest, TheCatalogueHoldsEveryKeywordInItsOrder)
{
    cObjectManager* manager = GetObjectManager();
    const char* order[] = {
        "object",      "geometry",    "camera",      "camera_ex", "camera_screen", "button",        "api_button",
        "anim_button", "text",        "flash",       "slider",    "checkbox",      "render_target", "psystem",
        "editbox",     "button_text", "menu_item",   "emitter",   "clip_rect",     "sound_control", "target_object",
        "clear_z",     "radio",       "scene_light", "water2d",   "focus_group",   "subscene"};
    // The 27 keywords take the indices 0 to 26 in this order. The next test counts on "geometry"
    // at 1, "button" at 5 and 26 as the last.
    for (int index = 0; index < static_cast<int>(std::size(order)); ++index)
        EXPECT_EQ(manager->FindTypeIndex(order[index]), index) << order[index];
    // Without the shader pipeline these two stay unregistered.
    EXPECT_EQ(manager->FindTypeIndex("posteffect"), -1);
    EXPECT_EQ(manager->FindTypeIndex("motionblur"), -1);

    cGameObject* root = manager->GetRoot();
    // Makes each keyword of the list above once, so a slot that has a name but no working creator
    // shows up here. The root owns the objects, which is why none is deleted.
    for (const char* keyword :
         {"object", "geometry", "camera", "camera_ex", "camera_screen", "render_target", "psystem", "emitter",
          "clip_rect", "sound_control", "target_object", "clear_z", "scene_light", "water2d", "subscene", "button",
          "api_button", "anim_button", "text", "flash", "slider", "checkbox", "button_text", "menu_item", "radio",
          "focus_group", "editbox"}) {
        cGameObject* object = manager->CreateByTypeIndex(manager->FindTypeIndex(keyword), "x", root);
        ASSERT_NE(object, nullptr) << keyword;
        EXPECT_STREQ(object->GetType(), keyword);
        EXPECT_EQ(object->GetParent(), root);
    }
    // Names are compared with their case. The indices -1 and 27, just outside the two ends, give
    // null.
    EXPECT_EQ(manager->FindTypeIndex("Geometry"), -1);
    EXPECT_EQ(manager->CreateByTypeIndex(-1, "x", root), nullptr);
    EXPECT_EQ(manager->CreateByTypeIndex(static_cast<int>(std::size(order)), "x", root), nullptr);
}

// Answers GetType with a word that is not in the catalogue, so a test can tell which creator made
// an object.
class cLabelled : public cGameObject {
public:
    using cGameObject::cGameObject;
    const char* GetType() const override { return "labelled"; }
};

TEST_F(ObjectManagerTest, ALaterLibraryFillsASlotOrRegistersAgain)
{
    cObjectManager* manager = GetObjectManager();
    // Puts the new creator into the existing slot, so "button" keeps its index 5. A name without a
    // slot is refused further down.
    EXPECT_TRUE(manager->SetTypeCreator("button", &CreateObjectOfType<cLabelled>));
    EXPECT_EQ(manager->FindTypeIndex("button"), 5);
    // Without a parent the object belongs to the test, which deletes it.
    cGameObject* button = manager->CreateByTypeIndex(5, "b", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->GetType(), "labelled");
    delete button;
    EXPECT_FALSE(manager->SetTypeCreator("no_such_type", &CreateObjectOfType<cLabelled>));

    // Registering a known name adds a slot at the end instead of changing the old one. The lookup
    // by name then finds the new slot, while index 1 still makes a plain geometry.
    const int index = manager->RegisterType("geometry", &CreateObjectOfType<cLabelled>);
    EXPECT_EQ(manager->FindTypeIndex("geometry"), index);
    EXPECT_GT(index, 26);
    cGameObject* geometry = manager->CreateByTypeIndex(index, "g", nullptr);
    EXPECT_STREQ(geometry->GetType(), "labelled");
    delete geometry;
    // The older creator stays in its slot.
    cGameObject* old = manager->CreateByTypeIndex(1, "g", nullptr);
    EXPECT_STREQ(old->GetType(), "geometry");
    delete old;
}

TEST_F(ObjectManagerTest, SceneFilesLoadAsSceneResourcesAndPackInTheirLayout)
{
    WriteScene("room", "<m><object name=\"door\" sort=\"3\"/></m>");
    cResource* loose = FindSceneResource("room");
    ASSERT_NE(loose, nullptr);
    auto* scene = dynamic_cast<cSceneResource*>(loose);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->FindNode("room/door", nullptr), nullptr);
    // Released before the folder is unmounted, since this resource was read from it.
    ReleaseResource(loose);

    cMemoryStream pack;
    ASSERT_TRUE(GetResourceManager()->BuildResourceFile(Folder(), pack, 0));
    // With the folder unmounted, "room" can only come from the pack that is mounted further down.
    GetResourceManager()->RemoveResourceFile(Folder());
    // The folder was unmounted by hand, and the flag tells the fixture so.
    m_mounted = false;
    m_dir.WriteFile("room.pack", StreamBytes(pack));
    const std::string packPath = m_dir.EnginePath() + "\\room.pack";
    GetResourceManager()->AddResourceFile(packPath);
    cResource* packed = FindSceneResource("room");
    ASSERT_NE(packed, nullptr);
    auto* packedScene = dynamic_cast<cSceneResource*>(packed);
    ASSERT_NE(packedScene, nullptr);
    EXPECT_TRUE(packedScene->GetLocation().GetPath().empty());  // read from the pack's entry
    const cSceneNode* door = packedScene->FindNode("room/door", nullptr);
    ASSERT_NE(door, nullptr);
    // The node has a name and a sort, but only the sort counts among its properties, hence 1.
    EXPECT_EQ(door->PropertiesEnd() - door->PropertiesBegin(), 1);
    ReleaseResource(packed);
    GetResourceManager()->RemoveResourceFile(packPath);
    // A log without errors covers the whole way: loose loading, packing, unmounting and loading
    // from the pack.
    EXPECT_TRUE(ErrorTexts(m_log).empty());
}

TEST_F(ObjectManagerTest, TheManagerIsTheRenderLayersHostWhileItLives)
{
    cObjectManager* manager = GetObjectManager();
    // The fixture made no renderer: the one the manager made for itself outlives it.
    const std::list<SingletoneBase*> entries = SingletoneBase::Entries();
    // The front entry is the first to be destroyed, so the manager goes while the graphics are
    // still there.
    EXPECT_EQ(entries.front(), manager);
    EXPECT_NE(std::find(entries.begin(), entries.end(), GetGraphics()), entries.end());
    EXPECT_EQ(&GetObjectManagerHost(), manager);
    EXPECT_TRUE(GetObjectManagerHost().IsImmediateBinding());
    {
        // A scope puts back the value it found: off here, on inside the inner scope, off again
        // after it, and on once this one ends.
        cImmediateBindingScope off(false);
        EXPECT_FALSE(GetObjectManagerHost().IsImmediateBinding());
        // Another thread keeps its own switch.
        bool elsewhere = false;
        // The new thread reads true while this one is switched off, so the switch is kept per
        // thread and starts on. The join comes before the read, so the result is written by then.
        std::thread([&elsewhere] { elsewhere = GetObjectManagerHost().IsImmediateBinding(); }).join();
        EXPECT_TRUE(elsewhere);
        {
            cImmediateBindingScope on(true);
            EXPECT_TRUE(GetObjectManagerHost().IsImmediateBinding());
        }
        EXPECT_FALSE(GetObjectManagerHost().IsImmediateBinding());
    }
    EXPECT_TRUE(GetObjectManagerHost().IsImmediateBinding());
    // No light has been put into the scene, so there is none to enable.
    EXPECT_EQ(GetObjectManagerHost().EnableSceneLights(), 0);
    ASSERT_NE(manager->GetDefaultCamera(), nullptr);
    EXPECT_EQ(manager->GetDefaultCamera()->GetName(), "camera");
    EXPECT_EQ(manager->GetDefaultCamera()->GetParent(), manager->GetRoot());
    SingletoneBase::Destroy(manager);
    // The accessor returns a reference with or without a manager, so another host has to answer
    // now. The old pointer is compared, not followed.
    EXPECT_NE(&GetObjectManagerHost(), static_cast<cObjectManagerHost*>(manager));
}

// ---- the attach queue -------------------------------------------------------------------------

// Notes each completion with the object's name and parent, and queues or deletes on request.
struct cCompletions {
    // The parent is read inside the callback, so a line such as "done first under form" proves
    // that the object was attached before its completion ran. The line is noted before onDone,
    // which keeps whatever onDone adds behind it.
    void OnDone(cGameObject* object)
    {
        if (object == nullptr) {
            lines.push_back("done without object");
        } else {
            const cGameObject* parent = object->GetParent();
            lines.push_back("done " + object->GetName() + " under " + (parent != nullptr ? parent->GetName() : "none"));
        }
        if (onDone)
            onDone(object);
    }
    // The handler points at this struct, so the struct must outlive the requests queued with it.
    tEventHandler Handler() { return MakeCallback(this, &cCompletions::OnDone); }

    std::vector<std::string> lines;
    // Empty unless a test sets it; it then acts in the middle of a running batch.
    std::function<void(cGameObject*)> onDone;
};

TEST_F(ObjectManagerTest, QueuedObjectsEnterInOrderEachFollowedByItsCompletion)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* form = new cGameObject("form", manager->GetRoot());
    cCompletions completions;
    auto* first = new cGameObject("first", nullptr);
    auto* second = new cGameObject("second", nullptr);
    // Runs inside Update, between two requests of one batch. "second" must still be without a
    // parent: each object is attached and completed before the next one, not all attached first.
    completions.onDone = [&](cGameObject* object) {
        if (object == first) {
            completions.lines.push_back(std::string("second attached: ") + (second->GetParent() ? "yes" : "no"));
            // Queued from within the update, so it must wait for the next one. If it joined the
            // running batch, a completion that keeps queuing could stop Update from ever
            // returning.
            manager->AttachLater(new cGameObject("third", nullptr), form, completions.Handler());
        }
    };
    manager->AttachLater(first, form, completions.Handler());
    manager->AttachLater(second, manager->GetRoot(), completions.Handler());
    // A request without an object attaches nothing and just runs its completion when its turn
    // comes.
    manager->AttachLater(nullptr, nullptr, completions.Handler());
    manager->AttachLater(new cGameObject("silent", nullptr), form, tEventHandler());
    // AttachLater attaches nothing itself, not even when called on the main thread.
    EXPECT_EQ(first->GetParent(), nullptr);

    manager->Update(0.0f);
    EXPECT_EQ(completions.lines,
              (std::vector<std::string>{"done first under form", "second attached: no", "done second under root",
                                        "done without object"}));
    // "silent" was queued without a handler and leaves no line, so the tree itself is asked.
    EXPECT_NE(form->FindChild("silent"), nullptr);
    EXPECT_EQ(form->FindChild("third"), nullptr);  // queued by a completion: the next update
    completions.lines.clear();
    manager->Update(0.0f);
    EXPECT_EQ(completions.lines, std::vector<std::string>{"done third under form"});
}

TEST_F(ObjectManagerTest, ObjectsAndParentsDyingWhileQueuedTakeTheirRequestsWithThem)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* root = manager->GetRoot();
    cCompletions completions;
    cEventRecorder deletions;

    auto* gone = new cGameObject("gone", nullptr);
    gone->SetEventHandler("on_delete", deletions.Delete());
    manager->AttachLater(gone, root, completions.Handler());
    // Deleting a queued object withdraws its request: the update neither attaches it nor runs its
    // completion.
    delete gone;

    // A new parent deleted before the update, and one deleted by an earlier completion of the
    // same batch: their queued children are deleted with them, their completions never run.
    auto* parent = new cGameObject("parent", root);
    auto* orphan = new cGameObject("orphan", nullptr);
    orphan->SetEventHandler("on_delete", deletions.Delete());
    manager->AttachLater(orphan, parent, completions.Handler());
    auto* doomed = new cGameObject("doomed", root);
    auto* late = new cGameObject("late", nullptr);
    late->SetEventHandler("on_delete", deletions.Delete());
    cGameObject* killer = new cGameObject("killer", nullptr);
    // Deletes the parent that the next request of the running batch waits for. Update therefore
    // cannot go by what the queue held when the batch began; it has to notice that "late" lost its
    // parent in between.
    completions.onDone = [&](cGameObject* object) {
        if (object == killer)
            delete doomed;
    };
    manager->AttachLater(killer, root, completions.Handler());
    manager->AttachLater(late, doomed, completions.Handler());
    // Stands behind the dropped request and must still be attached: a request that dies does not
    // end the batch.
    manager->AttachLater(new cGameObject("kept", nullptr), root, completions.Handler());
    delete parent;
    // Checked before the update: "orphan" goes at the moment its parent is deleted, not with the
    // next batch.
    EXPECT_EQ(deletions.lines, (std::vector<std::string>{"on_delete gone", "on_delete orphan"}));

    manager->Update(0.0f);
    EXPECT_EQ(deletions.lines, (std::vector<std::string>{"on_delete gone", "on_delete orphan", "on_delete late"}));
    EXPECT_EQ(completions.lines, (std::vector<std::string>{"done killer under root", "done kept under root"}));
}

TEST_F(ObjectManagerTest, AnOrphansOnDeleteMayQueueAgain)
{
    cObjectManager* manager = GetObjectManager();
    cCompletions completions;
    auto* parent = new cGameObject("parent", manager->GetRoot());
    auto* orphan = new cGameObject("orphan", nullptr);
    struct cSlot {
        cCompletions* completions;
        // Runs while the orphan's own request is being dropped, so AttachLater is entered in the
        // middle of that work. The new request must survive it, and the next update must run its
        // completion.
        void OnDelete(cGameObject*) { GetObjectManager()->AttachLater(nullptr, nullptr, completions->Handler()); }
    } slot{&completions};
    orphan->SetEventHandler("on_delete", MakeCallback(&slot, &cSlot::OnDelete));
    manager->AttachLater(orphan, parent, completions.Handler());
    delete parent;
    manager->Update(0.0f);
    EXPECT_EQ(completions.lines, std::vector<std::string>{"done without object"});
}

TEST_F(ObjectManagerTest, TheManagersDestructionDeletesQueuedObjects)
{
    cObjectManager* manager = GetObjectManager();
    cEventRecorder deletions;
    auto* parent = new cGameObject("parent", nullptr);
    parent->SetEventHandler("on_delete", deletions.Delete());
    auto* child = new cGameObject("child", nullptr);
    child->SetEventHandler("on_delete", deletions.Delete());
    manager->AttachLater(parent, manager->GetRoot(), tEventHandler());
    // The parent named here is itself still queued: a child may wait for an object that is not in
    // the scene yet.
    manager->AttachLater(child, parent, tEventHandler());
    cGameObject* inTree = new cGameObject("in tree", manager->GetRoot());
    inTree->SetEventHandler("on_delete", deletions.Delete());
    // Queued while the scene goes: nothing would carry the request out, so it goes at once.
    struct cLateQueuer {
        cEventRecorder* deletions;
        void OnDelete(cGameObject*)
        {
            auto* late = new cGameObject("late", nullptr);
            late->SetEventHandler("on_delete", deletions->Delete());
            GetObjectManager()->AttachLater(late, GetObjectManager()->GetRoot(), tEventHandler());
        }
    } queuer{&deletions};
    // Made after "in tree" and so deleted before it, as children go last first. It notes no line
    // of its own; the "late" object that its handler queues leaves one in its place, between
    // "parent" and "in tree".
    new cGameObject("queuer", manager->GetRoot());
    manager->GetRoot()->FindChild("queuer")->SetEventHandler("on_delete",
                                                             MakeCallback(&queuer, &cLateQueuer::OnDelete));
    SingletoneBase::Destroy(manager);
    // Newest first, then the scene (its children last first); LeakSanitizer checks that nothing
    // stayed behind.
    EXPECT_EQ(deletions.lines,
              (std::vector<std::string>{"on_delete child", "on_delete parent", "on_delete late", "on_delete in tree"}));
}

// A slot holds what its thread queues until it closes, then hands it over in order; what dies
// meanwhile takes its requests along, as in the queue.
TEST_F(ObjectManagerTest, ASlotsRequestsJoinTheQueueTogetherWhenItCloses)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* root = manager->GetRoot();
    cCompletions completions;
    cEventRecorder deletions;
    auto* before = new cGameObject("before", nullptr);
    // Queued before the slot opens, so it is in the manager's queue already, and the update inside
    // the block attaches it alone.
    manager->AttachLater(before, root, completions.Handler());
    auto* parent = new cGameObject("parent", root);
    auto* form = new cGameObject("form", nullptr);
    {
        cAttachSlotScope slot;
        auto* window = new cGameObject("window", nullptr);
        // Waits for "form", which is queued after it. The hand-over keeps that order, so the
        // window is attached to a form still outside the scene and then enters along with it.
        manager->AttachLater(window, form, completions.Handler());
        auto* orphan = new cGameObject("orphan", nullptr);
        orphan->SetEventHandler("on_delete", deletions.Delete());
        manager->AttachLater(orphan, parent, completions.Handler());
        {
            cAttachSlotScope inner;  // hands over nothing of its own
            // Lands with the outer slot. If closing the inner scope handed it over, the update
            // below would already attach the form.
            manager->AttachLater(form, root, completions.Handler());
        }
        manager->Update(0.0f);
        EXPECT_EQ(completions.lines, std::vector<std::string>{"done before under root"});
        EXPECT_EQ(form->GetParent(), nullptr);
        EXPECT_EQ(window->GetParent(), nullptr);
        // Requests held in a slot follow deletions just like queued ones: the orphan goes now,
        // with the slot still open.
        delete parent;
        EXPECT_EQ(deletions.lines, std::vector<std::string>{"on_delete orphan"});
        completions.lines.clear();
    }
    // Queued after the slot has closed, so its completion comes behind those the slot handed over.
    manager->AttachLater(nullptr, nullptr, completions.Handler());
    manager->Update(0.0f);
    EXPECT_EQ(completions.lines, (std::vector<std::string>{"done window under form", "done form under root",
                                                           "done without object"}));
}

// A form whose constructor queues a window under itself, built by a form slot's loader while
// the main thread runs updates: nothing the build queued is attached until the build has
// returned, so the constructor still finds the form without its window.
TEST_F(ObjectManagerTest, WhatALoaderQueuesWhileBuildingWaitsUntilTheBuildHasReturned)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* camera = manager->GetDefaultCamera();
    cEvent queued(false, false);
    cEvent updated(false, false);
    // Starts true, so only a build that really made the check can turn it false.
    bool attachedDuringBuild = true;
    // Runs on the loader's thread. The two events put the threads in order: the window is queued,
    // the main thread runs one update, then the form is searched for the window and returned.
    // Without them the update could fall outside the build, and the test would prove nothing.
    cFormSlot slot("made", camera, [&](const std::string& name) -> cGameForm* {
        auto* form = new cGameForm(name, nullptr);
        GetObjectManager()->AttachLater(new cGameObject("window", nullptr), form, tEventHandler());
        queued.Set();
        updated.Wait(kWaitInfinite);
        attachedDuringBuild = form->FindChild("window") != nullptr;
        return form;
    });
    slot.Open();
    // The wait has a limit, so a loader that never gets this far fails the test instead of hanging
    // it.
    ASSERT_EQ(queued.Wait(kHangMilliseconds), kWaitSignaled) << "the loader did not queue its window";
    manager->Update(0.0f);
    updated.Set();
    // However long the loader takes on the machine.
    WaitUntil([&slot] { return slot.GetForm() != nullptr; }, "the loader's form in the slot", [manager] {
        std::this_thread::yield();
        manager->Update(0.0f);
    });
    cGameForm* form = slot.GetForm();
    ASSERT_NE(form, nullptr);
    // Read only once the form has reached the slot, when the builder has long written it.
    EXPECT_FALSE(attachedDuringBuild);
    EXPECT_EQ(form->GetParent(), camera);
    EXPECT_NE(form->FindChild("window"), nullptr);
}

// A slot's loader holds work from its making, before its thread has run, until the main thread
// has taken its form: after the thread has ended the form still waits in the queue.
TEST_F(ObjectManagerTest, ALoaderIsBusyFromItsMakingUntilItsFormIsAttached)
{
    cObjectManager* manager = GetObjectManager();
    cEvent release(false, false);
    cFormSlot slot("made", manager->GetDefaultCamera(), [&release](const std::string& name) -> cGameForm* {
        // Holds the build back until the test has seen the loader busy. The limit lets the thread
        // end even if the test stops before the release.
        release.Wait(kHangMilliseconds);
        return new cGameForm(name, nullptr);
    });
    slot.Open();
    cThread* loader = nullptr;
    // The loader is not asked from the slot but picked by its type from the list of live threads.
    for (cThread* thread : cThread::LiveThreads())
        if (dynamic_cast<cScreenLoader*>(thread) != nullptr)
            loader = thread;
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->IsBusy());
    release.Set();
    // The thread's own part of the work: over once its loop has ended.
    ASSERT_TRUE(WaitUntil([loader] { return !loader->cThread::IsBusy(); }, "the loader's thread ended"));
    // The wait above calls cThread's own IsBusy, past the override, and sees the thread ended. The
    // plain call still says busy, because the form is built but not yet attached.
    EXPECT_TRUE(loader->IsBusy());
    EXPECT_EQ(slot.GetForm(), nullptr);
    // Attaches the form, which fills the slot and takes the loader off the list; the loader
    // pointer is not used after this.
    manager->Update(0.0f);
    EXPECT_NE(slot.GetForm(), nullptr);
    for (cThread* thread : cThread::LiveThreads())
        EXPECT_EQ(dynamic_cast<cScreenLoader*>(thread), nullptr) << "the loader is still listed";
}

// ---- the input pass ---------------------------------------------------------------------------

class InputPassTest : public ObjectManagerTest {
protected:
    void SetUp() override
    {
        ObjectManagerTest::SetUp();
        if (IsSkipped())
            return;
        // root > {first > first_child, second > second_child, after}
        cGameObject* root = GetObjectManager()->GetRoot();
        // All five probes write into one journal, so their lines show the order of the calls
        // across objects. The tree owns them, and the fixture keeps plain pointers.
        m_first = new cProbe("first", root, &m_journal);
        new cProbe("first_child", m_first, &m_journal);
        m_second = new cProbe("second", root, &m_journal);
        new cProbe("second_child", m_second, &m_journal);
        m_after = new cProbe("after", root, &m_journal);
    }
    // Starts from an empty journal and returns a copy, so a result holds one pass and stays
    // unchanged by the next.
    std::vector<std::string> Pass()
    {
        m_journal.clear();
        GetObjectManager()->DispatchInput();
        return m_journal;
    }

    cProbe* m_first = nullptr;
    cProbe* m_second = nullptr;
    cProbe* m_after = nullptr;
};

TEST_F(InputPassTest, OnlyTheTopModalSubtreeGetsInput)
{
    // Without a modal object the pass goes depth first, and a probe gets its "begin" directly
    // followed by its "input": five probes, ten lines.
    EXPECT_EQ(Pass(),
              (std::vector<std::string>{"begin first", "input first", "begin first_child", "input first_child",
                                        "begin second", "input second", "begin second_child", "input second_child",
                                        "begin after", "input after"}));
    // Both are modal, and the one set last is on top. "begin" still reaches all five probes, but
    // "input" only "second" and its child: seven lines.
    m_first->SetModal(true);
    m_second->SetModal(true);
    const std::vector<std::string> secondOnTop = {"begin first",  "begin first_child",  "begin second",
                                                  "input second", "begin second_child", "input second_child",
                                                  "begin after"};
    EXPECT_EQ(Pass(), secondOnTop);
    // Taking the flag from the top gives the input to the modal object below it, "first", and not
    // to the whole scene.
    m_second->SetModal(false);
    EXPECT_EQ(Pass(),
              (std::vector<std::string>{"begin first", "input first", "begin first_child", "input first_child",
                                        "begin second", "begin second_child", "begin after"}));
    // Set twice on purpose: the second call must not push the object again, so the stack holds two
    // entries and not three.
    m_second->SetModal(true);
    m_second->SetModal(true);
    EXPECT_EQ(GetObjectManager()->GetModalStack(), (std::vector<cGameObject*>{m_first, m_second}));
    EXPECT_EQ(Pass(), secondOnTop);
}

TEST_F(InputPassTest, ATakenClickEndsThePassForEveryLaterObject)
{
    // Acts on "first_child", the second probe in the pass. Once it stops the input, the three
    // probes behind it do not even get "begin", which leaves four lines.
    static_cast<cProbe*>(m_first->FindChild("first_child"))->m_onInput = [](cProbe*) {
        GetObjectManager()->SetInputStopped(true);
    };
    EXPECT_EQ(Pass(),
              (std::vector<std::string>{"begin first", "input first", "begin first_child", "input first_child"}));
    // Cleared at the start of the next pass.
    static_cast<cProbe*>(m_first->FindChild("first_child"))->m_onInput = nullptr;
    EXPECT_EQ(Pass().size(), 10u);
}

TEST_F(InputPassTest, AHiddenOrDetachedTopGivesTheInputBackButADisabledOneStillBlocks)
{
    m_first->SetModal(true);
    m_second->SetModal(true);
    // Brings the in-tree visibility up to date while everything still shows, so the next check can
    // tell whether the object's own flag is looked at as well.
    GetObjectManager()->Update(0.0f);
    // Hidden by a script in this frame: its in-tree flag is still set, its own is not.
    m_second->SetVisible(false);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), m_first);
    // The hidden "second" and its child get no line at all. "after" gets only "begin", because
    // "first" is now the modal top.
    EXPECT_EQ(Pass(),
              (std::vector<std::string>{"begin first", "input first", "begin first_child", "input first_child",
                                        "begin after"}));
    EXPECT_EQ(GetObjectManager()->GetModalStack().size(), 2u);  // the stack stays

    // Hidden through its parent.
    m_second->SetVisible(true);
    m_first->SetVisible(false);
    // "second" is visible itself but now sits under the hidden "first". No modal object is left in
    // view, so the pass runs as if there were none and "after" gets its input.
    m_second->SetParent(m_first, false);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), nullptr);
    EXPECT_EQ(Pass(), (std::vector<std::string>{"begin after", "input after"}));

    // Detached: not in the scene, so not the top.
    m_first->SetVisible(true);
    m_second->SetParent(nullptr, false);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), m_first);
    // Back under the root, it is the modal top again, which the last part needs.
    m_second->SetParent(GetObjectManager()->GetRoot(), false);

    // Disabled: it gets nothing, and nobody else gets input either.
    m_second->SetEnabled(false);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), m_second);
    // Unlike a hidden object, a disabled one stays on top. It and its child get no line, and the
    // others get "begin" without "input".
    EXPECT_EQ(Pass(), (std::vector<std::string>{"begin first", "begin first_child", "begin after"}));
}

// ---- update and drawing ------------------------------------------------------------------------

TEST_F(ObjectManagerTest, UpdateRunsTheTreeAndRenderDrawsItThroughTheDefaultCamera)
{
    Open();
    cObjectManager* manager = GetObjectManager();
    // Sits under the default camera, so that what it holds is drawn through that camera.
    cGameObject* holder = new cProbe("holder", manager->GetDefaultCamera(), &m_journal);
    cGameObject* drawn = new cGameObject("drawn", holder);
    std::vector<cDrawSight> sights;
    cRecordingRenderObject renderObject("drawn", sights);
    drawn->SetRenderObject(&renderObject);
    auto* pending = new cGameObject("pending", holder);
    pending->ScheduleDelete();
    holder->SetVisible(false);
    manager->Update(0.0f);
    // The update does not run a hidden probe, so the journal stays empty.
    EXPECT_TRUE(m_journal.empty());
    EXPECT_FALSE(drawn->IsVisibleInTree());
    holder->SetVisible(true);
    manager->Update(0.0f);
    // One line for two updates: only the second ran the holder. By then the child marked for
    // deletion is gone too.
    EXPECT_EQ(m_journal, std::vector<std::string>{"update holder"});
    EXPECT_EQ(holder->FindChild("pending"), nullptr);

    GetGraphics()->BeginFrame();
    manager->Render();
    ASSERT_EQ(sights.size(), 1u);
    // Compares addresses, so the drawing must have used this very camera and not one that is
    // merely like it.
    EXPECT_EQ(sights[0].camera, &manager->GetDefaultCamera()->GetCamera());
    sights.clear();
    std::vector<cRenderItem> items;
    // Draws the holder's part alone and leaves the collected items with the caller. There is one
    // item, for "drawn"; the holder has no render object set and adds none.
    manager->RenderSubtree(holder, items, nullptr);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(sights.size(), 1u);
    // The render object lives on this function's stack, while "drawn" stays in the scene until the
    // fixture takes it down, so the pointer must be cleared first.
    drawn->SetRenderObject(nullptr);
}

// ---- a loader thread ----------------------------------------------------------------------------

// The thread builds and queues while the main thread runs frames; ThreadSanitizer checks the
// hand-over (build with -DCURIO_SANITIZE=thread).
TEST_F(ObjectManagerTest, ALoaderThreadBuildsAndQueuesWhileThePassesRun)
{
    Open();
    WriteScene("screen",
               "<m><object name=\"screen\" sort=\"2\"><camera_ex name=\"view\" znear=\"2\"/>"
               "<geometry name=\"picture\"/><camera name=\"flat\" offset=\"1 0 0 0 1 0 0 0 1 1 2 3\">"
               "<object name=\"inside\"/></camera><water2d name=\"pond\"/></object></m>");
    const cSceneNode* root = Root("screen");
    ASSERT_NE(root, nullptr);
    const cSceneNode* node = &root->GetChild(0);
    cObjectManager* manager = GetObjectManager();
    cGameObject* target = manager->GetDefaultCamera();
    constexpr int kForms = 20;
    cCompletions completions;  // run on the main thread, inside Update
    std::thread loader([&] {
        // Built without a parent, so the loader changes nothing in the live scene; attaching is
        // left to Update on the main thread.
        for (int i = 0; i < kForms; ++i)
            manager->AttachLater(CreateObjectFromNode(node, nullptr), target, completions.Handler());
    });
    // However long the loader takes on the machine.
    WaitUntil([&completions] { return completions.lines.size() >= static_cast<size_t>(kForms); },
              "the " + std::to_string(kForms) + " attaches completed",
              [manager] {
                  // Each turn is a whole frame of input, update and drawing, so requests can
                  // arrive during any of the three.
                  manager->DispatchInput();
                  manager->Update(0.01f);
                  GetGraphics()->BeginFrame();
                  manager->Render();
                  GetGraphics()->EndFrame(nullptr);
              },
              [&completions] { return std::to_string(completions.lines.size()) + " completed"; });
    loader.join();
    // The wait ends at twenty or more; this makes sure that no completion ran twice.
    EXPECT_EQ(completions.lines.size(), static_cast<size_t>(kForms));
    std::vector<cGameObject*> screens;
    target->CollectChildren(screens, "screen");
    ASSERT_EQ(screens.size(), static_cast<size_t>(kForms));
    // Loaded last, moved to the front last.
    EXPECT_EQ(screens[0]->GetChildren()[0]->GetName(), "flat");
    // The file lists "view" before "flat". Each camera moves to the front as it is loaded, so
    // "view" is first for a while and then pushed to second place by "flat".
    EXPECT_EQ(screens[0]->GetChildren()[1]->GetName(), "view");
}

}  // namespace
