#pragma once
// The player's score on the panel: the total ("panel_menu/window_points/text_points") and, each
// time the score rises, a "+ n" popup ("panel_menu/score_add") playing "appear_score". A plain
// member of the game panel, bound once when the panel is built and updated at the end of every
// panel update; it only reads the score the current profile's statistics give. Main thread only.

#include <cstdint>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"

class cScoreDisplay {
public:
    // Finds both text objects below the panel; a missing one (or a null panel) leaves the display
    // idle.
    void Bind(cGameObject* panel);
    // Nothing without both objects or a current profile. The first update shows the total alone;
    // later a rise shows the popup, any change the total, and an unchanged score writes nothing.
    void Update();

    // -1 until the first update.
    int32_t GetLastScore() const { return m_lastScore; }

private:
    int32_t m_lastScore = -1;
    cObjectRef<cGameObject> m_popup;
    cObjectRef<cGameObject> m_total;
};
