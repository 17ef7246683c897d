#include "engine/profiles/profile_manager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/reporting_api.h"

namespace {

constexpr uint32_t kListReserve = 10240;
constexpr const char* kProfileListName = "profiles.data";
constexpr const char* kSaveSlotListName = "saveslots.data";

bool FileExists(const std::string& path)
{
    return !cDirectoryListing(path).m_files.empty();
}

bool FitsFileName(const std::wstring& name)
{
    return EncodeProfileFileName(name, true).size() <= kMaxProfileFileNameBytes;
}

// Every name needs at least its 4-byte length.
bool ReadWideStrings(cStream& stream, uint32_t count, std::vector<std::wstring>& names)
{
    if (count > stream.BytesLeft() / 4)
        return false;
    names.resize(count);
    for (auto& name : names)
        if (!cStream::ReadWideString(stream, name))
            return false;
    return true;
}

} // namespace

std::string EncodeProfileFileName(const std::wstring& name, bool withExtension)
{
    std::string encoded;
    for (const char byte : WideToUtf8String(name))
        encoded += IntToString(static_cast<int8_t>(byte));
    if (withExtension)
        encoded += ".profile";
    return encoded;
}

namespace {

struct cDecoding {
    const std::string& stem;
    std::string bytes;
    std::string first;      // the first decoding found
    int count = 0;          // decodings found, up to two
    std::vector<bool> dead; // (position, bytes due) that end in no decoding
};

// Bytes from `at` on, given the continuation bytes still due.
void DecodeFrom(cDecoding& d, size_t at, int due)
{
    const size_t state = at * 4 + static_cast<size_t>(due);
    if (d.count > 1 || d.dead[state])
        return;
    const int before = d.count;
    const std::string& stem = d.stem;
    if (at == stem.size()) {
        if (due == 0 && ++d.count == 1)
            d.first = d.bytes;
        d.dead[state] = d.count == before;
        return;
    }
    const bool negative = stem[at] == '-';
    const size_t digits = at + (negative ? 1 : 0);
    if (digits >= stem.size() || stem[digits] < '1' || stem[digits] > '9') {
        d.dead[state] = true;
        return;
    }
    int value = 0;
    for (size_t end = digits; end < stem.size() && end < digits + 3 && std::isdigit(static_cast<unsigned char>(stem[end]));
         ++end) {
        value = value * 10 + (stem[end] - '0');
        int next = -1;
        unsigned byte = 0;
        if (negative && value <= 128) {
            byte = 256u - static_cast<unsigned>(value);
            if (due > 0 && byte >= 0x80 && byte <= 0xBF)
                next = due - 1;
            else if (due == 0 && byte >= 0xC2 && byte <= 0xDF)
                next = 1;
            else if (due == 0 && byte >= 0xE0 && byte <= 0xEF)
                next = 2;
            else if (due == 0 && byte >= 0xF0 && byte <= 0xF4)
                next = 3;
        } else if (!negative && due == 0 && value >= 32 && value <= 127) {
            byte = static_cast<unsigned>(value);
            next = 0;
        }
        if (next < 0)
            continue;
        d.bytes.push_back(static_cast<char>(byte));
        DecodeFrom(d, end + 1, next);
        d.bytes.pop_back();
    }
    d.dead[state] = d.count == before;
}

} // namespace

bool DecodeProfileFileName(const std::string& stem, std::wstring& name)
{
    cDecoding d{stem, {}, {}, 0, std::vector<bool>((stem.size() + 1) * 4, false)};
    DecodeFrom(d, 0, 0);
    if (d.count != 1)
        return false;
    std::wstring decoded;
    Utf8ToWide(d.first, decoded);
    if (decoded.empty() || EncodeProfileFileName(decoded, false) != stem)
        return false;
    name = decoded;
    return true;
}

std::string GetProfileFilePath(const std::wstring& name, bool inSaveSlots)
{
    return GetProfileManager()->GetProfileFilePath(name, inSaveSlots);
}

