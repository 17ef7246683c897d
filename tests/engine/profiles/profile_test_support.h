#pragma once
// Shared pieces of the profile tests: byte builders for the file layouts, a game record and
// a shared record with bodies of their own, a host double, a log capture and a fixture that
// points the engine directory at a temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/profiles/profile.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/reporting_api.h"
#include "tests/support/temp_dir.h"

// The files of the players the tests name.
inline const std::string kAnnaFile = "6511011097.profile"; // A n n a
inline const std::string kBobFile = "6611198.profile";      // B o b
inline const std::string kCidFile = "67105100.profile";     // C i d

// Little-endian bytes built field by field.
struct cBytes {
    std::string m_data;
    cBytes& U32(uint32_t value);
    cBytes& F32(float value);
    cBytes& U8(uint8_t value);
    cBytes& Wide(const std::wstring& text);
    cBytes& Narrow(const std::string& text);
    cBytes& Raw(const std::string& bytes);
    // A listener block: kind, version (when withVersion), size, body.
    cBytes& Block(uint32_t kind, uint32_t version, const std::string& body, bool withVersion = true);
};

// Independent of the code under test.
uint32_t ReferenceAdler32(const std::string& bytes);
// u32 size, u32 Adler-32, payload.
std::string Framed(const std::string& payload);

// The game's record: a score. A stored score of kRefusedScore is refused, the score kept.
class cTestProfile : public cProfile {
public:
    static constexpr uint32_t kRefusedScore = 0xBAD0BAD0u;

    void SaveBody(cStream& stream) override;
    bool LoadBody(cStream& stream, int32_t recordVersion) override;
    void OnActivated() override { ++m_activations; }
    void OnMessage(int32_t value) override { m_messages.push_back(value); }

    uint32_t m_score = 0;
    int32_t m_loadedRecordVersion = -100;
    int m_activations = 0;
    std::vector<int32_t> m_messages;
};

// The game's high-score table: one u32.
class cTestSharedRecord : public cSharedProfileData {
public:
    void SaveBody(cStream& stream) override;
    bool LoadBody(cStream& stream, int32_t recordVersion) override;
    void OnProfileCreated(const std::wstring& name) override { m_events.push_back(L"created " + name); }
    void OnProfileRenamed(const std::wstring& a, const std::wstring& b) override
    {
        m_events.push_back(L"renamed " + a + L" " + b);
    }
    void OnProfileDeleted(const std::wstring& name) override { m_events.push_back(L"deleted " + name); }

    uint32_t m_highScore = 0;
    int32_t m_loadedRecordVersion = -100;
    std::vector<std::wstring> m_events;
};

class cTestHost : public cProfileHost {
public:
    void ApplyVideoMode() override { ++m_videoModeChanges; }
    bool IsCheatEnabled() override { return m_cheat; }
    void ShowOkMessageById(const std::string& title, const std::string& text) override
    {
        m_messages.push_back(title + "|" + text);
    }
    double GetTotalTime() override { return m_totalTime; }
    bool HasPlayTimeReporter() override { return m_reporter != nullptr; }
    void AttachPlayTimeReporter(std::unique_ptr<cPlayTimeReporter> reporter) override
    {
        m_reporter = std::move(reporter);
        ++m_reportersAttached;
    }

    int m_videoModeChanges = 0;
    bool m_cheat = false;
    std::vector<std::string> m_messages;
    double m_totalTime = 0.0;
    std::unique_ptr<cPlayTimeReporter> m_reporter;
    int m_reportersAttached = 0;
};

// Records what leaves the reporting part.
class cTestSink : public cReportSink {
public:
    struct cRecord {
        std::string m_name;
        std::vector<cEventValue> m_values;
        bool m_timed = false;
        bool m_ended = false;
    };
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool timed) override
    {
        m_records.push_back({name, values, timed, false});
    }
    void OnEventEnded(const std::string& name, const std::vector<cEventValue>& values) override
    {
        m_records.push_back({name, values, false, true});
    }
    std::vector<cRecord> m_records;
};

// Every log line while alive; stderr stays quiet.
class cLogLines {
public:
    cLogLines();
    ~cLogLines();
    bool Contains(const std::string& text) const;
    std::vector<std::string> m_lines;
};

// A temporary per-user folder and engine directory, the host double installed, and every
// singleton destroyed afterwards.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroys every singleton as at exit and sets the engine directory up again (a new run).
    void Restart();
    // Restart on a new, empty engine directory.
    void RestartOnEmptyFolder();
    // Init with the test factory and shared record (game profile version 12, record version 1).
    void InitManager(bool withShared = true);
    cTestProfile* Current() { return static_cast<cTestProfile*>(GetCurrentProfile()); }

    // Files of the engine directory by name.
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    bool Exists(const std::string& name) const;
    std::string EnginePath(const std::string& name) const;
    std::vector<std::string> ListEngineDirectory() const;

    std::unique_ptr<cTempDir> m_dir;
    std::unique_ptr<cLogLines> m_log;
    cTestHost m_host;
    cTestSharedRecord m_shared;
};

// The payload of a player file as this game writes it (format 104, record version 1).
std::string PlayerPayload(float sound, float music, bool systemCursor, bool hardwareCursor, bool window,
                          bool widescreen, const std::string& blocks, uint32_t score);
// The rating record's block body.
std::string RatingBody(int32_t lastLevel, bool rated, bool declined);
// The shared record's blocks as this game writes them: tracker (kind 1), reporting (3), store (4).
std::string SharedBlocks(float playTime);
// profiles.data as this game writes it: the shared record with that high score, the names and the
// current name.
std::string ProfileList(const std::vector<std::wstring>& names, const std::wstring& current, uint32_t highScore,
                        float playTime = 0.0f);
// A block list holding the rating record alone.
std::string RatingBlocks(int32_t lastLevel = -1, bool rated = false, bool declined = false);
// A player file of the test record with that score.
std::string PlayerFile(uint32_t score, const std::string& blocks = RatingBlocks());
