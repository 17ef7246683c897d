// The pop-up forms and their list, the item window, the skip form, the form cache with the
// minigame registry, and the character sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_resource.h"
#include "game/core/character.h"
#include "game/core/character_set_list.h"
#include "game/core/form_list.h"
#include "game/core/form_seams.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/neighbour_seams.h"
#include "game/core/scene_form.h"
#include "game/core/skip_button_form.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/sound_builders.h"
#include "tests/support/text_xml_resource.h"

namespace {

const char* const kPopupWithClose = "<m><object name=\"form\"><object name=\"close\"/></object></m>";
// The one difference from the scene above is the missing "close" child, which is what makes
// GetCloseButton return null and keeps the form off the modal stack.
const char* const kPopupWithoutClose = "<m><object name=\"form\"/></m>";
// Holds the slots of all three layouts at once: item2 for one item, item21 and item22 for two,
// item1 to item3 for three. The caption's text1 lies outside "form", so the tests reach it by
// FindDescendant rather than by a "form/" path.
const char* const kItemWindow =
    "<m><object name=\"form\">"
    "<object name=\"item1\"><object name=\"text\"/></object>"
    "<object name=\"item2\"><object name=\"text\"/></object>"
    "<object name=\"item3\"><object name=\"text\"/></object>"
    "<object name=\"item21\"><object name=\"text\"/></object>"
    "<object name=\"item22\"><object name=\"text\"/></object>"
    "<object name=\"close\"/></object>"
    "<object name=\"caption\"><object name=\"text1\"/></object></m>";

std::string Property(cGameObject* object, const std::string& name)
{
    return object != nullptr ? GetPropertyValue(object->GetProperties(), name) : "<none>";
}

// Counts the entries into one state of a form.
struct cStateCounter {
    void OnState(cGameObject*) { ++count; }
    // The callback is bound to this counter's address, so the counter has to stay in place for as
    // long as the form may still enter the state.
    tEventHandler Handler() { return MakeCallback(this, &cStateCounter::OnState); }
    int count = 0;
};

// Scene forms that count their preloads.
struct cCountingSceneForm : cSceneForm {
    using cSceneForm::cSceneForm;
    // Counts first and then runs the real preload, so the form behaves as it would without the
    // counter.
    void Preload() override
    {
        ++preloads;
        cSceneForm::Preload();
    }
    int preloads = 0;
};

// While this is installed through SetSearchDialogueForms, the scene forms the cache makes are
// cCountingSceneForm objects. The static_casts in the preload test depend on that.
struct cCountingForms : cSearchDialogueForms {
    cSceneForm* CreateSceneForm(const std::string& name, cGameObject* parent) override
    {
        return new cCountingSceneForm(name, parent);
    }
};

// What the forms ask of the panel's cursor and inventory and of the dialogue form.
struct cFormCursor : cInGameCursor {
    void SetTooltipText(const std::wstring& text) override { tooltips.push_back(text); }
    void RequestCursor(const std::string& name) override { cursors.push_back(name); }
    std::vector<std::wstring> tooltips;
    std::vector<std::string> cursors;
};

// A collision shape the pointer is over or not, as the test says.
struct cSwitchShape : cCustomShape {
    // The bounds are a fixed unit box and have no say in the outcome: both hit tests answer with
    // the flag alone, and HitTestPoint leaves its output point untouched.
    cBoundingBox GetBounds() override { return cBoundingBox({0, 0, 0}, {1, 1, 1}); }
    bool HitTest(const cRay&) override { return hit; }
    bool HitTestPoint(const cRay&, cVector3&) override { return hit; }
    bool hit = false;
};

// Keeps copies of the descriptors, so a test can still read the name, count and start matrix after
// the window has cleared its items and slots.
struct cFormInventory : cInGameInventory {
    void AddItem(const cInventoryItemDesc& desc) override { added.push_back(desc); }
    std::vector<cInventoryItemDesc> added;
};

// Both a form in the object tree and the panel interface, which is why GetForm returns this. The
// cursor and inventory are references to objects held by the companions, so what they recorded
// does not depend on the panel's lifetime.
struct cFormPanel : cGameForm, cInGamePanel {
    cFormPanel(cGameObject* parent, cFormCursor& cursor, cFormInventory& inventory)
        : cGameForm("game_panel", parent), m_cursor(cursor), m_inventory(inventory)
    {
    }
    cGameForm* GetForm() override { return this; }
    cInGameCursor& GetCursorManager() override { return m_cursor; }
    cInGameInventory& GetInventory() override { return m_inventory; }
    void ShowPanel(bool show) override { shows.push_back(show); }
    cFormCursor& m_cursor;
    cFormInventory& m_inventory;
    std::vector<bool> shows;
};

// Counts the two requests separately: Stop comes from opening the item window, SkipLines from
// pressing the skip button.
struct cFormDialog : cGameForm, cInGameDialog {
    explicit cFormDialog(cGameObject* parent) : cGameForm("dialog_manager", parent) {}
    cGameForm* GetForm() override { return this; }
    void Stop() override { ++stops; }
    void SkipLines() override { ++skips; }
    int stops = 0;
    int skips = 0;
};

// Hands out the recording panel and dialogue when the game form asks for them. The dialog pointer
// just remembers the last one made, so it is null until a GameMainForm has been built.
struct cFormCompanions : cInGameCompanions {
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return new cFormPanel(parent, cursor, inventory); }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override { return dialog = new cFormDialog(parent); }
    cFormCursor cursor;
    cFormInventory inventory;
    cFormDialog* dialog = nullptr;
};

