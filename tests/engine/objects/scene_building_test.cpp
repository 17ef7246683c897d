/*
 * Tests how a tree of game objects is built from scene descriptions, written as XML or packed by
 * hand. A probe type notes the steps it goes through in a shared journal, so that a test can
 * compare the order of construction, properties, enabling and loading with an expected list. Other
 * tests read the finished tree and the error log: which children are skipped, how deep nesting may
 * go, and how subscenes graft nodes of other scenes without looping or passing a budget. A scene
 * has to be written, and a custom type registered, before the build that uses it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/objects/game_subscene.h"
#include "engine/render/motion_player.h"
#include "engine/render/scene_resource.h"
#include "tests/engine/objects/object_test_support.h"

namespace {

// At file level because the factory hands a probe only its name and parent. While it is null, Note
// drops its lines.
std::vector<std::string>* g_journal = nullptr;

// Notes its construction (with what its parent had by then), its model, the properties that
// reach OnSetProperty, OnEnabledChanged and OnLoaded; binds "count" in its constructor.
class cBuildProbe : public cGameObject {
public:
    cBuildProbe(const std::string& name, cGameObject* parent)
        : cGameObject(name, parent)
    {
        std::string line = "construct " + name;
        // Only direct children of the object named "parent" get the long line; "inner", whose
        // parent is "first", is noted by name alone. Element 12 of the matrix is the x
        // translation.
        if (parent != nullptr && parent->GetName() == "parent") {
            const float x = parent->GetTransform().m_localMatrix.m[12];
            line += " (parent x " + std::to_string(static_cast<int>(x)) + ", motion "
                + (parent->GetMotionPlayer() != nullptr ? "yes" : "no") + ", p "
                + GetPropertyValue(parent->GetProperties(), "p") + ")";
        }
        Note(line);
        // The binder stores straight into m_count, so "count" is set without passing through
        // OnSetProperty and leaves no line in the journal.
        m_properties.BindInt("count", &m_count);
    }
    bool OnSetProperty(int32_t id, const std::string& text) override
    {
        // Built-in properties stay out of the journal. An id past them, such as that of "p", is
        // noted and still goes on to the base class.
        if (id >= PROPERTY_BUILT_IN_COUNT)
            Note("property " + GetName() + " " + text);
        return cGameObject::OnSetProperty(id, text);
    }
    // Does not call the base class, so the name is only recorded and the test needs no model
    // called "quad".
    void SetModel(const std::string& name) override { Note("model " + GetName() + " " + name); }
    void OnEnabledChanged() override { Note("enabled " + GetName() + (IsEnabled() ? " on" : " off")); }
    void OnLoaded() override { Note("loaded " + GetName()); }
    const char* GetType() const override { return "probe"; }

    int32_t m_count = 0;

private:
    static void Note(const std::string& line)
    {
        if (g_journal != nullptr)
            g_journal->push_back(line);
    }
};

class SceneBuildingTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be checked here
        // before the object manager is used.
        if (IsSkipped())
            return;
        g_journal = &m_journal;
        GetObjectManager()->RegisterType("probe", &CreateObjectOfType<cBuildProbe>);
    }
    void TearDown() override
    {
        g_journal = nullptr;
        cSceneTest::TearDown();
    }
};

TEST_F(SceneBuildingTest, ADescriptionIsAppliedBeforeTheChildrenWhichLoadOneAfterAnother)
{
    // The twelve numbers of "local" are four rows of three, the last being the translation, so x
    // becomes 5. The add_motion element makes no child; it adds motion "m" to the parent's player.
    WriteScene("order",
               "<m><probe name=\"parent\" model=\"quad\" motion=\"anim.move\" local=\"1 0 0 0 1 0 0 0 1 5 0 0\" "
               "p=\"1\" count=\"7\">"
               "<add_motion name=\"m\" first=\"0\" last=\"1\" length=\"1\"/>"
               "<probe name=\"first\"><probe name=\"inner\"/></probe>"
               "<probe name=\"second\" enable=\"false\"/>"
               "</probe></m>");
    auto* parent = static_cast<cBuildProbe*>(Build("order"));
    ASSERT_NE(parent, nullptr);
    // The parent's model, motion, matrix and properties are in place before "first" is
    // constructed. A child finishes, its own children included, before the next sibling starts, so
    // "loaded" runs from the inside out.
    EXPECT_EQ(m_journal,
              (std::vector<std::string>{"construct parent", "model parent quad", "property parent 1",
                                        "construct first (parent x 5, motion yes, p 1)", "enabled first on",
                                        "construct inner", "enabled inner on", "loaded inner", "loaded first",
                                        "construct second (parent x 5, motion yes, p 1)", "enabled second off",
                                        "loaded second", "loaded parent"}));
    EXPECT_EQ(parent->m_count, 7);  // bound in the constructor, set through the binder
    EXPECT_EQ(parent->GetMotionPlayer()->GetLength("m"), 1.0f);
    EXPECT_EQ(parent->GetTransform().m_worldMatrix.m[12], 5.0f);  // recomputed at once
    EXPECT_FALSE(parent->FindChild("second")->IsEnabled());
}

TEST_F(SceneBuildingTest, TheParentSetsTheVisibleFlagBeforeTheChildAppliesItsProperties)
{
    WriteScene("flags",
               "<m><object name=\"top\"><object name=\"hidden\" visible=\"false\"/>"
               "<object name=\"sorted\" sort=\"5\"/><object name=\"plain\"/></object></m>");
    cGameObject* top = Build("flags");
    ASSERT_NE(top, nullptr);
    cGameObject* hidden = top->FindChild("hidden");
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_TRUE(hidden->IsVisibleInTree());  // until the next update
    // IsVisible reads the object's own flag, while IsVisibleInTree gives a result that Update
    // refreshes, so the old value held until here.
    GetObjectManager()->Update(0.0f);
    EXPECT_FALSE(hidden->IsVisibleInTree());
    EXPECT_TRUE(top->FindChild("plain")->IsVisibleInTree());
    EXPECT_EQ(top->FindChild("sorted")->GetSort(), 5);

    // "visible" as a property (an XML attribute of that name is the flag; a packed scene can hold
    // both): the flag says visible, the property applied after it hides the object.
    cSceneBuilder builder;
    cSceneNode root;
    root.m_name = builder.AddString("scene");
    root.m_type = builder.AddString("object");
    root.m_model = root.m_motion = -1;
    root.m_matrix = builder.AddMatrix(kIdentityMatrix);
    root.m_color = builder.AddColor(1, 1, 1, 1);
    root.m_visible = root.m_enabled = 1;
    // Children are a half-open range of node indexes: 1 to 2 is the single node at index 1.
    root.m_firstChild = 1;
    root.m_endChild = 2;
    // Copied once the root is filled in, so the child shares its type, matrix, colour and flags.
    // The child range must then be replaced: left at 1 to 2, it would make the node its own child.
    cSceneNode child = root;
    child.m_firstChild = child.m_endChild = 2;
    child.m_name = builder.AddString("shown");
    child.m_endProperty = 1;
    builder.m_properties.push_back({builder.AddString("visible"), builder.AddString("false")});
    builder.m_nodes = {root, child};
    cMemoryStream bytes;
    builder.Serialise(bytes);
    bytes.Seek(0, 0);
    cSceneResource scene("scene", cResourceLocation());
    std::unique_ptr<cSceneData> data = scene.ReadBinary(bytes);
    ASSERT_NE(data, nullptr);
    // BuildChildrenFromNode gets a node without its scene, so the nodes need their back pointers
    // before names and properties can be looked up.
    data->SetBackPointers();
    cGameObject holder("holder", nullptr);
    holder.BuildChildrenFromNode(data->m_nodes[0]);
    ASSERT_NE(holder.FindChild("shown"), nullptr);
    EXPECT_FALSE(holder.FindChild("shown")->IsVisible());
}

namespace {

// A catalogue slot whose type makes no object (every built-in slot is filled by now).
void RegisterUnfilledSlot()
{
    GetObjectManager()->RegisterType("unfilled", [](const std::string&, cGameObject*) -> cGameObject* { return nullptr; });
}

} // namespace

TEST_F(SceneBuildingTest, ChildrenThatCannotBeMadeAreLoggedAndSkipped)
{
    RegisterUnfilledSlot();
    WriteScene("faults",
               "<m><object name=\"panel\">"
               "<posteffect name=\"blur\" shader_req=\"must_not_be\"/>"
               "<object name=\"after blur\"/>"
               "<unfilled name=\"ok\"/>"
               "<object name=\"after ok\"/>"
               "<geometry name=\"fancy\" shader_req=\"must_be\"/>"
               "<Geometry name=\"cased\"/>"
               "<object name=\"last\"/>"
               "</object></m>");
    cGameObject* panel = Build("faults");
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> names;
    for (const auto& child : panel->GetChildren())
        names.push_back(child->GetName());
    // "blur", "ok" and "cased" are logged with two lines each; "fancy" is left out without a line
    // because its shader_req rules it out. Type names are case-sensitive, so "Geometry" does not
    // find "geometry".
    EXPECT_EQ(names, (std::vector<std::string>{"after blur", "after ok", "last"}));
    // A slot that makes nothing is logged as unknown types are.
    EXPECT_EQ(ErrorTexts(m_log),
              (std::vector<std::string>{"Parent: panel\n", "Create object failed: blur, posteffect \n",
                                        "Parent: panel\n", "Create object failed: ok, unfilled \n", "Parent: panel\n",
                                        "Create object failed: cased, Geometry \n"}));
}

TEST_F(SceneBuildingTest, TopLevelCreation)
{
    cGameObject holder("holder", nullptr);
    // A null node is no failure here: it gives a plain object named "empty" under the given
    // parent. The variant that takes a name returns null instead.
    cGameObject* empty = CreateObjectFromNode(nullptr, &holder);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetName(), "empty");
    EXPECT_EQ(empty->GetParent(), &holder);
    EXPECT_STREQ(empty->GetType(), "object");
    EXPECT_EQ(CreateNamedObjectFromNode(nullptr, "x", &holder), nullptr);

    RegisterUnfilledSlot();
    WriteScene("top", "<m><unknown name=\"u\"/><unfilled name=\"b\"/><geometry name=\"g\"/></m>");
    const cSceneNode* root = Root("top");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CreateObjectFromNode(&root->GetChild(0), &holder), nullptr);
    EXPECT_EQ(CreateObjectFromNode(&root->GetChild(1), &holder), nullptr);
    // Faults that are logged for a child pass silently at the top level, where the caller learns
    // of them from the null alone. The streamed m_log.front() is evaluated only when the check
    // fails, so it never runs on an empty log.
    EXPECT_TRUE(m_log.empty()) << m_log.front();
    cGameObject* renamed = CreateNamedObjectFromNode(&root->GetChild(2), "renamed", &holder);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->GetName(), "renamed");
    EXPECT_STREQ(renamed->GetType(), "geometry");
}

TEST_F(SceneBuildingTest, NestingPastTheLimitIsRefused)
{
    std::string xml = "<m>";
    for (int i = 0; i < 3000; ++i)
        xml += "<object name=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < 3000; ++i)
        xml += "</object>";
    WriteScene("deep", xml + "</m>");
    cGameObject* top = Build("deep");
    ASSERT_NE(top, nullptr);
    int depth = 0;
    // Each object has one child at most, so following the first child walks the whole chain. From
    // "n0" at depth 0 it takes 256 steps to "n256", the object the log names.
    for (const cGameObject* o = top; !o->GetChildren().empty(); o = o->GetChildren()[0].get())
        ++depth;
    EXPECT_EQ(depth, 256);
    EXPECT_EQ(ErrorTexts(m_log),
              std::vector<std::string>{
                  "LoadFromNode: the children of \"n256\" lie deeper than 256 levels and are not built"});
    GetObjectManager()->Update(0.0f);
}

// ---- subscenes ----------------------------------------------------------------------------------

class SubsceneTest : public SceneBuildingTest {
protected:
    std::vector<std::string> ChildNames(const cGameObject* object)
    {
        std::vector<std::string> names;
        for (const auto& child : object->GetChildren())
            names.push_back(child->GetName());
        return names;
    }
};

TEST_F(SubsceneTest, TheSceneGraftsTheChildrenOfTheRootOrOfAPath)
{
    WriteScene("res",
               "<m><object name=\"a\"><object name=\"a1\"/><probe name=\"a2\" enable=\"false\"/></object>"
               "<object name=\"b\"/><geometry name=\"only_with_shaders\" shader_req=\"must_be\"/></m>");
    WriteScene("host",
               "<m><subscene name=\"whole\" scene=\"res\"><object name=\"own\"/></subscene>"
               "<subscene name=\"part\" scene=\"res/a\"/></m>");
    const cSceneNode* host = Root("host");
    ASSERT_NE(host, nullptr);
    cGameObject holder("holder", nullptr);
    holder.BuildChildrenFromNode(*host);
    cGameObject* whole = holder.FindChild("whole");
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole->GetType(), "subscene");
    // "own" comes last although it is the element's direct child: the scene property is applied,
    // and grafts its objects, before the element's own children are built.
    EXPECT_EQ(ChildNames(whole), (std::vector<std::string>{"a", "b", "own"}));
    EXPECT_EQ(ChildNames(whole->FindChild("a")), (std::vector<std::string>{"a1", "a2"}));
    cGameObject* part = holder.FindChild("part");
    EXPECT_EQ(ChildNames(part), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_FALSE(part->FindChild("a2")->IsEnabled());
    EXPECT_EQ(m_journal,
              (std::vector<std::string>{"construct a2", "enabled a2 off", "loaded a2", "construct a2", "enabled a2 off",
                                        "loaded a2"}));
    EXPECT_GE(part->GetProperties().m_binders.count(GetPropertyId("scene")), 1u);
    EXPECT_EQ(GetPropertyValue(part->GetProperties(), "scene"), "");  // write-only

    // The grafted scene is not kept loaded by the subscene.
    m_held.clear();
    // With the test's own holds dropped, the count of 1 is the reference this lookup took, which
    // is given back below.
    cResource* res = FindSceneResource("res");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->GetRefCount(), 1);
    ReleaseResource(res);

    // A second scene adds a second set.
    SetPropertyValue(part->GetProperties(), "scene", "res/a");
    EXPECT_EQ(ChildNames(part), (std::vector<std::string>{"a1", "a2", "a1", "a2"}));
    EXPECT_TRUE(ErrorTexts(m_log).empty());
}

TEST_F(SubsceneTest, MissingAndCyclicSourcesBuildNothing)
{
    WriteScene("res", "<m><object name=\"a\"/></m>");
    WriteScene("empty", "<m/>");
    WriteScene("self", "<m><subscene name=\"again\" scene=\"self\"/></m>");
    WriteScene("ping", "<m><subscene name=\"to_pong\" scene=\"pong\"/></m>");
    WriteScene("pong", "<m><subscene name=\"to_ping\" scene=\"ping\"/></m>");
    WriteScene("nest", "<m><object name=\"x\"><subscene name=\"inner\" scene=\"nest/x\"/></object></m>");
    struct cCase {
        const char* scene;
        std::vector<std::string> errors;
    };
    // "empty" exists but has nothing to graft, which is no error. A source is a scene name with an
    // optional path inside it, so "a/a" fails for want of a scene "a".
    const cCase cases[] = {
        {"empty", {}},
        {"nothing", {"missing subscene: nothing in object: s"}},
        {"res/missing", {"missing subscene: res/missing in object: s"}},
        {"a/a", {"missing subscene: a/a in object: s"}},
        {"", {"missing subscene:  in object: s"}},
        // Each grafts itself once more at most, then finds its own source being grafted.
        {"self", {"missing subscene: self in object: again"}},
        {"ping", {"missing subscene: ping in object: to_ping"}},
        {"nest/x", {"missing subscene: nest/x in object: inner"}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.scene);
        m_log.clear();
        cGameSubscene subscene("s", nullptr);
        subscene.SetScene(c.scene);
        EXPECT_EQ(ErrorTexts(m_log), c.errors);
    }
    cGameSubscene subscene("s", nullptr);
    subscene.SetScene("ping");
    // s grafts ping (to_pong), which grafts pong (to_ping), which finds ping being grafted.
    int depth = 0;
    for (const cGameObject* o = &subscene; !o->GetChildren().empty(); o = o->GetChildren()[0].get())
        ++depth;
    EXPECT_EQ(depth, 2);
}

// Each of eight nodes grafts the other seven: the cycle check alone lets the grafts grow with the
// factorial of the nodes (close to a hundred thousand objects). The objects that one outermost
// graft builds stay within its budget; the first graft past it is refused with the missing line.
TEST_F(SubsceneTest, TheGraftsOfAMeshStopAtTheirBudget)
{
    // The default budget is far above any scene; a small one keeps this test quick.
    const uint32_t previous = cGameSubscene::SetGraftBudget(2000);
    // Node n0 gets subscenes s1 to s7, n1 gets s0 and s2 to s7, and so on. The scene alone has 8 +
    // 8 * 7 = 64 objects; the rest come from subscenes grafting in turn.
    std::string mesh = "<m>";
    for (int i = 0; i < 8; ++i) {
        mesh += "<object name=\"n" + std::to_string(i) + "\">";
        for (int j = 0; j < 8; ++j)
            if (j != i)
                mesh += "<subscene name=\"s" + std::to_string(j) + "\" scene=\"mesh/n" + std::to_string(j) + "\"/>";
        mesh += "</object>";
    }
    WriteScene("mesh", mesh + "</m>");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);  // every outermost graft has a budget of its own
        m_log.clear();
        cGameSubscene top("top", nullptr);
        top.SetScene("mesh");
        size_t objects = 0;
        std::vector<const cGameObject*> open{&top};
        while (!open.empty()) {
            const cGameObject* object = open.back();
            open.pop_back();
            for (const auto& child : object->GetChildren()) {
                ++objects;
                open.push_back(child.get());
            }
        }
        // The lower bound shows that grafting went on until the budget was nearly used up, instead
        // of stopping early for some other reason.
        EXPECT_GT(objects, 1900u);
        EXPECT_LE(objects, 2000u);
        const std::vector<std::string> errors = ErrorTexts(m_log);
        const std::string past = "subscene \"top\": its grafts would pass 2000 objects; the grafts after are left out";
        EXPECT_EQ(std::count(errors.begin(), errors.end(), past), 1);
        const auto at = std::find(errors.begin(), errors.end(), past);
        ASSERT_NE(at, errors.begin());
        // A search from the back limited to position 0 matches only at the start of the text. The
        // refused node may be any of the eight, so its number is not compared.
        EXPECT_EQ(std::prev(at)->rfind("missing subscene: mesh/n", 0), 0u) << *std::prev(at);
    }
    // The budget is static and outlives the test, so the old value is put back for the tests that
    // follow.
    cGameSubscene::SetGraftBudget(previous);
}

}  // namespace
