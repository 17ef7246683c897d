/*
 * Tests the profile menu by firing clicks at its buttons and answering the boxes it puts up. A
 * typed name goes from the edit box to the menu's editor and on to the profile manager, which may
 * still refuse it. The tests therefore compare the names in the manager, the names in the editor
 * and the texts on the buttons, which must agree after a success and after a refusal alike. The
 * highlighted name is only a selection; "ok" is what makes it current. Profiles must exist before
 * the menu is shown, as it copies the manager's list at that point.
 */
#include "engine/frontend/profile_menu.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/frontend/right_to_left.h"
#include "engine/profiles/profile_file.h"
#include "tests/engine/frontend/menu_test_support.h"

namespace {

// The window: four name buttons and the four action buttons.
constexpr const char* kProfileMenuModel = R"(<m><object name="window_users">
    <button name="user_text_0"/><button name="user_text_1"/><button name="user_text_2"/><button name="user_text_3"/>
    <button name="create"/><button name="rename"/><button name="delete"/><button name="ok"/>
  </object></m>)";

class ProfileMenuTest : public cMenuTest {
protected:
    void SetUp() override
    {
        cMenuTest::SetUp();
        if (IsSkipped())
            return;
        AddXmlScene("profile_menu", kProfileMenuModel);
    }
    // The profiles made, the first of them current, then the menu shown under the root.
    cProfileMenu* Open(const std::vector<std::wstring>& profiles)
    {
        // A test may open several menus in turn, but the profiles are set up only for the first.
        // The flag starts false again in each test, since gtest builds a new fixture for every
        // one.
        if (!m_initialised)
            InitProfiles();
        m_initialised = true;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a pointer.
        for (const std::wstring& name : profiles)
            EXPECT_TRUE(GetProfileManager()->CreateProfile(name));
        if (!profiles.empty())
            GetProfileManager()->SelectProfile(profiles.front());
        auto* menu = new cProfileMenu(Root());
        Pass();
        // Watching starts before Show, so an event fired while the menu appears is recorded too.
        m_events.Watch(menu, {"on_back", "on_create_new"});
        menu->Show();
        Pass();
        return menu;
    }
    // Fires the event straight at the button, with no mouse position or hit test involved.
    static void Click(cProfileMenu* menu, const std::string& name)
    {
        menu->FindByPath("window_users/" + name)->FireEvent("on_click");
    }
    bool m_initialised = false;
    // What the buttons show: "text" of each, "*" after the highlighted one, "-" for a disabled one.
    static std::vector<std::string> Shown(cProfileMenu* menu)
    {
        std::vector<std::string> out;
        for (cGameObject* button : menu->GetEditor().GetButtons())
            out.push_back(Property(button, "text") + (Property(button, "checked") == "true" ? "*" : "") +
                          (button->IsEnabled() ? "" : "-"));
        return out;
    }
};

} // namespace

TEST_F(ProfileMenuTest, ANewNameIsCheckedAgainstTheManagerAndAnEmptyOneNamedOnlyForTheFirstProfile)
{
    struct cRow {
        std::vector<std::wstring> profiles;
        std::string player;  // the text "player"
        std::string typed;
        std::vector<std::wstring> names;
        std::string box;  // up after the answer
    };
    // An empty answer is accepted only while there is no profile: it becomes the text "player", or
    // "Player" when that text is empty as well. With Ann present it is dropped, with no box and no
    // new profile.
    const std::vector<cRow> rows = {
        {{}, "Hero", "", {L"Hero"}, ""},
        {{}, "", "", {L"Player"}, ""},
        {{L"Ann"}, "Hero", "", {L"Ann"}, ""},
        {{L"Ann"}, "Hero", "Cid", {L"Ann", L"Cid"}, ""},
        // The manager ignores letter case.
        {{L"Bob"}, "Hero", "bob", {L"Bob"}, "ok Taken/That name is taken"},
        // Listed nowhere, but too long for a file name: the manager refuses, the list goes back.
        {{L"Ann"}, "Hero", std::string(200, 'z'), {L"Ann"}, "ok Taken/That name is taken"},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.typed);
        // The texts are loaded before the menu is opened, so the row's "player" text is in place
        // when the empty name is answered.
        LoadMenuTexts(row.player);
        cProfileMenu* menu = Open(row.profiles);
        Click(menu, "create");
        EXPECT_EQ(BoxUp(), "edit Name/Your name? []");
        Type(row.typed);
        EXPECT_EQ(ProfileNames(), row.names);
        EXPECT_EQ(menu->GetEditor().GetNames(), row.names);
        EXPECT_EQ(BoxUp(), row.box);
        if (!row.box.empty()) {
            // The prompt again, holding the refused name.
            Ok();
            EXPECT_EQ(BoxUp(), "edit Name/Your name? [" + row.typed + "]");
            CancelEdit();
        } else if (row.names.size() > row.profiles.size()) {
            EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_create_new Profile Menu"}));
            EXPECT_EQ(menu->GetEditor().GetSelected(), row.names.back());
        }
        EXPECT_EQ(BoxUp(), "");
        // The rows share one manager, so the menu, the profiles and any events not yet taken are
        // cleared, and the next row starts from an empty list.
        delete menu;
        for (const std::wstring& name : ProfileNames())
            GetProfileManager()->DeleteProfile(name);
        m_events.Take();
    }
}

