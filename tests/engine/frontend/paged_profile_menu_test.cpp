/*
 * Tests the paged save-slot menu together with the profile manager that holds the slots. The
 * fixture registers a box scene, a host with cheats on and a SaveSlots folder. A test then adds a
 * window layout, writes the slots and opens the menu, in that order, because the menu takes its
 * buttons from the layout and its names from the manager. Clicks are fired as events, and frames
 * are run where an effect needs them. The score of the current profile shows which slot, if any,
 * was loaded into it.
 */
#include "engine/frontend/paged_profile_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/profiles/profile_host.h"
#include "tests/engine/frontend/menu_test_support.h"

namespace {

// Cheat mode on, so the profile manager reads the save slots.
class cCheatHost : public cProfileHost {
public:
    bool IsCheatEnabled() override { return true; }
};

// The window ("geometry model=\"box\"": a picture 300 wide, or "object": no bounds) with its name
// buttons, of any type, a frame and the action buttons.
std::string MenuModel(const std::string& nameType, int nameButtons, const std::string& window)
{
    std::string xml = "<m><" + window + " name=\"window_users\">";
    for (int i = 0; i < nameButtons; ++i)
        xml += "<" + nameType + " name=\"user_text_" + std::to_string(i) + "\"/>";
    // The closing tag takes only the text before the first space, so the geometry string closes as
    // "geometry". For "object" find returns npos, and substr then keeps the whole word.
    return xml + "<object name=\"frame\"/><button name=\"create\"><object name=\"caption\"/></button>"
                 "<button name=\"delete\"/><button name=\"ok\"/></" + window.substr(0, window.find(' ')) + "></m>";
}
constexpr const char* kBounds = "geometry model=\"box\"";
constexpr const char* kNoBounds = "object";

class SaveSlotMenuTest : public cMenuTest {
protected:
    void SetUp() override
    {
        cMenuTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked about
        // here before the rest of the setup runs.
        if (IsSkipped())
            return;
        // The name matches model="box" in kBounds; this scene is what gives the window its bounds.
        AddScene("box", BoxedQuadScene({300.0f, 200.0f, 1.0f}));
        SetProfileHost(&m_host);
        m_dir->WriteFile("game/SaveSlots/.keep", "");
        // The tests write and check slot files under game/SaveSlots, so game has to be the current
        // directory before the manager looks for them.
        PushCurrentDir(m_dir->EnginePath() + "\\game");
    }
    void TearDown() override
    {
        PopCurrentDir();
        // The host is a member of this fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        SetProfileHost(nullptr);
        cMenuTest::TearDown();
    }
    // saveslots.data as its table gives it, and a slot file for each name whose score is its
    // index + 1; then the profile list with "Ann" current, score 0.
    void WriteSlots(const std::vector<std::wstring>& names)
    {
        std::string bytes;
        // Appends the value low byte first, whatever the byte order of the machine: 104 becomes 68
        // 00 00 00.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        // The header is four 32-bit values, the last being the number of names. Each name follows
        // as its length in units and then two bytes a unit, so "s1" takes 4 + 4 = 8 bytes. With no
        // names the file is the 16 header bytes alone.
        u32(0x4C465250);
        u32(104);
        u32(12);
        u32(static_cast<uint32_t>(names.size()));
        for (const std::wstring& name : names) {
            u32(static_cast<uint32_t>(name.size()));
            for (const wchar_t unit : name) {
                bytes += static_cast<char>(unit & 0xFF);
                bytes += static_cast<char>((unit >> 8) & 0xFF);
            }
        }
        m_dir->WriteFile("game/SaveSlots/saveslots.data", bytes);
        InitProfiles();
        ASSERT_TRUE(GetProfileManager()->AreSaveSlotsLoaded());
        ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Ann"));
        GetProfileManager()->SelectProfile(L"Ann");
        // Each slot file is a copy of Ann's profile, written while her score holds the number of
        // that slot: the sixth name is saved with score 6. A score read after loading therefore
        // names the slot it came from.
        for (size_t i = 0; i < names.size(); ++i) {
            Score() = static_cast<uint32_t>(i + 1);
            ASSERT_TRUE(GetCurrentProfile()->WriteFile(GetProfileFilePath(names[i], true)));
        }
        // Back to a value that no slot file holds, so a score of 0 later means that nothing was
        // loaded.
        Score() = 0;
    }
    // Needs a current profile. It is looked up on each call, and the reference reaches into that
    // profile, so it serves both to read and to set the score.
    static uint32_t& Score() { return dynamic_cast<cMenuTestProfile*>(GetCurrentProfile())->m_score; }
    cPagedProfileMenu* Open()
    {
        auto* menu = new cPagedProfileMenu("save_slots_menu", Root());
        Pass();
        menu->Show();
        Pass();
        return menu;
    }
    // Lists the buttons of all pages in order. A disabled button gets a "-" after its text, so an
    // empty disabled one reads "-" and an enabled "s1" stays "s1".
    static std::vector<std::string> Texts(cPagedProfileMenu* menu)
    {
        std::vector<std::string> out;
        for (cGameObject* button : menu->GetEditor().GetButtons())
            out.push_back(Property(button, "text") + (button->IsEnabled() ? "" : "-"));
        return out;
    }

