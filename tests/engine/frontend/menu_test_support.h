/*
 * Gives menu tests a stage with message boxes, texts and a profile manager, and lets them answer a
 * box and read which one is up. SetUp points the engine directory at a fresh temporary folder,
 * then loads texts and creates the boxes. The profile list isn't read there: a test calls
 * InitProfiles itself, after writing whatever profile files or settings it wants found. The
 * answering helpers run a frame afterwards, so the next check sees the menu's reaction.
 */
#pragma once
// The menus' tests: the front end's stage with the real message boxes (title, text and their
// buttons, answered through the boxes' own steps), the menus' texts, and a real profile manager
// whose files go to a temporary folder.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/profiles/profile_manager.h"
#include "tests/engine/frontend/frontend_test_support.h"
#include "tests/support/temp_dir.h"

// A player's record: one number.
class cMenuTestProfile : public cProfile {
public:
    void SaveBody(cStream& stream) override { WriteUInt32Swapped(stream, m_score); }
    // The number passed in is ignored, as there is one layout, and the result of the read is
    // handed on as the result of the load.
    bool LoadBody(cStream& stream, int32_t) override { return cStream::ReadUInt32(stream, m_score); }

    uint32_t m_score = 0;
};

// Base for the menus' tests. A derived SetUp should call this one first and then check IsSkipped,
// as is done here with the front end's own.
class cMenuTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        if (IsSkipped())
            return;
        m_dir = std::make_unique<cTempDir>();
        // The file's content doesn't matter; writing it makes the engine folder exist before the
        // setting below names it.
        m_dir->WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_dir->EnginePath() + "\\engine");
        LoadMenuTexts();
        AddXmlScene("mb_ok", BoxModel("window_profile_small", "<button name=\"ok\"/>"));
        AddXmlScene("mb_yn", BoxModel("window_profile_small", "<button name=\"yes\"/><button name=\"no\"/>"));
        // This box has its controls under another window name, ending in _q, which is why BoxTexts
        // looks in two places.
        AddXmlScene("edit_box", BoxModel("window_profile_small_q", "<editbox name=\"edit_box\"/><button name=\"ok\"/>"
                                                                   "<button name=\"cancel\"/>"));
        CreateMessageBoxes();
        Pass();
    }
    void TearDown() override
    {
        // The front end is taken down while the folder still exists, and the folder goes last.
        // After a skipped SetUp the pointer is null and the reset does nothing.
        cFrontEndTest::TearDown();
        m_dir.reset();
    }

    static std::string BoxModel(const std::string& window, const std::string& controls)
    {
        return "<m><object name=\"" + window + "\"><text name=\"text_title\"/><text name=\"text_window\"/>" + controls +
               "</object></m>";
    }

    // The texts every menu shows; "player" as given (empty: the default name).
    static void LoadMenuTexts(const std::string& player = "Hero")
    {
        const std::vector<std::pair<std::string, std::string>> phrases = {
            {"enter_title", "Name"},
            {"rename_title", "Rename"},
            {"enter_your_name", "Your name?"},
            {"name_conflict_title", "Taken"},
            {"name_conflict_text", "That name is taken"},
            {"exit_title", "Leave"},
            {"quit_game", "Quit the game?"},
            {"delete_profile_title", "Delete"},
            {"delete_profile_text_0", "Delete "},
            {"delete_profile_text_1", "?"},
            {"player", player},
            {"profile_welcome_0", "Welcome,"},
            {"profile_welcome_1", "!"},
            {"sound_error_title", "Sound"},
            {"sound_error_text", "No sound device"},
            {"profile_rename_failed_title", "Not renamed"},
            {"profile_delete_failed_title", "Not deleted"},
            {"profile_change_failed_text", "Unchanged: "},
        };
        // The texts go into the attributes unescaped, so a player name with a double quote, & or <
        // would spoil the document and fail the ASSERT on parsing.
        std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                          "<group name=\"default\">";
        for (const auto& [key, text] : phrases)
            xml += "<phrase name=\"" + key + "\" text=\"" + text + "\"/>";
        xml += "</group></group></group></group></group></s>";
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, xml));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }

    // The profile list read (none yet, unless a test wrote one).
    static void InitProfiles()
    {
        // The manager makes its records through this function, so they come out as
        // cMenuTestProfile and a test can cast to it to reach m_score.
        GetProfileManager()->Init([] { return static_cast<cProfile*>(new cMenuTestProfile()); }, nullptr, 12, 1);
    }
    static std::vector<std::wstring> ProfileNames()
    {
        std::vector<std::wstring> names;
        GetProfileManager()->GetProfileNames(names);
        return names;
    }
    static std::wstring Current() { return GetProfileManager()->GetCurrentProfileName(); }

    // Which box is up ("ok", "yn", "edit" or "" for none) and its title and text.
    static std::string BoxUp()
    {
        // Boxes are tried in the order ok, yn, edit, and the first one up is reported. One already
        // disappearing counts as gone, even while still open. A name conflict would read "ok
        // Taken/That name is taken".
        if (GetOkBox()->IsOpen() && GetOkBox()->GetState() != cGameForm::kDisappear)
            return "ok " + BoxTexts(GetOkBox());
        if (GetYesNoBox()->IsOpen() && GetYesNoBox()->GetState() != cGameForm::kDisappear)
            return "yn " + BoxTexts(GetYesNoBox());
        // The edit box adds its current entry in brackets, such as "edit Name/Your name? [Hero]".
        if (GetEditBox()->IsOpen() && GetEditBox()->GetState() != cGameForm::kDisappear)
            return "edit " + BoxTexts(GetEditBox()) + " [" + EditText() + "]";
        return "";
    }
    static std::string BoxTexts(cMessageBox* box)
    {
        auto at = [box](const std::string& name) {
            cGameObject* text = box->FindByPath("window_profile_small/" + name);
            if (text == nullptr)
                text = box->FindByPath("window_profile_small_q/" + name);
            return Shown(text);
        };
        return at("text_title") + "/" + at("text_window");
    }
    // What a text object shows (its "text" can only be written), or any other object's "text".
    static std::string Shown(cGameObject* object)
    {
        if (object == nullptr)
            return "<none>";
        // The text is taken from the render object, so this is what is on show, converted from
        // wide characters to UTF-8 for comparing with plain strings.
        if (auto* text = dynamic_cast<cGameText*>(object))
            return WideToUtf8String(text->GetTextRenderObject().GetText());
        return GetPropertyValue(object->GetProperties(), "text");
    }
    static std::string EditText()
    {
        std::string text;
        GetEditBox()->GetEditText(text);
        return text;
    }
    // The answers, each followed by a frame so the box can go.
    void Type(const std::string& utf8)
    {
        // Replaces the whole entry, including a name the menu had filled in, and then accepts it.
        GetEditBox()->SetEditText(utf8);
        GetEditBox()->Accept(nullptr);
        Pass();
    }
    void CancelEdit()
    {
        GetEditBox()->Cancel(nullptr);
        Pass();
    }
    void Yes()
    {
        GetYesNoBox()->Yes(nullptr);
        Pass();
    }
    void No()
    {
        GetYesNoBox()->No(nullptr);
        Pass();
    }
    void Ok()
    {
        GetOkBox()->Ok(nullptr);
        Pass();
    }
    static std::string Property(cGameObject* object, const std::string& name)
    {
        return GetPropertyValue(object->GetProperties(), name);
    }

    // Stays null when the test is skipped, so use it only after a SetUp that ran through.
    std::unique_ptr<cTempDir> m_dir;
};
