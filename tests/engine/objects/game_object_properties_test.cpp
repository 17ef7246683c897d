/*
 * Exercises the named text properties of a game object and its event handlers. Writing a property
 * may set a field of the object, call a bound function, go to the attached render object by id or
 * leave plain text behind, and the text read back helps to tell these apart. Model tests put a
 * real cModelRenderObject behind the same calls, since "opaque" and "model" act on its mesh. Event
 * tests follow how handlers are bound, shared by count, replaced during their own call and
 * released with their object.
 */
#include "engine/objects/game_object.h"

#include <gtest/gtest.h>

#include "engine/render/model_render_object.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class PropertiesTest : public cObjectTest {};

TEST_F(PropertiesTest, BuiltInPropertiesParseAndReadBack)
{
    cGameObject object("object", nullptr);
    cPropertySet& p = object.GetProperties();
    // Parsing stops at the first non-digit, and reading formats the field again, so the tail "abc"
    // is lost.
    SetPropertyValue(p, "sort", "12abc");
    EXPECT_EQ(object.GetSort(), 12);
    EXPECT_EQ(GetPropertyValue(p, "sort"), "12");

    // The comparison is case-sensitive: "True" is not recognised and turns visibility off, while
    // "1" counts as true.
    SetPropertyValue(p, "visible", "True");
    EXPECT_FALSE(object.IsVisible());
    EXPECT_EQ(GetPropertyValue(p, "visible"), "false");
    SetPropertyValue(p, "visible", "1");
    EXPECT_TRUE(object.IsVisible());

    SetPropertyValue(p, "light_rec", "true");
    // The whole word is compared, which also shows that kDrawUnmerged is set on a fresh object.
    EXPECT_EQ(object.GetDrawFlags(), uint32_t(cRenderOwner::kDrawUnmerged | cRenderOwner::kDrawLightRec));
    EXPECT_EQ(GetPropertyValue(p, "light_rec"), "true");
    EXPECT_EQ(GetPropertyValue(p, "opaque"), "false");

    // Without a render object the render properties stay as text, and "collision" reads nothing.
    SetPropertyValue(p, "shader", "glow");
    EXPECT_EQ(GetPropertyValue(p, "shader"), "glow");
    EXPECT_EQ(GetPropertyValue(p, "collision"), "");
}

// One read and two writes leave a single journal entry: once the first text is kept, the name is
// known and the owner is not asked again.
TEST_F(PropertiesTest, AnUnknownPropertyAsksTheOwnerOnceAndStaysAsText)
{
    cProbe probe("probe", nullptr, &m_journal);
    EXPECT_EQ(GetPropertyValue(probe.GetProperties(), "variants"), "");
    SetPropertyValue(probe.GetProperties(), "variants", "a;b");
    SetPropertyValue(probe.GetProperties(), "variants", "c;d");
    EXPECT_EQ(GetPropertyValue(probe.GetProperties(), "variants"), "c;d");
    EXPECT_EQ(m_journal, std::vector<std::string>{"set probe"});
}

// The stored text itself has to equal "true", unlike "visible", where "1" also counts. A missing
// property reads as not enabled.
TEST_F(PropertiesTest, ClickEnableIsOnlyExactlyTrue)
{
    cGameObject object("object", nullptr);
    EXPECT_FALSE(IsClickEnabled(&object));
    for (const auto& [text, on] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"True", false}, {"1", false}, {"", false}, {"true ", false}}) {
        SetPropertyValue(object.GetProperties(), "click_enable", text);
        EXPECT_EQ(IsClickEnabled(&object), on) << text;
    }
    SetClickEnabled(&object, true);
    EXPECT_TRUE(IsClickEnabled(&object));
    SetClickEnabled(&object, false);
    EXPECT_EQ(GetPropertyValue(object.GetProperties(), "click_enable"), "false");
}

