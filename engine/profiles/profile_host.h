#pragma once
// What profiles and reporting need of the game's subsystems (graphics video mode, cheat
// manager, message boxes, the application clock, the scene root). The game installs its
// own host; the default one answers as a game with none of these would.

#include <memory>
#include <string>

class cPlayTimeReporter;

class cProfileHost {
public:
    virtual ~cProfileHost() = default;
    // cGraphics::ApplyVideoMode: apply the current video-mode record again.
    virtual void ApplyVideoMode() {}
    // cCheatManager::IsEnabled.
    virtual bool IsCheatEnabled() { return false; }
    // cMessageBoxService::ShowOkById: returns at once, the box stays until closed.
    virtual void ShowOkMessageById(const std::string& titleId, const std::string& textId)
    {
        (void)titleId;
        (void)textId;
    }
    // cApplication::GetTotalTime: seconds of this run (0 while there is no application).
    virtual double GetTotalTime();
    // Whether the scene root has a direct child named "reporting_api".
    virtual bool HasPlayTimeReporter() { return false; }
    // Queues the reporter under the scene root, which then owns it and updates it every
    // frame. The default host has no scene and drops it.
    virtual void AttachPlayTimeReporter(std::unique_ptr<cPlayTimeReporter> reporter);
};

// Never null. The host must outlive its use; null restores the default.
cProfileHost& GetProfileHost();
void SetProfileHost(cProfileHost* host);
