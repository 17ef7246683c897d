/*
 * Exercises how a tree of game objects draws: which objects yield render items, how the items
 * sort, which camera they carry, and how the pointer ray and the update, preload and draw passes
 * travel through the tree. Tests without a device mostly go through Collect, which runs
 * UpdateEffectiveFlags before CollectDrawItems because world matrices and colours are brought up
 * to date by that pass. Objects made with new belong to the parent given to them, so the fixture's
 * root frees them. The device tests add a real view for culling and a picture for outlines.
 */
#include "engine/objects/game_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/render_list.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

// A camera object: what it and the objects collected after it draw goes through its camera.
class cCameraProbe : public cGameObject {
public:
    using cGameObject::cGameObject;
    // The camera pointer is shared by the whole walk and set here before the base call, so this
    // object's own item and its children see it. Nothing puts the former camera back, which is why
    // later siblings inherit it too.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override
    {
        camera = &m_camera;
        cGameObject::CollectDrawItems(items, camera);
    }
    cCamera m_camera;
};

class DrawShareTest : public cObjectTest {
protected:
    // A forced object at world z, with own alpha and draw flags.
    cGameObject* Add(const std::string& name, cGameObject* parent, float z = 0.0f, float alpha = 1.0f)
    {
        auto* o = new cGameObject(name, parent);
        o->SetDrawFlag(cRenderOwner::kDrawForce, true);
        o->GetTransform().m_localMatrix.MakeTranslation({0, 0, z});
        // The matrix was written straight into the node, so the flag must be raised by hand for
        // the next pass to recompute the world matrix.
        o->GetTransform().m_worldDirty = true;
        o->GetTransform().m_color[3] = alpha;
        o->GetTransform().m_colorDirty = true;
        return o;
    }
    // Returns names in walk order, or in drawing order when sorted is true. The items stay in
    // m_items for tests to inspect; std::sort is not stable, so items that compare equal would
    // come out in no fixed order.
    std::vector<std::string> Collect(cGameObject* root, bool sorted = false)
    {
        root->UpdateEffectiveFlags(false, false);
        m_items.clear();
        cCamera* camera = nullptr;
        root->CollectDrawItems(m_items, camera);
        if (sorted)
            std::sort(m_items.begin(), m_items.end(), cRenderList::DrawsBefore);
        std::vector<std::string> names;
        for (const cRenderItem& item : m_items)
            names.push_back(static_cast<cGameObject*>(item.object)->GetName());
        return names;
    }

    cGameObject m_root{"root", nullptr};
    std::vector<cRenderItem> m_items;
};

// Sort decides first, so "first" at -1 leads and "later" at 2 ends although its z is 100. Within
// sort 0 the opaque pair comes as z 3 then 0.5, followed by the others at z 9, 5 and 1.
TEST_F(DrawShareTest, ItemsSortBySortThenOpaqueThenFartherZ)
{
    struct cCase {
        const char* name;
        int32_t sort;
        bool opaque;
        float alpha;
        float z;
    };
    const cCase cases[] = {
        {"near", 0, false, 1.0f, 1.0f},     {"far", 0, false, 1.0f, 9.0f},      {"solid", 0, true, 1.0f, 0.5f},
        {"almost", 0, true, 0.99f, 5.0f},   {"later", 2, true, 1.0f, 100.0f},   {"first", -1, false, 1.0f, -4.0f},
        {"solid far", 0, true, 1.0f, 3.0f},
    };
    for (const cCase& c : cases) {
        cGameObject* o = Add(c.name, &m_root, c.z, c.alpha);
        o->SetSort(c.sort);
        if (c.opaque)
            SetPropertyValue(o->GetProperties(), "opaque", "true");
    }
    EXPECT_EQ(Collect(&m_root, true),
              (std::vector<std::string>{"first", "solid far", "solid", "far", "almost", "near", "later"}));
    // "almost" asks to be opaque, but its alpha of 0.99 keeps it among the transparent items, so
    // its flags stay 0.
    for (const cRenderItem& item : m_items) {
        const std::string name = static_cast<cGameObject*>(item.object)->GetName();
        EXPECT_EQ(item.flags != 0, name == "solid" || name == "solid far" || name == "later") << name;
    }
}

TEST_F(DrawShareTest, TransparencyAndTheHiddenFlagPruneSubtrees)
{
    cGameObject* clear = Add("clear", &m_root, 0.0f, 0.0f);
    // An own alpha of 1 does not help: the parent's 0 carries down into the world colour.
    Add("under clear", clear);
    cGameObject* hidden = Add("hidden", &m_root);
    hidden->SetDrawFlag(cRenderOwner::kDrawHidden, true);
    Add("under hidden", hidden);
    cGameObject* invisible = Add("invisible", &m_root);
    invisible->SetVisible(false);
    new cGameObject("plain", &m_root);  // nothing draws it
    EXPECT_TRUE(Collect(&m_root).empty());

    // Draw mode 2 keeps a transparent object; its children, as transparent, stay out on their own.
    clear->SetDrawMode(2);
    EXPECT_EQ(Collect(&m_root), std::vector<std::string>{"clear"});
    clear->FindChild("under clear")->SetDrawMode(1);
    EXPECT_EQ(Collect(&m_root), (std::vector<std::string>{"clear", "under clear"}));
}

