/*
 * Draws small trees of test owners through a cRenderList and checks the resulting order, cameras,
 * lighting and depth clearing. Drawing a recorder appends its name, the current camera and the
 * lighting switch to m_sights, while m_calls logs what reaches the device; the tests compare these
 * with expected lists. A test steers the list through the sort numbers, depths, flags and cameras
 * it sets on the owners, then draws between BeginFrame and EndFrame.
 */
#include "engine/render/render_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/model_render_object.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class RenderListTest : public cRenderObjectTest {
protected:
    // A child of `parent` that records its draws.
    cTestOwner* Recorder(cTestOwner* parent, const std::string& name, int32_t sort = 0, float z = 0.0f)
    {
        // The parent's m_children takes ownership in the constructor, so the bare new needs no
        // delete and the returned pointer lives as long as the parent.
        auto* owner = new cTestOwner(name, parent);
        owner->Give(std::make_unique<cRecordingRenderObject>(name, m_sights));
        owner->m_sort = sort;
        // Place writes the world matrix directly, so z is absolute: a child placed at 5 under a
        // parent at 10 lies at depth 5, not 15.
        owner->Place(Translation(0.0f, 0.0f, z));
        return owner;
    }
    std::vector<std::string> DrawnNames() const
    {
        std::vector<std::string> names;
        for (const cDrawSight& s : m_sights)
            names.push_back(s.name);
        return names;
    }
    // The frame's draw of the tree, recorded.
    void RenderFrame(cRenderList& list, cTestOwner& root)
    {
        GetGraphics()->BeginFrame();
        // Cleared after BeginFrame so that calls sent by the frame's start do not count as the
        // list's. m_sights is not cleared, so a second frame appends to the first one's sights.
        m_calls.Clear();
        list.Render(&root);
        GetGraphics()->EndFrame(nullptr);
    }
    std::vector<std::string> LightingCalls() const
    {
        std::vector<std::string> calls;
        const std::string prefix = "SetRenderState(" + std::to_string(GPURS_LIGHTING) + ",";
        for (const std::string& c : m_calls.Calls())
            if (c.rfind(prefix, 0) == 0)
                calls.push_back(c);
        return calls;
    }

    std::vector<cDrawSight> m_sights;
};

TEST_F(RenderListTest, SortsBySortThenOpacityThenFartherFirst)
{
    cTestOwner root("root");
    // Sort numbers rule first: "first" (-1) leads despite its depth of -100 and "last" (1) ends
    // the list. Within sort 0 the opaque item precedes the others, which run by falling depth: far
    // 20, almost 10, inner 5.
    cTestOwner* opaque = Recorder(&root, "opaque", 0, 0.0f);
    opaque->m_drawFlags |= cRenderOwner::kDrawOpaque;
    cTestOwner* almost = Recorder(&root, "almost", 0, 10.0f);
    almost->m_drawFlags |= cRenderOwner::kDrawOpaque;
    // An alpha of 0.99 cancels the opaque flag, since collection marks an item opaque only at a
    // world alpha of exactly 1.
    almost->Place(Translation(0.0f, 0.0f, 10.0f), 0.99f);
    Recorder(almost, "inner", 0, 5.0f);
    Recorder(&root, "first", -1, -100.0f);
    Recorder(&root, "far", 0, 20.0f);
    Recorder(&root, "last", 1, 100.0f)->m_drawFlags |= cRenderOwner::kDrawOpaque;

    cRenderList list;
    RenderFrame(list, root);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"first", "opaque", "far", "almost", "inner", "last"}));
    for (const cRenderItem& item : list.GetItems()) {
        const bool opaqueItem = item.object == opaque || item.object->GetSort() == 1;
        EXPECT_EQ(item.flags, opaqueItem ? cRenderItem::kOpaque : 0u) << static_cast<cTestOwner*>(item.object)->m_name;
    }
    // The items are collected afresh each frame.
    RenderFrame(list, root);
    EXPECT_EQ(list.GetItems().size(), 6u);
}