class FormListTest : public cSceneTest {
protected:
    // A skip raised in the base SetUp returns from that function alone, so it is checked here
    // before scenes are written. The companions are installed last but still ahead of the first
    // GameMainForm, which asks them for its panel and dialogue.
    void SetUp() override
    {
        cSceneTest::SetUp();
        if (IsSkipped())
            return;
        WriteScene("pop_close", kPopupWithClose);
        WriteScene("pop_plain", kPopupWithoutClose);
        WriteScene("ispy_complete", kItemWindow);
        WriteScene("loc_a", "<m><object name=\"loc_a\"/></m>");
        m_script = std::make_unique<cTextXmlResource>("loc_a", "<r><s name=\"startup\"/></r>");
        SetInGameCompanions(&m_companions);
    }
    void TearDown() override
    {
        SetSearchDialogueForms(nullptr);
        // The location's scripts go before the singletons they read.
        if (m_main != nullptr)
            delete m_main->GetLocation();
        // m_main is null in tests that never opened a game screen, and deleting null does nothing.
        // The published pointer is reset right after, so the next test does not find a deleted
        // form.
        delete m_main;
        GameMainForm::Publish(nullptr);
        SetInGameCompanions(nullptr);
        m_script.reset();
        cSceneTest::TearDown();
    }

    // The game screen's form with the recording companions, published, and with "loc_a" as its
    // current location.
    cLocationForm* OpenLocation()
    {
        // The form is published before the location exists, and the location is attached to its
        // slot last. Code that asks the published form for its location gets none until that
        // Attach.
        m_main = new GameMainForm("game", nullptr);
        GameMainForm::Publish(m_main);
        auto* location = new cLocationForm("loc_a", GetObjectManager()->GetRoot());
        m_main->GetLocationSlot().Attach(location);
        return location;
    }

    // The form hangs under the root, not under a location, so it can be made without OpenLocation.
    // When the scene has no root node the form comes back unloaded, without children such as a
    // close button.
    template <class T = cPopupForm>
    T* MakeForm(const std::string& name, const std::string& scene)
    {
        auto* form = new T(name, GetObjectManager()->GetRoot());
        if (const cSceneNode* root = Root(scene))
            form->LoadFromNode(*root);
        return form;
    }
    // Searches the whole stack rather than its top, so a form lying beneath another modal one is
    // found as well.
    bool IsModal(cGameObject* object) const
    {
        for (const cGameObject* modal : GetObjectManager()->GetModalStack())
            if (modal == object)
                return true;
        return false;
    }

    // Stays null until a test makes the game screen; TearDown relies on that to tell whether there
    // is a location to delete.
    GameMainForm* m_main = nullptr;
    cFormCompanions m_companions;
    std::unique_ptr<cTextXmlResource> m_script;
};

