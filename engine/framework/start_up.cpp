#include "engine/framework/start_up.h"

#include <string>

#include "engine/framework/framework_utils.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"

namespace {
// The platform configuration of this platform: the packer's default output folder and
// the pack-name prefix.
constexpr const char* kPlatformDataFolder = "../data";
constexpr const char* kPackPrefix = "";
constexpr const char* kPlatforms = "pc";
} // namespace

bool StartUpResources(const char* commandLine, int& exitCode)
{
    exitCode = 0;
    cResourceManager* manager = GetResourceManager();
    GetTextManager();

    // Later mounts win over earlier ones for same-named resources.
    manager->AddResourceFile("data");
    manager->AddResourceFile(cFrameworkUtils::SelectLocalization(std::string()));
    manager->AddResourceFile("SaveSlots");
    manager->AddResourceFile("splash");

    if (!cFrameworkUtils::ParseCommandLine(commandLine != nullptr ? commandLine : "", kPlatformDataFolder,
                                           kPackPrefix, exitCode))
        return false;
    cFrameworkUtils::LoadGameConfig(kPlatforms);
    return true;
}
