/*
 * Forwards the profile code's requests to the engine's services and gives the play-time reporter a
 * scene object to live in. AttachPlayTimeReporter wraps the reporter, notes the wrapper in
 * m_queued and queues it under the root; HasPlayTimeReporter checks that note first and the scene
 * second. From then on the wrapper owns the reporter and steps it from its own Update.
 */
#include "game/main/game_profile_host.h"

#include "engine/core/win32_application.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/graphics.h"

namespace {

// The reporter as a scene object: stepped by the scene's update, deleted with the scene.
class cPlayTimeReporterObject : public cGameObject {
public:
    explicit cPlayTimeReporterObject(std::unique_ptr<cPlayTimeReporter> reporter)
        : cGameObject(cPlayTimeReporter::kName, nullptr)
        , m_reporter(std::move(reporter))
    {
    }
    void Update(float dt) override
    {
        cGameObject::Update(dt);
        m_reporter->Update();
    }

private:
    std::unique_ptr<cPlayTimeReporter> m_reporter;
};

}  // namespace

void cGameProfileHost::ApplyVideoMode()
{
    cGraphics* graphics = GetGraphics();
    graphics->ApplyVideoMode(graphics->GetRequestedMode());
}

bool cGameProfileHost::IsCheatEnabled()
{
    return GetCheatManager()->IsEnabled();
}

void cGameProfileHost::ShowOkMessageById(const std::string& titleId, const std::string& textId)
{
    cMessageBoxService().ShowOkById(titleId, textId);
}

double cGameProfileHost::GetTotalTime()
{
    // Reads 0.0 while no application exists.
    return cWin32Application::IsCreated() ? GetApplication()->GetTotalTime() : 0.0;
}

bool cGameProfileHost::HasPlayTimeReporter()
{
    if (m_queued)
        return true;
    // The search relies on the wrapper being named kName by its constructor.
    return cObjectManager::IsCreated() && GetObjectManager()->GetRoot()->FindChild(cPlayTimeReporter::kName) != nullptr;
}

void cGameProfileHost::AttachPlayTimeReporter(std::unique_ptr<cPlayTimeReporter> reporter)
{
    // A null reporter queues nothing, so the wrapper's Update can use m_reporter unchecked.
    if (!reporter)
        return;
    auto* object = new cPlayTimeReporterObject(std::move(reporter));
    m_queued = object;
    cObjectManager* objects = GetObjectManager();
    objects->AttachLater(object, objects->GetRoot(), tEventHandler());
}
