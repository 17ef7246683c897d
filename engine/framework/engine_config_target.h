#pragma once
// The engine's receiver of game_config: the text service's switches and font table. Cursors
// keep the default target's (doing nothing) until the cursor set exists. The game's start-up
// installs one (cFrameworkUtils::SetGameConfigTarget) before it loads game_config.

#include <string>

#include "engine/framework/framework_utils.h"

class cEngineConfigTarget : public cGameConfigTarget {
public:
    void SetTextSwitches(bool invertHorizontal, bool skipWrap) override;
    // The text service's AddFont, then its SetFontFilter for the id (which reaches an earlier
    // font of the id when the name found none).
    void AddFont(int id, const std::string& name, bool noFilter) override;
};