    cCheatHost m_host;
};

} // namespace

TEST_F(SaveSlotMenuTest, WithoutSlotsTheButtonsAreEmptyAndDisabledAndOkOnlyHides)
{
    AddXmlScene("profile_menu", MenuModel("button", 4, kBounds));
    WriteSlots({});
    cPagedProfileMenu* menu = Open();
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"-", "-", "-", "-"}));
    // No "rename" in the layout: "create" is the rename button, with the rename caption.
    cGameObject* create = menu->FindByPath("window_users/create");
    EXPECT_EQ(menu->GetEditor().GetRenameButton(), create);
    EXPECT_EQ(Property(create->FindChild("caption"), "text_id"), "rename");
    EXPECT_FALSE(create->IsEnabled());
    EXPECT_FALSE(menu->FindByPath("window_users/delete")->IsEnabled());
    EXPECT_EQ(menu->GetPagesParent(), nullptr);
    menu->FindByPath("window_users/ok")->FireEvent("on_click");
    Pass();
    // Checks only that the menu has left the working state, since one frame after the click it may
    // still be on its way out.
    EXPECT_NE(menu->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Score(), 0u);
    EXPECT_EQ(BoxUp(), "");
}

TEST_F(SaveSlotMenuTest, MoreSlotsThanButtonsArePagedAndALaterPagesSlotLoadsIntoTheCurrentProfile)
{
    // Name buttons of type "button": they move with their page all the same.
    AddXmlScene("profile_menu", MenuModel("button", 4, kBounds));
    // Six names on four buttons need two pages, which gives eight buttons; the last two have no
    // name and are disabled.
    WriteSlots({L"s1", L"s2", L"s3", L"s4", L"s5", L"s6"});
    cPagedProfileMenu* menu = Open();
    cGameObject* window = menu->FindDescendant("window_users");
    cGameObject* clip = window->FindChild("pages_clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetType(), "clip_rect");
    // The clip spans exactly the width of the window, so a page standing beside the visible one is
    // cut off.
    const cBoundingBox& windowBounds = window->GetTransform().m_localBounds;
    EXPECT_EQ(clip->GetTransform().m_localBounds.m_min.x, windowBounds.m_min.x);
    EXPECT_EQ(clip->GetTransform().m_localBounds.m_max.x, windowBounds.m_max.x);
    const float width = windowBounds.m_max.x - windowBounds.m_min.x;
    ASSERT_GT(width, 0.0f);
    cGameObject* pages = clip->FindChild("pages_parent");
    ASSERT_EQ(pages, menu->GetContent());
    ASSERT_EQ(pages->GetChildren().size(), 2u);
    EXPECT_EQ(pages->GetChildren()[0]->GetName(), "page_0");
    EXPECT_EQ(pages->GetChildren()[1]->GetName(), "page_1");
    // Element 12 of the matrix is the x offset: page_1 lies one window width to the right of
    // page_0.
    EXPECT_EQ(pages->GetChildren()[1]->GetTransform().m_localMatrix.m[12], width);
    // The window's action buttons stay; every name button and the frame went to a page.
    EXPECT_NE(window->FindChild("ok"), nullptr);
    EXPECT_EQ(window->FindChild("user_text_0"), nullptr);
    EXPECT_NE(pages->FindByPath("page_1/user_text_1"), nullptr);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6", "-", "-"}));

    // Button names repeat on each page. The sixth name has index 5, so it is on page 5 / 4 = 1, at
    // button 5 % 4 = 1, while the editor counts it as button 5 across the pages.
    cGameObject* slot6 = pages->FindByPath("page_1/user_text_1");
    ASSERT_EQ(slot6, menu->GetEditor().GetButtons()[5]);
    slot6->FireEvent("on_click");
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"s6");
    menu->FindByPath("window_users/ok")->FireEvent("on_click");
    Pass();
    EXPECT_EQ(Score(), 6u);
    EXPECT_NE(menu->GetState(), cGameForm::kWorking);
    // The pages are built once; deleting the menu deletes them with it (no use after free).
    menu->Show();
    Pass();
    EXPECT_EQ(pages->GetChildren().size(), 2u);
    delete menu;
}

TEST_F(SaveSlotMenuTest, WithoutACurrentProfileNothingLoadsAndTheMenuStillHides)
{
    AddXmlScene("profile_menu", MenuModel("button", 4, kBounds));
    WriteSlots({L"s1"});
    // Ann is the only profile, so none is current afterwards. The slot s1 is still listed, so "ok"
    // has something to load but no profile to load it into.
    GetProfileManager()->DeleteProfile(L"Ann");
    ASSERT_EQ(GetCurrentProfile(), nullptr);
    cPagedProfileMenu* menu = Open();
    menu->FindByPath("window_users/ok")->FireEvent("on_click");
    Pass();
    EXPECT_NE(menu->GetState(), cGameForm::kWorking);
}

