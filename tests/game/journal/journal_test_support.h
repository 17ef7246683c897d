#pragma once
// The journal tests' stage: the location stage with the real journal and help manager made by
// the companions, a panel double that records what the journal asks of it, the journal's scenes
// made in code with square hit shapes at known places, and the sounds it plays.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_text.h"
#include "engine/objects/game_camera.h"
#include "game/core/object_animation.h"
#include "game/journal/diary_form.h"
#include "game/journal/help_manager.h"
#include "game/journal/level_map.h"
#include "game/journal/paged_text.h"
#include "game/journal/text_form.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/location_test_support.h"

// What the journal asks of the panel, in order: "diary_house 0", "panel 0".
class cJournalPanel : public cTestPanel {
public:
    using cTestPanel::cTestPanel;
    void ShowDiaryAndHouse(bool show) override { m_calls.push_back(std::string("diary_house ") + (show ? "1" : "0")); }
    void ShowPanel(bool show) override { m_calls.push_back(std::string("panel ") + (show ? "1" : "0")); }
    bool IsMouseOverPanel() const override { return m_overPanel; }

    std::vector<std::string> m_calls;
    bool m_overPanel = false;
};

class cJournalCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return m_journalPanel = new cJournalPanel(parent, m_cursor); }
    cInGameDiary* MakeDiary(cGameObject* parent) override { return m_diary = new cDiaryForm("diary", parent); }
    cInGameHelp* MakeHelpManager(cGameObject* parent) override { return m_help = new cHelpManager(parent); }

    cJournalPanel* m_journalPanel = nullptr;
    cDiaryForm* m_diary = nullptr;
    cHelpManager* m_help = nullptr;
};

// A local transform placing an object at (x, y, z).
inline std::string At(float x, float y, float z = 0.0f)
{
    return " local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\"";
}

// The journal's book: the edges along y 0, the tab buttons along y 200, "bug_action" on "bug".
inline std::string DiaryScene()
{
    return "<m><object name=\"left\"" + At(0, 0) + "/><object name=\"right\"" + At(200, 0) + "/><object name=\"up\"" +
           At(400, 0) + "/><object name=\"down\"" + At(600, 0) + "/><object name=\"close\"" + At(800, 0) +
           "/><object name=\"journal\"" + At(0, 200) + "/><object name=\"map\"" + At(200, 200) +
           "/><object name=\"goal\"" + At(400, 200) +
           "/><object name=\"bug\" motion=\"anim.move\"><add_motion name=\"bug_action\" first=\"0\" last=\"3\" "
           "length=\"2\"/></object></m>";
}

// The book page: "next" and "prev" along y 400, the page places at x 100 and 300, z -5.
inline std::string JournalScene()
{
    return "<m><object name=\"prev\"" + At(0, 400) + "/><object name=\"next\"" + At(200, 400) +
           "/><object name=\"page_left\"" + At(100, 500, -5) + "/><object name=\"page_right\"" + At(300, 500, -5) +
           "/><object name=\"scroll\"><text name=\"page\"/></object></m>";
}

// The help: each arrow with its text and check box ("skiptutor" at (500, 600)), "appear2" and
// "disappear2" on "chain".
inline std::string ArrowHelpScene()
{
    std::string xml = "<m><object name=\"chain\" motion=\"anim.move\"><add_motion name=\"appear2\" first=\"0\" "
                      "last=\"3\" length=\"1\"/><add_motion name=\"disappear2\" first=\"3\" last=\"0\" length=\"1\"/>"
                      "</object>";
    for (const char* arrow : {"arrow_d", "arrow_lt", "arrow_rt", "arrow_dr"})
        xml += std::string("<object name=\"") + arrow +
               "\"><object name=\"help_window\"><text name=\"text_help\"/></object><checkbox name=\"skiptutor\"" +
               At(200, 100) + "/></object>";
    return xml + "</m>";
}

class cJournalTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_journal);
        for (const char* name : {"paper", "button", "chain"})
            m_soundResources.push_back(RegisterSoundBytes(name, sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0'))));
        WriteScene("diary", DiaryScene());
        WriteScene("journal", JournalScene());
        WriteScene("goals", "<m><text name=\"text_left\"/></m>");
        WriteScene("arrow_help", ArrowHelpScene());
        WriteScene("locations_map", "<m><object name=\"background\"/></m>");
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        PointAt(900.0f, 900.0f);
    }
    void TearDown() override
    {
        m_xml.clear();
        cLocationTest::TearDown();
    }

    // The game at a location of its own, working, the journal's controls squares.
    GameMainForm* OpenJournalGame(const std::string& location = "loc_j", const std::string& children = "")
    {
        WriteScene(location, LocationScene(location, children));
        AddScript(location, "<r><s name=\"startup\"/></r>");
        GameMainForm* game = OpenGame(location);
        EXPECT_TRUE(FramesUntil([&] { return !game->IsBusy() && game->GetLocation() != nullptr &&
                                             game->GetLocation()->GetState() == cGameForm::kWorking; }));
        if (cDiaryForm* diary = Diary()) {
            std::vector<cGameObject*> squares;
            for (const char* name : {"left", "right", "up", "down", "close", "journal", "map", "goal"})
                if (cGameObject* object = diary->FindDescendant(name))
                    squares.push_back(object);
            for (const char* name : {"prev", "next"})
                squares.push_back(diary->GetJournalPage()->FindDescendant(name));
            GiveSquares(squares);
        }
        return game;
    }
    void AddXml(const std::string& name, const std::string& text) { m_xml.push_back(std::make_unique<cTextXmlResource>(name, text)); }

    cDiaryForm* Diary() const { return m_journal.m_diary; }
    cHelpManager* Help() const { return m_journal.m_help; }
    cJournalPanel* Panel() const { return m_journal.m_journalPanel; }
    std::vector<std::string>& Cursors() { return m_journal.m_cursor.m_cursors; }
    std::string LastCursor() { return Cursors().empty() ? std::string() : Cursors().back(); }
    size_t Played(const std::string& sound) const { return m_sounds.Count(cSoundCall::kPlaySound, sound); }

    static void PointAt(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // The next frame's mouse table: the previous state kept, the button as given.
    static void Button(bool down)
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.Exchange();
        table.m_current[0] = down ? 0x80 : 0;
    }
    // A press at (x, y) for one frame, then a frame with the button up.
    void PressAt(float x, float y, float dt = 0.1f)
    {
        PointAt(x, y);
        Button(true);
        Frame(dt);
        Button(false);
        Frame(dt);
    }
    // A frame with the pointer at (x, y), the button up.
    void HoverAt(float x, float y)
    {
        PointAt(x, y);
        Button(false);
        Frame();
    }
    void Frames(float seconds, float dt = 0.1f)
    {
        for (float t = 0.0f; t < seconds - 0.001f; t += dt)
            Frame(dt);
    }
    // The square (0, 0) .. (100, 100) of each object's plane as its hit shape.
    static void GiveSquares(const std::vector<cGameObject*>& objects)
    {
        for (cGameObject* object : objects) {
            if (object == nullptr)
                continue;
            cCollisionPart square;
            square.kind = cCollisionPart::kPolygon;
            square.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
            square.bounds = cBoundingBox({0, 0, 0}, {100, 100, 0});
            object->GetTransform().m_collisionShape.SetPartData(square);
            object->GetTransform().m_localBounds = square.bounds;
        }
    }
    // A text object's text as drawn; otherwise the property.
    static std::string Text(cGameObject* object, const char* property = "text")
    {
        if (auto* text = dynamic_cast<cGameText*>(object); text != nullptr && std::string(property) == "text")
            return WideToUtf8String(text->GetTextRenderObject().GetText());
        return object != nullptr ? GetPropertyValue(object->GetProperties(), property) : "<none>";
    }

    cJournalCompanions m_journal;
    std::vector<std::unique_ptr<cTextXmlResource>> m_xml;
};
