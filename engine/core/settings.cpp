#include "engine/core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"

namespace {

void StderrMessageBox(const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

cSettings::tMessageBox g_messageBox = StderrMessageBox;

// Keys the engine reads that no service binds. A value the settings file gives them is saved
// back, after the bound keys, so the exit save does not drop a setting that is in use; one that
// was never given stays out of the file.
constexpr const char* kReadKeys[] = {"debug.frame_times", "headless", "app_store_tell_a_friend_link"};

} // namespace

void cSettings::SetMessageBoxHook(tMessageBox hook)
{
    g_messageBox = hook != nullptr ? hook : StderrMessageBox;
}

cSettings::cSettings()
{
    SetValue("music_volume", "0.7");
    SetValue("sound_volume", "0.7");
}

cSettings::~cSettings() = default;

void cSettings::GetValue(const std::string& key, std::string& out)
{
    m_values.Get(GetPropertyId(key), out);
}

void cSettings::SetValue(const std::string& key, const std::string& text)
{
    m_values.Set(GetPropertyId(key), text);
}

void cSettings::BindValue(const std::string& key, cPropertyHandle binder)
{
    if (std::find(m_savedKeys.begin(), m_savedKeys.end(), key) == m_savedKeys.end())
        m_savedKeys.push_back(key);
    m_values.Bind(key, std::move(binder));
}

void cSettings::UnbindValue(const std::string& key)
{
    m_values.Bind(key, cPropertyHandle(new cTextBinder()));
}

bool cSettings::Load()
{
    std::string shortName;
    GetValue("short_name", shortName);
    m_profileFolder = GetProfileFolder() + "\\" + kStudioFolderName + "\\" + shortName;
    m_profileFolderError = 0;
    if (!CreateDirectoryTree(m_profileFolder)) {
        m_profileFolderError = errno != 0 ? errno : EIO;
        g_messageBox("Can not create profile folder: " + ToSystemPath(m_profileFolder), "Error");
        return false;
    }
    m_settingsFile = m_profileFolder + "\\" + shortName + ".xml";
    SetValue("log_directory", m_profileFolder);
    SetValue("engine_directory", m_profileFolder);

    // The first start has no settings file yet: not worth an error line.
    if (!EntryExists(m_settingsFile))
        return true;
    cFileStream file(m_settingsFile, 3, 2, 2);
    if (!file.IsOpen())
        return true; // logged by the file layer
    // The log opens after the settings: its lines are kept for it. A damaged file is reported
    // by where it stops parsing; its bytes could be anything and stay out of the log.
    cXmlDocument document;
    if (!document.Load(file)) {
        ENGINE_LOG_KEPT(LOG_ERROR, "Settings file %s is damaged at line %u, no setting read from it",
                        m_settingsFile.c_str(), document.GetLoadErrorLine());
        return true;
    }
    WarnIfCutShort(document, m_settingsFile, true);
    const cXmlNode* config = document.m_root.FindChild("config");
    if (config == nullptr)
        return true;
    for (const cXmlNode* item = config->m_firstChild; item != nullptr; item = item->m_next) {
        const cXmlNode* id = item->FindAttribute("id");
        const cXmlNode* value = item->FindAttribute("value");
        // An item without its key, or cut off before its value, would overwrite a good
        // default with nothing.
        if (id == nullptr || value == nullptr) {
            ENGINE_LOG_KEPT(LOG_WARNING, "Settings file %s: the item of line %u has no %s: skipped",
                            m_settingsFile.c_str(), item->m_line, id == nullptr ? "id" : "value");
            continue;
        }
        SetValue(id->m_value, value->m_value);
    }
    return true;
}

bool cSettings::Save()
{
    if (m_settingsFile.empty())
        return false;
    cXmlDocument document("config");
    cXmlNode* inner = document.m_root.AddChild("config");
    auto add = [&](const std::string& key) {
        cXmlNode* item = inner->AddChild("item");
        item->AddAttribute("id")->m_value = key;
        std::string text;
        GetValue(key, text);
        item->AddAttribute("value")->m_value = text;
    };
    for (const std::string& key : m_savedKeys)
        add(key);
    for (const char* key : kReadKeys)
        if (m_values.HasEntry(GetPropertyId(key)) &&
            std::find(m_savedKeys.begin(), m_savedKeys.end(), key) == m_savedKeys.end())
            add(key);
    const std::string bytes = document.ToString();

    // Written beside the target and moved over it: an interrupted save leaves the old file whole.
    // A failure leaves errno at the failing step's reason, for the caller's report.
    const std::string temporary = m_profileFolder + "\\temp_file";
    bool written = false;
    errno = 0;
    {
        cFileStream file(temporary, 0, 6, 2);
        written = file.IsOpen() && file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size() &&
                  file.Flush();
    }
    int error = errno != 0 ? errno : EIO;
    if (written) {
        errno = 0;
        if (MoveFileAt(temporary, m_settingsFile))
            return true;
        error = errno != 0 ? errno : EIO;
    }
    ENGINE_LOG(LOG_ERROR, "Could not %s settings file %s (%s)", written ? "replace" : "write the new", m_settingsFile.c_str(),
               std::strerror(error));
    DeleteFileAt(temporary);
    errno = error;
    return false;
}
