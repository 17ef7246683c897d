// The selection highlighter: picking a selectable object up onto the cursor through its "_i"
// companion, putting it back, and what the journal keeps of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game_logic.h"
#include "game/core/location_form.h"
#include "game/core/location_form_profile.h"
#include "game/core/selection_highlighter.h"
#include "tests/game/core/location_extras_test_support.h"

namespace {

// The cup's companion sits at (300, 200) of the scene; the key has none.
constexpr const char* kRoom = R"(<object name="cup" selectable="true" local="1 0 0 0 1 0 0 0 1 10 20 5"/>
  <object name="cup_i" local="1 0 0 0 1 0 0 0 1 300 200 7"/>
  <object name="shelf"><object name="key" selectable="true"/></object>
  <object name="plain"/>)";

// Open() has to run first: Object() goes through m_root, which stays null until then. The pointers
// belong to the open location, so a test that deletes it must not use them afterwards.
class SelectionHighlighterTest : public cLocationExtrasTest {
protected:
    // A failed ASSERT leaves only this method; the calling test goes on with null pointers.
    void Open()
    {
        m_location = MakeLocation("room", kRoom);
        m_root = m_location->GetSceneRoot();
        ASSERT_NE(m_root, nullptr);
        m_highlighter = m_location->GetHighlighter();
        ASSERT_NE(m_highlighter, nullptr);
    }
    cGameObject* Object(const std::string& path) { return m_root->FindByPath(path); }
    // Runs the update from Root() before the matrix is read, so the place reflects the latest
    // attach or removal.
    cVector3 WorldPlace(const std::string& path)
    {
        Root()->UpdateEffectiveFlags(false, false);
        return Object(path)->GetTransform().m_worldMatrix.GetTranslation();
    }
    // Takes the lines out of the recorder, so each call returns just those added since the call
    // before.
    std::vector<std::string> Lines() { return m_companions.lines.Take(); }

    cLocationForm* m_location = nullptr;
    cGameObject* m_root = nullptr;
    cSelectionHighlighter* m_highlighter = nullptr;
};

TEST_F(SelectionHighlighterTest, ASelectedObjectHidesAndItsCompanionRidesTheCursorInFrontOfTheScene)
{
    Open();
    // The entries are "cup" and "key", the two objects marked selectable; "key" counts although it
    // is nested under "shelf".
    EXPECT_EQ(m_highlighter->GetEntries().size(), 2u);
    // The companion is hidden as soon as the location is open, before anything is selected.
    EXPECT_FALSE(Object("cup_i")->IsVisible());
    const cVector3 home = WorldPlace("cup_i");

    m_highlighter->Select("plain");
    // A name that is not selectable still reaches the cursor: the item in hand is released before
    // the selection turns out empty.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"release"}));
    EXPECT_EQ(m_highlighter->GetSelected(), "");
    EXPECT_TRUE(Object("plain")->IsVisible());

    m_highlighter->Select("cup");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"release", "attach cup_i"}));
    EXPECT_EQ(m_highlighter->GetSelected(), "cup");
    EXPECT_FALSE(Object("cup")->IsVisible());
    EXPECT_TRUE(Object("cup_i")->IsVisible());
    const cVector3 carried = WorldPlace("cup_i");
    EXPECT_FLOAT_EQ(carried.x, home.x);
    EXPECT_FLOAT_EQ(carried.y, home.y);
    // Only the depth changes. x and y equal the place in the scene, so the companion does not jump
    // sideways when it moves to the cursor.
    EXPECT_FLOAT_EQ(carried.z, -1745.0f);
    EXPECT_EQ(m_location->GetLogic()->GetSelectedName(), "cup");

    // Another name that is not selectable only drops the selection and the item in hand.
    m_highlighter->Select("nothing");
    // Now that a companion is attached, dropping the selection gives a "remove" line after the
    // "release".
    EXPECT_EQ(Lines(), (std::vector<std::string>{"release", "remove cup_i"}));
    EXPECT_EQ(m_highlighter->GetSelected(), "");
    EXPECT_EQ(m_location->GetLogic()->GetSelectedName(), "");
    EXPECT_TRUE(Object("cup")->IsVisible());
    EXPECT_FALSE(Object("cup_i")->IsVisible());
    const cVector3 back = WorldPlace("cup_i");
    EXPECT_FLOAT_EQ(back.x, home.x);
    EXPECT_FLOAT_EQ(back.y, home.y);
    EXPECT_FLOAT_EQ(back.z, home.z);
}

TEST_F(SelectionHighlighterTest, AnObjectWithoutCompanionHidesAndTheCursorKeepsWhatItCarries)
{
    Open();
    m_highlighter->Select("key");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"release"}));
    EXPECT_FALSE(Object("shelf/key")->IsVisible());
    m_highlighter->ClearSelection();
    EXPECT_TRUE(Lines().empty()) << "nothing detached: the cursor may carry script objects";
    EXPECT_TRUE(Object("shelf/key")->IsVisible());
    // A second clear with nothing selected must change nothing and record nothing.
    m_highlighter->ClearSelection();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SelectionHighlighterTest, LeavingPutsTheCompanionBackAndARebuiltLocationShowsTheObject)
{
    // The profile has to be in use before the location is opened, or LoadScenario() would have no
    // record to bind.
    UseProfile();
    Open();
    m_location->LoadScenario();  // no script: only the record is bound
    ASSERT_NE(m_location->GetProfile(), nullptr);
    m_location->Show();
    m_highlighter->Select("cup");
    // Select() has just hidden "cup" in the scene, yet the record goes on calling it visible.
    EXPECT_TRUE(m_location->GetProfile()->GetRecordedVisible("cup"));
    // Empties the recorder, so that the front line checked below comes from Hide().
    Lines();

    m_location->Hide();
    EXPECT_EQ(m_highlighter->GetSelected(), "");
    EXPECT_TRUE(Object("cup")->IsVisible());
    EXPECT_FALSE(Object("cup_i")->IsVisible());
    EXPECT_EQ(Lines().front(), "remove cup_i");

    // Carried when saved: the journal holds the object visible.
    m_highlighter->Select("cup");
    // The record is fetched while the location still exists, since GetProfile() goes through it;
    // the record itself outlives the location. After the delete m_location, m_root and
    // m_highlighter dangle, so the rest uses only `rebuilt`.
    LocationFormProfile* record = m_location->GetProfile();
    delete m_location;
    cLocationForm* rebuilt = MakeLocation("room", kRoom);
    record->Replay(rebuilt->GetSceneRoot());
    EXPECT_TRUE(rebuilt->GetSceneRoot()->FindChild("cup")->IsVisible());
    EXPECT_FALSE(rebuilt->GetSceneRoot()->FindChild("cup_i")->IsVisible());
}

} // namespace