// Both forms use the same scene and differ in name alone. Two rounds of updates must leave exactly
// two entries: one would mean the panel is asked for once instead of in each frame, four that the
// other form asks too.
TEST_F(FormListTest, TheSearchsClosingWindowSlidesThePanelInEveryFrame)
{
    OpenLocation();
    auto* panel = dynamic_cast<cFormPanel*>(m_main->GetGamePanel());
    ASSERT_NE(panel, nullptr);
    cPopupForm* closing = MakeForm("ispy_complete", "pop_plain");
    cPopupForm* other = MakeForm("other", "pop_plain");
    for (int i = 0; i < 2; ++i) {
        closing->Update(0.1f);
        other->Update(0.1f);
    }
    EXPECT_EQ(panel->shows, (std::vector<bool>{true, true}));
}

// A pop-up counts as open while it appears, and after that only if it has a close button to wait
// for. Being shown is the wider condition: it also covers a plain form that is working and a form
// that is disappearing.
TEST_F(FormListTest, APopupIsOpenWhileAppearingAndModalOnlyWithACloseButton)
{
    cFormList list;
    cPopupForm* withClose = MakeForm("with_close", "pop_close");
    cPopupForm* plain = MakeForm("plain", "pop_plain");
    list.Add(withClose);
    list.Add(plain);
    ASSERT_NE(withClose->GetCloseButton(), nullptr);
    EXPECT_EQ(plain->GetCloseButton(), nullptr);

    list.Open("with_close");
    list.Open("plain");
    EXPECT_TRUE(list.IsOpen("with_close"));
    EXPECT_TRUE(list.IsOpen("plain"));
    // "plain" was opened second, so it would be on top if it had been pushed; the older form still
    // on top shows that it was not.
    EXPECT_EQ(GetObjectManager()->GetModalTop(), withClose);
    EXPECT_FALSE(IsModal(plain));

    // A click while appearing does nothing.
    withClose->GetCloseButton()->FireEvent("on_click");
    EXPECT_EQ(withClose->GetState(), cGameForm::kAppear);

    // A single frame is enough to bring either form from kAppear to kWorking, the state in which a
    // click on the close button counts.
    withClose->Update(0.1f);
    plain->Update(0.1f);
    ASSERT_EQ(withClose->GetState(), cGameForm::kWorking);
    ASSERT_EQ(plain->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(list.IsOpen("with_close"));
    EXPECT_FALSE(list.IsOpen("plain"));
    EXPECT_TRUE(list.IsShown("plain"));

    withClose->GetCloseButton()->FireEvent("on_click");
    EXPECT_EQ(withClose->GetState(), cGameForm::kDisappear);
    // The form leaves the modal stack as soon as it starts to disappear, not when it is gone, so
    // input is released while it is still shown.
    EXPECT_FALSE(IsModal(withClose));
    EXPECT_FALSE(list.IsOpen("with_close"));
    EXPECT_TRUE(list.IsShown("with_close"));
}

TEST_F(FormListTest, OpenDoesNotRestartAnAppearingOrWorkingForm)
{
    cFormList list;
    cPopupForm* form = MakeForm("pop", "pop_plain");
    list.Add(form);
    cStateCounter appear;
    // The callback counts entries into kAppear, which exposes a restart that the state alone would
    // hide: a form restarted while appearing would still read kAppear.
    form->SetStateCallback(cGameForm::kAppear, appear.Handler());

    EXPECT_EQ(list.Open("pop"), form);
    EXPECT_EQ(list.Open("pop"), form);
    EXPECT_EQ(appear.count, 1);
    form->Update(0.1f);
    ASSERT_EQ(form->GetState(), cGameForm::kWorking);
    list.Open("pop");
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_EQ(appear.count, 1);

    // Disappearing, it opens again.
    form->Hide();
    // Hide put the form into kDisappear, and that is the case in which Open does start it anew,
    // taking the count from 1 to 2.
    list.Open("pop");
    EXPECT_EQ(form->GetState(), cGameForm::kAppear);
    EXPECT_EQ(appear.count, 2);
}

TEST_F(FormListTest, NamesAreFoundOnceAndUnknownOrDeletedFormsAreNone)
{
    cFormList list;
    cPopupForm* first = MakeForm("pop", "pop_plain");
    // Has the same name as the first form but another scene. The lookup must keep to the form that
    // was added first.
    cPopupForm* twin = MakeForm("pop", "pop_close");
    cPopupForm* other = MakeForm("other", "pop_plain");
    list.Add(first);
    list.Add(twin);
    list.Add(other);
    EXPECT_EQ(list.Find("pop"), first);
    EXPECT_EQ(list.Find("movie_form"), nullptr);
    EXPECT_EQ(list.GetMovieForm(false), nullptr);
    EXPECT_EQ(list.GetMovieForm(true), nullptr);

    EXPECT_EQ(list.Find("nothing"), nullptr);
    EXPECT_EQ(list.Open("nothing"), nullptr);
    // Closing an unknown name must simply do nothing; Find and Open answer null for it, and the
    // two queries answer false.
    list.Close("nothing");
    EXPECT_FALSE(list.IsShown("nothing"));
    EXPECT_FALSE(list.IsOpen("nothing"));

    // Close hides only a visible form that is not disappearing yet.
    list.Close("other");
    EXPECT_EQ(other->GetState(), cGameForm::kHidden);
    list.Open("other");
    list.Close("other");
    EXPECT_EQ(other->GetState(), cGameForm::kDisappear);

    // Disappearing forms are finished at once.
    list.FinishClosing();
    // No Update ran in between: FinishClosing itself takes the form from kDisappear to kDone.
    EXPECT_EQ(other->GetState(), cGameForm::kDone);

    delete first;
    // The twin is still alive and was passed to Add, yet it does not take the deleted form's place
    // under the name.
    EXPECT_EQ(list.Find("pop"), nullptr);
    // Clear forgets the forms without deleting them, which is why the test can still delete the
    // two that remain.
    list.Clear();
    EXPECT_EQ(list.Find("other"), nullptr);
    delete twin;
    delete other;
}

TEST_F(FormListTest, TheItemWindowPicksItsSlotsByTheNumberOfItems)
{
    struct cCase {
        std::vector<std::string> items;
        std::vector<std::string> slots;  // the slot each item shows in, "" for none
        std::string caption;
    };
    // The order matters because all cases reuse one window. The empty case follows the one with
    // three items, so it proves that filled slots are emptied, and four items show that a number
    // without a layout gives null slots instead of a partial fill.
    const std::vector<cCase> cases = {
        {{"key"}, {"item2"}, "victory_ispy_single"},
        {{"key", "coin"}, {"item21", "item22"}, "victory_ispy"},
        {{"key", "coin", "map"}, {"item1", "item2", "item3"}, "victory_ispy"},
        {{}, {}, "victory_ispy"},
        {{"a", "b", "c", "d"}, {"", "", "", ""}, "victory_ispy"},
    };
    auto* window = MakeForm<cItemInfoForm>("add_inventory_form", "ispy_complete");
    for (const cCase& test : cases) {
        SCOPED_TRACE(test.items.size());
        std::vector<cInfoFormItem> items;
        for (const std::string& name : test.items)
            items.push_back({name, "", 1});
        window->Setup(nullptr, items);
        // The slot list runs parallel to the items, with a null entry for an item that has no
        // slot, so index i means the same item in both.
        ASSERT_EQ(window->GetItemSlots().size(), test.items.size());
        for (size_t i = 0; i < test.items.size(); ++i) {
            cGameObject* slot = window->GetItemSlots()[i];
            if (test.slots[i].empty()) {
                EXPECT_EQ(slot, nullptr);
                continue;
            }
            ASSERT_EQ(slot, window->FindByPath("form/" + test.slots[i]));
            // The two properties join the item's name differently: "key" gives the model
            // "inventory.key" and the text id "inventory\key".
            EXPECT_EQ(Property(slot, "model"), "inventory." + test.items[i]);
            EXPECT_EQ(Property(slot->FindChild("text"), "text_id"), "inventory\\" + test.items[i]);
        }
        // Slots of the setup before are cleared.
        for (const char* name : {"item1", "item2", "item3", "item21", "item22"}) {
            cGameObject* slot = window->FindByPath(std::string("form/") + name);
            bool used = false;
            for (cGameObject* chosen : window->GetItemSlots())
                used = used || chosen == slot;
            if (!used) {
                EXPECT_EQ(Property(slot, "model"), "") << name;
                EXPECT_EQ(Property(slot->FindChild("text"), "text_id"), "") << name;
            }
        }
        EXPECT_EQ(Property(window->FindDescendant("text1"), "text_id"), test.caption);
    }
}

TEST_F(FormListTest, TheItemWindowIsMadeOnceUnderTheGameFormAndPlaysItsSound)
{
    GetSoundManager();  // registers the readers
    // The sound is 400 zero bytes of sample data: the player needs a loadable resource, while the
    // test looks only at the recorded call.
    const std::string wav = sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0'));
    cSoundResource sound("window", MemoryLocation(wav));
    sound.Register();
    cSoundCallRecorder recorder;
    GetSoundPlayer()->SetCallListener(&recorder);

    cLocationForm* location = OpenLocation();
    cFormList list;
    cItemInfoForm* window = OpenItemWindow(list, location, {{"key", "", 1}});
    ASSERT_NE(window, nullptr);
    // The parent is the game form and not the location, so the window does not belong to the
    // location it is opened for; that one is kept separately as the pending location.
    EXPECT_EQ(window->GetParent(), m_main);
    EXPECT_EQ(list.Find("add_inventory_form"), window);
    EXPECT_TRUE(list.IsOpen("add_inventory_form"));
    EXPECT_EQ(window->GetPendingLocation(), location);
    EXPECT_EQ(window->GetItemSlots(), (std::vector<cGameObject*>{window->FindByPath("form/item2")}));
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"PlaySound window loop 0 time 0 volume 1"});

    // Open again while it shows: the same window, not shown a second time.
    EXPECT_EQ(OpenItemWindow(list, location, {{"key", "", 1}, {"coin", "", 2}}), window);
    EXPECT_EQ(recorder.Lines().size(), 1u);
    // The second call replaces the items of the window already showing, giving 2 rather than 1 +
    // 2, and the recorder still holds a single line because nothing was played again.
    EXPECT_EQ(window->GetItems().size(), 2u);

    // After a switch the list forgets it; the main form still holds it, so it is listed again
    // rather than made a second time.
    list.Clear();
    EXPECT_EQ(list.Find("add_inventory_form"), nullptr);
    EXPECT_EQ(OpenItemWindow(list, location, {{"key", "", 1}}), window);
    EXPECT_EQ(list.Find("add_inventory_form"), window);
    std::vector<cGameObject*> windows;
    m_main->CollectChildren(windows, "add_inventory_form");
    EXPECT_EQ(windows.size(), 1u);
    // The recorder is a local, so the player has to let go of it before the test ends.
    GetSoundPlayer()->SetCallListener(nullptr);
    SingletoneBase::Destroy(GetSoundPlayer());  // its channels read the sound
    sound.Unregister();
}

