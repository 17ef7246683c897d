/*
 * Hands out one replaceable host and falls back to a built-in host that does nothing, so a
 * reference is available from the start.
 */
#include "engine/objects/front_end_host.h"

namespace {

cFrontEndHost g_defaultHost;
cFrontEndHost* g_host = nullptr;

} // namespace

bool cFrontEndHost::ShowRatingPrompt(int32_t, const tRatingCompletion&)
{
    return false;
}

void cFrontEndHost::OpenStoreLink(int32_t) {}

cFrontEndHost& GetFrontEndHost()
{
    return g_host != nullptr ? *g_host : g_defaultHost;
}

void SetFrontEndHost(cFrontEndHost* host)
{
    g_host = host;
}
