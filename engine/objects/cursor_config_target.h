#pragma once
// The receiver of game_config's cursors: they go to the cursor set (made on first use); the
// text switches and fonts go on to the target installed before this one. Install it after the
// font target and before game_config is read; it puts the earlier target back when destroyed.

#include <string>

#include "engine/framework/framework_utils.h"

class cCursorConfigTarget : public cGameConfigTarget {
public:
    // Takes the installed target as the earlier one and installs itself.
    cCursorConfigTarget();
    ~cCursorConfigTarget() override;
    cCursorConfigTarget(const cCursorConfigTarget&) = delete;
    cCursorConfigTarget& operator=(const cCursorConfigTarget&) = delete;

    void SetTextSwitches(bool invertHorizontal, bool skipWrap) override;
    void AddFont(int id, const std::string& name, bool noFilter) override;
    void AddCursorModel(const std::string& cursor, const std::string& model) override;
    void SetCursorHotSpot(const std::string& cursor, float x, float y, float z) override;

private:
    cGameConfigTarget* m_earlier;
};