TEST_F(PropertiesTest, OtherIdsGoToTheRenderObject)
{
    // Answers every id at or above 5 and keeps what it was given.
    class cAttributeRecorder : public cEmptyRenderObject {
    public:
        bool SetAttribute(int32_t id, const std::string& value) override
        {
            if (id < 5)
                return false;
            m_values[id] = value;
            return true;
        }
        // The "seen " prefix shows that a read comes from here and not from a text kept in the
        // property set.
        bool GetAttribute(int32_t id, std::string& value) const override
        {
            auto it = m_values.find(id);
            if (it == m_values.end())
                return false;
            value = "seen " + it->second;
            return true;
        }
        std::map<int32_t, std::string> m_values;
    };
    cAttributeRecorder recorder;
    cGameObject object("object", nullptr);
    object.SetRenderObject(&recorder);
    cPropertySet& p = object.GetProperties();
    SetPropertyValue(p, "shader", "glow");
    SetPropertyValue(p, "sort", "3");
    // "sort" is absent because the object handles it itself; "shader" is forwarded under its id.
    EXPECT_EQ(recorder.m_values, (std::map<int32_t, std::string>{{PROPERTY_SHADER, "glow"}}));
    EXPECT_EQ(GetPropertyValue(p, "shader"), "seen glow");
    // Nothing was stored for this id, so GetAttribute returns false and the read gives an empty
    // text.
    EXPECT_EQ(GetPropertyValue(p, "model"), "");

    // A renderer's string property is write-only.
    std::vector<std::string> seen;
    object.BindStringProperty("tint", [&seen](const std::string& text) { seen.push_back(text); });
    SetPropertyValue(p, "tint", "red");
    EXPECT_EQ(seen, std::vector<std::string>{"red"});
    EXPECT_EQ(GetPropertyValue(p, "tint"), "");
    object.SetRenderObject(nullptr);
}

// Binds a property to a member of its own, as types do.
class cBoundProbe : public cGameObject {
public:
    cBoundProbe(cGameObject* parent)
        : cGameObject("bound", parent)
    {
        // The set belongs to the base class while m_count belongs to this one, so during
        // destruction the member goes before the set does.
        m_properties.BindInt("count", &m_count);
    }
    int32_t m_count = 5;
};

// Derived members are destroyed before the base destructor fires "on_delete". Reading "count" then
// must not touch the bound m_count and gives an empty text, while "label", kept as text in the
// base, can still be read.
TEST_F(PropertiesTest, OnDeleteHandlersNeverReachTheMembersOfTheGoneType)
{
    struct cReader {
        // Starts as "unset" so that an empty result proves the handler ran.
        std::string text = "unset";
        void OnDelete(cGameObject* sender) { text = GetPropertyValue(sender->GetProperties(), "count"); }
    } reader;
    auto* bound = new cBoundProbe(nullptr);
    SetPropertyValue(bound->GetProperties(), "count", "8");
    SetPropertyValue(bound->GetProperties(), "label", "kept");
    EXPECT_EQ(bound->m_count, 8);
    struct cLabelReader {
        std::string text;
        void OnDelete(cGameObject* sender) { text = GetPropertyValue(sender->GetProperties(), "label"); }
    } labels;
    bound->SetEventHandler("on_delete", MakeCallback(&reader, &cReader::OnDelete));
    delete bound;  // m_count is gone when "on_delete" runs: AddressSanitizer would object to a read
    EXPECT_EQ(reader.text, "");

    bound = new cBoundProbe(nullptr);
    SetPropertyValue(bound->GetProperties(), "label", "kept");
    bound->SetEventHandler("on_delete", MakeCallback(&labels, &cLabelReader::OnDelete));
    delete bound;
    EXPECT_EQ(labels.text, "kept");  // plain texts stay readable
}

// ---- properties that reach the model -------------------------------------------------------------

class ModelPropertiesTest : public cRenderObjectTest {};

