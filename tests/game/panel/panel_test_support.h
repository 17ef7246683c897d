#pragma once
// The panel tests' stage: the controls' stage (device, scenes by name, input tables, recorded
// sounds) with a current game profile, an "inventory" model of a few items, the trail emitter, a
// scroll track for the strip's motions, and an in-game main form whose companions make the real
// game panel from a "gamepanel" model the test gives. The fixture panel has the strip of the
// Done-when lists: ten slots 100 apart from x 100, seven of them inside the cut frame.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/settings.h"
#include "engine/objects/game_text.h"
#include "engine/particles/particle_track.h"
#include "engine/particles/particle_types.h"
#include "engine/profiles/profile_manager.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/neighbour_seams.h"
#include "game/panel/game_panel.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/particle_builders.h"
#include "tests/support/temp_dir.h"

inline std::vector<std::string> NamesOf(const std::vector<cGameObject*>& objects)
{
    std::vector<std::string> names;
    for (const cGameObject* object : objects)
        names.push_back(object != nullptr ? object->GetName() : "null");
    return names;
}

// A dialogue form whose state the test sets.
class cPanelDialog : public cGameForm, public cInGameDialog {
public:
    explicit cPanelDialog(cGameObject* parent) : cGameForm("dialog_manager", parent) {}
    cGameForm* GetForm() override { return this; }
    bool IsActive() const override { return active; }
    bool IsSingleLine() const override { return singleLine; }
    bool active = false;
    bool singleLine = false;
};

// Makes the real panel and the dialogue double; the other companions stay the game core's plain ones.
class cPanelCompanions : public cInGameCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override { return new cGamePanel(parent); }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override { return dialog = new cPanelDialog(parent); }
    cPanelDialog* dialog = nullptr;
};

// The strip's scroll: track "scroll" moves its object 100 left per key, over keys 0..4; each
// "leftN" clip plays key N-1 to N, "rightN" key N to N-1, in 0.5 s.
inline std::string ScrollTrackBytes()
{
    cTrackKeys scroll{"scroll", {0, 1, 2, 3, 4}, {}, {}, {}, {}};
    for (int i = 0; i < 5; ++i)
        scroll.translations.push_back({-100.0f * i, 0, 0});
    return MotionTrackBytes({scroll});
}

inline std::string ScrollClips()
{
    std::string clips;
    for (int n = 1; n <= 4; ++n) {
        const std::string from = std::to_string(n - 1), to = std::to_string(n);
        clips += "<add_motion name=\"left" + to + "\" first=\"" + from + "\" last=\"" + to + "\" length=\"0.5\"/>";
        clips += "<add_motion name=\"right" + to + "\" first=\"" + to + "\" last=\"" + from + "\" length=\"0.5\"/>";
    }
    return clips;
}

// "inv_panel" with "cut_frame" (and its "center" at x 440), the arrows, and "slots_parent" with
// `slots` slots "inventory_<n>" 100 apart from x 100 at y 20, each with a "count" text.
inline std::string StripPanel(int slots = 10, bool withInvPanel = true, bool withCentre = true)
{
    std::string xml = "<m>";
    xml += withInvPanel ? "<object name=\"inv_panel\">" : "<object name=\"strip\">";
    xml += "<object name=\"cut_frame\">";
    if (withCentre)
        xml += "<object name=\"center\" local=\"1 0 0 0 1 0 0 0 1 440 60 0\"/>";
    xml += "</object><object name=\"left\"/><object name=\"right\"/>";
    xml += "<object name=\"slots_parent\" motion=\"strip.scroll\">" + ScrollClips();
    for (int i = 0; i < slots; ++i)
        xml += "<inventory name=\"inventory_" + std::to_string(i) + "\" local=\"1 0 0 0 1 0 0 0 1 " +
               std::to_string(100 + 100 * i) + " 20 0\"><text name=\"count\"/></inventory>";
    xml += "</object></object></m>";
    return xml;
}