TEST_F(FormListTest, ClosingTheItemWindowHandsEachItemOverFromItsSlot)
{
    cLocationForm* location = OpenLocation();
    cFormList list;
    cItemInfoForm* window = OpenItemWindow(list, location, {{"key", "", 1}, {"coin", "", 2}, {"map", "", 1}});
    ASSERT_NE(window, nullptr);
    // Opening the window stops the running dialogue, once.
    EXPECT_EQ(m_companions.dialog->stops, 1);
    float x = 100.0f;
    for (cGameObject* slot : window->GetItemSlots()) {
        // Gives the slots the x positions 100, 200 and 300, so each item handed over can be traced
        // back to the slot it flew from.
        slot->GetTransform().m_worldMatrix.MakeTranslation({x, 50.0f, 0.0f});
        x += 100.0f;
    }
    // The window has to reach kWorking first, since a click on the close button is ignored while
    // the form appears.
    window->Update(0.1f);
    ASSERT_EQ(window->GetState(), cGameForm::kWorking);

    // The pointer over the close button asks for the finger.
    cSwitchShape shape;
    window->GetCloseButton()->GetTransform().m_collisionShape.SetCustom(&shape);
    // The first input pass runs with the pointer off the button and must request nothing; the
    // second, with the hit set, adds the single "finger".
    window->OnInput();
    shape.hit = true;
    window->OnInput();
    EXPECT_EQ(m_companions.cursor.cursors, std::vector<std::string>{"finger"});
    // The shape lives on this function's stack and the window outlives it, so the window must not
    // keep the pointer.
    window->GetCloseButton()->GetTransform().m_collisionShape.SetCustom(nullptr);

    window->GetCloseButton()->FireEvent("on_click");

    const std::vector<cInventoryItemDesc>& added = m_companions.inventory.added;
    ASSERT_EQ(added.size(), 3u);
    const char* const names[] = {"key", "coin", "map"};
    const int32_t counts[] = {1, 2, 1};
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(added[i].m_name, names[i]);
        EXPECT_EQ(added[i].m_count, counts[i]);
        EXPECT_TRUE(added[i].m_noFadeIn);
        EXPECT_TRUE(added[i].m_fly);
        // Element 12 of the matrix is the x translation. For i = 2 the expected value is 100 * 3 =
        // 300, the place of the third slot.
        EXPECT_FLOAT_EQ(added[i].m_start.m[12], 100.0f * (i + 1)) << i;
        EXPECT_EQ(Property(window->GetItemSlots()[i], "model"), "");
    }
    EXPECT_TRUE(window->GetItems().empty());
    EXPECT_EQ(window->GetPendingLocation(), nullptr);

    // Four items have no slots: each starts from nowhere (identity), none reads past the slots.
    m_companions.inventory.added.clear();
    window->Update(0.1f);
    window->Update(0.1f);
    OpenItemWindow(list, location, {{"a", "", 1}, {"b", "", 1}, {"c", "", 1}, {"d", "", 1}});
    // Hide alone hands the items over too, without a click and while the window is still
    // appearing.
    window->Hide();
    ASSERT_EQ(m_companions.inventory.added.size(), 4u);
    for (const cInventoryItemDesc& desc : m_companions.inventory.added) {
        EXPECT_FALSE(desc.m_fly);
        EXPECT_FLOAT_EQ(desc.m_start.m[12], 0.0f);
    }

    // A window whose location went away hands nothing over.
    m_companions.inventory.added.clear();
    window->Update(0.1f);
    window->Update(0.1f);
    OpenItemWindow(list, location, {{"key", "", 1}});
    // The window still holds its item here; the vanished location is what makes Hide hand over
    // nothing.
    delete location;
    window->Hide();
    EXPECT_TRUE(m_companions.inventory.added.empty());
}

