/*
 * Holds the score arithmetic, the saved form of a player's record and the service that fills that
 * record. Events and frame times go into the record GetRecord picks, and ComputeScoreParts turns
 * it into points, with the profile's finished marks deciding which chapter's time counts.
 * GetFinishingScore works out the result for a chapter still being played, while SubmitHighScore
 * takes the marks as they stand.
 */
#include "game/core/play_statistics.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/profiles/reporting_api.h"
#include "game/core/game_host.h"
#include "game/core/game_profile.h"
#include "game/core/platform_config.h"
#include "game/core/record_io.h"

namespace {

constexpr double kMainLimit = 21600.0;
constexpr double kBonusLimit = 5400.0;
constexpr int32_t kChapterFinishedEvent = 21;

// Keeps the low 32 bits by way of unsigned types, where dropping the high bits is well defined:
// 2147483648 becomes -2147483648.
int32_t Wrap(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int64_t TimeBonus(float seconds, double limit)
{
    const double time = std::max(0.0, static_cast<double>(seconds));
    if (time >= limit)
        return 0;
    // 5400 seconds against the main limit leave 16200, or 270 minutes, which gives 135000 points.
    return static_cast<int64_t>((limit - time) / 60.0 * 500.0);
}

} // namespace

cScoreParts ComputeScoreParts(const cStatisticsRecord& record, bool mainCounts, bool bonusCounts)
{
    const auto c = [&](size_t i) { return i < record.counters.size() ? int64_t(record.counters[i]) : int64_t(0); };
    cScoreParts parts;
    // Counter 4 takes no part. Counters 0 to 5 holding 1, 2, 3, 4, 9, 1 give (1 + 3 + 10 + 10) * 5
    // + 4 = 124, so 124000 points. The sum runs in 64 bits, where 32-bit counters cannot overflow
    // it, and is cut to 32 at the end.
    parts.points = Wrap(((c(0) + c(2) + 10 * c(5) + 5 * c(1)) * 5 + c(3)) * 1000);
    // A bonus is at most 180000: no wrap of its own.
    if (mainCounts)
        parts.mainTime = static_cast<int32_t>(TimeBonus(record.mainPlayTime, kMainLimit));
    if (bonusCounts)
        parts.bonusTime = static_cast<int32_t>(TimeBonus(record.bonusPlayTime, kBonusLimit));
    parts.total = Wrap(int64_t(parts.points) + parts.mainTime + parts.bonusTime);
    return parts;
}

int32_t cStatisticsRecord::GetScore() const
{
    cGameProfile* profile = GetCurrentGameProfile();
    return ComputeScore(*this, profile != nullptr && profile->IsGameFinished(),
                        profile != nullptr && profile->IsCeFinished());
}

void cStatisticsRecord::Write(cStream& stream) const
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(kCounterCount));
    for (size_t i = 0; i < kCounterCount; ++i)
        WriteRawInt32(stream, i < counters.size() ? counters[i] : 0);
    cStream::WriteFloat(stream, mainPlayTime);
    cStream::WriteFloat(stream, bonusPlayTime);
}

bool cStatisticsRecord::Read(cRecordReader& reader)
{
    uint32_t count = 0;
    if (!reader.Count(count, kRecordWordBytes, "statistics counters"))
        return false;
    counters.resize(count);
    for (int32_t& counter : counters)
        if (!reader.I32(counter, "statistics counters"))
            return false;
    // The size is fixed only after the whole stored list has been read; cutting earlier would make
    // the reader take leftover counters for the play times.
    counters.resize(kCounterCount, 0);
    return reader.F32(mainPlayTime, "main play time") && reader.F32(bonusPlayTime, "bonus play time");
}

cStatisticsRecord& cPlayStatistics::GetRecord()
{
    static cStatisticsRecord unsaved;
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? profile->GetStatistics() : unsaved;
}

int32_t cPlayStatistics::Increment(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(cStatisticsRecord::kCounterCount)) {
        ENGINE_LOG(1, "Statistics counter %d does not exist", index);
        return 0;
    }
    cStatisticsRecord& record = GetRecord();
    int32_t& counter = record.counters[static_cast<size_t>(index)];
    counter = Wrap(int64_t(counter) + 1);
    return counter;
}

void cPlayStatistics::AddPlayTime(float seconds)
{
    cGameProfile* profile = GetCurrentGameProfile();
    cStatisticsRecord& record = GetRecord();
    if (profile != nullptr && profile->IsCeMode())
        record.bonusPlayTime += seconds;
    else
        record.mainPlayTime += seconds;
}

void cPlayStatistics::Update(float dt)
{
    // Testing the profile here keeps frames without one out of the unsaved record.
    if (!m_clockStopped && GetGameHost().IsLocationOpen() && GetCurrentGameProfile() != nullptr)
        AddPlayTime(dt);
}

cScoreParts cPlayStatistics::GetFinishingScore()
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return ComputeScoreParts(GetRecord(), false, false);
    // What "finish_game" sets: the standard edition's end marks no chapter finished.
    const bool collectors = GetEditionFlags()->IsCollectorsEdition();
    const bool bonus = profile->IsCeMode();
    // While the main chapter is played in the collector's edition, its time counts at once and the
    // bonus time only if that chapter was finished before; in the bonus chapter it is the other
    // way round.
    return ComputeScoreParts(GetRecord(), profile->IsGameFinished() || (collectors && !bonus),
                             profile->IsCeFinished() || (collectors && bonus));
}

void cPlayStatistics::SubmitHighScore()
{
    // Comes before the profile test, so the clock runs again even when there is no profile to
    // submit for.
    m_clockStopped = false;
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return;
    // GetScore reads the finished marks at this moment, so a chapter has to be marked before this
    // call for its time bonus to enter the table.
    GetHighScoreTable().AddScore(GetRecord().GetScore(), profile->GetName());
}

void cPlayStatistics::FinishChapter(bool fullGame)
{
    SubmitHighScore();
    GetReportingAPI();
    ReportEvent(kChapterFinishedEvent, fullGame ? "FULL_GAME" : "CE_GAME");
}
