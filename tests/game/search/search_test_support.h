#pragma once
// The search tests' stage: the location stage's game with a panel that holds the real search
// manager under an "ispy_panel" of three lines, a help form that can be busy with a target, the
// search's sounds, and the location "room" with its close-up "hog", whose "ispy" objects are 50
// unit squares in a row at scene depth -100 (world -10).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/objects/game_camera.h"
#include "engine/particles/particle_track.h"
#include "engine/particles/particle_types.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "game/search/ispy_control.h"
#include "game/search/ispy_manager.h"
#include "game/search/ispy_text_list.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/particle_builders.h"

// The panel of the location stage with the real search manager, which it updates.
class cSearchPanel : public cTestPanel {
public:
    cSearchPanel(cGameObject* parent, cRecordingCursor& cursor) : cTestPanel(parent, cursor)
    {
        LoadSceneModel(this, "search_panel");
        m_manager = std::make_unique<cIspyManager>(this);
    }
    void Update(float dt) override
    {
        cTestPanel::Update(dt);
        m_manager->UpdateControls(dt);
    }
    cInGameIspy& GetIspyManager() override { return *m_manager; }

    std::unique_ptr<cIspyManager> m_manager;
};

// The help form's double: busy or not, with a target or none.
class cTestHelp : public cGameForm, public cInGameHelp {
public:
    explicit cTestHelp(cGameObject* parent) : cGameForm("help", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsBusy() const override { return m_busy; }
    cGameObject* GetTarget() const override { return m_target.Get(); }
    bool m_busy = false;
    cObjectRef<cGameObject> m_target;
};

class cSearchCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_searchPanel = new cSearchPanel(parent, m_cursor);
        return m_searchPanel;
    }
    cInGameHelp* MakeHelpManager(cGameObject* parent) override
    {
        m_help = new cTestHelp(parent);
        return m_help;
    }
    cSearchPanel* m_searchPanel = nullptr;
    cTestHelp* m_help = nullptr;
};

// A 50-unit square at (x, y) and scene depth z: an "ispy" item, or a parent item shown or not.
inline std::string Square(const std::string& name, float x, float y, float z, bool ispy, bool shown = true)
{
    return "<geometry name=\"" + name + "\" model=\"box\"" +
           (ispy ? std::string(" ispy=\"true\"") : std::string(" tooltip=\"") + (shown ? "true" : "false") + "\"") +
           " local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\"/>";
}

// Phrases of the text tables: (chapter, section, phrase, text).
struct cPhrase {
    std::string chapter;
    std::string section;
    std::string name;
    std::string text;
};

class cSearchTest : public cLocationTest {
protected:
    static constexpr const char* kSounds[] = {"i_spy_find", "ispy_item_fly2", "i_spy_begin", "panel_change",
                                              "i_spy_strike_out"};

