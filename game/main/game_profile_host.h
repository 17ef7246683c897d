#pragma once
// What profiles and reporting ask of the running game: the video mode, the cheat flag, the ok
// box, the run's total time and the play-time reporter, which lives in the scene as the object
// "reporting_api" under the root and steps with it every frame.

#include <memory>
#include <string>

#include "engine/core/callback.h"
#include "engine/profiles/profile_host.h"

class cGameObject;

class cGameProfileHost : public cProfileHost {
public:
    void ApplyVideoMode() override;
    bool IsCheatEnabled() override;
    void ShowOkMessageById(const std::string& titleId, const std::string& textId) override;
    double GetTotalTime() override;
    // Also true while the object waits in the attach queue, so a second reset queues no twin.
    bool HasPlayTimeReporter() override;
    void AttachPlayTimeReporter(std::unique_ptr<cPlayTimeReporter> reporter) override;

private:
    cObjectRef<cGameObject> m_queued;
};