TEST_F(ModelPropertiesTest, OpaqueSwitchesEveryMaterialOfTheModel)
{
    cModelRenderObject model(true);
    cGameObject object("object", nullptr);
    object.SetRenderObject(&model);
    object.SetModel("quad.three");
    ASSERT_EQ(model.GetMesh()->GetParts().size(), 3u);
    // Both directions are tried, so a material that merely started in the expected state cannot
    // pass.
    for (const char* text : {"true", "false"}) {
        SetPropertyValue(object.GetProperties(), "opaque", text);
        const bool on = std::string(text) == "true";
        EXPECT_EQ((object.GetDrawFlags() & cRenderOwner::kDrawOpaque) != 0, on);
        for (const cMaterialController& part : model.GetMesh()->GetParts())
            EXPECT_EQ((part.m_material->m_flags & cMaterial::kOpaqueWhenSolid) != 0, on) << text;
    }
    // "model" reaches the render object through the property set too.
    SetPropertyValue(object.GetProperties(), "model", "quad");
    EXPECT_EQ(model.GetMesh()->GetParts().size(), 1u);
    object.SetRenderObject(nullptr);
}

TEST_F(ModelPropertiesTest, CollisionSetsTheShapeAndTheLocalBoundsYetReadsNothing)
{
    cGSceneBytes bytes;
    // Four corners of a 3 by 4 rectangle at z 2. The record below repeats its extent, (0, 0, 2) to
    // (3, 4, 2), which later comes back as the local bounds.
    for (const cVector3& p : {cVector3{0, 0, 2}, cVector3{3, 0, 2}, cVector3{3, 4, 2}, cVector3{0, 4, 2}})
        bytes.Add(11, {p.x, p.y, p.z});
    bytes.Add(5, {cWord::Unchanged(0), cWord::Unchanged(0), bytes.AddString("door"), cCollisionPart::kPolygon, 0.0f,
                  0.0f, 2.0f, 3.0f, 4.0f, 2.0f, 0u, 4u, 0u, 0u});
    AddScene("house", bytes.Build());

    cGameObject object("object", nullptr);
    // The text names the scene, then the part after the dot.
    SetPropertyValue(object.GetProperties(), "collision", "house.door");
    const cTransformNode& node = object.GetTransform();
    ASSERT_TRUE(node.m_collisionShape.HasSource());
    EXPECT_EQ(node.m_localBounds.m_max, (cVector3{3, 4, 2}));
    EXPECT_EQ(node.m_localBounds.m_min, (cVector3{0, 0, 2}));
    EXPECT_EQ(GetPropertyValue(object.GetProperties(), "collision"), "");

    // A shape that is not found leaves the bounds alone.
    SetPropertyValue(object.GetProperties(), "collision", "house.window");
    // The failed lookup still takes away the earlier shape.
    EXPECT_FALSE(node.m_collisionShape.HasSource());
    EXPECT_EQ(node.m_localBounds.m_max, (cVector3{3, 4, 2}));
}

// ---- events ------------------------------------------------------------------------------------

class EventsTest : public cObjectTest {};

// Global so that it outlives the handlers it counts; it is set to 0 before use.
int g_callbacksDeleted = 0;

// A callback that counts its deletions and notes its calls.
class cCountedHandler : public cCallback<cGameObject*> {
public:
    explicit cCountedHandler(std::vector<std::string>* journal, std::string tag)
        : m_journal(journal)
        , m_tag(std::move(tag))
    {
    }
    ~cCountedHandler() override { ++g_callbacksDeleted; }
    void* GetTarget() const override { return nullptr; }
    cCallbackFunction GetFunction() const override { return {}; }
    void Invoke(cGameObject* sender) override { m_journal->push_back(m_tag + " " + sender->GetName()); }

private:
    std::vector<std::string>* m_journal;
    std::string m_tag;
};

