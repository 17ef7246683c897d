/*
 * Copies the current statistics into whichever text objects an end card has. The score and the
 * record are read first and the clock is stopped last, and only for a card that shows a total.
 */
#include "game/core/score_card.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/play_statistics.h"

namespace {

void SetText(cGameObject* card, const char* name, const std::string& text)
{
    // A missing text is skipped silently, so cards may carry any subset of the names.
    if (cGameObject* object = card->FindDescendant(name))
        SetPropertyValue(object->GetProperties(), "text", text);
}

}  // namespace

std::string FormatPlayTime(float seconds)
{
    // Past any play time a record can gather, but within what the digits can hold.
    const double whole = std::isfinite(seconds) && seconds > 0.0f ? std::min(std::floor(double(seconds)), 1e15) : 0.0;
    const auto total = static_cast<int64_t>(whole);
    char text[32];
    // Minutes and seconds are remainders while hours grow without limit: 3725.9 s has become 3725
    // and prints as 1:02:05.
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(total / 3600),
                  static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
    return text;
}

bool ShowFinishingScore(cGameObject* card)
{
    if (card == nullptr)
        return false;
    cPlayStatistics* statistics = GetPlayStatistics();
    const cScoreParts score = statistics->GetFinishingScore();
    const cStatisticsRecord& record = statistics->GetRecord();
    SetText(card, "points_play", std::to_string(score.points));
    SetText(card, "points_main", std::to_string(score.mainTime));
    SetText(card, "points_bonus", std::to_string(score.bonusTime));
    SetText(card, "time_main", FormatPlayTime(record.mainPlayTime));
    SetText(card, "time_bonus", FormatPlayTime(record.bonusPlayTime));
    // A card without a total keeps the texts filled so far, but the clock runs on.
    if (card->FindDescendant("score") == nullptr)
        return false;
    SetText(card, "score", std::to_string(score.total));
    statistics->StopClock();
    return true;
}