cProfileManager::cProfileManager() = default;

cProfileManager::~cProfileManager()
{
    m_currentProfile.reset();
}

void cProfileManager::Init(tProfileFactory factory, cSharedProfileData* sharedRecord, int32_t gameProfileVersion,
                           int32_t recordVersion)
{
    m_factory = std::move(factory);
    m_sharedRecord = sharedRecord;
    m_gameProfileVersion = gameProfileVersion;
    m_recordVersion = recordVersion;
    RegisterBuiltInListeners();
    if (m_registry.HasSharedListeners() && m_sharedRecord == nullptr)
        m_sharedRecord = &m_emptySharedRecord;
    LoadProfileList();
    if (GetProfileHost().IsCheatEnabled() && !m_saveSlotsLoaded) {
        std::string folder = GetSaveSlotsFolder();
        folder.pop_back();
        CreateDirectoryTree(folder);
        m_saveSlotsLoaded = LoadSaveSlots();
    }
}

std::wstring cProfileManager::GetCurrentProfileName() const
{
    return m_currentProfile ? m_currentProfile->GetName() : std::wstring();
}

std::wstring cProfileManager::StoredCurrentName() const
{
    if (!m_currentProfile && !m_profileNames.empty())
        return *m_profileNames.begin();
    return GetCurrentProfileName();
}

bool cProfileManager::ProfileExists(const std::wstring& name) const
{
    return FindListedName(name) != nullptr;
}

const std::wstring* cProfileManager::FindListedName(const std::wstring& name) const
{
    // An exact match first: a list read from an old file may hold two spellings of one name.
    const auto exact = m_profileNames.find(name);
    if (exact != m_profileNames.end())
        return &*exact;
    const std::wstring lower = ToLowerWide(name);
    for (const std::wstring& stored : m_profileNames)
        if (ToLowerWide(stored) == lower)
            return &stored;
    return nullptr;
}

bool cProfileManager::GetProfileNames(std::vector<std::wstring>& names) const
{
    names.assign(m_profileNames.begin(), m_profileNames.end());
    return !names.empty();
}

const std::string& cProfileManager::GetEngineDirectory()
{
    if (!m_engineDirectorySet) {
        std::string folder;
        GetSettings()->GetValue("engine_directory", folder);
        // Unset when the per-user folder could not be made: "\\" alone would be the file-system
        // root, so profiles then live in memory only.
        if (folder.empty())
            ENGINE_LOG(1, "No profile folder: player profiles are neither read nor written");
        m_engineDirectory = folder.empty() ? std::string() : folder + "\\";
        m_engineDirectorySet = true;
    }
    return m_engineDirectory;
}

const std::string& cProfileManager::GetSaveSlotsFolder()
{
    if (!m_saveSlotsFolderSet) {
        m_saveSlotsFolder = GetCurrentDir() + "\\SaveSlots\\";
        m_saveSlotsFolderSet = true;
    }
    return m_saveSlotsFolder;
}

bool cProfileManager::HasProfileFolder()
{
    return !GetEngineDirectory().empty();
}

std::string cProfileManager::GetProfileFilePath(const std::wstring& name, bool inSaveSlots)
{
    if (!inSaveSlots && !HasProfileFolder())
        return std::string();
    return (inSaveSlots ? GetSaveSlotsFolder() : GetEngineDirectory()) + EncodeProfileFileName(name, true);
}

void cProfileManager::RegisterListener(int32_t kind, cProfileListener* listener, bool shared, bool perProfile,
                                       int32_t version)
{
    m_registry.Register(kind, listener, shared, perProfile, version);
}

// ---- the profile list ------------------------------------------------------------------------