TEST_F(FormListTest, ASkipPressDisablesSkipUntilTheNextShow)
{
    OpenLocation();
    WriteScene("form_dialog_shadow", "<m><object name=\"skip\"/></m>");
    auto* form = MakeForm<cSkipButtonForm>("form_dialog_shadow", "form_dialog_shadow");
    ASSERT_NE(form->GetSkip(), nullptr);
    form->Show();
    EXPECT_EQ(GetObjectManager()->GetModalTop(), form);
    EXPECT_TRUE(form->GetSkip()->IsEnabled());

    // The skip reacts to the press, not to a finished click. Disabling it at once keeps a second
    // press from skipping again, and Hide must not enable it; the next Show does.
    form->GetSkip()->FireEvent("on_mouse_down");
    EXPECT_FALSE(form->GetSkip()->IsEnabled());
    EXPECT_EQ(m_companions.dialog->skips, 1);
    form->Hide();
    EXPECT_FALSE(form->GetSkip()->IsEnabled());
    form->Show();
    EXPECT_TRUE(form->GetSkip()->IsEnabled());
}

TEST_F(FormListTest, WithoutALocationNothingIsMadeAndMinigamesAreAskedForAgainLater)
{
    GetMinigameFactory()->Register("l1_1_minigame", [](const std::string& name, cGameObject* parent) {
        return new MinigameBase(name, parent);
    });
    cFormList list;
    cGameFormCache cache;
    // No game screen at all, then one between locations.
    EXPECT_EQ(list.Create("pop_plain"), nullptr);
    EXPECT_EQ(cache.GetMinigame("l1_1_minigame"), nullptr);
    m_main = new GameMainForm("game", nullptr);
    GameMainForm::Publish(m_main);
    EXPECT_EQ(list.Create("pop_plain"), nullptr);
    cache.AddSceneForm("scene");
    cache.AddPressKeyForm("press");
    EXPECT_EQ(cache.ShowSceneForm("scene"), nullptr);
    EXPECT_EQ(cache.ShowPressKeyForm("press"), nullptr);
    // This null must not be remembered, unlike the one for an unregistered name: the same cache
    // has to make the minigame below as soon as a location is attached.
    EXPECT_EQ(cache.GetMinigame("l1_1_minigame"), nullptr);
    EXPECT_EQ(list.Find("pop_plain"), nullptr);

    auto* location = new cLocationForm("loc_a", GetObjectManager()->GetRoot());
    m_main->GetLocationSlot().Attach(location);
    MinigameBase* minigame = cache.GetMinigame("l1_1_minigame");
    ASSERT_NE(minigame, nullptr);
    EXPECT_EQ(minigame->GetParent(), location);
}

