#pragma once
// The dialogue tests' stage: the location stage with the real dialogue manager and speech bubble
// made by the companions, a panel double that records the cursors asked for and the held item
// dropped, recorded sparkles, the two tables as "xml" resources and the speakers' windows as
// models made in code over the stage's "anim.move" track (keys 0 to 3).

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/xml.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/resources/text_manager.h"
#include "game/core/object_animation.h"
#include "game/dialogue/dialog_manager.h"
#include "game/dialogue/dialogue_cmds.h"
#include "game/dialogue/phrase_bubble_form.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/location_test_support.h"

class cDialogueCursor : public cRecordingCursor {
public:
    void SetCursorTimed(const std::string& name, float seconds) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s %.1f", name.c_str(), seconds);
        m_timed.push_back(text);
    }
    std::vector<std::string> m_timed;
};

class cDialogueInventory : public cInGameInventory {
public:
    void ReleaseSelectedItem() override { ++m_releases; }
    int m_releases = 0;
};

class cDialoguePanel : public cTestPanel {
public:
    using cTestPanel::cTestPanel;
    cInGameInventory& GetInventory() override { return m_inventory; }
    cDialogueInventory m_inventory;
};

class cRecordingStars : public cActiveAreaStars {
public:
    void Sparkle(cGameObject* object) override { m_sparkled.push_back(object); }
    std::vector<cGameObject*> m_sparkled;
};

class cDialogueCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return m_talkPanel = new cDialoguePanel(parent, m_talkCursor); }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override { return m_manager = new cDialogManager(parent); }
    cInGamePhraseBubble* MakePhraseBubble(cGameObject* parent) override
    {
        return m_bubble = new PhraseBubbleForm("phrase_bubble_form", parent);
    }
    // The dialogue manager's sparkles come without a location.
    std::unique_ptr<cActiveAreaStars> MakeActiveAreaStars(cLocationForm* location) override
    {
        if (location != nullptr)
            return cRecordingCompanions::MakeActiveAreaStars(location);
        auto stars = std::make_unique<cRecordingStars>();
        m_stars = stars.get();
        return stars;
    }

    cDialogueCursor m_talkCursor;
    cDialoguePanel* m_talkPanel = nullptr;
    cDialogManager* m_manager = nullptr;
    PhraseBubbleForm* m_bubble = nullptr;
    cRecordingStars* m_stars = nullptr;
};

// One clip of the "anim.move" track.
inline std::string Clip(const std::string& name, int first, int last, const char* length = "0.3")
{
    return "<add_motion name=\"" + name + "\" first=\"" + std::to_string(first) + "\" last=\"" + std::to_string(last) +
           "\" length=\"" + length + "\"/>";
}

// A speaker's window: "body" plays the transitions, "face" the poses "smile" and "frown", then
// `clicks` objects "click" 50 apart from x 0 and the text as "cloud/text" or a child "text".
inline std::string WindowScene(int clicks, bool cloud)
{
    std::string xml = "<m><object name=\"body\" motion=\"anim.move\">" + Clip("move_in", 0, 1) + Clip("move_out", 1, 0) +
                      Clip("dialogue_start", 1, 2, "0.2") + Clip("dialogue_stop", 2, 1, "0.2") +
                      "</object><object name=\"face\" motion=\"anim.move\">" + Clip("smile_show", 0, 1, "0.2") +
                      Clip("smile_hide", 1, 0, "0.2") + Clip("frown_show", 2, 3, "0.2") + Clip("frown_hide", 3, 2, "0.2") +
                      "</object>";
    for (int i = 0; i < clicks; ++i)
        xml += "<object name=\"click\" local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(50 * i) + " 0 0\"/>";
    xml += cloud ? "<object name=\"cloud\"><text name=\"text\"/></object>" : "<text name=\"text\"/>";
    return xml + "</m>";
}

// A text document of phrases {chapter, section, phrase, text}.
inline std::string Phrases(const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& phrases)
{
    std::string xml = "<s><group><group name=\"texts\"><group name=\"common\">";
    for (const auto& [chapter, section, phrase, text] : phrases)
        xml += "<group name=\"" + chapter + "\"><group name=\"" + section + "\"><phrase name=\"" + phrase + "\" text=\"" +
               text + "\"/></group></group>";
    return xml + "</group></group></group></s>";
}

class cDialogueTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_talk);
        RegisterDialogueCommands();
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        PointAt(900.0f, 900.0f);
    }
    void TearDown() override
    {
        m_tables.clear();
        cLocationTest::TearDown();
    }

    // "strings" and "dialogs" as the manager reads them when the game form is built.
    void Tables(const std::string& strings, const std::string& dialogs = std::string())
    {
        m_tables.push_back(std::make_unique<cTextXmlResource>("strings", strings));
        if (!dialogs.empty())
            m_tables.push_back(std::make_unique<cTextXmlResource>("dialogs", dialogs));
    }
    static void LoadTexts(const std::string& xml)
    {
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, xml));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }
    // The game at `location` (scene with `children`, the script given), its location working.
    cDialogManager* OpenTalk(const std::string& script = "<r><s name=\"startup\"/></r>", const std::string& children = "",
                             const std::string& location = "loc_d")
    {
        WriteScene(location, LocationScene(location, children));
        AddScript(location, script);
        GameMainForm* game = OpenGame(location);
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation() != nullptr &&
                                             game->GetLocation()->GetState() == cGameForm::kWorking; }));
        return m_talk.m_manager;
    }
    static void PointAt(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // The next frame's mouse table: the previous state kept, the button as given.
    static void Button(bool down)
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.Exchange();
        table.m_current[0] = down ? 0x80 : 0;
    }
    // A press and a release at (x, y), a frame each.
    void PressAt(float x, float y)
    {
        PointAt(x, y);
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    // Frames of 0.1 s for `seconds`.
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds - 0.001f; t += 0.1f)
            Frame(0.1f);
    }
    // The square (0, 0) .. (100, 100) of each object's plane as its hit shape.
    static void GiveSquares(const std::vector<cGameObject*>& objects)
    {
        for (cGameObject* object : objects) {
            cCollisionPart square;
            square.kind = cCollisionPart::kPolygon;
            square.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
            square.bounds = cBoundingBox({0, 0, 0}, {100, 100, 0});
            object->GetTransform().m_collisionShape.SetPartData(square);
        }
    }
    // The window's "click" objects, squares from then on.
    static std::vector<cGameObject*> Clicks(cGameObject* window)
    {
        std::vector<cGameObject*> clicks;
        if (window != nullptr)
            window->CollectDescendants(clicks, "click");
        GiveSquares(clicks);
        return clicks;
    }
    static std::wstring TextOf(cGameObject* window)
    {
        auto* text = window != nullptr ? dynamic_cast<cGameText*>(window->FindDescendant("text")) : nullptr;
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"<no text>";
    }
    static std::string Pose(cGameObject* window) { return GetPropertyValue(window->GetProperties(), "anim"); }
    static bool Plays(cGameObject* window, const std::string& clip) { return IsObjectAnimationPlaying(window, clip); }

    cDialogueCompanions m_talk;
    std::vector<std::unique_ptr<cTextXmlResource>> m_tables;
};
