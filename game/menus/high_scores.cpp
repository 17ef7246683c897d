/*
 * Keeps the records sorted by score and turns them into display names, or into a byte stream and
 * back. The constructor seeds the table from texts, so the text manager has to be in place first.
 * AddScore and Load change the records, while GetDisplayTable derives a separate copy with the
 * marker names resolved, so Save still writes the markers. Load has to read the fields in the
 * order Save writes them.
 */
#include "game/menus/high_scores.h"

#include <cstdio>
#include <limits>

#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/resources/text_manager.h"
#include "game/core/record_io.h"

namespace {

constexpr const char* kValueKey = "high_scores/record_value_";
constexpr const char* kNameKey = "high_scores/record_name_";
// A record's smallest encoding: its score and an empty name's length.
constexpr uint32_t kRecordMinBytes = 2 * kRecordWordBytes;

// Pads to the two digits the text keys use: 3 gives 03 and 10 stays 10.
std::string TwoDigits(int32_t n)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%02d", static_cast<int>(n));
    return digits;
}

} // namespace

const char* const cHighScores::kAchievementKeys[kAchievementCount] = {
    "detective", "sheriff", "eagle_eye", "five_in_a_row", "mystic", "puppeteer",
    "prophet", "master_of_illusion", "playing_for_keeps", "real_gamer", "nerves_of_steel", "persistent",
    "speed_runner", "time_to_spare", "silver_mask", "chain_destroyer", "exorcist", "savior_of_souls",
};

int32_t ReadScoreText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated towards the limit of its sign, so INT32_MIN itself still reads.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The result is at most ten times the limit plus 9, which fits 64 bits, so the check can
        // follow the step. For 3000000000 the tenth digit passes 2147483647 and the value stays at
        // that limit.
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    // -2147483648 arrives here as 2147483648 and is negated in 64 bits before the cast, since the
    // positive number has no 32-bit form.
    return static_cast<int32_t>(negative ? -value : value);
}

cHighScores::cHighScores()
    : m_achievements(kAchievementCount, false)
{
    const TextManager* texts = GetTextManager();
    for (int32_t n = 1; n <= kDefaultRecordCount; ++n) {
        const std::string digits = TwoDigits(n);
        const int32_t score = ReadScoreText(WideToUtf8String(texts->GetText(kValueKey + digits)));
        // The name is stored as a marker such as %03, which GetDisplayTable later turns into a
        // text.
        m_records.emplace(score, L"%" + ToWide(digits));
    }
}

cHighScores::~cHighScores()
{
    if (&GetHighScoreTable() == this)
        SetHighScoreTable(nullptr);
}

// The number of records does not change: a listed name's better score replaces its old entry, and
// a new name pushes out the last one. With a lowest record of 500, a new name scoring 500 is
// refused and one scoring 501 enters.
bool cHighScores::AddScore(int32_t score, const std::wstring& name)
{
    bool removed = false;
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->second != name)
            continue;
        if (score <= it->first)
            return false;
        // Erasing invalidates the iterator, so the loop has to end here.
        m_records.erase(it);
        removed = true;
        break;
    }
    // Inserted after every equal score; without one strictly lower it would go last.
    if (!removed && m_records.upper_bound(score) == m_records.end())
        return false;
    m_records.emplace(score, name);
    // A strictly lower record stands behind the new entry, so the last element is not the one just
    // added. Among equal lowest scores the latest to enter leaves.
    if (!removed)
        m_records.erase(std::prev(m_records.end()));
    return true;
}

const tHighScoreTable& cHighScores::GetDisplayTable()
{
    m_displayTable.clear();
    const TextManager* texts = GetTextManager();
    for (const auto& [score, name] : m_records) {
        // The marker %03 is looked up as high_scores/record_name_03. Walking in table order keeps
        // equal scores in sequence, because a multimap inserts behind its equals.
        if (!name.empty() && name[0] == L'%')
            m_displayTable.emplace(score, texts->GetText(kNameKey + WideToUtf8String(name.substr(1))));
        else
            m_displayTable.emplace(score, name);
    }
    return m_displayTable;
}

void cHighScores::Save(cStream& stream)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_achievements.size()));
    for (bool flag : m_achievements)
        WriteRecordFlag(stream, flag);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(m_records.size()));
    for (const auto& [score, name] : m_records) {
        WriteUInt32Swapped(stream, static_cast<uint32_t>(score));
        cStream::WriteWideString(stream, name);
    }
    WriteUInt32Swapped(stream, 0);
}

bool cHighScores::Load(cStream& stream, int32_t gameValue)
{
    if (stream.BytesLeft() == 0)
        return true;
    cRecordReader reader(stream, GetLoadingPath().empty() ? std::string("memory") : GetLoadingPath());
    reader.SetContext("high scores ");
    // Flags are read past, never kept.
    uint32_t flagCount = 0;
    if (!reader.Count(flagCount, kRecordFlagBytes, "flag count"))
        return false;
    // The flags still have to be consumed one by one, or the record count would be read from the
    // wrong place.
    for (uint32_t i = 0; i < flagCount; ++i) {
        bool flag = false;
        if (!reader.Flag(flag, "flags"))
            return false;
    }
    uint32_t recordCount = 0;
    if (!reader.Count(recordCount, kRecordMinBytes, "record count"))
        return false;
    tHighScoreTable records;
    for (uint32_t i = 0; i < recordCount; ++i) {
        int32_t score = 0;
        std::wstring name;
        if (!reader.I32(score, "record score") || !reader.Wide(name, "record name"))
            return false;
        records.emplace(score, std::move(name));
    }
    uint32_t reserved = 0;
    if (gameValue > 0 && !reader.U32(reserved, "reserved word"))
        return false;
    m_records = std::move(records);
    m_achievements.assign(kAchievementCount, false);
    return true;
}