TEST_F(FormListTest, CreateMakesOnePopupUnderTheLocationFromItsScene)
{
    cLocationForm* location = OpenLocation();
    cFormList list;
    cGameForm* form = list.Create("pop_close");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), location);
    EXPECT_NE(static_cast<cPopupForm*>(form)->GetCloseButton(), nullptr);
    // A second Create with the same name returns the existing form, and the child count below
    // confirms that no twin was left under the location.
    EXPECT_EQ(list.Create("pop_close"), form);
    std::vector<cGameObject*> made;
    location->CollectChildren(made, "pop_close");
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(list.Find("pop_close"), form);

    // Opening takes this frame's click from the location's logic.
    location->GetLogic()->SetClickedThisFrame(true);
    list.Open("pop_close");
    EXPECT_FALSE(location->GetLogic()->IsClickedThisFrame());
}

TEST_F(FormListTest, TheCacheKeepsOneFormPerNameUntilCleared)
{
    cLocationForm* location = OpenLocation();
    int made = 0;
    GetMinigameFactory()->Register("l2_3_minigame", [&made](const std::string& name, cGameObject* parent) {
        ++made;
        return new MinigameBase(name, parent);
    });
    cGameFormCache cache;
    MinigameBase* cards = cache.GetMinigame("l2_3_minigame");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->GetParent(), location);
    // The second request is answered from the cache, so the creator has run once.
    EXPECT_EQ(cache.GetMinigame("l2_3_minigame"), cards);
    EXPECT_EQ(made, 1);

    // An unregistered name is remembered as none, even once it is registered, until Clear.
    EXPECT_EQ(cache.GetMinigame("l5_2_minigame"), nullptr);
    GetMinigameFactory()->Register("l5_2_minigame", [](const std::string& name, cGameObject* parent) {
        return new MinigameBase(name, parent);
    });
    EXPECT_EQ(cache.GetMinigame("l5_2_minigame"), nullptr);

    EXPECT_FALSE(cache.IsMinigameActive());
    cards->Show();
    EXPECT_TRUE(cache.IsMinigameActive());
    cache.HideMinigameForms();
    EXPECT_FALSE(cards->IsVisible());

    cache.Clear();
    // Clear drops the remembered "none" as well, so the name is looked up afresh and now finds its
    // creator. The new form has not been shown, hence no minigame is active.
    EXPECT_NE(cache.GetMinigame("l5_2_minigame"), nullptr);
    EXPECT_FALSE(cache.IsMinigameActive());
}