TEST_F(DrawShareTest, ACameraReachesTheItemsCollectedAfterIt)
{
    cGameObject* before = Add("before", &m_root);
    auto* camera = new cCameraProbe("camera", &m_root);
    Add("inside", camera);
    Add("after", &m_root);
    Collect(&m_root);
    ASSERT_EQ(m_items.size(), 3u);
    EXPECT_EQ(m_items[0].object, before);
    EXPECT_EQ(m_items[0].camera, nullptr);
    EXPECT_EQ(m_items[1].camera, &camera->m_camera);
    EXPECT_EQ(m_items[2].camera, &camera->m_camera);
}

// With scale 2 and offset (10, 20, 0), the origin (14, 24, -10) becomes (2, 2, -5). The direction
// is scaled but not offset, so its length drops from 100 to 50 and is not normalised.
TEST_F(DrawShareTest, ThePointerRayIsTakenIntoLocalSpace)
{
    cGameObject* scaled = new cGameObject("scaled", &m_root);
    scaled->GetTransform().m_localMatrix.MakeScaleTranslation({10, 20, 0}, {2, 2, 2});
    scaled->GetTransform().m_worldDirty = true;
    m_root.UpdateEffectiveFlags(false, false);
    GetObjectManager()->SetPointerRay({{14, 24, -10}, {0, 0, 100}});
    const cRay ray = scaled->GetPointerRay();
    EXPECT_NEAR(ray.m_origin.x, 2.0f, 1e-5f);
    EXPECT_NEAR(ray.m_origin.y, 2.0f, 1e-5f);
    EXPECT_NEAR(ray.m_origin.z, -5.0f, 1e-5f);
    EXPECT_NEAR(ray.m_direction.z, 50.0f, 1e-4f);
    EXPECT_NEAR(ray.m_direction.x, 0.0f, 1e-5f);
}

TEST_F(DrawShareTest, ThePointerIsOverAnObjectThroughItsVisibleEnabledChildren)
{
    cCollisionPart square;
    square.kind = cCollisionPart::kPolygon;
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.bounds = cBoundingBox({0, 0, 0}, {1, 1, 0});

    cGameObject* parent = new cGameObject("parent", &m_root);
    cGameObject* child = new cGameObject("child", parent);
    child->GetTransform().m_localMatrix.MakeTranslation({5, 0, 0});
    child->GetTransform().m_worldDirty = true;
    child->GetTransform().m_collisionShape.SetPartData(square);
    m_root.UpdateEffectiveFlags(false, false);

    // The child sits 5 to the right, so x 5.5 is 0.5 inside its unit square, and the ray from z -1
    // with direction 2 meets the plane z 0 halfway along. The parent has no shape and answers
    // through the child.
    GetObjectManager()->SetPointerRay({{5.5f, 0.5f, -1}, {0, 0, 2}});
    EXPECT_TRUE(child->IsPointerOver());
    EXPECT_TRUE(parent->IsPointerOver());
    // No UpdateEffectiveFlags follows these setters, so the answer has to come from the child's
    // own flags at once.
    child->SetEnabled(false);
    EXPECT_FALSE(parent->IsPointerOver());
    child->SetEnabled(true);
    child->SetVisible(false);
    EXPECT_FALSE(parent->IsPointerOver());
    child->SetVisible(true);
    GetObjectManager()->SetPointerRay({{0.5f, 0.5f, -1}, {0, 0, 2}});  // where the child is not
    EXPECT_FALSE(parent->IsPointerOver());
}

