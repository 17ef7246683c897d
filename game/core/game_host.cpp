/*
 * Sends each query through a replaceable pointer that falls back to a static default, so the
 * getters can return a reference even when nothing is installed. The pointers do not own what they
 * point to.
 */
#include "game/core/game_host.h"

#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/platform_config.h"
#include "game/core/screen_manager.h"

namespace {
// Both pointers start null. A reference fetched before a setter runs keeps naming the earlier
// object.
cGameHost g_defaultHost;
cGameHost* g_host = nullptr;
cHighScoreTable g_defaultTable;
cHighScoreTable* g_table = nullptr;
} // namespace

bool cGameHost::IsBetaBuild()
{
    return GetEditionFlags()->IsBeta();
}

int32_t cGameHost::GetPlatformVariant()
{
    return GetPlatformConfig()->GetVariant();
}

void cGameHost::UpdateMainMenuButtons(bool on)
{
    // Asking must not build the screens (and with them the fade's render texture).
    if (cScreenManager::IsCreated())
        GetScreenManager()->UpdateMainMenuButtons(on);
}

bool cGameHost::IsLocationOpen()
{
    const GameMainForm* game = GetGameMainForm();
    return game != nullptr && game->GetLocation() != nullptr;
}

cGameHost& GetGameHost()
{
    return g_host != nullptr ? *g_host : g_defaultHost;
}

void SetGameHost(cGameHost* host)
{
    g_host = host;
}

cHighScoreTable& GetHighScoreTable()
{
    return g_table != nullptr ? *g_table : g_defaultTable;
}

void SetHighScoreTable(cHighScoreTable* table)
{
    g_table = table;
}
