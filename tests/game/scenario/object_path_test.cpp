// Object paths on a fake world: location "L" with the loaded sub-location "C", records "L", "C",
// "R" (no form) and "global", a panel with "hide_panel_parent", and the level map.
#include <gtest/gtest.h>

#include "tests/game/scenario/scenario_test_support.h"

namespace {

class ObjectPathTest : public cScenarioTest {
protected:
    void SetUp() override
    {
        cScenarioTest::SetUp();
        // L's form holds "door.handle" and "x"; C sits below a holder object inside L and has
        // an "x" of its own.
        m_doorHandle = new cGameObject("handle", new cGameObject("door", m_L.m_object));
        m_Lx = new cGameObject("x", m_L.m_object);
        m_Cx = new cGameObject("x", m_C.m_object);
        m_L.m_subLocations.push_back(&m_C);
        m_world.m_current = &m_L;
        m_world.Record("L");
        m_world.Record("C").m_parent = "L";
        m_world.Record("R").m_parent = "L";
        m_world.Record("global");
        m_slot = new cGameObject("slot", new cGameObject("inv_panel", &m_panel));
        m_hint = new cGameObject("hint", new cGameObject("hide_panel_parent", &m_panel));
        m_world.m_panel = &m_panel;
        m_village = new cGameObject("village", &m_map);
        m_world.m_levelMap = &m_map;
    }

    cObjectPath Resolve(const std::string& owner, const std::string& text)
    {
        cObjectPath path;
        path.Resolve(owner, text);
        return path;
    }