TEST_F(EventsTest, HandlersBindByPathOrByDescendantName)
{
    cGameObject root("root", nullptr);
    cGameObject* panel = new cGameObject("panel", &root);
    cGameObject* ok = new cGameObject("ok", panel);
    cGameObject* decoy = new cGameObject("ok", &root);
    cEventRecorder recorder;

    // Of the three paths just this one resolves. The two that lead nowhere bind nothing, and
    // neither falls back to the other "ok" directly under root.
    root.SetEventHandlerByPath("panel/ok", "on_click", recorder.Event());
    root.SetEventHandlerByPath("missing/ok", "on_click", recorder.Event());
    root.SetEventHandlerByPath("panel/cancel", "on_click", recorder.Event());
    decoy->FireEvent("on_click");
    ok->FireEvent("on_click");
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"event ok"});

    recorder.lines.clear();
    root.SetChildEventHandler("ok", "on_hover", recorder.Event());  // pre-order: panel's ok first
    root.SetChildEventHandler("nobody", "on_hover", recorder.Event());
    decoy->FireEvent("on_hover");
    ok->FireEvent("on_hover");
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"event ok"});
}

// Replacing "old" deletes it and makes the deletion count 1. "shared" has two holders while bound,
// the local handle and the object, so binding the same one again must leave 2, and unbinding
// leaves 1 without deleting it.
TEST_F(EventsTest, RebindingReleasesTheOldCallbackOnce)
{
    g_callbacksDeleted = 0;
    {
        cGameObject object("object", nullptr);
        object.SetEventHandler("on_click", tEventHandler(new cCountedHandler(&m_journal, "old")));
        tEventHandler kept(new cCountedHandler(&m_journal, "shared"));
        object.SetEventHandler("on_click", kept);
        EXPECT_EQ(g_callbacksDeleted, 1);
        EXPECT_EQ(kept.UseCount(), 2);
        object.SetEventHandler("on_click", kept);  // the same again changes nothing
        EXPECT_EQ(kept.UseCount(), 2);
        object.FireEvent("on_click");
        object.SetEventHandler("on_click", tEventHandler());
        object.FireEvent("on_click");
        EXPECT_EQ(kept.UseCount(), 1);
        EXPECT_EQ(g_callbacksDeleted, 1);
        // At the end of the block the local handle frees "shared", then the object's destructor
        // frees "other", which brings the total from 1 to 3.
        object.SetEventHandler("on_other", tEventHandler(new cCountedHandler(&m_journal, "other")));
    }
    // The object's handlers die with it.
    EXPECT_EQ(g_callbacksDeleted, 3);
    EXPECT_EQ(m_journal, std::vector<std::string>{"shared object"});
}

TEST_F(EventsTest, AKeptEntrySeesAHandlerBoundLaterByName)
{
    cGameObject object("button", nullptr);
    // Asking for an entry that does not exist creates an empty one, and the reference to it must
    // stay valid as others are added. A caller can then keep it and skip the lookup by name.
    tEventHandler& entry = object.GetEventEntry("on_click");
    EXPECT_FALSE(entry);
    cEventRecorder recorder;
    for (int i = 0; i < 20; ++i)  // other entries may come and go around it
        object.SetEventHandler("event" + std::to_string(i), recorder.Event());
    object.SetEventHandler("on_click", recorder.Event());
    ASSERT_TRUE(entry);
    entry.Invoke(&object);
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"event button"});
    EXPECT_EQ(&entry, &object.GetEventEntry("on_click"));
}

// Clearing the event drops the object's hold on the callback in the middle of its own call, so the
// callback has to be kept alive until OnClick returns. The second FireEvent finds no handler,
// hence one call.
TEST_F(EventsTest, AHandlerMayRebindItsOwnEventWhileItRuns)
{
    struct cOneShot {
        int calls = 0;
        void OnClick(cGameObject* sender)
        {
            ++calls;
            sender->SetEventHandler("on_click", tEventHandler());  // releases this very callback
        }
    } shot;
    cGameObject object("object", nullptr);
    object.SetEventHandler("on_click", MakeCallback(&shot, &cOneShot::OnClick));
    object.FireEvent("on_click");
    object.FireEvent("on_click");
    EXPECT_EQ(shot.calls, 1);
}

} // namespace