void cProfileManager::LoadProfileList()
{
    if (!HasProfileFolder()) {
        m_listTrusted = true;
        return;
    }
    const std::string path = GetEngineDirectory() + kProfileListName;
    std::vector<std::wstring> names;
    std::wstring currentName;
    bool oldLayout = false;
    if (!EntryExists(path)) {
        // Player files without a list: a start killed between a new player's file and the list.
        if (!cDirectoryListing(GetEngineDirectory() + "*.profile").m_files.empty()) {
            RebuildProfileList("is missing");
            return;
        }
        // No list at all: a first start, checked quietly.
        ResetProfileFiles();
        m_listTrusted = true;
        return;
    }
    // Read in a block of its own, so that the file is closed before a damaged list is set aside.
    const char* damage = nullptr;
    do {
        cFileStream file(path, 3, 2, 2);
        if (!file.IsOpen()) {
            damage = "cannot be read";
            break;
        }
        cMemoryStream payload;
        payload.SetCapacity(kListReserve);
        oldLayout = !ReadChecksummedBlock(file, payload);
        if (oldLayout)
            file.Seek(0, 0);
        cStream& source = oldLayout ? static_cast<cStream&>(file) : static_cast<cStream&>(payload);

        uint32_t magic = 0;
        if (!cStream::ReadUInt32(source, magic) || magic != kMagic) {
            damage = "is damaged";
            break;
        }
        m_profileNames.clear();
        bool whole = true;
        bool hasShared = false;
        int32_t gameVersion = 0;
        if (oldLayout) {
            whole = cStream::ReadInt32(source, gameVersion);
            hasShared = m_sharedRecord != nullptr;
        } else {
            int32_t formatVersion = 0;
            int32_t recordVersion = 0;
            whole = cStream::ReadInt32(source, formatVersion);
            if (whole && formatVersion < 100) {
                ResetProfileFiles();
                m_listTrusted = true;
                return;
            }
            uint8_t sharedByte = 0;
            whole = whole && cStream::ReadInt32(source, gameVersion);
            if (whole && gameVersion == m_gameProfileVersion)
                whole = cStream::ReadInt32(source, recordVersion) && source.Read(&sharedByte, 1) == 1;
            hasShared = sharedByte != 0;
        }
        if (whole && gameVersion != m_gameProfileVersion) {
            ResetProfileFiles();
            m_listTrusted = true;
            return;
        }
        m_oldFormat = oldLayout;
        if (whole && hasShared) {
            if (m_sharedRecord == nullptr) {
                // Its length is not stored, so what follows it cannot be found.
                ENGINE_LOG(2, "%s holds a shared record this game does not have", path.c_str());
                whole = false;
            } else {
                whole = m_sharedRecord->Deserialize(source, oldLayout);
            }
        }
        uint32_t count = 0;
        whole = whole && cStream::ReadUInt32(source, count) && ReadWideStrings(source, count, names) &&
                cStream::ReadWideString(source, currentName);
        if (!whole)
            damage = "is cut short or damaged";
    } while (false);
    if (damage != nullptr) {
        RebuildProfileList(damage);
        return;
    }
    // Every name is in the set before any selection saves the list and looks for orphans.
    m_profileNames.insert(names.begin(), names.end());
    // While a listed player's file is missing (a rename stopped before its list) no unlisted file
    // is deleted: the game may be in it.
    m_listTrusted = std::all_of(names.begin(), names.end(),
                                [this](const std::wstring& name) { return FileExists(GetProfileFilePath(name, false)); });
    AdoptUnlistedProfileFiles();
    if (oldLayout)
        for (const std::wstring& name : names)
            SelectProfile(name); // each is converted when the next one becomes current
    if (!currentName.empty())
        SelectProfile(currentName);
}

bool cProfileManager::SaveProfileList()
{
    if (!WriteProfileList(StoredCurrentName()))
        return false;
    DeleteOrphanProfileFiles();
    return true;
}