class cPanelTest : public cControlTest {
protected:
    void SetUp() override
    {
        InstallParticleTypes();
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : {"combine", "click_penalty"})
            AddSound(name);
        AddScene("inventory", SquareModelBytes({{"key", 40, 20}, {"gem", 20, 20}, {"coin!", 20, 20}, {"gem!5", 20, 20}}));
        AddScene("strip", ScrollTrackBytes());
        using namespace particle_builders;
        cDefinitionBytes trail;
        trail.emitterTracks = {{kParamSize, 0, 0, {{0.0f, 4.0f}, {10.0f, 4.0f}}}};
        cResource* emitter = GetResourceManager()->CreateResource("emitter", "i_spy_trail",
                                                                  MemoryLocation(EmitterFile({trail}, "white", "i_spy_trail", 1)));
        emitter->Register();
        m_resources.emplace_back(emitter);
        setenv("XDG_DATA_HOME", (m_userDir.Path() + "/user").c_str(), 1);
        m_userDir.WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_userDir.EnginePath() + "\\engine");
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Test"));
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Test"));
        SetInGameCompanions(&m_companions);
        GetObjectManager()->RegisterType("inventory", &CreateObjectOfType<cInventorySlot>);
    }
    void TearDown() override
    {
        GameMainForm::Publish(nullptr);
        SetInGameCompanions(nullptr);
        // The scene, which holds the emitter data, before the resources.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        cControlTest::TearDown();
        SetGraphicsTypeRegistrar(nullptr);
    }

    // The game form with the panel of that model, published, the panel shown and working, every
    // slot and the cut frame given their squares.
    cGamePanel* OpenPanel(const std::string& model = StripPanel())
    {
        AddXmlScene("gamepanel", model);
        m_game = new GameMainForm("game", Root());
        m_game->SetVisible(true);
        GameMainForm::Publish(m_game);
        m_panel = GetCurrentGamePanel();
        EXPECT_NE(m_panel, nullptr);
        if (m_panel == nullptr)
            return nullptr;
        if (cGameObject* frame = m_panel->FindDescendant("cut_frame"))
            SetSquare(frame, 95.0f, 0.0f, 690.0f);
        for (cInventorySlot* slot : Strip().GetAllSlots())
            SetSquare(slot, 0.0f, 0.0f, 80.0f);
        for (const char* arrow : {"left", "right"})
            if (cGameObject* object = m_panel->FindDescendant(arrow))
                SetSquare(object, arrow[0] == 'l' ? 0.0f : 900.0f, 0.0f, 50.0f);
        m_panel->Show();
        Step();
        return m_panel;
    }
    cInventoryPanel& Strip() { return m_panel->GetInventory(); }

    // The square (x, y) .. (x + size, y + size) as the object's shape and local bounds.
    static void SetSquare(cGameObject* object, float x, float y, float size)
    {
        cCollisionPart square;
        square.kind = cCollisionPart::kPolygon;
        square.points = {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
        square.bounds = cBoundingBox({x, y, 0}, {x + size, y + size, 0});
        object->GetTransform().m_collisionShape.SetPartData(square);
        object->GetTransform().m_localBounds = square.bounds;
    }
    // The pointer ray through (x, y) across the panel's depth.
    static void PointAt(float x, float y)
    {
        GetObjectManager()->SetPointerRay({{x, y, -2000.0f}, {0.0f, 0.0f, 4000.0f}});
    }
    // One frame: the next input tables with the primary button as given, the input pass, then
    // the update.
    void Step(float dt = 0.0f, bool down = false)
    {
        NextInput();
        SetButton(down);
        Pass(dt);
    }
    // Frames of `dt` until `done`, at most `frames`.
    bool StepUntil(const std::function<bool()>& done, float dt = 0.05f, int frames = 400)
    {
        for (int i = 0; i < frames && !done(); ++i)
            Step(dt);
        return done();
    }
    void Add(const std::string& name, int32_t count = 1)
    {
        cInventoryItemDesc desc;
        desc.m_name = name;
        desc.m_count = count;
        Strip().AddItem(desc);
    }
    // The profile's inventory as "name=count" in its order.
    static std::vector<std::string> Profile()
    {
        std::vector<std::string> items;
        for (const InventoryEntry& entry : GetCurrentGameProfile()->m_inventory)
            items.push_back(entry.name + "=" + std::to_string(entry.count));
        return items;
    }
    // The strip's item names in strip order.
    std::vector<std::string> Items()
    {
        std::vector<std::string> names;
        for (cInventorySlot* slot : Strip().GetOccupiedSlots())
            names.push_back(slot->GetItemName());
        return names;
    }
    // The inventory group of the "default" text table holds the one phrase.
    static void LoadItemPhrase(const std::string& item, const std::string& text)
    {
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                    "<group name=\"inventory\"><phrase name=\"" + item + "\" text=\"" + text +
                                        "\"/></group></group></group></group></group></s>"));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }
    static std::wstring LabelText(cInventorySlot* slot)
    {
        auto* label = dynamic_cast<cGameText*>(slot->GetCountLabel());
        return label != nullptr ? label->GetTextRenderObject().GetText() : L"<no label>";
    }

    cTempDir m_userDir;
    cPanelCompanions m_companions;
    GameMainForm* m_game = nullptr;
    cGamePanel* m_panel = nullptr;
};
