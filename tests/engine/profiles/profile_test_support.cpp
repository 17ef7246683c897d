/*
 * Builds expected file contents byte by byte and gives each profile test its own engine directory,
 * log capture and host. The cBytes calls return the object itself, so a layout chains into one
 * expression, and PlayerFile and ProfileList pass the result through Framed for its size and
 * checksum. SetUp prepares the folder and settings, a test that needs the manager calls
 * InitManager next, and TearDown undoes the setup in an order that matters.
 */
#include "tests/engine/profiles/profile_test_support.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"

// Shifting the value, not copying its memory, puts the low byte first whatever the machine's byte
// order: 104 becomes 68 00 00 00 in hex.
cBytes& cBytes::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

cBytes& cBytes::F32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

cBytes& cBytes::U8(uint8_t value)
{
    m_data.push_back(static_cast<char>(value));
    return *this;
}

// The prefix counts characters, not bytes, and two bytes follow for each: "Anna" gives 4 and then
// eight bytes. Bits above the low 16 of a wchar_t are dropped.
cBytes& cBytes::Wide(const std::wstring& text)
{
    U32(static_cast<uint32_t>(text.size()));
    for (wchar_t unit : text) {
        m_data.push_back(static_cast<char>(unit & 0xFF));
        m_data.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return *this;
}

cBytes& cBytes::Narrow(const std::string& text)
{
    U32(static_cast<uint32_t>(text.size()));
    m_data += text;
    return *this;
}

cBytes& cBytes::Raw(const std::string& bytes)
{
    m_data += bytes;
    return *this;
}

cBytes& cBytes::Block(uint32_t kind, uint32_t version, const std::string& body, bool withVersion)
{
    U32(kind);
    if (withVersion)
        U32(version);
    U32(static_cast<uint32_t>(body.size()));
    m_data += body;
    return *this;
}

// For the single byte "a" (97) both sums end at 98, giving 0x00620062. Taking unsigned char keeps
// bytes above 127 from being added as negative numbers.
uint32_t ReferenceAdler32(const std::string& bytes)
{
    uint64_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return static_cast<uint32_t>((b << 16) | a);
}

std::string Framed(const std::string& payload)
{
    return cBytes().U32(static_cast<uint32_t>(payload.size())).U32(ReferenceAdler32(payload)).Raw(payload).m_data;
}

void cTestProfile::SaveBody(cStream& stream)
{
    WriteUInt32Swapped(stream, m_score);
}

bool cTestProfile::LoadBody(cStream& stream, int32_t recordVersion)
{
    m_loadedRecordVersion = recordVersion;
    // A score of 0xBAD0BAD0 stands for a record the game refuses.
    uint32_t score = m_score;
    // Reads into a local, so a refused record leaves m_score as it was; the version above is
    // recorded either way.
    cStream::ReadUInt32(stream, score);
    if (score == kRefusedScore)
        return false;
    m_score = score;
    return true;
}

void cTestSharedRecord::SaveBody(cStream& stream)
{
    WriteUInt32Swapped(stream, m_highScore);
}

bool cTestSharedRecord::LoadBody(cStream& stream, int32_t recordVersion)
{
    m_loadedRecordVersion = recordVersion;
    cStream::ReadUInt32(stream, m_highScore);
    return true;
}

cLogLines::cLogLines()
{
    GetLog()->SetStderr(false);
    GetLog()->SetDebugSink([this](int, const std::string& text) { m_lines.push_back(text); });
}

// The sink holds this object's address, so it must be removed before m_lines goes away. The check
// covers a log that was destroyed first.
cLogLines::~cLogLines()
{
    if (cLog::IsCreated()) {
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }
}

bool cLogLines::Contains(const std::string& text) const
{
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void ProfileTest::SetUp()
{
    m_dir = std::make_unique<cTempDir>();
    setenv("XDG_DATA_HOME", (m_dir->Path() + "/user").c_str(), 1);
    m_dir->WriteFile("engine/.keep", "");
    m_log = std::make_unique<cLogLines>();
    GetSettings()->SetValue("engine_directory", m_dir->EnginePath() + "\\engine");
    SetProfileHost(&m_host);
}

// The reporter and the log capture go first, while the singletons still exist. The host stays
// installed until those are gone, so one that asks for it while being destroyed still finds
// m_host.
void ProfileTest::TearDown()
{
    m_host.m_reporter.reset();
    SetByteSwap(false);
    m_log.reset();
    SingletoneBase::DestroyAll();
    SetProfileHost(nullptr);
    m_dir.reset();
}

// The folder, m_host and m_shared survive, so files on disk, the host's counters and the high
// score carry over into the new run.
void ProfileTest::Restart()
{
    m_host.m_reporter.reset();
    m_log.reset();
    SingletoneBase::DestroyAll();
    m_log = std::make_unique<cLogLines>();
    GetSettings()->SetValue("engine_directory", m_dir->EnginePath() + "\\engine");
}

void ProfileTest::RestartOnEmptyFolder()
{
    m_dir = std::make_unique<cTempDir>();
    m_dir->WriteFile("engine/.keep", "");
    Restart();
}

void ProfileTest::InitManager(bool withShared)
{
    GetProfileManager()->Init([] { return new cTestProfile(); }, withShared ? &m_shared : nullptr, 12, 1);
}

std::string ProfileTest::Read(const std::string& name) const
{
    return m_dir->ReadFile("engine/" + name);
}

void ProfileTest::Write(const std::string& name, const std::string& bytes) const
{
    m_dir->WriteFile("engine/" + name, bytes);
}

bool ProfileTest::Exists(const std::string& name) const
{
    return m_dir->Exists("engine/" + name);
}

std::string ProfileTest::EnginePath(const std::string& name) const
{
    return m_dir->EnginePath() + "\\engine\\" + name;
}

std::vector<std::string> ProfileTest::ListEngineDirectory() const
{
    std::vector<std::string> names;
    DIR* dir = opendir((m_dir->Path() + "/engine").c_str());
    // A directory that can't be opened gives an empty list. readdir promises no order, hence the
    // sort below.
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != ".keep")
            names.push_back(name);
    }
    if (dir != nullptr)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string PlayerPayload(float sound, float music, bool systemCursor, bool hardwareCursor, bool window,
                          bool widescreen, const std::string& blocks, uint32_t score)
{
    return cBytes()
        .U32(104)
        .U32(1)
        .F32(sound)
        .F32(music)
        .U8(systemCursor)
        .U8(hardwareCursor)
        .U8(window)
        .U8(widescreen)
        .Raw(blocks)
        .U32(score)
        .m_data;
}

std::string RatingBody(int32_t lastLevel, bool rated, bool declined)
{
    return cBytes().U32(static_cast<uint32_t>(lastLevel)).U8(rated).U8(declined).m_data;
}

// The three zero counts in the first body stand for no keys, no counters and no reported keys.
std::string SharedBlocks(float playTime)
{
    return cBytes()
        .U32(3)
        .Block(1, 1, cBytes().U32(0).U32(0).U32(0).m_data)
        .Block(3, 0, cBytes().F32(playTime).m_data)
        .Block(4, 0, cBytes().U32(0).m_data)
        .m_data;
}

// The 12 and 1 repeat what InitManager passes to Init and have to change with it.
std::string ProfileList(const std::vector<std::wstring>& names, const std::wstring& current, uint32_t highScore,
                        float playTime)
{
    cBytes bytes;
    bytes.U32(0x4C465250).U32(104).U32(12).U32(1).U8(1);
    bytes.U32(104).U32(1).Raw(SharedBlocks(playTime)).U32(highScore);
    bytes.U32(static_cast<uint32_t>(names.size()));
    for (const auto& name : names)
        bytes.Wide(name);
    bytes.Wide(current);
    return Framed(bytes.m_data);
}

std::string RatingBlocks(int32_t lastLevel, bool rated, bool declined)
{
    return cBytes().U32(1).Block(0, 0, RatingBody(lastLevel, rated, declined)).m_data;
}

// With the default blocks the payload is 46 bytes: 20 before the blocks, 22 for them, 4 for the
// score. Framed adds 8, so the file has 54.
std::string PlayerFile(uint32_t score, const std::string& blocks)
{
    return Framed(PlayerPayload(0.5f, 0.25f, true, false, true, false, blocks, score));
}