bool cProfileManager::WriteProfileList(const std::wstring& current)
{
    if (!HasProfileFolder())
        return false;
    cMemoryStream payload;
    payload.SetCapacity(kListReserve);
    WriteUInt32Swapped(payload, kMagic);
    WriteUInt32Swapped(payload, static_cast<uint32_t>(kFormatVersion));
    WriteUInt32Swapped(payload, static_cast<uint32_t>(m_gameProfileVersion));
    WriteUInt32Swapped(payload, static_cast<uint32_t>(m_recordVersion));
    const uint8_t hasShared = m_sharedRecord != nullptr ? 1 : 0;
    payload.Write(&hasShared, 1);
    if (m_sharedRecord != nullptr)
        m_sharedRecord->Serialize(payload);
    WriteUInt32Swapped(payload, static_cast<uint32_t>(m_profileNames.size()));
    for (const std::wstring& name : m_profileNames)
        cStream::WriteWideString(payload, name);
    cStream::WriteWideString(payload, current);

    const std::string path = GetEngineDirectory() + kProfileListName;
    if (!ReplaceFileWith(path, payload, true))
        return false;
    m_damaged = false;
    return true;
}

void cProfileManager::AdoptUnlistedProfileFiles()
{
    const std::string& folder = GetEngineDirectory();
    std::set<std::string> listed;
    std::vector<std::string> listedPaths;
    for (const std::wstring& name : m_profileNames) {
        listed.insert(EncodeProfileFileName(name, false));
        listedPaths.push_back(GetProfileFilePath(name, false));
    }
    for (const cPath& file : cDirectoryListing(folder + "*.profile").m_files) {
        if (listed.count(file.m_name) != 0)
            continue;
        const std::string path = folder + file.m_fullPath;
        // The other name of a listed player's file: a rename stopped between its steps.
        if (std::any_of(listedPaths.begin(), listedPaths.end(),
                        [&path](const std::string& other) { return IsSameFile(path, other); })) {
            DeleteFileAt(path);
            continue;
        }
        // A new player, a rename or a delete stopped between the player's file and the list:
        // the player is listed again rather than lose a game.
        std::wstring name;
        if (DecodeProfileFileName(file.m_name, name) && !ProfileExists(name)) {
            m_profileNames.insert(name);
            ENGINE_LOG(LOG_WARNING, "The player file %s is not in %s; its player \"%s\" is listed again", path.c_str(),
                       kProfileListName, WideToUtf8String(name).c_str());
        }
    }
}

void cProfileManager::RebuildProfileList(const std::string& why)
{
    const std::string& folder = GetEngineDirectory();
    const std::string path = folder + kProfileListName;
    m_profileNames.clear();
    m_oldFormat = false;
    // Files whose names spell no player are set aside by the next list save, never deleted.
    m_listTrusted = false;
    for (const cPath& file : cDirectoryListing(folder + "*.profile").m_files) {
        std::wstring name;
        // Two spellings of one player (both selected once) give one name.
        if (DecodeProfileFileName(file.m_name, name) && !ProfileExists(name))
            m_profileNames.insert(name);
    }
    const bool listThere = EntryExists(path);
    const bool setAside = FileExists(path);
    if (setAside)
        SetAside(path, ".damaged");
    ENGINE_LOG(2, "%s %s; the list is rebuilt from the %zu player files beside it%s", path.c_str(), why.c_str(),
               m_profileNames.size(), setAside ? ", the old list set aside" : "");
    if (!m_profileNames.empty()) {
        SelectProfile(*m_profileNames.begin()); // writes the list, as the next start would choose
        return;
    }
    SaveProfileList();
    // With nobody to rebuild the player is told (with players, the message would replace the
    // selected one by a fresh profile).
    m_damaged = listThere;
}

bool cProfileManager::SetAside(const std::string& path, const char* suffix)
{
    std::string target = path + suffix;
    for (int i = 1; EntryExists(target) && i < 1000; ++i)
        target = path + suffix + "." + IntToString(i);
    if (!FileExists(path) || MoveFileAt(path, target))
        return true;
    ENGINE_LOG(2, "Could not set %s aside (%s)", path.c_str(), std::strerror(errno));
    return false;
}

