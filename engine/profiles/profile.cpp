/*
 * Turns a player's record into a file and back, and moves its sound, cursor and video values
 * between the profile and the application's settings. Saving pulls the live settings into the
 * fields, then writes versions, settings, listener blocks and body; loading reads them in the same
 * order. Activate pushes the loaded values into the settings. A loaded-ok flag links the two
 * sides: after a refused load, both WriteFile and activation stop early.
 */
#include "engine/profiles/profile.h"

#include <cstdlib>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"

namespace {

constexpr uint32_t kPayloadReserve = 1024 * 1024;

bool SettingBool(const char* key, bool current)
{
    // Seeded with the current value, so that value comes back if GetValue leaves the text alone.
    std::string text = BoolToString(current);
    GetSettings()->GetValue(key, text);
    return StringToBool(text);
}

float SettingFloat(const char* key, float current)
{
    std::string text = FloatToString(current);
    GetSettings()->GetValue(key, text);
    return static_cast<float>(std::atof(text.c_str()));
}

bool ReadFlag(cStream& stream, bool& flag)
{
    uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1)
        return false;
    flag = byte != 0;
    return true;
}

void WriteFlag(cStream& stream, bool flag)
{
    const uint8_t byte = flag ? 1 : 0;
    stream.Write(&byte, 1);
}

} // namespace

void cProfileData::Serialize(cStream& stream)
{
    cProfileManager* manager = GetProfileManager();
    WriteUInt32Swapped(stream, static_cast<uint32_t>(cProfileManager::kFormatVersion));
    WriteUInt32Swapped(stream, static_cast<uint32_t>(manager->GetRecordVersion()));
    WriteSettings(stream);
    manager->GetListenerRegistry().SaveBlocks(m_name, stream);
    SaveBody(stream);
}

bool cProfileData::Deserialize(cStream& stream, bool oldLayout)
{
    cProfileListenerRegistry& registry = GetProfileManager()->GetListenerRegistry();
    // The old layout has no versions, settings or blocks: the body starts at once and gets record
    // version -1.
    if (oldLayout) {
        // A player's record without blocks must not keep the previous player's; the shared
        // record's listeners are left as they are.
        if (!m_name.empty())
            registry.ResetAll(m_name);
        return LoadBody(stream, -1);
    }
    int32_t formatVersion = 0;
    int32_t recordVersion = 0;
    if (!cStream::ReadInt32(stream, formatVersion) || !cStream::ReadInt32(stream, recordVersion))
        return false;
    if (!ReadSettings(stream, formatVersion))
        return false;
    // Formats up to 101 carry no listener blocks, so a named player's listeners are reset instead,
    // and the body follows the settings directly.
    if (formatVersion > 101) {
        if (!registry.LoadBlocks(m_name, stream, formatVersion))
            return false;
    } else if (!m_name.empty()) {
        registry.ResetAll(m_name);
    }
    return LoadBody(stream, recordVersion);
}

cProfile::cProfile()
{
    const cProfileListenerRegistry& registry = GetProfileManager()->GetListenerRegistry();
    m_videoWindow = registry.GetDefaultWindowed();
    m_videoWidescreen = registry.GetDefaultWidescreen();
}

void cProfile::WriteSettings(cStream& stream)
{
    // What is stored is the application's state at saving, not the fields as loaded.
    m_systemCursor = SettingBool("system_cursor", m_systemCursor);
    m_hardwareCursor = SettingBool("hardware_cursor", m_hardwareCursor);
    m_videoWindow = SettingBool("video.window", m_videoWindow);
    m_soundVolume = SettingFloat("sound_volume", m_soundVolume);
    m_musicVolume = SettingFloat("music_volume", m_musicVolume);
    m_videoWidescreen = SettingBool("video.widescreen", m_videoWidescreen);
    WriteSettingFields(stream);
}

void cProfile::WriteSettingFields(cStream& stream) const
{
    // ReadSettings relies on this order: two floats, then four one-byte flags. Changing it without
    // a new format version would make existing files misread.
    cStream::WriteFloat(stream, m_soundVolume);
    cStream::WriteFloat(stream, m_musicVolume);
    WriteFlag(stream, m_systemCursor);
    WriteFlag(stream, m_hardwareCursor);
    WriteFlag(stream, m_videoWindow);
    WriteFlag(stream, m_videoWidescreen);
}

bool cProfile::ReadSettings(cStream& stream, int32_t formatVersion)
{
    // The locals keep a failed float read from touching the members.
    float sound = m_soundVolume;
    float music = m_musicVolume;
    if (!cStream::ReadFloat(stream, sound))
        return false;
    m_soundVolume = sound;
    if (!cStream::ReadFloat(stream, music))
        return false;
    m_musicVolume = music;
    if (!ReadFlag(stream, m_systemCursor))
        return false;
    // Older files stop early: format 100 ends after the system cursor, 101 to 103 add the hardware
    // cursor and window flags, 104 adds widescreen. A field the file lacks keeps the value it had,
    // which for a new profile is the constructor's default.
    if (formatVersion > 100 && (!ReadFlag(stream, m_hardwareCursor) || !ReadFlag(stream, m_videoWindow)))
        return false;
    if (formatVersion > 103 && !ReadFlag(stream, m_videoWidescreen))
        return false;
    return true;
}

