#pragma once
// The application's key/value settings: text values by key, keys bound by the services that
// own them to a member or an accessor pair, saved in the per-user folder as
// <short_name>.xml. The store also fixes the per-user folder ("log_directory",
// "engine_directory"). Used on the main thread; keys are property names.

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/singletone_base.h"

class cSettings : public cSingleton<cSettings>, public cPropertyOwner {
public:
    // "music_volume" and "sound_volume" start as "0.7".
    cSettings();
    ~cSettings() override;

    // Creates the per-user folder (<profile folder>\Brindle\<short_name>) and reads the
    // settings file. False, after the system message box, when the folder cannot be made;
    // true otherwise, also when there is no file yet or it does not parse (nothing is set then).
    bool Load();
    // Writes the bound keys in binding order, then those the engine reads without a binder
    // ("debug.frame_times", "headless", "app_store_tell_a_friend_link") where they hold a value,
    // to "temp_file" beside the settings file and moves it over the file, so a failed save
    // leaves the old file whole. False when nothing was saved.
    bool Save();

    // Replaces `out` with the key's text; leaves it alone for a key never set.
    void GetValue(const std::string& key, std::string& out);
    // Hands the text to the key's binder (converting into a bound member), making a plain
    // text entry for a key without one.
    void SetValue(const std::string& key, const std::string& text);
    // Marks the key as saved (once) and binds it: a value already held reaches the new binder.
    void BindValue(const std::string& key, cPropertyHandle binder);
    // For a binder's owner going away before the settings: the key keeps its current value as
    // plain text, so later reads and the save never reach the freed owner.
    void UnbindValue(const std::string& key);

    // The settings are no object: they have no built-in properties.
    bool OnSetProperty(int32_t, const std::string&) override { return false; }
    bool OnGetProperty(int32_t, std::string&) override { return false; }

    const std::string& GetProfileFolderPath() const { return m_profileFolder; }
    // Why Load could not make the per-user folder (errno); 0 when it could.
    int GetProfileFolderError() const { return m_profileFolderError; }
    const std::string& GetSettingsFilePath() const { return m_settingsFile; }
    const std::vector<std::string>& GetSavedKeys() const { return m_savedKeys; }

    // The system message box (text, caption; UTF-8). The window layer installs its own; until
    // then the text goes to stderr. Null restores that default.
    using tMessageBox = void (*)(const std::string& text, const std::string& caption);
    static void SetMessageBoxHook(tMessageBox hook);

    cPropertySet m_values{this};
    std::vector<std::string> m_savedKeys;
    std::string m_profileFolder;
    int m_profileFolderError = 0;
    std::string m_settingsFile;
};

inline cSettings* GetSettings() { return cSettings::GetInstance(); }

// The studio folder below the per-user data folder.
inline constexpr const char* kStudioFolderName = "Brindle";