// Enough items for the sort to leave insertion sort; broken matrices must not break the order.
TEST_F(RenderListTest, ANanDepthSortsAsNearest)
{
    cTestOwner root("root");
    // Of 0 to 39, the 14 multiples of 3 get a NaN depth and the other 26 their own number. NaN
    // compares false with everything, so a plain depth comparison would not be a valid ordering
    // for the sort.
    for (int i = 0; i < 40; ++i)
        Recorder(&root, std::to_string(i), 0, i % 3 == 0 ? std::nanf("") : static_cast<float>(i));
    cRenderList list;
    RenderFrame(list, root);
    ASSERT_EQ(m_sights.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        const int name = std::stoi(m_sights[i].name);
        // Positions 0 to 25 hold the finite depths, falling from 38 to 1; the NaN items fill 26 to
        // 39.
        EXPECT_EQ(name % 3 == 0, i >= 26) << "position " << i;
        if (i > 0 && i < 26) {
            EXPECT_LT(name, std::stoi(m_sights[i - 1].name));
        }
    }
}

TEST_F(RenderListTest, AppliesACameraOnlyWhenAnItemBringsAnotherOne)
{
    cCamera first, second, callers;
    cTestOwner root("root");
    // "plain" is added before the groups because collection passes the camera by reference: one
    // set by a group stays in force for siblings visited after it.
    Recorder(&root, "plain", 3);
    auto* group = new cTestOwner("group", &root);
    group->m_camera = &first;
    Recorder(group, "a", 1);
    Recorder(group, "b", 2);
    auto* other = new cTestOwner("other", &root);
    other->m_camera = &second;
    Recorder(other, "d", 4);
    Recorder(group, "e", 5);

    cRenderList list;
    RenderFrame(list, root);
    ASSERT_EQ(DrawnNames(), (std::vector<std::string>{"a", "b", "plain", "d", "e"}));
    const std::vector<cCamera*> seen = {m_sights[0].camera, m_sights[1].camera, m_sights[2].camera,
                                        m_sights[3].camera, m_sights[4].camera};
    // "plain" brings no camera and draws with the one "b" left current. The changes are first at
    // "a", second at "d" and first again at "e", hence three view transforms.
    EXPECT_EQ(seen, (std::vector<cCamera*>{&first, &first, &first, &second, &first}));
    EXPECT_EQ(CountCalls("SetTransform(" + std::to_string(GPUTS_VIEW) + ","), 3);

    // A subtree drawn with the caller's camera: objects outside camera objects collect it.
    m_sights.clear();
    std::vector<cRenderItem> items;
    GetGraphics()->BeginFrame();
    list.DrawTree(&root, items, &callers);
    GetGraphics()->EndFrame(nullptr);
    ASSERT_EQ(m_sights.size(), 5u);
    EXPECT_EQ(m_sights[2].name, "plain");
    EXPECT_EQ(m_sights[2].camera, &callers);
    EXPECT_EQ(items.size(), 5u);
}

TEST_F(RenderListTest, LightingFollowsTheObjectsOnlyWhileTheDeviceHasItOn)
{
    struct cCase {
        bool deviceOn;
        int lights;
        std::vector<bool> lit;  // plain, light_rec, plain, light_rec
        std::vector<std::string> calls;
    };
    const std::string on = "SetRenderState(137, 1)", off = "SetRenderState(137, 0)";
    // The last call in each list puts the device's own setting back. With one light, the calls
    // before it are off at the start, on for item 1, off for item 2 and on for item 3.
    const std::vector<cCase> cases = {
        {false, 2, {false, false, false, false}, {off}},
        {true, 0, {false, false, false, false}, {off, on}},
        {true, 1, {false, true, false, true}, {off, on, off, on, on}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "device lighting " << c.deviceOn << ", lights " << c.lights);
        m_sights.clear();
        m_host.lights = c.lights;
        cTestOwner root("root");
        for (int i = 0; i < 4; ++i)
            Recorder(&root, std::to_string(i), i)->m_drawFlags |= (i % 2) ? uint32_t{cRenderOwner::kDrawLightRec} : 0u;
        cRenderList list;
        GetGraphics()->BeginFrame();
        GetGraphics()->SetLighting(c.deviceOn);
        m_calls.Clear();
        list.Render(&root);
        GetGraphics()->EndFrame(nullptr);
        std::vector<bool> lit;
        for (const cDrawSight& s : m_sights)
            lit.push_back(s.lighting);
        EXPECT_EQ(lit, c.lit);
        EXPECT_EQ(LightingCalls(), c.calls);
        EXPECT_EQ(GetGraphics()->GetLighting(), c.deviceOn);
        EXPECT_EQ(list.GetLightingSwitch(), c.deviceOn);
    }
}

