#include "game/core/game_host.h"

namespace {
cGameHost g_defaultHost;
cGameHost* g_host = nullptr;
cHighScoreTable g_defaultTable;
cHighScoreTable* g_table = nullptr;
} // namespace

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