void cProfileManager::DeleteOrphanProfileFiles()
{
    std::set<std::string> listed;
    for (const std::wstring& name : m_profileNames)
        listed.insert(EncodeProfileFileName(name, false));
    // The current player's own file is never an orphan, whatever spelling selected it.
    if (m_currentProfile)
        listed.insert(EncodeProfileFileName(m_currentProfile->GetName(), false));
    if (!HasProfileFolder())
        return;
    const std::string& folder = GetEngineDirectory();
    const cDirectoryListing listing(folder + "*.profile");
    for (const cPath& file : listing.m_files) {
        if (listed.count(file.m_name) != 0)
            continue;
        if (m_listTrusted) {
            DeleteFileAt(folder + file.m_fullPath);
        } else {
            // The list this run started from was not readable: the file may be a listed player's.
            SetAside(folder + file.m_fullPath, ".orphan");
        }
    }
}

void cProfileManager::ResetProfileFiles()
{
    m_damaged = false;
    if (!HasProfileFolder())
        return;
    const std::string& folder = GetEngineDirectory();
    DeleteFileAt(folder + kProfileListName);
    const cDirectoryListing listing(folder + "*.profile");
    for (const cPath& file : listing.m_files)
        DeleteFileAt(folder + file.m_fullPath);
}

// ---- profiles --------------------------------------------------------------------------------

void cProfileManager::SetCurrentProfile(cProfile* profile, bool save)
{
    if (profile == m_currentProfile.get())
        return;
    if (m_currentProfile) {
        m_currentProfile->Deactivate(save);
        GetReportingAPI()->ReportToken(25);
    }
    m_currentProfile.reset(profile);
    m_currentFileMissing = false;
    if (profile != nullptr) {
        profile->Activate(true);
        // A listed player has had a file since it was made: one that is gone took the game along.
        if (profile->IsFileMissing() && m_profileNames.count(profile->GetName()) != 0) {
            ENGINE_LOG(LOG_ERROR, "The file %s of the listed player \"%s\" is missing; the player starts afresh",
                       profile->GetFilePath().c_str(), WideToUtf8String(profile->GetName()).c_str());
            m_currentFileMissing = true;
        }
        SaveProfileList();
    }
}

bool cProfileManager::SelectProfile(const std::wstring& asked)
{
    // The listed player, however the name is spelt: another spelling would make a fresh record
    // that no list names, with a file of its own.
    const std::wstring* listed = FindListedName(asked);
    if (listed == nullptr || (m_currentProfile && *listed == m_currentProfile->GetName()))
        return false;
    const std::wstring name = *listed;
    if (!m_factory) {
        ENGINE_LOG(2, "No profile factory: cProfileManager::Init has not run");
        return false;
    }
    cProfile* profile = m_factory();
    if (profile == nullptr)
        return false;
    profile->SetName(name);
    SetCurrentProfile(profile, true);
    return true;
}

bool cProfileManager::CreateProfile(const std::wstring& name)
{
    if (name.empty() || ProfileExists(name) || !m_factory)
        return false;
    if (!FitsFileName(name)) {
        ENGINE_LOG(1, "Profile name refused: its file name would exceed %zu bytes", kMaxProfileFileNameBytes);
        return false;
    }
    // A stale file goes; while the list was unreadable it may be a player's and is set aside.
    if (HasProfileFolder()) {
        if (m_listTrusted)
            DeleteFileAt(GetProfileFilePath(name, false));
        else
            SetAside(GetProfileFilePath(name, false), ".orphan");
    }
    m_profileNames.insert(name);
    if (m_sharedRecord != nullptr)
        m_sharedRecord->OnProfileCreated(name);
    // Per-profile listeners hold the current player's blocks until the next switch saves
    // them; the new player's are reset when its missing file is loaded.
    if (!m_currentProfile)
        m_registry.ResetAll(name);
    if (m_onProfileCreated)
        m_onProfileCreated.Invoke(name);
    // On disk at once, so that a crash before the first save keeps the player: the file first,
    // the list last (a list naming a missing file would do too, a file without a list is
    // rebuilt into one).
    if (HasProfileFolder()) {
        std::unique_ptr<cProfile> fresh(m_factory());
        if (fresh) {
            fresh->SetName(name);
            fresh->WriteFreshFile(GetProfileFilePath(name, false));
        }
        SaveProfileList();
    }
    return true;
}

