/*
 * Keeps the pointer to the installed host and falls back to a static default without one.
 */
#include "engine/render/object_manager_host.h"

namespace {

cObjectManagerHost g_defaultHost;
cObjectManagerHost* g_host = nullptr;

} // namespace

cObjectManagerHost& GetObjectManagerHost()
{
    return g_host != nullptr ? *g_host : g_defaultHost;
}

void SetObjectManagerHost(cObjectManagerHost* host)
{
    g_host = host;
}