    void SetUp() override
    {
        // The "emitter" type of the trails, before the object manager.
        InstallParticleTypes();
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_search);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        for (const char* name : kSounds)
            m_soundResources.push_back(
                RegisterSoundBytes(name, sound_builder::Wav(sound_builder::cFmt(), std::string(400, '\0'))));
        m_box = std::make_unique<cGSceneResource>("box", MemoryLocation(SquareModelBytes({{"dummy", 50, 50}})));
        m_box->Register();
        std::string lines;
        for (int i = 1; i <= 3; ++i)
            lines += "<object name=\"ispy_text_" + std::to_string(i) + "\" motion=\"anim.move\" local=\"1 0 0 0 1 0 0 0 1 " +
                     std::to_string(200 * i) + " 40 0\"><add_motion name=\"show\" first=\"0\" last=\"3\" length=\"0.5\"/>"
                     "<add_motion name=\"complete\" first=\"0\" last=\"3\" length=\"0.5\"/></object>";
        WriteScene("search_panel", "<m><object name=\"ispy_panel\" motion=\"anim.move\">"
                                   "<add_motion name=\"show\" first=\"0\" last=\"3\" length=\"0.3\"/>"
                                   "<add_motion name=\"ispy_open\" first=\"0\" last=\"3\" length=\"0.3\"/>"
                                   "<add_motion name=\"ispy_close\" first=\"0\" last=\"3\" length=\"0.3\"/>" +
                                       lines + "</object></m>");
        WriteScene("room", LocationScene("room", Square("table", 300, 300, -10, false)));
        AddScript("room", "<r><s name=\"startup\"/></r>");
    }

    void TearDown() override
    {
        cLocationTest::TearDown();
        if (m_box)
            m_box->Unregister();
        if (m_trail)
            m_trail->Unregister();
    }

    // The trail emitter "i_spy_trail": looping, one second a round.
    void AddTrail()
    {
        using namespace particle_builders;
        cDefinitionBytes trail;
        trail.emitterTracks = {{kParamSize, 0, 0, {{0.0f, 4.0f}, {1.0f, 4.0f}}}};
        m_trail.reset(GetResourceManager()->CreateResource("emitter", cFoundItemFlight::kTrail,
                                                           MemoryLocation(EmitterFile({trail}, "", cFoundItemFlight::kTrail, 1))));
        m_trail->Register();
    }

    // The close-up's scene and script; "<r><s name=\"startup\"/></r>" unless given.
    void WriteCloseUp(const std::string& children, const std::string& script = "<r><s name=\"startup\"/></r>")
    {
        WriteScene("hog", LocationScene("hog", children));
        AddScript("hog", script);
    }
    static void LoadPhrases(const std::vector<cPhrase>& phrases)
    {
        std::string xml = "<s><group><group name=\"texts\"><group name=\"common\">";
        for (const cPhrase& p : phrases)
            xml += "<group name=\"" + p.chapter + "\"><group name=\"" + p.section + "\"><phrase name=\"" + p.name +
                   "\" text=\"" + p.text + "\"/></group></group>";
        xml += "</group></group></group></s>";
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, xml));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }
    // A record of the close-up with the items (interactive ones named in `interactive`).
    static IspyRecord& StartRecord(const std::vector<std::string>& items, const std::vector<std::string>& interactive = {})
    {
        IspyRecord& record = GetCurrentGameProfile()->IspyStarted("hog");
        for (const std::string& item : items)
            record.items[item] = IspyItemState();
        for (const std::string& item : interactive)
            record.items[item].SetInteractive(true);
        return record;
    }
    // The game in "room" with "hog" opened over it, both working.
    cLocationForm* OpenCloseUp()
    {
        GameMainForm* game = OpenGame("room");
        EXPECT_TRUE(FramesUntil([&] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        cLocationForm* room = game->GetLocation();
        if (room == nullptr)
            return nullptr;
        cSubLocationList* closeUps = room->GetSubLocations();
        closeUps->Open(closeUps->GetOrCreate("hog"));
        cLocationForm* hog = closeUps->GetOpen();
        EXPECT_TRUE(FramesUntil([&] { return hog->GetState() == cGameForm::kWorking; }));
        return hog;
    }
    // The pointer on the object's square, `inset` in from its corner.
    static void PointAt(cGameObject* object, float inset = 25.0f)
    {
        const cVector3 at = object->GetTransform().m_worldMatrix.GetTranslation();
        GetObjectManager()->SetPointerRay({{at.x + inset, at.y + inset, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
    }
    // A press over the object, as the location's hover pass hands it on.
    bool Press(cGameObject* object, cGameObject* picked = nullptr)
    {
        PointAt(object);
        return Manager().OnObjectClicked(picked, true);
    }
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            Frame(0.1f);
    }

    cSearchPanel& Panel() { return *m_search.m_searchPanel; }
    cIspyManager& Manager() { return *Panel().m_manager; }
    // The close-up's control; null when none.
    cIspyTextList* List() { return dynamic_cast<cIspyTextList*>(Manager().FindControl("hog", "text")); }
    cGameObject* Line(int n) { return Panel().FindDescendant("ispy_text_" + std::to_string(n)); }
    static std::string TextOf(cGameObject* object, const char* property = "text")
    {
        return GetPropertyValue(object->GetProperties(), property);
    }
    size_t SoundCount(const std::string& name) const { return m_sounds.Count(cSoundCall::kPlaySound, name); }

    cSearchCompanions m_search;
    std::unique_ptr<cGSceneResource> m_box;
    std::unique_ptr<cResource> m_trail;
};