TEST_F(SaveSlotMenuTest, RenameAndDeleteGoThroughTheSlotList)
{
    AddXmlScene("profile_menu", MenuModel("text", 4, kBounds));
    WriteSlots({L"s1", L"s2"});
    cPagedProfileMenu* menu = Open();
    EXPECT_EQ(menu->GetEditor().GetSelected(), L"s1");
    // This layout has no "rename" button, so "create" opens the rename prompt, filled with the
    // selected slot's name.
    menu->FindByPath("window_users/create")->FireEvent("on_click");
    EXPECT_EQ(BoxUp(), "edit Rename/Your name? [s1]");
    Type("first");
    std::vector<std::wstring> names;
    GetProfileManager()->GetSaveSlotNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"s2"}));
    // A slot gone behind the menu: the manager refuses the rename and the entry goes back.
    ASSERT_TRUE(GetProfileManager()->DeleteSaveSlot(L"s2"));
    // The editor still lists s2, as it is not told of the deletion, so its second button can be
    // selected and renamed.
    menu->GetEditor().Buttons()[1]->FireEvent("on_click");
    menu->FindByPath("window_users/create")->FireEvent("on_click");
    Type("second");
    EXPECT_EQ(BoxUp(), "ok Taken/That name is taken");
    EXPECT_EQ(menu->GetEditor().GetNames(), (std::vector<std::wstring>{L"first", L"s2"}));
    // Closing the message brings the prompt back with the refused name, so a cancel has to follow
    // before the next click.
    Ok();
    CancelEdit();
    // Delete goes through the manager; deleting the last slot asks for nothing.
    menu->GetEditor().Buttons()[0]->FireEvent("on_click");
    menu->FindByPath("window_users/delete")->FireEvent("on_click");
    Yes();
    // The vector still holds two names from the earlier call, so finding it empty also shows that
    // the call replaces the old contents.
    GetProfileManager()->GetSaveSlotNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(m_dir->Exists("game/SaveSlots/" + EncodeProfileFileName(L"first", true)));
    // The editor has one entry left, the s2 that the manager no longer knows. Removing it empties
    // the list, and unlike the profile menu this one opens no prompt for a new name.
    menu->FindByPath("window_users/delete")->FireEvent("on_click");
    Yes();
    EXPECT_EQ(BoxUp(), "");
}

TEST_F(SaveSlotMenuTest, AWindowWithoutNameButtonsOrWithoutBoundsGetsNoPages)
{
    // Both layouts rule out paging, each for its own reason: no buttons to copy, or no width to
    // place pages by.
    for (const auto& [buttons, bounds] : std::vector<std::pair<int, std::string>>{{0, kBounds}, {4, kNoBounds}}) {
        SCOPED_TRACE(buttons);
        // The layout of the previous round has the same name, so it is unregistered before the new
        // one is added.
        for (auto& scene : m_xmlScenes)
            if (scene->GetName() == "profile_menu")
                scene->Unregister();
        AddXmlScene("profile_menu", MenuModel("text", buttons, bounds));
        // The slots and Ann outlast the first round, so they are written once. Five names exceed
        // four buttons, so in the second round only the missing bounds keep the pages from being
        // built.
        if (GetProfileManager()->GetCurrentProfile() == nullptr)
            WriteSlots({L"s1", L"s2", L"s3", L"s4", L"s5"});
        cPagedProfileMenu* menu = Open();
        EXPECT_EQ(menu->GetPagesParent(), nullptr);
        EXPECT_EQ(menu->GetContent(), nullptr);
        EXPECT_TRUE(Logged(buttons == 0 ? "has no name buttons to page" : "has no bounds to lay pages out by"));
        delete menu;
    }
}

TEST_F(SaveSlotMenuTest, FourNamesOnFourButtonsBuildNoPagesAndFiveBuildTwo)
{
    AddXmlScene("profile_menu", MenuModel("text", 4, kBounds));
    WriteSlots({L"s1", L"s2", L"s3", L"s4"});
    cPagedProfileMenu* four = Open();
    EXPECT_EQ(four->GetPagesParent(), nullptr);
    EXPECT_EQ(four->GetContent(), nullptr);
    delete four;
    // Goes through the manager, which stores the current profile as a new slot. The next menu then
    // finds five names for four buttons, one more than a single page can hold.
    ASSERT_TRUE(GetProfileManager()->StoreSaveSlot(L"s5"));
    cPagedProfileMenu* five = Open();
    ASSERT_NE(five->GetPagesParent(), nullptr);
    EXPECT_EQ(five->GetBuiltPages().size(), 2u);
    EXPECT_EQ(five->GetBuiltPages()[1]->GetName(), "page_1");
}
