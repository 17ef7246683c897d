#pragma once
// The controls' and forms' tests: the device with the quad scene, the object manager with its
// default camera leaving the pointer ray to the test, input tables written frame by frame, real
// "sound" resources (short silent WAVs) played on the loopback device with every request
// recorded, the reporting service with a few events and a recording sink, and a recording
// front end.

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/front_end_host.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/model_render_object.h"
#include "engine/render/scene_resource.h"
#include "engine/render/scene_node.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/sound/sound_resource.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/support/sound_builders.h"
#include "tests/support/sound_loopback.h"

// Lines "<event> <sender name>" for the events it watches.
class cEventLog {
public:
    void Watch(cGameObject* object, const std::vector<std::string>& events)
    {
        for (const std::string& event : events) {
            m_watchers.push_back({event, &lines});
            object->SetEventHandler(event, MakeCallback(&m_watchers.back(), &cWatcher::On));
        }
    }
    // The lines since the last call.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;

private:
    struct cWatcher {
        std::string event;
        std::vector<std::string>* lines;
        void On(cGameObject* sender) { lines->push_back(event + " " + sender->GetName()); }
    };
    std::deque<cWatcher> m_watchers;
};

// Lines "rate <level>" and "link <kind>"; a prompt is shown when `shows` says so, and its
// completion is kept for the test to run.
class cRecordingFrontEnd : public cFrontEndHost {
public:
    bool ShowRatingPrompt(int32_t level, const tRatingCompletion& completion) override
    {
        lines.push_back("rate " + std::to_string(level));
        if (shows)
            this->completion = completion;
        return shows;
    }
    void OpenStoreLink(int32_t kind) override { lines.push_back("link " + std::to_string(kind)); }

    std::vector<std::string> lines;
    tRatingCompletion completion;
    bool shows = true;
};

// Lines "<event name> <first value>".
class cReportRecorder : public cReportSink {
public:
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool) override
    {
        lines.push_back(values.empty() ? name : name + " " + values[0].m_value);
    }
    void OnEventEnded(const std::string&, const std::vector<cEventValue>&) override {}

    std::vector<std::string> lines;
};

// A scene description registered by name, parsed whenever it is loaded.
class cXmlScene : public cSceneResource {
public:
    cXmlScene(const std::string& name, std::string xml)
        : cSceneResource(name, cResourceLocation())
        , m_xml(std::move(xml))
    {
    }
    bool Load() override
    {
        std::unique_ptr<cXmlNode> root = Xml::Parse(m_xml.data(), m_xml.size());
        if (root == nullptr)
            return false;
        LoadFromXml(*root);
        return GetRootNode() != nullptr;
    }

private:
    std::string m_xml;
};

inline bool ParseXml(cXmlDocument& document, const std::string& text)
{
    cMemoryStream stream;
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    return document.Load(stream) && document.m_root.m_firstChild != nullptr;
}