TEST_F(DrawShareTest, UpdatePreloadAndDrawTreeReachTheRenderObjectsOfTheirSubtree)
{
    // Notes what the object asks of its render object.
    class cNotingRenderObject : public cEmptyRenderObject {
    public:
        cNotingRenderObject(std::string name, std::vector<std::string>& journal)
            : m_name(std::move(name))
            , m_journal(journal)
        {
        }
        void Update(float) override { m_journal.push_back("update " + m_name); }
        void Preload() override { m_journal.push_back("preload " + m_name); }
        void Render() override { m_journal.push_back("render " + m_name); }

    private:
        std::string m_name;
        std::vector<std::string>& m_journal;
    };
    cGameObject* a = new cGameObject("a", &m_root);
    cGameObject* b = new cGameObject("b", a);
    cGameObject* c = new cGameObject("c", &m_root);
    cNotingRenderObject ra("a", m_journal), rb("b", m_journal), rc("c", m_journal);
    a->SetRenderObject(&ra);
    b->SetRenderObject(&rb);
    c->SetRenderObject(&rc);
    EXPECT_EQ(ra.GetOwner(), a);
    // An invisible object is still preloaded, but gets neither Update nor Render.
    b->SetVisible(false);

    m_root.Update(0.1f);
    m_root.Preload();
    m_root.DrawTree();
    // DrawTree has already rendered c once; the hidden flag makes this direct Draw add no second
    // entry.
    c->SetDrawFlag(cRenderOwner::kDrawHidden, true);
    c->Draw();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"update a", "update c", "preload a", "preload b", "preload c",
                                                   "render a", "render c"}));
    // The render objects are locals and die before the fixture's tree, so they are detached first.
    for (cGameObject* o : {a, b, c})
        o->SetRenderObject(nullptr);
}

// ---- with a device: culling and outlines ----------------------------------------------------------

class DrawDeviceTest : public cRenderObjectTest {
protected:
    // As a member the tree would otherwise live until the fixture's destructor, after the base
    // TearDown has run.
    void TearDown() override
    {
        m_root.reset();
        cRenderObjectTest::TearDown();
    }
    std::unique_ptr<cGameObject> m_root = std::make_unique<cGameObject>("root", nullptr);
};

TEST_F(DrawDeviceTest, CullingLeavesOutObjectsOutsideTheViewButVisitsTheirChildren)
{
    Resize(64, 64);
    auto* camera = new cCameraProbe("camera", m_root.get());
    camera->m_camera.SetOrtho(0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 100.0f);
    auto add = [](const std::string& name, cGameObject* parent, float x) {
        auto* o = new cGameObject(name, parent);
        o->SetDrawFlag(cRenderOwner::kDrawForce, true);
        o->GetTransform().m_localMatrix.MakeTranslation({x, 10, 10});
        o->GetTransform().m_worldDirty = true;
        o->GetTransform().m_localBounds = cBoundingBox({0, 0, 0}, {4, 4, 1});
        return o;
    };
    // World x is 500 for the parent and 500 - 480 = 20 for its child, which puts the child back in
    // the 64 wide view.
    cGameObject* outside = add("outside", camera, 500.0f);
    add("back inside", outside, -480.0f);
    add("inside", camera, 20.0f);
    // No local bounds are set, so culling has nothing to test and keeps the object.
    new cGameObject("unbounded", camera);
    camera->FindChild("unbounded")->SetDrawFlag(cRenderOwner::kDrawForce, true);

    auto collect = [&] {
        m_root->UpdateEffectiveFlags(false, false);
        std::vector<cRenderItem> items;
        cCamera* none = nullptr;
        m_root->CollectDrawItems(items, none);
        std::vector<std::string> names;
        for (const cRenderItem& item : items)
            names.push_back(static_cast<cGameObject*>(item.object)->GetName());
        return names;
    };
    EXPECT_EQ(collect(), (std::vector<std::string>{"outside", "back inside", "inside", "unbounded"}));
    GetObjectManager()->m_cullingEnabled = true;
    EXPECT_EQ(collect(), (std::vector<std::string>{"back inside", "inside", "unbounded"}));
}

TEST_F(DrawDeviceTest, DrawModeTwoOutlinesTheLocalBounds)
{
    Resize(8, 8);
    cGameObject* boxed = new cGameObject("boxed", m_root.get());
    boxed->GetTransform().m_localBounds = cBoundingBox({1, 1, 0}, {6, 6, 3});
    boxed->GetTransform().m_localMatrix.MakeTranslation({0, 0, 1});
    boxed->GetTransform().m_worldDirty = true;
    m_root->UpdateEffectiveFlags(false, false);
    cGraphics* graphics = GetGraphics();
    // Mode 2 runs last because the picture checked below is that of the final frame. With no
    // render object attached, the one indexed draw call comes from the outline.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        boxed->SetDrawMode(mode);
        graphics->BeginFrame();
        m_camera.Apply();
        m_calls.Clear();
        boxed->Draw();
        EXPECT_EQ(m_calls.Only({"DrawIndexedPrimitive"}).size(), mode == 2 ? 1u : 0u);
        graphics->EndFrame(nullptr);
    }
    // The outline colour is derived from the object's address, which can differ between runs, so
    // the expected value is computed the same way.
    const std::array<float, 4> c = ColorFromAddress(boxed);
    const uint32_t colour = PackColorARGB(1.0f, c[0], c[1], c[2]);
    EXPECT_EQ(Picture({{'.', 0xFF000000u}, {'o', colour}})[2], ".oooooo.");
}

} // namespace