TEST_F(ProfileMenuTest, CancellingTheFirstNameAsksToQuitAndNoReopensThePromptWithTheCancelledText)
{
    cProfileMenu* menu = Open({});
    Click(menu, "create");
    GetEditBox()->SetEditText("Dora");
    // With no profile to fall back on, cancelling the prompt leads to the question about quitting
    // instead of back to the menu.
    CancelEdit();
    EXPECT_EQ(BoxUp(), "yn Leave/Quit the game?");
    No();
    EXPECT_EQ(BoxUp(), "edit Name/Your name? [Dora]");
    CancelEdit();
    // The second cancel asks the same question again, and this time it is answered with yes. That
    // only sets the quit request on the application, so the test can go on and check that no
    // profile was made.
    Yes();
    EXPECT_TRUE(GetApplication()->IsQuitRequested());
    EXPECT_TRUE(ProfileNames().empty());
}

TEST_F(ProfileMenuTest, ButtonsMirrorTheListAndCreateIsDisabledOnceEveryButtonHoldsAName)
{
    cProfileMenu* menu = Open({L"Ann", L"Bob", L"Cid"});
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ann*", "Bob", "Cid", "-"}));
    EXPECT_TRUE(menu->FindByPath("window_users/create")->IsEnabled());
    Click(menu, "create");
    // The fourth name takes the last free button. It is also highlighted in place of Ann, though
    // Ann stays the current profile.
    Type("Dan");
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan*"}));
    EXPECT_FALSE(menu->FindByPath("window_users/create")->IsEnabled());
    // A click on a name only highlights it; the current profile changes on "ok".
    Click(menu, "user_text_1");
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"Bob");
    EXPECT_EQ(Current(), L"Ann");
}

TEST_F(ProfileMenuTest, DeletingMovesTheSelectionAndDeletingTheOnlyProfileAsksForANewOne)
{
    cProfileMenu* menu = Open({L"Ann", L"Bob", L"Cid"});
    // Cid is the last entry, so after the deletion the selection falls back to the entry before
    // it, Bob.
    Click(menu, "user_text_2");
    Click(menu, "delete");
    EXPECT_EQ(BoxUp(), "yn Delete/Delete Cid?");
    Yes();
    EXPECT_EQ(ProfileNames(), (std::vector<std::wstring>{L"Ann", L"Bob"}));
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"Bob");
    // Not the last: the one after it.
    Click(menu, "user_text_0");
    Click(menu, "delete");
    Yes();
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"Bob");
    // Bob is now the only profile. Deleting him empties the list, and the prompt for a new name
    // opens at once without a click on "create"; "delete" and "rename" have nothing to act on and
    // are disabled.
    Click(menu, "delete");
    Yes();
    EXPECT_TRUE(ProfileNames().empty());
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"");
    EXPECT_EQ(BoxUp(), "edit Name/Your name? []");
    EXPECT_FALSE(menu->FindByPath("window_users/delete")->IsEnabled());
    EXPECT_FALSE(menu->FindByPath("window_users/rename")->IsEnabled());
}

TEST_F(ProfileMenuTest, RenameStartsFromTheSelectedNameAndTheSameNameChangesNothing)
{
    cProfileMenu* menu = Open({L"Ann", L"Bob"});
    Click(menu, "rename");
    EXPECT_EQ(BoxUp(), "edit Rename/Your name? [Ann]");
    // The name is in the list, but it is the entry's own, so it does not count as taken.
    Type("Ann");
    EXPECT_EQ(BoxUp(), "");
    EXPECT_EQ(ProfileNames(), (std::vector<std::wstring>{L"Ann", L"Bob"}));
    Click(menu, "rename");
    // Differs from Bob only in letter case, which is enough to be refused as taken.
    Type("BOB");
    EXPECT_EQ(BoxUp(), "ok Taken/That name is taken");
    Ok();
    EXPECT_EQ(BoxUp(), "edit Rename/Your name? [BOB]");
    // The prompt is already up again after the message, so the next name is typed without another
    // click on "rename". Ann was the current profile, and the current name follows the rename.
    Type("Ada");
    EXPECT_EQ(ProfileNames(), (std::vector<std::wstring>{L"Ada", L"Bob"}));
    EXPECT_EQ(Current(), L"Ada");
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ada*", "Bob", "-", "-"}));
    // Too long for a file name: refused by the manager, the entry goes back.
    Click(menu, "rename");
    Type(std::string(200, 'y'));
    EXPECT_EQ(BoxUp(), "ok Taken/That name is taken");
    EXPECT_EQ(menu->GetEditor().GetNames(), (std::vector<std::wstring>{L"Ada", L"Bob"}));
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ada*", "Bob", "-", "-"}));
}