bool cProfileManager::RenameProfile(const std::wstring& asked, const std::wstring& newName)
{
    m_changeError = 0;
    // An empty name would list a player whose file is ".profile" and who can never be selected.
    const std::wstring* listed = FindListedName(asked);
    if (listed == nullptr || newName.empty() || ProfileExists(newName))
        return false;
    const std::wstring oldName = *listed;
    if (!FitsFileName(newName)) {
        ENGINE_LOG(1, "Profile name refused: its file name would exceed %zu bytes", kMaxProfileFileNameBytes);
        return false;
    }
    const bool renameCurrent = m_currentProfile && oldName == m_currentProfile->GetName();
    const std::string oldPath = GetProfileFilePath(oldName, false);
    const std::string newPath = GetProfileFilePath(newName, false);
    // Until the list names the new player the old name must lead to the game: the file gets the
    // new name as a second link and loses the old one after the list. A file system without links
    // has it moved; a start then takes the unlisted file back.
    bool linked = false;
    bool moved = false;
    if (HasProfileFolder() && FileExists(oldPath)) {
        linked = LinkFileAt(oldPath, newPath);
        if (!linked && !MoveFileAt(oldPath, newPath)) {
            m_changeError = errno != 0 ? errno : EIO;
            ENGINE_LOG(2, "Could not move %s to %s (%s); the profile keeps its name", oldPath.c_str(), newPath.c_str(),
                       std::strerror(m_changeError));
            return false;
        }
        moved = true;
        // The new name must be durable before the list that names it.
        SyncFolderOf(newPath);
    }
    if (renameCurrent)
        m_currentProfile->SetName(newName);
    m_profileNames.erase(oldName);
    m_profileNames.insert(newName);
    if (m_sharedRecord != nullptr)
        m_sharedRecord->OnProfileRenamed(oldName, newName);
    if (HasProfileFolder() && !WriteProfileList(StoredCurrentName())) {
        m_changeError = errno != 0 ? errno : EIO;
        // The list on disk still names the old player: everything goes back to it.
        if (linked)
            DeleteFileAt(newPath);
        else if (moved && !MoveFileAt(newPath, oldPath))
            ENGINE_LOG(2, "Could not move %s back to %s; the next start lists it", newPath.c_str(), oldPath.c_str());
        if (moved)
            SyncFolderOf(oldPath);
        if (m_sharedRecord != nullptr)
            m_sharedRecord->OnProfileRenamed(newName, oldName);
        m_profileNames.erase(newName);
        m_profileNames.insert(oldName);
        if (renameCurrent)
            m_currentProfile->SetName(oldName);
        ENGINE_LOG(2, "The player \"%s\" keeps its name: the list of players could not be saved",
                   WideToUtf8String(oldName).c_str());
        return false;
    }
    if (linked) {
        DeleteFileAt(oldPath);
        SyncFolderOf(oldPath);
    }
    DeleteOrphanProfileFiles();
    return true;
}

