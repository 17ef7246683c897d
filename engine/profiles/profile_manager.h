#pragma once
// The list of players, the current player's record and the profile files: profiles.data
// and one ".profile" file per player in the engine directory, saveslots.data and the slot
// files in the save-slot folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/singletone_base.h"
#include "engine/profiles/profile.h"
#include "engine/profiles/profile_listener.h"

class cStream;

// Makes a new game record; the manager owns what it returns.
using tProfileFactory = std::function<cProfile*()>;

// The longest file name (in bytes, extension included) that player and slot files may have.
inline constexpr size_t kMaxProfileFileNameBytes = 255;

class cProfileManager : public cSingleton<cProfileManager> {
public:
    static constexpr uint32_t kMagic = 0x4C465250; // "PRFL"
    static constexpr int32_t kFormatVersion = 104;

    cProfileManager();
    // Deletes the current profile without saving it.
    ~cProfileManager() override;

    // Once: registers the built-in listeners, reads the profile list (selecting its current
    // player) and, in cheat mode, the save slots. The shared record stays the caller's.
    void Init(tProfileFactory factory, cSharedProfileData* sharedRecord, int32_t gameProfileVersion,
              int32_t recordVersion);

    cProfile* GetCurrentProfile() const { return m_currentProfile.get(); }
    std::wstring GetCurrentProfileName() const;
    bool IsOldFormat() const { return m_oldFormat; }
    bool IsDamaged() const { return m_damaged; }
    // True once this run read the list whole and found every listed player's file, or found no
    // list (or an outdated one) and reset the files; only then may unlisted player files be
    // deleted. Unlisted files that spell a player's name are listed again at that reading.
    bool IsProfileListTrusted() const { return m_listTrusted; }

    // Case-insensitive.
    bool ProfileExists(const std::wstring& name) const;
    // The listed spelling of the name (an exact match first, else the first listed name equal
    // to it ignoring case); null when none. Select, rename and delete act on this spelling.
    const std::wstring* FindListedName(const std::wstring& name) const;
    // True when there is at least one name.
    bool GetProfileNames(std::vector<std::wstring>& names) const;
    // Refused when the name exists, is empty, its file name would be too long, or no factory
    // is set. The new profile is not selected.
    bool CreateProfile(const std::wstring& name);
    // Refused when the name is not listed or is the current one; writes profiles.data.
    bool SelectProfile(const std::wstring& name);
    // Refused unless old is listed and new is neither listed nor empty (and its file name
    // fits). A player file that cannot take its new name, or a list that cannot be written,
    // undoes the rename and refuses (GetLastChangeError says why).
    bool RenameProfile(const std::wstring& oldName, const std::wstring& newName);
    // The list without the player is written before the player's file goes; when it cannot be
    // written nothing is deleted and it refuses (GetLastChangeError says why).
    bool DeleteProfile(const std::wstring& name);
    // The system's reason (errno) the last RenameProfile or DeleteProfile was refused for; 0 when
    // it went through or was refused by the names.
    int GetLastChangeError() const { return m_changeError; }
    // False (after the message and a fresh profile of the same name) when profiles.data or
    // the current player's file was damaged; the damaged file is renamed aside, and when it
    // cannot be it stays and the refused record stays current, never saved over it. False after
    // its own message when the current listed player's file was missing (the player already has
    // a fresh game then).
    bool CheckDamagedProfile();
    // False when profiles.data could not be replaced (it keeps its old bytes then).
    bool SaveProfileList();
    void SendToProfile(const std::wstring& name, int32_t value);

    bool GetSaveSlotNames(std::vector<std::wstring>& names) const;
    bool StoreSaveSlot(const std::wstring& name);
    bool LoadSaveSlot(const std::wstring& name);
    bool DeleteSaveSlot(const std::wstring& name);
    bool RenameSaveSlot(const std::wstring& oldName, const std::wstring& newName);
    bool SaveSaveSlots();
    // True without a file (no slots); false for a bad header (the list stays as it was).
    bool LoadSaveSlots();
    bool AreSaveSlotsLoaded() const { return m_saveSlotsLoaded; }