// A disk that takes no list: a rename or delete is refused, and an ok box says so with the
// system's reason (not that the name is taken); the window and the manager keep the player.
TEST_F(ProfileMenuTest, ARenameOrDeleteTheDiskRefusesIsToldAndKeepsThePlayer)
{
    cProfileMenu* menu = Open({L"Ann", L"Bob"});
    // The bytes of the stored list, kept to show at the end that neither refused change reached
    // the file.
    const std::string list = m_dir->ReadFile("engine/profiles.data");
    // Makes the replacing of a file fail with ENOSPC, whose system text is the "No space left on
    // device" expected in both boxes.
    SetReplaceFailureHook([](const std::string&) { return ENOSPC; });
    Click(menu, "rename");
    Type("Ada");
    EXPECT_EQ(BoxUp(), "ok Not renamed/Unchanged: No space left on device");
    // After a disk failure the message closes for good; the prompt does not come back as it does
    // for a taken name.
    Ok();
    EXPECT_EQ(BoxUp(), "");
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ann*", "Bob", "-", "-"}));
    Click(menu, "user_text_1");
    Click(menu, "delete");
    Yes();
    EXPECT_EQ(BoxUp(), "ok Not deleted/Unchanged: No space left on device");
    Ok();
    // The hook is set through a free function and not held by the fixture, so it is taken off here
    // or it would stay in force for later writes.
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ann", "Bob*", "-", "-"}));
    EXPECT_EQ(ProfileNames(), (std::vector<std::wstring>{L"Ann", L"Bob"}));
    EXPECT_EQ(Current(), L"Ann");
    EXPECT_EQ(m_dir->ReadFile("engine/profiles.data"), list);
}

TEST_F(ProfileMenuTest, AHebrewNameShowsInDisplayOrderAndIsStoredInLogicalOrder)
{
    const std::wstring logical = L"\u05D0\u05D1 Bob";
    const std::string shown = WideToUtf8String(L"Bob \u05D1\u05D0");
    // Checks the expected text against the reordering function first, so a failure further down
    // points to the menu and not to the test's own string.
    ASSERT_EQ(WideToUtf8String(ReorderRightToLeft(logical)), shown);
    cProfileMenu* menu = Open({logical});
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{shown + "*", "-", "-", "-"}));
    Click(menu, "delete");
    EXPECT_EQ(BoxUp(), "yn Delete/Delete " + shown + "?");
    No();
    const std::string list = m_dir->ReadFile("engine/profiles.data");
    // The logical name as 16-bit units, low byte first: six units, 12 bytes, with U+05D0 as D0 05.
    // The length is given because the text contains zero bytes; without it the string would end
    // after the fifth byte.
    const std::string units("\xD0\x05\xD1\x05 \0B\0o\0b\0", 12);
    EXPECT_NE(list.find(units), std::string::npos);
}

TEST_F(ProfileMenuTest, OkSelectsHidesAndFiresOnBackAndEachShowMirrorsTheManager)
{
    cProfileMenu* menu = Open({L"Ann", L"Bob"});
    Click(menu, "user_text_1");
    Click(menu, "ok");
    Pass();
    EXPECT_EQ(Current(), L"Bob");
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_back Profile Menu"}));
    // Accepts a menu that is already closed as well as one still open but in its disappearing
    // state.
    EXPECT_FALSE(menu->IsOpen() && menu->GetState() != cGameForm::kDisappear);
    // Changed behind the menu: the next show starts from the manager again.
    GetProfileManager()->CreateProfile(L"Cid");
    GetProfileManager()->SelectProfile(L"Ann");
    // The same menu object is shown again. It drops its own list and its selection of Bob, and
    // takes the three names and the current Ann from the manager.
    menu->Show();
    Pass();
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{"Ann*", "Bob", "Cid", "-"}));
}