    cFakeLocation m_L{"L"};
    // Owned by L's form object, as is C's.
    cGameObject* m_holder = new cGameObject("closeups", m_L.m_object);
    cFakeLocation m_C{"C", m_holder};
    cGameObject m_panel{"game_panel", nullptr};
    cGameObject m_map{"locations_map", nullptr};
    cGameObject* m_doorHandle = nullptr;
    cGameObject* m_Lx = nullptr;
    cGameObject* m_Cx = nullptr;
    cGameObject* m_slot = nullptr;
    cGameObject* m_hint = nullptr;
    cGameObject* m_village = nullptr;
};

TEST_F(ObjectPathTest, OwnersResolveToObjectsFormsAndRecords)
{
    struct cCase {
        const char* owner;
        const char* text;
        cGameObject* object;
        cScriptLocation* form;
        const char* record; // null: none
        const char* finalOwner;
        const char* path;
        bool journal;
    };
    const cCase cases[] = {
        {"L", "gpanel.inv_panel.slot", m_slot, &m_L, nullptr, "gpanel", "inv_panel.slot", false},
        // Not a child of the panel, but of its "hide_panel_parent".
        {"L", "gpanel.hint", m_hint, &m_L, nullptr, "gpanel", "hint", false},
        {"L", "gpanel.nothing", nullptr, &m_L, nullptr, "gpanel", "nothing", false},
        {"L", "locations_map.village", m_village, &m_L, "locations_map", "locations_map", "village", true},
        // No owner of that name: the whole text lies inside the default owner.
        {"L", "door.handle", m_doorHandle, &m_L, "L", "L", "door.handle", false},
        {"L", "x", m_Lx, &m_L, "L", "L", "x", false},
        {"L", "Q.v", nullptr, &m_L, "L", "L", "Q.v", false},
        // A loaded form of the tree.
        {"L", "C.x", m_Cx, &m_C, "C", "C", "x", false},
        {"L", "L.door.handle", m_doorHandle, &m_L, "L", "L", "door.handle", false},
        {"L", "C", nullptr, &m_C, "C", "C", "", false},
        // A record whose form is not loaded.
        {"L", "R.x", nullptr, nullptr, "R", "R", "x", false},
        // "parent" from the loaded C: the enclosing location, never C itself.
        {"C", "parent.x", m_Lx, &m_L, "L", "L", "x", false},
        {"C", "parent.door.handle", m_doorHandle, &m_L, "L", "L", "door.handle", false},
        // From L nothing encloses.
        {"L", "parent.x", nullptr, nullptr, nullptr, "parent", "x", false},
        // From R (no form): the record's parent location.
        {"R", "parent.x", m_Lx, &m_L, "L", "L", "x", false},
        // A default owner without form or record.
        {"Z", "parent.x", nullptr, nullptr, nullptr, "parent", "x", false},
        {"Z", "word", nullptr, nullptr, nullptr, "Z", "word", false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " / " + c.text);
        const cObjectPath path = Resolve(c.owner, c.text);
        EXPECT_EQ(path.m_object, c.object);
        EXPECT_EQ(path.m_form, c.form);
        EXPECT_EQ(path.m_record, c.record != nullptr ? m_world.FindRecord(c.record) : nullptr);
        EXPECT_EQ(path.m_owner, c.finalOwner);
        EXPECT_EQ(path.m_path, c.path);
        EXPECT_EQ(path.m_journalTarget, c.journal);
    }
    // The bare sub-location name asked C's lookup for the empty path.
    EXPECT_NE(std::find(m_C.m_lookups.begin(), m_C.m_lookups.end(), ""), m_C.m_lookups.end());
}

TEST_F(ObjectPathTest, AnUnloadedSubLocationsParentIsItsRecordsParent)
{
    m_L.m_subLocations.clear();
    const cObjectPath path = Resolve("C", "parent.x");
    EXPECT_EQ(path.m_object, m_Lx);
    EXPECT_EQ(path.m_form, &m_L);
    EXPECT_EQ(path.m_owner, "L");
    // And "C.x" now names a record without a form.
    const cObjectPath unloaded = Resolve("L", "C.x");
    EXPECT_EQ(unloaded.m_object, nullptr);
    EXPECT_EQ(unloaded.m_form, nullptr);
    EXPECT_EQ(unloaded.m_record, m_world.FindRecord("C"));
}

TEST_F(ObjectPathTest, BetweenLocationsOnlyThePanelTheMapAndRecordsResolve)
{
    m_world.m_current = nullptr;
    EXPECT_EQ(Resolve("L", "gpanel.inv_panel.slot").m_object, m_slot);
    EXPECT_EQ(Resolve("L", "gpanel.inv_panel.slot").m_form, nullptr);
    EXPECT_EQ(Resolve("L", "locations_map.village").m_object, m_village);
    for (const char* text : {"door.handle", "C.x", "parent.x"}) {
        const cObjectPath path = Resolve("C", text);
        EXPECT_EQ(path.m_object, nullptr) << text;
        EXPECT_EQ(path.m_form, nullptr) << text;
    }
    EXPECT_EQ(Resolve("L", "door.handle").m_record, m_world.FindRecord("L"));
    EXPECT_EQ(Resolve("L", "R.v").m_record, m_world.FindRecord("R"));
    // The default world resolves nothing.
    SetScriptWorld(nullptr);
    const cObjectPath none = Resolve("L", "gpanel.inv_panel.slot");
    EXPECT_EQ(none.m_object, nullptr);
    EXPECT_EQ(none.m_record, nullptr);
}

TEST_F(ObjectPathTest, VariablesLiveInTheRecordThePathNames)
{
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"p\"/></s></r>");
    const cCommand* command = FindProbe(script->FindCommand("s"), "p");
    struct cCase {
        const char* text;
        const char* record;
        const char* variable;
    };
    const cCase cases[] = {
        {"word", "L", "word"},
        {"R.v", "R", "v"},
        {"Q.v", "L", "Q.v"},
        {"global.ce_mode", "global", "ce_mode"},
        {"C.v", "C", "v"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(command->SetPathVariable(c.text, std::string("value of ") + c.text));
        EXPECT_EQ(m_world.Record(c.record).m_variables[c.variable], std::string("value of ") + c.text);
        std::string value;
        EXPECT_TRUE(command->GetPathVariable(c.text, value));
        EXPECT_EQ(value, std::string("value of ") + c.text);
    }
    // A read creates the entry empty.
    std::string value = "stale";
    EXPECT_TRUE(command->GetPathVariable("R.fresh", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(m_world.Record("R").m_variables.count("fresh"), 1u);

    // Without a record nothing changes and the answer is false.
    auto elsewhere = Build("Nowhere", "<r><s name=\"s\"><probe label=\"p\"/></s></r>");
    const cCommand* lost = FindProbe(elsewhere->FindCommand("s"), "p");
    value = "kept";
    EXPECT_FALSE(lost->GetPathVariable("word", value));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(lost->SetPathVariable("word", "x"));
    EXPECT_EQ(m_world.FindRecord("Nowhere"), nullptr);
}

TEST_F(ObjectPathTest, DottedPathsFollowDirectChildren)
{
    cGameObject* root = m_L.m_object;
    EXPECT_EQ(FindObjectByDottedPath("door.handle", root), m_doorHandle);
    EXPECT_EQ(FindObjectByDottedPath("x", root), m_Lx);
    EXPECT_EQ(FindObjectByDottedPath("handle", root), nullptr);
    EXPECT_EQ(FindObjectByDottedPath("door.missing", root), nullptr);
    EXPECT_EQ(FindObjectByDottedPath("missing.handle", root), nullptr);
    EXPECT_EQ(FindObjectByDottedPath("door.", root), nullptr);
    EXPECT_EQ(FindObjectByDottedPath("", root), nullptr);
    EXPECT_EQ(FindObjectByDottedPath("x", nullptr), nullptr);
}

} // namespace
