/*
 * Gives the profile manager two small records to save and load, and an engine directory emptied
 * for each run. A run goes through StartProfileRun, WriteEngineFile and InitProfiles in that
 * order, since starting deletes whatever was written before. ReadEngineFile takes files back from
 * the same directory.
 */
#include "fuzz/profile_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"

void cFuzzProfile::SaveBody(cStream& stream)
{
    WriteUInt32Swapped(stream, m_score);
    cStream::WriteWideString(stream, m_note);
}

void cFuzzProfile::LoadBody(cStream& stream, int32_t)
{
    cStream::ReadUInt32(stream, m_score);
    cStream::ReadWideString(stream, m_note);
}

void cFuzzSharedRecord::SaveBody(cStream& stream)
{
    WriteUInt32Swapped(stream, m_highScore);
}

void cFuzzSharedRecord::LoadBody(cStream& stream, int32_t)
{
    cStream::ReadUInt32(stream, m_highScore);
}

static std::filesystem::path EngineFolder()
{
    return std::filesystem::path(FuzzFolder()) / "engine";
}

void StartProfileRun()
{
    StartFuzzRun();
    std::error_code error;
    // With an error code nothing is thrown, and a directory that does not exist yet is no failure.
    std::filesystem::remove_all(EngineFolder(), error);
    std::filesystem::create_directories(EngineFolder(), error);
    GetSettings()->SetValue("engine_directory", FuzzEngineFolder() + "\\engine");
}

void WriteEngineFile(const std::string& name, const std::string& bytes, bool checksummed)
{
    cMemoryStream content;
    content.Write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end, so it goes back for the reads below.
    content.Seek(0, 0);
    cMemoryStream file;
    if (checksummed)
        WriteChecksummedBlock(content, file);
    else
        file.CopyFrom(content, cStream::kAll);
    const std::string out = FuzzBytes(file);
    WriteFuzzFile("engine/" + name, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

std::string ReadEngineFile(const std::string& name)
{
    std::ifstream in(EngineFolder() / name, std::ios::binary);
    std::stringstream bytes;
    // A file that cannot be opened yields an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void InitProfiles()
{
    static cFuzzSharedRecord shared;
    // The static record outlives the run; without this reset an earlier high score would carry
    // over.
    shared = cFuzzSharedRecord();
    GetProfileManager()->Init([] { return new cFuzzProfile(); }, &shared, kFuzzGameProfileVersion,
                              kFuzzRecordVersion);
}

std::string OldProfileList(const std::wstring& name, uint32_t highScore)
{
    cMemoryStream list;
    WriteUInt32Swapped(list, 0x4C465250); // "PRFL"
    WriteUInt32Swapped(list, kFuzzGameProfileVersion);
    WriteUInt32Swapped(list, highScore);
    // One name follows as the whole list, then the same name again as the current player.
    WriteUInt32Swapped(list, 1);
    cStream::WriteWideString(list, name);
    cStream::WriteWideString(list, name);
    return FuzzBytes(list);
}