bool cProfileManager::DeleteProfile(const std::wstring& asked)
{
    m_changeError = 0;
    const std::wstring* listed = FindListedName(asked);
    if (listed == nullptr)
        return false;
    const std::wstring name = *listed;
    if (m_sharedRecord != nullptr)
        m_sharedRecord->OnProfileDeleted(name);
    m_profileNames.erase(name);
    const bool deletesCurrent = m_currentProfile && m_currentProfile->GetName() == name;
    // The list goes first: a file without its line is taken back at the next start, a line without
    // its file would bring the player back with nothing. A list that cannot be written keeps the
    // player.
    if (HasProfileFolder() &&
        !WriteProfileList(!deletesCurrent ? StoredCurrentName()
                          : m_profileNames.empty() ? std::wstring()
                                                   : *m_profileNames.begin())) {
        m_changeError = errno != 0 ? errno : EIO;
        m_profileNames.insert(name);
        ENGINE_LOG(2, "The player \"%s\" was not deleted: the list of players could not be saved",
                   WideToUtf8String(name).c_str());
        return false;
    }
    if (deletesCurrent)
        SetCurrentProfile(nullptr, false);
    if (HasProfileFolder()) {
        const std::string path = GetProfileFilePath(name, false);
        DeleteFileAt(path);
        SyncFolderOf(path);
        DeleteOrphanProfileFiles();
    }
    return true;
}

bool cProfileManager::CheckDamagedProfile()
{
    if (!m_damaged && !(m_currentProfile && !m_currentProfile->IsLoaded())) {
        if (!m_currentFileMissing)
            return true;
        // The player already plays a fresh game: only the message is owed.
        m_currentFileMissing = false;
        GetProfileHost().ShowOkMessageById("profile_missing_title", "profile_missing_text");
        return false;
    }
    m_damaged = false;
    const std::wstring name = GetCurrentProfileName();
    // The refused file is the only copy of the player's game: renamed aside, which needs no room
    // on the disk; one that cannot be moved stays, and the refused record is never saved over it.
    if (m_currentProfile && !m_currentProfile->IsLoaded() && HasProfileFolder()) {
        const std::string path = m_currentProfile->GetFilePath();
        if (!SetAside(path, ".damaged")) {
            ENGINE_LOG(2, "The damaged file %s stays where it is; this player's game is not saved", path.c_str());
            GetProfileHost().ShowOkMessageById("profile_damaged_title", "profile_damaged_kept_text");
            return false;
        }
    }
    GetProfileHost().ShowOkMessageById("profile_damaged_title", "profile_damaged_text");
    DeleteProfile(name);
    CreateProfile(name);
    SelectProfile(name);
    // A disk that takes no list refuses the delete: the fresh game then plays from memory, saved
    // once the disk takes it.
    if (m_currentProfile && !m_currentProfile->IsLoaded() && m_factory) {
        if (cProfile* fresh = m_factory()) {
            fresh->SetName(name);
            SetCurrentProfile(fresh, false);
        }
    }
    // Told already: the file is kept aside.
    m_currentFileMissing = false;
    return false;
}

void cProfileManager::SendToProfile(const std::wstring& name, int32_t value)
{
    if (!name.empty() && m_currentProfile && name == m_currentProfile->GetName())
        m_currentProfile->OnMessage(value);
    else if (m_onOtherProfileMessage)
        m_onOtherProfileMessage.Invoke(value);
}

// ---- save slots ------------------------------------------------------------------------------

bool cProfileManager::GetSaveSlotNames(std::vector<std::wstring>& names) const
{
    if (m_saveSlotsLoaded)
        names = m_saveSlotNames;
    return m_saveSlotsLoaded;
}

bool cProfileManager::StoreSaveSlot(const std::wstring& name)
{
    if (!m_currentProfile || !m_saveSlotsLoaded ||
        std::find(m_saveSlotNames.begin(), m_saveSlotNames.end(), name) != m_saveSlotNames.end())
        return false;
    if (!m_currentProfile->WriteFile(GetProfileFilePath(name, true)))
        return false;
    m_saveSlotNames.push_back(name);
    return SaveSaveSlots();
}