TEST_F(RenderListTest, TheHostResetsLightsBeforeCollectionAndEnablesThemAfter)
{
    cTestOwner root("root");
    // Root and host write to one journal, so its order shows collection falling between the two
    // light calls.
    root.m_journal = &m_host.journal;
    cRenderList list;
    RenderFrame(list, root);
    EXPECT_EQ(m_host.journal, (std::vector<std::string>{"reset", "collect root", "enable"}));
}

TEST_F(RenderListTest, AnEmptySceneDrawsNothingAndKeepsLighting)
{
    cTestOwner root("root");
    // Three ways to give no item: "hidden" has no render object, "invisible" carries the hidden
    // flag, and "transparent" sits exactly on the alpha limit of 0.0001, which collection still
    // drops.
    new cTestOwner("hidden", &root);
    Recorder(&root, "invisible")->m_drawFlags |= cRenderOwner::kDrawHidden;
    Recorder(&root, "transparent")->Place(kIdentityMatrix, 0.0001f);
    cRenderList list;
    GetGraphics()->BeginFrame();
    GetGraphics()->SetLighting(true);
    m_calls.Clear();
    list.Render(&root);
    EXPECT_TRUE(list.GetItems().empty());
    EXPECT_TRUE(m_sights.empty());
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 0);
    // The lighting setting is put back even when there are no items, with no switch to off before
    // it.
    EXPECT_EQ(LightingCalls(), (std::vector<std::string>{"SetRenderState(137, 1)"}));
    EXPECT_TRUE(GetGraphics()->GetLighting());
    GetGraphics()->EndFrame(nullptr);
}

// A red square near the camera, then a green one farther away overlapping it: drawn later, the
// green one shows over the red one only when a "clear_z" object between them cleared depth.
TEST_F(RenderListTest, ClearZClearsDepthAtItsPlaceInTheDrawOrder)
{
    // One world unit covers one pixel: red spans columns 0 to 4 and green 3 to 7, so columns 3 and
    // 4 tell which square won.
    Resize(8, 2);
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "with clear_z" : "without");
        cTestOwner root("root");
        root.m_camera = &m_camera;
        auto* red = new cTestOwner("red", &root);
        red->Give(std::make_unique<cModelRenderObject>(false))->SetModel("quad");
        red->Place(Box(0.0f, 0.0f, 1.0f, 5.0f, 2.0f), 1.0f, 1.0f, 0.0f, 0.0f);
        auto* green = new cTestOwner("green", &root);
        green->Give(std::make_unique<cModelRenderObject>(false))->SetModel("quad");
        green->Place(Box(3.0f, 0.0f, 5.0f, 5.0f, 2.0f), 1.0f, 0.0f, 1.0f, 0.0f);
        green->m_sort = 2;
        if (clear) {
            auto* clearZ = new cTestOwner("clear_z", &root);
            clearZ->Give(std::make_unique<cEmptyRenderObject>());
            clearZ->m_sort = 1;
        }
        cRenderList list;
        RenderFrame(list, root);
        const std::string row = clear ? "RRRGGGGG" : "RRRRRGGG";
        EXPECT_EQ(Picture(), (std::vector<std::string>{row, row}));
    }
}

}  // namespace
