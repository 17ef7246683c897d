#include "engine/profiles/profile_host.h"

#include "engine/core/win32_application.h"
#include "engine/profiles/reporting_api.h"

namespace {

cProfileHost g_defaultHost;
cProfileHost* g_host = nullptr;

} // namespace

double cProfileHost::GetTotalTime()
{
    // The application is asked, never made: a host query must not create the window's owner.
    return cWin32Application::IsCreated() ? GetApplication()->GetTotalTime() : 0.0;
}

void cProfileHost::AttachPlayTimeReporter(std::unique_ptr<cPlayTimeReporter> reporter)
{
    reporter.reset();
}

cProfileHost& GetProfileHost()
{
    return g_host != nullptr ? *g_host : g_defaultHost;
}

void SetProfileHost(cProfileHost* host)
{
    g_host = host;
}