    void RegisterListener(int32_t kind, cProfileListener* listener, bool shared, bool perProfile, int32_t version);
    cProfileListenerRegistry& GetListenerRegistry() { return m_registry; }

    int32_t GetGameProfileVersion() const { return m_gameProfileVersion; }
    int32_t GetRecordVersion() const { return m_recordVersion; }
    cSharedProfileData* GetSharedRecord() const { return m_sharedRecord; }

    // Setting "engine_directory" and "\"; computed on first use. Empty when the setting is
    // unset or empty (no per-user folder): then no profile file is read, written or deleted.
    const std::string& GetEngineDirectory();
    bool HasProfileFolder();
    // The current folder, "\SaveSlots\"; computed on first use.
    const std::string& GetSaveSlotsFolder();
    // Empty for a player file when there is no profile folder.
    std::string GetProfileFilePath(const std::wstring& name, bool inSaveSlots);

    cCallbackHandle<const std::wstring&> m_onProfileCreated;
    cCallbackHandle<int32_t> m_onOtherProfileMessage;

    // The steps below are public for the front-end and the tests.
    void LoadProfileList();
    void ResetProfileFiles();
    void DeleteOrphanProfileFiles();
    void SetCurrentProfile(cProfile* profile, bool save);

private:
    bool ReadProfileList(cStream& source, bool oldLayout);
    // The current player's name, or the first listed without one: what the list stores.
    std::wstring StoredCurrentName() const;
    // profiles.data with that current name, without the orphan step; false (errno set) when it
    // could not be replaced.
    bool WriteProfileList(const std::wstring& current);
    // After a whole list was read: unlisted player files are listed again, or removed when they
    // are a second name of a listed player's file.
    void AdoptUnlistedProfileFiles();
    // Renames the file to a free name with the suffix; true when it is not there any more.
    bool SetAside(const std::string& path, const char* suffix);
    // The list is damaged, unreadable or missing beside player files: the names come from the
    // player files, the damaged list is set aside and the rebuilt one written.
    void RebuildProfileList(const std::string& why);

    cProfileListenerRegistry m_registry;
    std::unique_ptr<cProfile> m_currentProfile;
    bool m_damaged = false;
    // The current player is listed but its file was not there when it was selected.
    bool m_currentFileMissing = false;
    bool m_oldFormat = false;
    tProfileFactory m_factory;
    std::set<std::wstring> m_profileNames;
    std::vector<std::wstring> m_saveSlotNames;
    bool m_saveSlotsLoaded = false;
    cSharedProfileData* m_sharedRecord = nullptr;
    int32_t m_gameProfileVersion = 0;
    int32_t m_recordVersion = 0;
    cEmptySharedProfileData m_emptySharedRecord;
    bool m_listTrusted = false;
    int m_changeError = 0;
    std::string m_engineDirectory;
    bool m_engineDirectorySet = false;
    std::string m_saveSlotsFolder;
    bool m_saveSlotsFolderSet = false;
};

inline cProfileManager* GetProfileManager() { return cProfileManager::GetInstance(); }
inline cProfile* GetCurrentProfile() { return GetProfileManager()->GetCurrentProfile(); }

// Each byte of the name's UTF-8 form as a signed decimal number, concatenated; then
// ".profile" when asked. Only digits and "-", so it never leaves its folder.
std::string EncodeProfileFileName(const std::wstring& name, bool withExtension);
// The name back from a file name without extension: false when the numbers do not spell valid
// UTF-8 of printable characters, or spell it in more than one way.
bool DecodeProfileFileName(const std::string& stem, std::wstring& name);
std::string GetProfileFilePath(const std::wstring& name, bool inSaveSlots);
