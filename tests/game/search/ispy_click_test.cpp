// Clicks on a close-up's listed items through the search manager: what a press finds (depth
// against the picked object, the item's flags, the hand, the help, the press itself), the sounds
// and the found effect of a find, and the developer gestures.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/objects/cheat_manager.h"
#include "game/core/game_logic.h"
#include "tests/game/search/search_test_support.h"

namespace {

// Presses, keys and swipes are fed to the search manager to see which of them find a listed item
// and what a find sets off. Start gives a close-up with k1, k2 and cup listed; most tests then aim
// with PointAt and call the manager directly, while the last one sends a real click through the
// frame loop. Input is written into the shared device tables, and gestures reach the manager
// through the cheat manager, which has to be updated and enabled for them. The outcome is read
// from the profile's record, the list, the recorded sounds and the manager's effects.
constexpr uint8_t kKeyF3 = 0x3D;

class IspyClickTest : public cSearchTest {
protected:
    void SetUp() override
    {
        cSearchTest::SetUp();
        if (IsSkipped())
            return;
        // k1 and k2 share one text but remain separate items: the list holds three entries, and a
        // find of k1 leaves two.
        LoadPhrases({{"default", "hog", "k1", "Key"}, {"default", "hog", "k2", "Key"}, {"default", "hog", "cup", "Cup"}});
        // The close-up's "background" lies behind k1.
        WriteCloseUp(Square("background", 100, 100, -50, false) + Square("k1", 100, 100, -100, true) +
                     Square("k2", 300, 100, -100, true) + Square("cup", 500, 100, -100, true));
    }
    void TearDown() override
    {
        // The cheat manager is reached through a global accessor, so its mode is switched off
        // before the next test. IsCreated keeps TearDown from asking for one that was never made.
        if (!IsSkipped() && cCheatManager::IsCreated())
            GetCheatManager()->SetEnabled(false, false, false);
        cSearchTest::TearDown();
    }
    // The effect model: a motion "ispy" of 0.5 s.
    void WriteEffect()
    {
        WriteScene("ispy_item_found", "<m><object name=\"spark\" motion=\"anim.move\">"
                                      "<add_motion name=\"ispy\" first=\"0\" last=\"3\" length=\"0.5\"/></object></m>");
    }
    cLocationForm* Start()
    {
        StartRecord({"k1", "k2", "cup"});
        cLocationForm* hog = OpenCloseUp();
        if (hog != nullptr)
            GetObjectManager()->RefreshFlags(hog);
        return hog;
    }
    // Needs a running record for "hog". A name without an entry gets a fresh one from the index
    // operator and so counts as not found.
    static bool IsFound(const std::string& name) { return GetCurrentGameProfile()->FindIspyRecord("hog")->items[name].IsFound(); }
    // Smaller values lie nearer to the viewer: an object at the item's depth minus 10 is in front
    // of it.
    static float Depth(cGameObject* object) { return object->GetTransform().m_worldMatrix.m[14]; }
    static void Key(uint8_t code, bool down)
    {
        cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
        keys.Exchange();
        // 0x80 is the value these helpers write for a key or button held down, 0 for one let go.
        // Exchange comes first, so that the new value is entered as a change from the last one.
        keys.m_current[code] = down ? 0x80 : 0;
    }
    // A drag of the primary button by dx as the cheat manager tracks it.
    static void Swipe(float dx)
    {
        cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        bool touched = false;
        // The press is entered at x 500 and the release at 500 + dx, each with its own cheat
        // manager update. Swipe(-200) thus runs from 500 to 300, a swipe to the left.
        GetObjectManager()->SetPointerRay({{500.0f, 400.0f, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
        mouse.Exchange();
        mouse.m_current[0] = 0x80;
        GetCheatManager()->Update(touched);
        GetObjectManager()->SetPointerRay({{500.0f + dx, 400.0f, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
        mouse.Exchange();
        mouse.m_current[0] = 0;
        GetCheatManager()->Update(touched);
    }
    static void Button(bool down)
    {
        // Only sets the table and updates nothing; the next Frame has to carry the change into the
        // game.
        cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        mouse.Exchange();
        mouse.m_current[0] = down ? 0x80 : 0;
    }
    // One more update with the button up, so the swipe before it is over and isn't taken again by
    // the next click call.
    static void EndSwipe()
    {
        cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        bool touched = false;
        mouse.Exchange();
        mouse.m_current[0] = 0;
        GetCheatManager()->Update(touched);
    }
};

}  // namespace

TEST_F(IspyClickTest, APressFindsTheFirstListedItemUnderThePointerUnlessSomethingHoldsItBack)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    cGameObject* k1 = hog->FindObject("k1");
    const float z = Depth(k1);
    // Stands in for the object the pointer hit. Only its depth matters here, so it has no parent
    // and no place in the scene.
    cGameObject picked("picked", nullptr);
    // Each case puts one obstacle in place, presses on k1 and takes the obstacle away again, so
    // the cases don't affect each other.
    struct cCase {
        const char* what;
        // The marker has to be tested with isnan, as NAN is unequal even to itself.
        float pickedOffset;  // NAN: no picked object
        std::function<void(bool)> hold;  // applied (true) and undone (false)
        bool press;
        bool found;
    };
    auto none = [](bool) {};
    const cCase cases[] = {
        {"no picked object", NAN, none, true, true},
        {"picked at the item's depth", 0.0f, none, true, true},
        {"picked 5 behind the item", 5.0f, none, true, true},
        {"picked 10 in front of the item", -10.0f, none, true, false},
        {"a manual item", NAN, [&](bool on) { SetPropertyValue(k1->GetProperties(), "manual", on ? "true" : "false"); }, true, false},
        {"click_enable false", NAN, [&](bool on) { SetClickEnabled(k1, !on); }, true, false},
        {"hidden", NAN, [&](bool on) { k1->SetVisible(!on); GetObjectManager()->RefreshFlags(hog); }, true, false},
        {"an item in hand", NAN, [&](bool on) { Panel().m_heldItem.m_held = on ? "coin" : ""; }, true, false},
        {"the help busy", NAN, [&](bool on) { m_search.m_help->m_busy = on; }, true, false},
        {"no press", NAN, none, false, false},
    };
    for (const cCase& c : cases) {
        // k1 listed afresh, visible and unfound.
        Manager().RefreshControls();
        // The entry is reset and the object shown before OnFind, which builds the list from them.
        // The check for three items then makes the later count of two or three meaningful.
        GetCurrentGameProfile()->FindIspyRecord("hog")->items["k1"] = IspyItemState();
        k1->SetVisible(true);
        GetObjectManager()->RefreshFlags(hog);
        Manager().OnFind(hog, false);
        ASSERT_EQ(List()->GetItems().size(), 3u) << c.what;

        picked.GetTransform().m_worldMatrix.m[14] = z + c.pickedOffset;
        c.hold(true);
        PointAt(k1);
        // With the item at depth z, a picked object at z or z + 5 lets the find through, and one
        // at z - 10 blocks it.
        EXPECT_EQ(Manager().OnObjectClicked(std::isnan(c.pickedOffset) ? nullptr : &picked, c.press), c.found) << c.what;
        EXPECT_EQ(IsFound("k1"), c.found) << c.what;
        EXPECT_EQ(List()->GetItems().size(), c.found ? 2u : 3u) << c.what;
        EXPECT_EQ(Manager().IsFoundByLastClick(), c.found) << c.what;
        // Reached even after a failed check, since EXPECT carries on, so no obstacle leaks into
        // the next case.
        c.hold(false);
    }
}

TEST_F(IspyClickTest, AFindPlaysItsSoundsAndItsEffectUnderTheCloseUpUntilTheEffectHasPlayed)
{
    WriteEffect();
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    // Drops the sounds of opening the search, so that the two lines below belong to the find
    // alone.
    m_sounds.Clear();
    cGameObject* k1 = hog->FindObject("k1");
    // A copy, because k1 starts to fly with the press and its own matrix no longer tells where it
    // was found.
    const cVector3 at = k1->GetTransform().m_worldMatrix.GetTranslation();
    ASSERT_TRUE(Press(k1));
    const std::vector<std::string> lines = m_sounds.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PlaySound i_spy_find loop 0 time 0 volume 1");
    EXPECT_EQ(lines[1], "PlaySound ispy_item_fly2 loop 0 time 0 volume 1");
    // Queued: under the close-up from the next update on.
    EXPECT_EQ(hog->FindChild("ispy_item_found"), nullptr);
    Frame(0.05f);
    cGameObject* effect = hog->FindChild("ispy_item_found");
    ASSERT_NE(effect, nullptr);
    const cMatrix& world = effect->GetTransform().m_worldMatrix;
    EXPECT_NEAR(world.m[12], at.x, 1e-3f);
    EXPECT_NEAR(world.m[13], at.y, 1e-3f);
    // Only x and y come from the item; the depth is the effect's own, whatever the item's depth.
    // Its z scale of 0.1 flattens the model while x and y keep their size.
    EXPECT_NEAR(world.m[14], -850.0f, 1e-3f);
    EXPECT_NEAR(world.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(world.m[5], 1.0f, 1e-5f);
    EXPECT_NEAR(world.m[10], 0.1f, 1e-5f);
    EXPECT_TRUE(effect->IsMotionPlaying("ispy"));

    // A second find while the first effect plays lies 10 nearer.
    ASSERT_TRUE(Press(hog->FindObject("k2")));
    Frame(0.05f);
    ASSERT_EQ(Manager().GetEffects().size(), 2u);
    // The first effect lies at -850, so 10 nearer gives -860.
    EXPECT_NEAR(Manager().GetEffects()[1]->GetTransform().m_worldMatrix.m[14], -860.0f, 1e-3f);

    // Twice the motion's 0.5 s, so both effects have played out and left the close-up.
    Frames(1.0f);
    EXPECT_TRUE(Manager().GetEffects().empty());
    EXPECT_EQ(hog->FindChild("ispy_item_found"), nullptr);
}

TEST_F(IspyClickTest, WithoutTheEffectModelAFindStillCounts)
{
    // WriteEffect isn't called here, so there is no model to load: the find must be recorded all
    // the same, with no effect listed.
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    EXPECT_TRUE(Press(hog->FindObject("k1")));
    EXPECT_TRUE(IsFound("k1"));
    Frame(0.05f);
    EXPECT_TRUE(Manager().GetEffects().empty());
}

TEST_F(IspyClickTest, DeveloperGesturesFindEverythingSilentlyOrOutlineWhatIsLeft)
{
    WriteEffect();
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    GetCheatManager()->SetEnabled(true, false, false);
    // Without a gesture a cheat-mode press finds as usual.
    ASSERT_TRUE(Press(hog->FindObject("k1")));
    // Ends the flight of k1, which stays found, so only k2 and cup are left to outline.
    Manager().RefreshControls();

    // A left swipe outlines the remaining items, the next one puts them back.
    Swipe(-200.0f);
    // The gesture is acted on without a press, and the call still reports no find.
    EXPECT_FALSE(Manager().OnObjectClicked(nullptr, false));
    EXPECT_EQ(hog->FindObject("k2")->GetDrawMode(), 1);
    EXPECT_EQ(hog->FindObject("cup")->GetDrawMode(), 1);
    EndSwipe();
    Swipe(-200.0f);
    Manager().OnObjectClicked(nullptr, false);
    EXPECT_EQ(hog->FindObject("k2")->GetDrawMode(), 0);
    EndSwipe();

    // F3, and a right swipe: everything found, no sound, no effect.
    const std::vector<std::function<void(bool)>> gestures = {
        [](bool on) { Key(kKeyF3, on); },
        [](bool on) { on ? Swipe(200.0f) : EndSwipe(); },
    };
    for (size_t g = 0; g < gestures.size(); ++g) {
        // Iterated by reference, so the entries in the profile itself become unfound before OnFind
        // lists all three again.
        for (auto& [name, state] : GetCurrentGameProfile()->FindIspyRecord("hog")->items)
            state = IspyItemState();
        Manager().OnFind(hog, false);
        ASSERT_EQ(List()->GetItems().size(), 3u);
        m_sounds.Clear();
        // A baseline instead of zero, as the effect of the ordinary press above may still be
        // there.
        const size_t effects = Manager().GetEffects().size();
        gestures[g](true);
        PointAt(hog->FindObject("k2"));
        // This is a press right on k2, yet the gesture goes first: the call returns false, and the
        // items away from the pointer are found as well.
        EXPECT_FALSE(Manager().OnObjectClicked(nullptr, true)) << g;
        gestures[g](false);
        EXPECT_TRUE(List()->GetItems().empty()) << g;
        for (const char* name : {"k1", "k2", "cup"})
            EXPECT_TRUE(IsFound(name)) << g << " " << name;
        EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound), 0u) << g;
        EXPECT_TRUE(List()->GetFlights().empty()) << g;
        EXPECT_EQ(Manager().GetEffects().size(), effects) << g;
    }
}

TEST_F(IspyClickTest, AFindOverTheCloseUpsBackgroundIsNoClickBesideIt)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    PointAt(hog->FindObject("k1"));
    Frame(0.05f);
    // Hovering reports the background although k1 lies in front of it at this spot. The same must
    // hold after the find, or the click would count as one beside the close-up.
    EXPECT_EQ(hog->GetLogic()->GetHoveredPath(), "background");
    // Down for one frame and up for the next, a whole click handled by the game's own update.
    Button(true);
    Frame(0.05f);
    Button(false);
    Frame(0.05f);
    EXPECT_TRUE(IsFound("k1"));
    EXPECT_EQ(hog->GetLogic()->GetHoveredPath(), "background");
    // Time for a close to show itself, had the click started one; the close-up must still be
    // working and open.
    Frames(0.5f);
    EXPECT_EQ(hog->GetState(), cGameForm::kWorking);
    EXPECT_EQ(GetGameMainForm()->GetLocation()->GetSubLocations()->GetOpen(), hog);
}
