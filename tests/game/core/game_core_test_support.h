#pragma once
// The game-core tests' pieces: a writer of the game record built from the format's tables alone
// (never through the code under test), and a fixture with a profile store over a temporary
// per-user folder, a recording host and the log read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_profile.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

// The record's encodings; `swap` reverses what the byte-order switch reverses.
struct cRecordBytes {
    explicit cRecordBytes(bool swap = false) : m_swap(swap) {}

    // A u32 count or length, or a value marked swapped.
    cRecordBytes& Swapped(uint32_t value)
    {
        return m_swap ? Raw32(__builtin_bswap32(value)) : Raw32(value);
    }
    cRecordBytes& SwappedF32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Swapped(bits);
    }
    // Never reversed.
    cRecordBytes& Raw32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    cRecordBytes& Flag(bool value)
    {
        m_data.push_back(value ? 1 : 0);
        return *this;
    }
    // A count or length, its offset kept for the damaged-count tests.
    cRecordBytes& Count(uint32_t value)
    {
        m_countOffsets.push_back(m_data.size());
        return Swapped(value);
    }
    cRecordBytes& Str(const std::string& text)
    {
        Count(static_cast<uint32_t>(text.size()));
        m_data += text;
        return *this;
    }
    cRecordBytes& Wide(const std::u16string& text)
    {
        Count(static_cast<uint32_t>(text.size()));
        for (char16_t unit : text) {
            m_data.push_back(static_cast<char>(unit & 0xFF));
            m_data.push_back(static_cast<char>(unit >> 8));
        }
        return *this;
    }
    cRecordBytes& Bytes(const std::string& bytes)
    {
        m_data += bytes;
        return *this;
    }
    cRecordBytes& Blob(const std::string& bytes) { return Count(static_cast<uint32_t>(bytes.size())).Bytes(bytes); }
    cRecordBytes& Strings(const std::vector<std::string>& strings)
    {
        Count(static_cast<uint32_t>(strings.size()));
        for (const std::string& text : strings)
            Str(text);
        return *this;
    }
    cRecordBytes& Pairs(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        Count(static_cast<uint32_t>(pairs.size()));
        for (const auto& [key, value] : pairs)
            Str(key).Str(value);
        return *this;
    }
    // A location record with only variables (the reset's records).
    cRecordBytes& VariablesRecord(const std::vector<std::pair<std::string, std::string>>& variables)
    {
        Count(0).Count(0).Pairs(variables).Count(0).Str("").Str("").SwappedF32(0.0f).Swapped(0);
        return Blob("").Blob("");
    }
    // Statistics: counters never swapped, the count and times swapped.
    cRecordBytes& Statistics(const std::vector<int32_t>& counters, float main, float bonus)
    {
        Count(static_cast<uint32_t>(counters.size()));
        for (int32_t counter : counters)
            Raw32(static_cast<uint32_t>(counter));
        return SwappedF32(main).SwappedF32(bonus);
    }

    bool m_swap;
    std::string m_data;
    std::vector<size_t> m_countOffsets;
};

// Each journal entry as "<kind> <path> <params...>".
inline std::vector<std::string> JournalLines(const LocationFormProfile& record)
{
    std::vector<std::string> lines;
    for (const cJournalCommand& command : record.m_commands) {
        std::string line = std::to_string(command.kind) + " " + command.path;
        for (const std::string& param : command.params)
            line += " " + param;
        lines.push_back(line);
    }
    return lines;
}

// The record a new game saves.
std::string NewGameRecord();

// The bytes as a memory stream at position 0.
inline cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return stream;
}

inline std::string BytesOf(cMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

inline std::string SavedRecord(cGameProfile& profile)
{
    cMemoryStream stream;
    profile.Save(stream);
    return BytesOf(stream);
}

class cRecordingProfileHost : public cProfileHost {
public:
    void ShowOkMessageById(const std::string& title, const std::string& text) override
    {
        m_messages.push_back(title + "|" + text);
    }
    bool IsCheatEnabled() override { return m_cheat; }
    std::vector<std::string> m_messages;
    bool m_cheat = false;
};

// Every singleton destroyed afterwards; the per-user folder and engine directory are temporary.
class cGameCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<cTempDir>();
        setenv("XDG_DATA_HOME", (m_dir->Path() + "/user").c_str(), 1);
        m_dir->WriteFile("engine/.keep", "");
        m_log = std::make_unique<cLogCapture>();
        GetSettings()->SetValue("engine_directory", m_dir->EnginePath() + "\\engine");
        SetProfileHost(&m_host);
    }
    void TearDown() override
    {
        SetByteSwap(false);
        m_log.reset();
        SingletoneBase::DestroyAll();
        SetProfileHost(nullptr);
        m_dir.reset();
    }
    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> errors;
        for (const std::string& line : m_log->Lines())
            if (line.find("): Error: ") != std::string::npos)
                errors.push_back(line);
        return errors;
    }

    std::unique_ptr<cTempDir> m_dir;
    std::unique_ptr<cLogCapture> m_log;
    cRecordingProfileHost m_host;
};
