#include "engine/profiles/profile_host.h"

#include "engine/profiles/reporting_api.h"

namespace {

cProfileHost g_defaultHost;
cProfileHost* g_host = nullptr;

} // namespace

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
