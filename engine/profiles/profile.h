#pragma once
// The engine's part of a player's saved state: the abstract record with a wide name, the
// shared record kept inside profiles.data, and one player's record with its six settings.

#include <cstdint>
#include <string>

class cStream;

class cProfileData {
public:
    virtual ~cProfileData() = default;
    // The derived record's own data.
    virtual void SaveBody(cStream& stream) = 0;
    // Record version -1 marks a payload in the old layout. False only when the derived record
    // refuses its data (it then keeps what it held); an empty stream reads as nothing, true.
    virtual bool LoadBody(cStream& stream, int32_t recordVersion) = 0;
    virtual void WriteSettings(cStream&) {}
    // False when the stream ended inside the block (fields not read keep their values).
    virtual bool ReadSettings(cStream&, int32_t) { return true; }

    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }

    // The payload: format version, record version, settings, the listener blocks of the
    // record's map, the record's own data.
    void Serialize(cStream& stream);
    // False when a version, the settings or the listener block list did not fit in the
    // stream, or the record refused its own data; what was read stays applied. The old layout
    // holds the record's own data alone.
    bool Deserialize(cStream& stream, bool oldLayout);

    // The file being read while LoadFile runs (for the record's error lines); empty otherwise.
    const std::string& GetLoadingPath() const { return m_loadingPath; }

protected:
    std::wstring m_name;
    std::string m_loadingPath;
};

// Exists once for all players; the manager is told about profile changes.
class cSharedProfileData : public cProfileData {
public:
    virtual void OnProfileCreated(const std::wstring&) {}
    virtual void OnProfileRenamed(const std::wstring&, const std::wstring&) {}
    // Told before the profile is deleted.
    virtual void OnProfileDeleted(const std::wstring&) {}
};

// The manager's stand-in when the game hands no shared record: every operation is empty.
class cEmptySharedProfileData : public cSharedProfileData {
public:
    void SaveBody(cStream&) override {}
    bool LoadBody(cStream&, int32_t) override { return true; }
};

class cProfile : public cProfileData {
public:
    // The video defaults come from the profile manager (created when absent).
    cProfile();

    void WriteSettings(cStream& stream) override;
    bool ReadSettings(cStream& stream, int32_t formatVersion) override;

    // LoadFile of the own file.
    virtual void Reload();
    // Run at the end of Activate (when the file loaded) and of Deactivate.
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnMessage(int32_t) {}

    bool IsLoaded() const { return m_loadedOk; }
    // The last LoadFile found no file at its path (a path there was).
    bool IsFileMissing() const { return m_fileMissing; }
    // The engine directory, the encoded name and ".profile".
    std::string GetFilePath() const;

    // Writes the checksummed payload through "temp_file"; false (the file untouched) when
    // any step failed, or when the profile's own file was refused at loading: what it holds
    // then is not the player's game, and the damaged file must survive for the report.
    bool WriteFile(const std::string& path);
    // Writes the record as a new player's file: its own settings (not the application's) and
    // no listener blocks, so that reading it resets them as a missing file would. For a player
    // made while another is current, whose listeners hold that player's state.
    bool WriteFreshFile(const std::string& path);
    // A missing file is a fresh profile (loaded-ok true); an unreadable block, or a record
    // the game refuses, sets loaded-ok false.
    void LoadFile(const std::string& path);
    bool Save() { return WriteFile(GetFilePath()); }
    // Reloads when asked, then applies the settings to the application and runs OnActivated;
    // a damaged file changes nothing.
    void Activate(bool reload);
    void Deactivate(bool save);

    bool m_systemCursor = false;
    bool m_hardwareCursor = false;
    float m_soundVolume = 0.7f;
    float m_musicVolume = 0.7f;
    bool m_videoWindow = false;
    bool m_videoWidescreen = false;
    bool m_loadedOk = true;

private:
    bool m_fileMissing = false;
    void WriteSettingFields(cStream& stream) const;
};