TEST_F(FormListTest, SceneFormsArePreloadedOnceByTheFirstNameThatIsNoEffect)
{
    OpenLocation();
    cCountingForms forms;
    SetSearchDialogueForms(&forms);
    cGameFormCache cache;
    for (const char* name : {"level_complete_sfx", "cutin_a", "cutin_b"})
        cache.AddSceneForm(name);
    // Adding a name twice must not lead to a second form or a second preload; the count of 1 for
    // "cutin_a" below depends on it.
    cache.AddSceneForm("cutin_a");

    cGameForm* effect = cache.ShowSceneForm("level_complete_sfx");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetState(), cGameForm::kAppear);
    EXPECT_FALSE(cache.IsScenePreloaded());
    EXPECT_EQ(static_cast<cCountingSceneForm*>(effect)->preloads, 0);

    // Assigning replaces whatever was recorded before, so the empty text that follows can come
    // only from the next ShowSceneForm.
    m_companions.cursor.tooltips = {L"a hint"};
    // An unknown name yields no form, yet it still clears the tooltip and sets off the one preload
    // pass over the added names.
    EXPECT_EQ(cache.ShowSceneForm("never_added"), nullptr);
    EXPECT_EQ(m_companions.cursor.tooltips, (std::vector<std::wstring>{L"a hint", L""}));
    EXPECT_TRUE(cache.IsScenePreloaded());
    cGameForm* cutin = cache.ShowSceneForm("cutin_a");
    ASSERT_NE(cutin, nullptr);
    // The effect did not start the preloading, but the pass started by the later name includes it.
    // Showing "cutin_a" afterwards adds no second preload.
    EXPECT_EQ(static_cast<cCountingSceneForm*>(effect)->preloads, 1);
    EXPECT_EQ(static_cast<cCountingSceneForm*>(cutin)->preloads, 1);

    // Clear keeps the flag: later forms are never preloaded.
    cache.Clear();
    // Clear forgets the added names too, so a form has to be added again before it can be shown.
    EXPECT_EQ(cache.ShowSceneForm("cutin_a"), nullptr);
    cache.AddSceneForm("cutin_c");
    cGameForm* later = cache.ShowSceneForm("cutin_c");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(static_cast<cCountingSceneForm*>(later)->preloads, 0);
}

