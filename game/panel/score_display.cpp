/*
 * Compares the profile's score with the one seen by the last complete Update and writes text only
 * on a difference; Bind has to come first, as it looks up both text objects.
 */
#include "game/panel/score_display.h"

#include <string>

#include "engine/core/property_set.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"

void cScoreDisplay::Bind(cGameObject* panel)
{
    if (panel == nullptr)
        return;
    m_popup = panel->FindByPath("panel_menu/score_add");
    m_total = panel->FindByPath("panel_menu/window_points/text_points");
}

void cScoreDisplay::Update()
{
    cGameObject* popup = m_popup.Get();
    cGameObject* total = m_total.Get();
    cGameProfile* profile = GetCurrentGameProfile();
    // m_lastScore is kept here, so points won meanwhile show later as one sum.
    if (popup == nullptr || total == nullptr || profile == nullptr)
        return;
    const int32_t score = profile->GetStatistics().GetScore();
    // A first score is no gain. From 100 to 150 the popup reads "+ 50"; a fall changes the total
    // alone.
    if (m_lastScore != -1 && m_lastScore < score) {
        // Wider than 32 bits: the score wraps like the sums it stands for.
        SetPropertyValue(popup->GetProperties(), "text", "+ " + std::to_string(int64_t{score} - m_lastScore));
        PlayObjectAnimation(popup, "appear_score");
    }
    if (score != m_lastScore)
        SetPropertyValue(total->GetProperties(), "text", std::to_string(score));
    m_lastScore = score;
}