bool cProfileManager::LoadSaveSlot(const std::wstring& name)
{
    if (!m_currentProfile || !m_saveSlotsLoaded ||
        std::find(m_saveSlotNames.begin(), m_saveSlotNames.end(), name) == m_saveSlotNames.end())
        return false;
    // A refused slot must leave the current game as it was: the settings and listener blocks it
    // read before the record was refused are undone from a copy taken now.
    cMemoryStream before;
    m_currentProfile->Serialize(before);
    const bool wasLoaded = m_currentProfile->IsLoaded();
    m_currentProfile->LoadFile(GetProfileFilePath(name, true));
    if (!m_currentProfile->IsLoaded()) {
        before.Seek(0, 0);
        m_currentProfile->Deserialize(before, false);
        m_currentProfile->m_loadedOk = wasLoaded;
        ENGINE_LOG(2, "Save slot refused; the current game stays as it was");
        return false;
    }
    m_currentProfile->Activate(false);
    return true;
}

bool cProfileManager::DeleteSaveSlot(const std::wstring& name)
{
    if (!m_saveSlotsLoaded)
        return false;
    auto found = std::find(m_saveSlotNames.begin(), m_saveSlotNames.end(), name);
    if (found == m_saveSlotNames.end())
        return false;
    DeleteFileAt(GetProfileFilePath(name, true));
    m_saveSlotNames.erase(found);
    return SaveSaveSlots();
}

bool cProfileManager::RenameSaveSlot(const std::wstring& oldName, const std::wstring& newName)
{
    if (!m_saveSlotsLoaded ||
        std::find(m_saveSlotNames.begin(), m_saveSlotNames.end(), newName) != m_saveSlotNames.end())
        return false;
    auto found = std::find(m_saveSlotNames.begin(), m_saveSlotNames.end(), oldName);
    if (found == m_saveSlotNames.end())
        return false;
    const std::string oldPath = GetProfileFilePath(oldName, true);
    if (FileExists(oldPath) && !MoveFileAt(oldPath, GetProfileFilePath(newName, true))) {
        ENGINE_LOG(2, "Could not move save slot %s; it keeps its name", oldPath.c_str());
        return false;
    }
    *found = newName;
    return SaveSaveSlots();
}

bool cProfileManager::SaveSaveSlots()
{
    if (!m_saveSlotsLoaded)
        return false;
    cMemoryStream content;
    WriteUInt32Swapped(content, kMagic);
    WriteUInt32Swapped(content, static_cast<uint32_t>(kFormatVersion));
    WriteUInt32Swapped(content, static_cast<uint32_t>(m_gameProfileVersion));
    WriteUInt32Swapped(content, static_cast<uint32_t>(m_saveSlotNames.size()));
    for (const std::wstring& name : m_saveSlotNames)
        cStream::WriteWideString(content, name);
    return ReplaceFileWith(GetSaveSlotsFolder() + kSaveSlotListName, content, false);
}

bool cProfileManager::LoadSaveSlots()
{
    const std::string path = GetSaveSlotsFolder() + kSaveSlotListName;
    if (!EntryExists(path))
        return true;  // no slots yet
    cFileStream file(path, 3, 2, 2);
    if (!file.IsOpen())
        return true;
    uint32_t magic = 0;
    int32_t formatVersion = 0;
    int32_t gameVersion = 0;
    if (!cStream::ReadUInt32(file, magic) || magic != kMagic || !cStream::ReadInt32(file, formatVersion) ||
        formatVersion <= 99 || !cStream::ReadInt32(file, gameVersion) || gameVersion != m_gameProfileVersion) {
        ENGINE_LOG(2, "%s has a bad header; save slots are off", path.c_str());
        return false;
    }
    uint32_t count = 0;
    std::vector<std::wstring> names;
    if (!cStream::ReadUInt32(file, count) || !ReadWideStrings(file, count, names)) {
        ENGINE_LOG(2, "%s is cut short; save slots are off", path.c_str());
        return false;
    }
    m_saveSlotNames = std::move(names);
    return true;
}
