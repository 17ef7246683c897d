#pragma once
// The fixture of the profile targets: a game record and a shared record with bodies of their
// own, and a fresh run of the profile manager over an engine directory below FuzzFolder.

#include <cstdint>
#include <string>

#include "engine/profiles/profile.h"

// The game's record: a score and a note.
class cFuzzProfile : public cProfile {
public:
    void SaveBody(cStream& stream) override;
    void LoadBody(cStream& stream, int32_t recordVersion) override;

    uint32_t m_score = 0;
    std::wstring m_note;
};

// The game's shared record: a high score.
class cFuzzSharedRecord : public cSharedProfileData {
public:
    void SaveBody(cStream& stream) override;
    void LoadBody(cStream& stream, int32_t recordVersion) override;

    uint32_t m_highScore = 0;
};

inline constexpr int32_t kFuzzGameProfileVersion = 12;
inline constexpr int32_t kFuzzRecordVersion = 1;

// Destroys every singleton, empties the engine directory and points "engine_directory" at it:
// the start of a new run. Files are then written with WriteEngineFile before InitProfiles.
void StartProfileRun();
// Writes a file of the engine directory; `checksummed` frames the bytes as the engine does.
void WriteEngineFile(const std::string& name, const std::string& bytes, bool checksummed);
std::string ReadEngineFile(const std::string& name);
// cProfileManager::Init with the fuzz records, as the game calls it at start-up.
void InitProfiles();

// The old layout of profiles.data (unframed): magic, game version, the shared record's body,
// the names and the current name.
std::string OldProfileList(const std::wstring& name, uint32_t highScore);