class cControlTest : public cRenderObjectTest {
protected:
    // Events 24 and 25 take the text; tokens 3 and 20 are values of event 5.
    static constexpr const char* kEvents = R"(<events>
      <event id="24" name="click"><param name="what" value_type="generic"/></event>
      <event id="25" name="shown"><param name="what" value_type="generic"/></event>
      <event id="5" name="api"><param name="action"><value val="more_games" id="3"/><value val="invite" id="20"/></param></event>
    </events>)";

    void SetUp() override
    {
        cRenderObjectTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : {"button_click", "button_select", "other_click", "show", "hide", "theme"})
            AddSound(name);
        GetSoundPlayer()->SetCallListener(&m_sounds);

        cObjectManager* manager = GetObjectManager();
        manager->GetDefaultCamera()->SetSetsPointerRay(false);
        SetFrontEndHost(&m_frontEnd);
        cXmlDocument events;
        ASSERT_TRUE(ParseXml(events, kEvents));
        GetReportingAPI()->ReadEvents(events.m_root);
        GetReportingAPI()->SetSink(&m_reports);
        Point(50.0f, 50.0f);
    }
    void TearDown() override
    {
        SetFrontEndHost(nullptr);
        if (ReportingAPI::IsCreated())
            GetReportingAPI()->SetSink(nullptr);
        // The scene holds sound handles; the sounds go after it, the player and the manager.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        m_scenes.clear();
        for (auto& scene : m_xmlScenes)
            scene->Unregister();
        m_xmlScenes.clear();
        DestroySoundServices(m_soundResources);
        cRenderObjectTest::TearDown();
    }

    // A registered "sound" of 0.1 s of silence.
    void AddSound(const std::string& name)
    {
        sound_builder::cFmt fmt;
        m_soundResources.push_back(RegisterSoundBytes(name, sound_builder::Wav(fmt, std::string(fmt.rate / 10 * 4, '\0'))));
    }

    cGameObject* Root() const { return GetObjectManager()->GetRoot(); }

    // A scene description found by name ("mb_ok", "cursors" ...) until the test ends.
    void AddXmlScene(const std::string& name, const std::string& xml)
    {
        m_xmlScenes.push_back(std::make_unique<cXmlScene>(name, xml));
        m_xmlScenes.back()->Register();
    }
    // Track "move" of gscene "anim": four keys a second apart, for motions of any length.
    void AddMoveTrack()
    {
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({10.0f * i, 0, 0});
        AddScene("anim", MotionTrackBytes({move}));
    }

    // The text tables hold the one phrase, under the key `key`.
    static void LoadPhrase(const std::string& key, const std::string& text)
    {
        cXmlDocument texts;
        ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                    "<group name=\"default\"><phrase name=\"" + key + "\" text=\"" + text +
                                        "\"/></group></group></group></group></group></s>"));
        ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    }

    // The first top element of a scene description, built under `parent`; the description
    // stays held until the test ends.
    cGameObject* BuildScene(const std::string& xml, cGameObject* parent)
    {
        std::unique_ptr<cXmlNode> root = Xml::Parse(xml.data(), xml.size());
        if (root == nullptr)
            return nullptr;
        auto scene = std::make_unique<cSceneResource>("scene", cResourceLocation());
        scene->LoadFromXml(*root);
        const cSceneNode* node = scene->GetRootNode();
        m_scenes.push_back(std::move(scene));
        if (node == nullptr || node->GetChildCount() == 0)
            return nullptr;
        return CreateObjectFromNode(&node->GetChild(0), parent);
    }

    // The next frame's tables: every table keeps what was down, as its previous and its current
    // state; the mouse has not moved.
    void NextInput()
    {
        cInputManager* input = GetInputManager();
        for (int slot : {cInputManager::SLOT_KEYBOARD, cInputManager::SLOT_MODIFIERS, cInputManager::SLOT_MOUSE}) {
            cInputDeviceTable& table = input->m_tables[slot];
            table.Exchange();
            std::memcpy(table.m_current, table.m_previous, 256);
        }
        SetMovement(0.0f, 0.0f);
    }
    void SetButton(bool down) { GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[0] = down ? 0x80 : 0; }
    // Table and entry as the focus group's key codes give them.
    void SetKey(uint32_t code, bool down)
    {
        const int slot = static_cast<int>((code >> 8) & 0xF);
        GetInputManager()->m_tables[slot].m_current[code & 0xFF] = down ? 0x80 : 0;
    }
    void SetMovement(float x, float y)
    {
        GetInputManager()->m_axes[cInputManager::SLOT_MOUSE][0] = x;
        GetInputManager()->m_axes[cInputManager::SLOT_MOUSE][1] = y;
    }
    // The pointer ray straight into the screen through (x, y), spanning z -1 to 1.
    void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -1.0f}, {0.0f, 0.0f, 2.0f}}); }
    // The input pass, then an update.
    void Pass(float dt = 0.0f)
    {
        GetObjectManager()->DispatchInput();
        GetObjectManager()->Update(dt);
    }
    // One frame with the button as given and the pointer at (x, y).
    void Frame(bool down, float x, float y)
    {
        NextInput();
        SetButton(down);
        Point(x, y);
        Pass();
    }
    // A key pressed in one frame and released in the next.
    void Tap(uint32_t code)
    {
        NextInput();
        SetKey(code, true);
        Pass();
        NextInput();
        SetKey(code, false);
        Pass();
    }

    // The texture offset of the first part of a model render object.
    static std::pair<float, float> Offset(cModelRenderObject& model)
    {
        const cVector3 offset = model.GetMesh()->GetParts().at(0).GetTextureOffset();
        return {offset.x, offset.y};
    }

    std::vector<std::unique_ptr<cSceneResource>> m_scenes;
    std::vector<std::unique_ptr<cXmlScene>> m_xmlScenes;
    cLoopbackSound m_device;
    cSoundCallRecorder m_sounds;
    std::vector<std::unique_ptr<cSoundResource>> m_soundResources;
    cRecordingFrontEnd m_frontEnd;
    cReportRecorder m_reports;
    cEventLog m_events;
};