void cProfile::Reload()
{
    LoadFile(GetFilePath());
}

std::string cProfile::GetFilePath() const
{
    return GetProfileFilePath(m_name, false);
}

bool cProfile::WriteFile(const std::string& path)
{
    // No path: there is no profile folder to keep the file in.
    if (path.empty())
        return false;
    // A refused load may have filled just some of the fields; saving them would replace the file
    // on disk with a partial record.
    if (!m_loadedOk) {
        ENGINE_LOG(1, "Profile not saved to %s: its file was refused at loading", path.c_str());
        return false;
    }
    cMemoryStream payload;
    payload.SetCapacity(kPayloadReserve);
    Serialize(payload);
    return ReplaceFileWith(path, payload, true);
}

bool cProfile::WriteFreshFile(const std::string& path)
{
    if (path.empty())
        return false;
    // Writes the fields as they stand, without pulling in the live settings or asking the
    // listeners, so the running application's state does not end up in the new file. The zero
    // block count below keeps the layout that Deserialize expects. Loaded-ok is not consulted
    // here.
    cMemoryStream payload;
    WriteUInt32Swapped(payload, static_cast<uint32_t>(cProfileManager::kFormatVersion));
    WriteUInt32Swapped(payload, static_cast<uint32_t>(GetProfileManager()->GetRecordVersion()));
    WriteSettingFields(payload);
    WriteUInt32Swapped(payload, 0); // no listener blocks
    SaveBody(payload);
    return ReplaceFileWith(path, payload, true);
}

void cProfile::LoadFile(const std::string& path)
{
    // No path (no profile folder) reads as a profile without a file yet.
    m_fileMissing = !path.empty() && cDirectoryListing(path).m_files.empty();
    if (path.empty() || m_fileMissing) {
        // A fresh profile: per-profile listeners must not keep the previous player's blocks.
        if (!m_name.empty())
            GetProfileManager()->GetListenerRegistry().ResetAll(m_name);
        // Lets the first save create the file.
        m_loadedOk = true;
        return;
    }
    cFileStream file(path, 3, 2, 2);
    cMemoryStream payload;
    // Set just while the record is being read; the ways out below clear it again.
    m_loadingPath = path;
    if (file.IsOpen() && ReadChecksummedBlock(file, payload)) {
        const bool whole = Deserialize(payload, false);
        m_loadingPath.clear();
        if (whole) {
            m_loadedOk = true;
            return;
        }
        ENGINE_LOG(2, "Profile file %s does not hold a whole record", path.c_str());
        m_loadedOk = false;
        return;
    }
    // The checksummed reading failed, but the file may still be in the old layout, which is read
    // straight from the file. The rewind is needed because the attempt above can have moved the
    // position.
    if (file.IsOpen() && GetProfileManager()->IsOldFormat()) {
        file.Seek(0, 0);
        // Success keeps loaded-ok as it was; a refused record marks the file damaged.
        const bool whole = Deserialize(file, true);
        m_loadingPath.clear();
        if (!whole) {
            ENGINE_LOG(2, "Profile file %s does not hold a whole record", path.c_str());
            m_loadedOk = false;
        }
        return;
    }
    m_loadingPath.clear();
    ENGINE_LOG(2, "Profile file %s is damaged", path.c_str());
    m_loadedOk = false;
}

void cProfile::Activate(bool reload)
{
    if (reload)
        Reload();
    // A refused profile changes no settings, and OnActivated is not called.
    if (!m_loadedOk)
        return;
    cSettings* settings = GetSettings();
    settings->SetValue("system_cursor", BoolToString(m_systemCursor));
    settings->SetValue("hardware_cursor", BoolToString(m_hardwareCursor));
    settings->SetValue("sound_volume", FloatToString(m_soundVolume));
    settings->SetValue("music_volume", FloatToString(m_musicVolume));
    // The live video values are compared first, so ApplyVideoMode runs only when one of them
    // differs; both are stored before that call.
    const bool widescreen = SettingBool("video.widescreen", false);
    const bool window = SettingBool("video.window", false);
    if (widescreen != m_videoWidescreen || window != m_videoWindow) {
        settings->SetValue("video.widescreen", BoolToString(m_videoWidescreen));
        settings->SetValue("video.window", BoolToString(m_videoWindow));
        GetProfileHost().ApplyVideoMode();
    }
    OnActivated();
}

void cProfile::Deactivate(bool save)
{
    // OnDeactivated follows whether or not the file could be written.
    if (save)
        WriteFile(GetFilePath());
    OnDeactivated();
}