TEST_F(FormListTest, CharactersGatherInOneSetPerNameUnderTheLocation)
{
    cLocationForm* location = OpenLocation();
    cCharacterSetList sets(location);
    auto* anna = new cCharacter("anna", location);
    auto* bert = new cCharacter("bert", location);
    auto* cleo = new cCharacter("cleo", location);
    sets.Add("family", anna);
    sets.Add("family", bert);
    sets.Add("guests", cleo);
    // A null character is ignored; the list of the family below still holds just anna and bert, in
    // the order they were added.
    sets.Add("family", nullptr);

    cCharacterSet* family = sets.Find("family");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->GetParent(), location);
    EXPECT_STREQ(family->GetType(), "character_set");
    EXPECT_EQ(family->GetCharacters(), (std::vector<cCharacter*>{anna, bert}));
    // Adding moves the character from the location to its set, and the set takes the place under
    // the location. A character is also hidden once added.
    EXPECT_EQ(bert->GetParent(), family);
    EXPECT_FALSE(anna->IsVisible());
    EXPECT_EQ(cleo->GetParent(), sets.Find("guests"));
    EXPECT_EQ(sets.Find("strangers"), nullptr);
    std::vector<cGameObject*> made;
    location->CollectChildren(made, "family");
    EXPECT_EQ(made.size(), 1u);
}

TEST(MinigameRegistryTest, NamesAreLookedUpExactlyAndBadIndicesMakeNothing)
{
    cMinigameFactory& registry = *GetMinigameFactory();
    std::vector<std::string> made;
    auto creator = [&made](const std::string& name, cGameObject* parent) {
        made.push_back(name);
        return new MinigameBase(name, parent);
    };
    // Register returns the next index counted from 0, so these numbers hold only if the registry
    // starts empty. The Destroy at the end leaves none of this test's names behind.
    EXPECT_EQ(registry.Register("l2_2_minigame", creator), 0);
    EXPECT_EQ(registry.Register("l9_3_minigame", creator), 1);
    EXPECT_EQ(registry.Find("l9_3_minigame"), 1);
    // The lookup is an exact comparison: a capital letter or a trailing blank is enough to miss,
    // and a miss is -1, which Create accepts and answers with null.
    EXPECT_EQ(registry.Find("L9_3_minigame"), -1);
    EXPECT_EQ(registry.Find("l9_3_minigame "), -1);

    cGameObject parent("parent", nullptr);
    MinigameBase* form = registry.Create(1, "l9_3_minigame", &parent);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), &parent);
    EXPECT_EQ(registry.Create(-1, "x", &parent), nullptr);
    // With two names registered the valid indices are 0 and 1, so 2 is the first one past the end.
    // The list checked next proves that neither bad index reached a creator.
    EXPECT_EQ(registry.Create(2, "x", &parent), nullptr);
    EXPECT_EQ(made, std::vector<std::string>{"l9_3_minigame"});

    g_currentMinigame = form;
    delete form;
    // Deleting the current minigame resets the global pointer, so it does not go on pointing at a
    // deleted form.
    EXPECT_EQ(g_currentMinigame, nullptr);
    // The creators hold a reference to the local "made", so the registry has to go before this
    // function returns.
    SingletoneBase::Destroy(&registry);
}

}  // namespace
