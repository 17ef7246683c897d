#pragma once
// Per player: six event counters and the play time of each chapter, turned into one score; and
// the service that counts play time while a location is open, counts events, enters the score
// into the high-score table and reports a finished chapter. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/singletone_base.h"

class cRecordReader;
class cStream;

struct cStatisticsRecord {
    static constexpr size_t kCounterCount = 6;
    // Counter 4 counts the hints used; 2 the minigames won, 3 the morphing objects found.
    enum : int32_t { kMinigamesWon = 2, kMorphsFound = 3, kHintsUsed = 4 };

    std::vector<int32_t> counters = std::vector<int32_t>(kCounterCount, 0);
    float mainPlayTime = 0.0f;
    float bonusPlayTime = 0.0f;

    // ComputeScore with each chapter's time counting once the current profile has finished it.
    int32_t GetScore() const;
    // The writer always writes six counters; the reader pads or cuts to six.
    void Write(cStream& stream) const;
    bool Read(cRecordReader& reader);
};

// A score and what it is made of: the counters' points and each chapter's time bonus (0 when the
// chapter does not count).
struct cScoreParts {
    int32_t points = 0;
    int32_t mainTime = 0;
    int32_t bonusTime = 0;
    int32_t total = 0;
};

// The base of the counters plus, for each chapter that counts, 500 points per minute under its
// limit (six hours main, ninety minutes bonus), pro rata to the second and the fraction of a
// point dropped. Wraps like the 32-bit sums it stands for; a negative play time counts as 0.
cScoreParts ComputeScoreParts(const cStatisticsRecord& record, bool mainCounts, bool bonusCounts);
inline int32_t ComputeScore(const cStatisticsRecord& record, bool mainCounts, bool bonusCounts)
{
    return ComputeScoreParts(record, mainCounts, bonusCounts).total;
}

class cPlayStatistics : public cSingleton<cPlayStatistics> {
public:
    // The current game profile's record; without one, a static record that is never saved.
    cStatisticsRecord& GetRecord();
    // Adds one to counter 0..5 and returns the new value (wrapping); any other index is logged
    // and returns 0.
    int32_t Increment(int32_t index);
    // To the bonus time in the bonus chapter, else to the main time.
    void AddPlayTime(float seconds);
    // Once per frame: counts the frame while a location is open, a profile is current and the
    // clock is not stopped.
    void Update(float dt);
    // The current record's score once the chapter being played is finished, as "finish_game"
    // marks it: the time of a chapter already finished counts, and in the collector's edition
    // the time of the one being played too.
    cScoreParts GetFinishingScore();
    // A chapter's end card shows its score: the play time stands still until the next
    // SubmitHighScore (the chapter finished, or the game left), so the high scores get what it
    // says.
    void StopClock() { m_clockStopped = true; }
    bool IsClockStopped() const { return m_clockStopped; }
    // The current record's score under the current profile's name; nothing without a profile.
    // Starts a stopped clock again.
    void SubmitHighScore();
    // Submits the score and reports event 21 "FULL_GAME" (true) or "CE_GAME" (false).
    void FinishChapter(bool fullGame);

private:
    bool m_clockStopped = false;
};

inline cPlayStatistics* GetPlayStatistics() { return cPlayStatistics::GetInstance(); }
