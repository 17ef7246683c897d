/*
 * Runs the settings service against a temporary per-user folder, from loading the XML file through
 * binding to saving it again. Load puts the file's items into the settings as text, binding hands
 * each text to a member of a service, and Save formats the members' current values back in binding
 * order. The fixture redirects the data folder, silences the log and captures the message box. To
 * imitate a new run, the tests sweep the singletons and set the short name again before the next
 * Load. Missing, damaged, truncated and unwritable files are covered as well.
 */
#include "engine/core/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

namespace {

// The services that bind settings at start-up, in their binding order.
struct cGraphicsStandIn {
    // These defaults reappear in kFirstStartFile, since a first start finds no stored video values
    // to replace them.
    int32_t m_x = 0, m_y = 0, m_width = 1024, m_height = 768, m_bpp = 32;
    bool m_window = true, m_widescreen = false;
};

struct cSoundStandIn {
    float GetMusicVolume() const { return m_music; }
    // The count shows that a write went through the setter, and how often, which the stored value
    // alone could not tell.
    void SetMusicVolume(float volume) { m_music = volume; ++m_musicSets; }
    float GetSoundVolume() const { return m_sound; }
    void SetSoundVolume(float volume) { m_sound = volume; }
    float m_music = 1.0f, m_sound = 1.0f;
    int m_musicSets = 0;
};

struct cCursorStandIn {
    bool IsHardwareCursor() const { return m_hardware; }
    void SetHardwareCursor(bool on) { m_hardware = on; }
    bool IsSystemCursor() const { return m_system; }
    void SetSystemCursor(bool on) { m_system = on; }
    bool m_hardware = true, m_system = false;
};

struct cServices {
    cGraphicsStandIn graphics;
    cSoundStandIn sound;
    cCursorStandIn cursors;

    // The order of these calls is the order of the items in the saved file, so moving one breaks
    // the comparison with kFirstStartFile. The binders receive the addresses of this object's
    // members, so it has to stay alive and in place while the settings read or write bound keys.
    void Bind(cSettings& settings)
    {
        settings.BindValue("video.x", cPropertyHandle(new cIntVariableBinder(&graphics.m_x)));
        settings.BindValue("video.y", cPropertyHandle(new cIntVariableBinder(&graphics.m_y)));
        settings.BindValue("video.width", cPropertyHandle(new cIntVariableBinder(&graphics.m_width)));
        settings.BindValue("video.height", cPropertyHandle(new cIntVariableBinder(&graphics.m_height)));
        settings.BindValue("video.bpp", cPropertyHandle(new cIntVariableBinder(&graphics.m_bpp)));
        settings.BindValue("video.window", cPropertyHandle(new cBoolVariableBinder(&graphics.m_window)));
        settings.BindValue("video.widescreen", cPropertyHandle(new cBoolVariableBinder(&graphics.m_widescreen)));
        settings.BindValue("music_volume", cPropertyHandle(new cAccessorBinder<cSoundStandIn, float>(
                                               &sound, &cSoundStandIn::GetMusicVolume, &cSoundStandIn::SetMusicVolume)));
        settings.BindValue("sound_volume", cPropertyHandle(new cAccessorBinder<cSoundStandIn, float>(
                                               &sound, &cSoundStandIn::GetSoundVolume, &cSoundStandIn::SetSoundVolume)));
        settings.BindValue("hardware_cursor",
                           cPropertyHandle(new cAccessorBinder<cCursorStandIn, bool>(
                               &cursors, &cCursorStandIn::IsHardwareCursor, &cCursorStandIn::SetHardwareCursor)));
        settings.BindValue("system_cursor",
                           cPropertyHandle(new cAccessorBinder<cCursorStandIn, bool>(
                               &cursors, &cCursorStandIn::IsSystemCursor, &cCursorStandIn::SetSystemCursor)));
    }
};

// The message box hook is a plain function with no captured state, so what it receives is kept in
// globals, which SetUp clears for each test.
std::string g_boxText;
std::string g_boxCaption;
void CaptureBox(const std::string& text, const std::string& caption)
{
    g_boxText = text;
    g_boxCaption = caption;
}

// A fresh settings singleton over a temporary per-user folder.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sweeping first drops whatever services an earlier test left, so the log and settings
        // configured below start fresh.
        SingletoneBase::DestroyAll();
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadXdg = old != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid after setenv
        // changes the variable.
        if (m_hadXdg)
            m_oldXdg = old;
        ::setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        GetLog()->SetStderr(false);
        // The short name forms both the profile folder and the name of the XML file, so it has to
        // be set before Load; tests that sweep the singletons set it again.
        GetSettings()->SetValue("short_name", "curio_test");
        g_boxText.clear();
        g_boxCaption.clear();
        cSettings::SetMessageBoxHook(CaptureBox);
    }
    void TearDown() override
    {
        // The hook is static and is not tied to the settings object, so it is reset explicitly as
        // well as sweeping the singletons.
        cSettings::SetMessageBoxHook(nullptr);
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(true);
        // A variable that was absent is removed again instead of being set to an empty string,
        // which would be a different environment for later tests.
        if (m_hadXdg)
            ::setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    static std::string Folder() { return "Brindle/curio_test"; }
    static std::string File() { return Folder() + "/curio_test.xml"; }

    cTempDir m_dir;
    bool m_hadXdg = false;
    std::string m_oldXdg;
};

const char* const kFirstStartFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<config>\n"
                                    "\t<config>\n"
                                    "\t\t<item id=\"video.x\" value=\"0\"/>\n"
                                    "\t\t<item id=\"video.y\" value=\"0\"/>\n"
                                    "\t\t<item id=\"video.width\" value=\"1024\"/>\n"
                                    "\t\t<item id=\"video.height\" value=\"768\"/>\n"
                                    "\t\t<item id=\"video.bpp\" value=\"32\"/>\n"
                                    "\t\t<item id=\"video.window\" value=\"true\"/>\n"
                                    "\t\t<item id=\"video.widescreen\" value=\"false\"/>\n"
                                    "\t\t<item id=\"music_volume\" value=\"0.700000\"/>\n"
                                    "\t\t<item id=\"sound_volume\" value=\"0.700000\"/>\n"
                                    "\t\t<item id=\"hardware_cursor\" value=\"true\"/>\n"
                                    "\t\t<item id=\"system_cursor\" value=\"false\"/>\n"
                                    "\t</config>\n"
                                    "</config>";

} // namespace

TEST_F(Settings, FirstStartCreatesTheFolderAndSavesTheBoundKeysInOrder)
{
    cSettings* settings = GetSettings();
    ASSERT_TRUE(settings->Load());
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path() + "/" + Folder()));
    // Paths inside the engine use backslashes, while the checks on the disk use the system form
    // with slashes.
    const std::string folder = m_dir.EnginePath() + "\\Brindle\\curio_test";
    std::string logDirectory, engineDirectory;
    settings->GetValue("log_directory", logDirectory);
    settings->GetValue("engine_directory", engineDirectory);
    EXPECT_EQ(logDirectory, folder);
    EXPECT_EQ(engineDirectory, folder);
    EXPECT_EQ(GetLogDirectory(), folder);

    cServices services;
    services.Bind(*settings);
    // The member started at 1.0, so 0.7 can only have come through binding.
    EXPECT_FLOAT_EQ(services.sound.m_music, 0.7f) << "the initial text reaches the setter";
    EXPECT_EQ(services.graphics.m_width, 1024) << "a key the file lacks keeps the member's default";
    ASSERT_TRUE(settings->Save());
    EXPECT_EQ(m_dir.ReadFile(File()), kFirstStartFile);
    // Save writes through this temporary name, and a successful save must not leave it in the
    // folder.
    EXPECT_FALSE(m_dir.Exists(Folder() + "/temp_file"));
}

TEST_F(Settings, AMissingFileIsQuietAndAnUnopenableOneIsAnError)
{
    std::vector<std::string> lines;
    // Kept as a lambda because the sink and the silenced stderr have to be set up again on the new
    // log after the sweep below.
    const auto capture = [&lines] {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([&lines](int, const std::string& text) { lines.push_back(text); });
    };
    capture();
    const auto logged = [&lines](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // A missing file is the normal first start, so Load succeeds without an error line.
    EXPECT_TRUE(GetSettings()->Load());
    EXPECT_FALSE(logged("Could not open file"));

    // A folder where the file belongs cannot be read: that keeps its error line.
    std::filesystem::create_directories(m_dir.Path() + "/" + File());
    // The second Load needs new settings, so that nothing carries over from the quiet one above.
    SingletoneBase::DestroyAll();
    capture();
    GetSettings()->SetValue("short_name", "curio_test");
    // Load still succeeds when the file cannot be opened; the log line is the only sign of it.
    EXPECT_TRUE(GetSettings()->Load());
    EXPECT_TRUE(logged("Could not open file"));
    // The sink refers to the local vector, so it is detached before that vector goes out of scope.
    GetLog()->SetDebugSink(nullptr);
}

TEST_F(Settings, StoredValuesReachTheMembersAndAreWrittenBack)
{
    // The root and one item have element names that Save never writes, yet the width inside
    // "entry" is still taken. The capitalised "True" is there to show that it loads as false,
    // against the member's default of true.
    m_dir.WriteFile(File(), "<settings><config>"
                            "<item id=\"sound_volume\" value=\"0.25\"/>"
                            "<entry id=\"video.width\" value=\"1280\"/>"
                            "<item value=\"no id\"/>"
                            "<item id=\"app_link\" value=\"https://example.invalid/\"/>"
                            "<item id=\"video.window\" value=\"True\"/>"
                            "</config></settings>");
    cSettings* settings = GetSettings();
    ASSERT_TRUE(settings->Load());
    std::string link;
    settings->GetValue("app_link", link);
    EXPECT_EQ(link, "https://example.invalid/");
    std::string nameless = "untouched";
    settings->GetValue("", nameless);
    EXPECT_EQ(nameless, "untouched") << "an item without id sets nothing";

    cServices services;
    services.Bind(*settings);
    EXPECT_EQ(services.graphics.m_width, 1280);
    EXPECT_FALSE(services.graphics.m_window);
    EXPECT_FLOAT_EQ(services.sound.m_sound, 0.25f);

    // Writing a bound key converts into the owner; reading formats the owner's value.
    const int setsBefore = services.sound.m_musicSets;
    // One SetValue makes exactly one setter call, and the text read back is "0.500000" rather than
    // "0.5" because it is formatted from the float.
    settings->SetValue("music_volume", "0.5");
    EXPECT_FLOAT_EQ(services.sound.m_music, 0.5f);
    EXPECT_EQ(services.sound.m_musicSets, setsBefore + 1);
    std::string music;
    settings->GetValue("music_volume", music);
    EXPECT_EQ(music, "0.500000");
    std::string never = "default";
    // A key that was never set leaves the caller's string alone, so it can hold a default.
    settings->GetValue("never_set", never);
    EXPECT_EQ(never, "default");

    ASSERT_TRUE(settings->Save());
    const std::string saved = m_dir.ReadFile(File());
    EXPECT_NE(saved.find("<item id=\"video.width\" value=\"1280\"/>"), std::string::npos);
    EXPECT_NE(saved.find("<item id=\"sound_volume\" value=\"0.250000\"/>"), std::string::npos);
    // The link was readable after Load, but no service bound it, so Save leaves it out.
    EXPECT_EQ(saved.find("app_link"), std::string::npos) << "unbound keys are not saved";

    // The saved file loads back to the same values in a new run, and its end tag without a
    // line break after it is no file cut short.
    SingletoneBase::DestroyAll();
    GetLog()->SetStderr(false);
    std::vector<std::string> lines;
    GetLog()->SetDebugSink([&lines](int, const std::string& text) { lines.push_back(text); });
    GetSettings()->SetValue("short_name", "curio_test");
    ASSERT_TRUE(GetSettings()->Load());
    GetLog()->SetDebugSink(nullptr);
    // The message after the check is evaluated only on failure, when there is at least one line,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(lines.empty()) << lines.front();
    cServices again;
    again.Bind(*GetSettings());
    EXPECT_EQ(again.graphics.m_width, 1280);
    EXPECT_FLOAT_EQ(again.sound.m_music, 0.5f);
}

// Keys the engine reads with no service to bind them (the frame-time log, the headless window, the
// tell-a-friend link) keep what the file gave them through the save, after the bound keys; other
// unbound keys are still left out.
TEST_F(Settings, KeysTheEngineReadsKeepTheirValuesThroughTheSave)
{
    // The link stands first in the file and last in the expected tail, so the order of these kept
    // keys comes from the settings and not from the file. The unbound "mystery" is there to be
    // dropped.
    m_dir.WriteFile(File(), "<config><config>"
                            "<item id=\"app_store_tell_a_friend_link\" value=\"https://example.invalid/t\"/>"
                            "<item id=\"debug.frame_times\" value=\"1\"/>"
                            "<item id=\"mystery\" value=\"7\"/>"
                            "<item id=\"headless\" value=\"true\"/>"
                            "</config></config>");
    cSettings* settings = GetSettings();
    ASSERT_TRUE(settings->Load());
    cServices services;
    services.Bind(*settings);
    ASSERT_TRUE(settings->Save());
    const std::string saved = m_dir.ReadFile(File());
    const std::string tail = "\t\t<item id=\"system_cursor\" value=\"false\"/>\n"
                             "\t\t<item id=\"debug.frame_times\" value=\"1\"/>\n"
                             "\t\t<item id=\"headless\" value=\"true\"/>\n"
                             "\t\t<item id=\"app_store_tell_a_friend_link\" value=\"https://example.invalid/t\"/>\n"
                             "\t</config>\n</config>";
    // Without this check a shorter file would make the subtraction below wrap around, and substr
    // would throw instead of reporting a failed test.
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << saved;
    EXPECT_EQ(saved.find("mystery"), std::string::npos);
}

TEST_F(Settings, DamagedFilesSetNothingAndTruncatedFilesKeepWhatWasRead)
{
    std::vector<std::string> logged;
    // Only errors are collected, so the count of one further down ignores lines of other levels.
    GetLog()->SetDebugSink([&logged](int level, const std::string& text) {
        if (level == LOG_ERROR)
            logged.push_back(text);
    });
    // Bytes that are no XML (a disk error, another program's file): the line names the file and
    // where it stops parsing, never the bytes themselves, and reaches the log file once it opens.
    m_dir.WriteFile(File(), "<config><config>\n<item id=\"video.width\" value=\"1280\"/>\n\x01\x7fSTRAY\xff"
                            "</config></config>");
    // Damage does not make Load fail. The width item before the stray bytes is well formed, yet
    // its 1280 is not applied either: a damaged file gives all or nothing, unlike a truncated one.
    ASSERT_TRUE(GetSettings()->Load());
    cServices damaged;
    damaged.Bind(*GetSettings());
    EXPECT_EQ(damaged.graphics.m_width, 1024);
    const std::string line = "Settings file " + GetSettings()->GetSettingsFilePath() +
                             " is damaged at line 3, no setting read from it";
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("): Error: " + line + "\n"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find("STRAY"), std::string::npos) << logged[0];
    GetLog()->SetDebugSink(nullptr);
    // The error was logged before the log file was open, so finding it there shows that earlier
    // lines are kept and written on opening. The file form ends in "!", which the sink's text does
    // not have.
    GetLog()->Open(true);
    std::ifstream in(ToSystemPath(GetLog()->m_logFilePath), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("): Error: " + line + "!\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("STRAY"), std::string::npos) << file;

    const std::string whole = "<config><config><item id=\"video.width\" value=\"1280\"/>"
                              "<item id=\"video.height\" value=\"1024\"/></config></config>";
    // The first cut ends the text in value="10, which must not be read as a height of 10. The
    // second stops before the value attribute of the same item, since the first item's 1280 does
    // not match the search, and the third stops right after "<item".
    const size_t cut = whole.find("1024") + 2; // inside the second item's value
    for (size_t length : {cut, whole.find("value=\"10"), whole.find("<item id=\"video.height\"") + 5}) {
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(false);
        std::vector<std::string> warned;
        GetLog()->SetDebugSink([&warned](int level, const std::string& text) {
            if (level == LOG_WARNING && text.find(" is cut short: ") != std::string::npos)
                warned.push_back(text);
        });
        m_dir.WriteFile(File(), whole.substr(0, length));
        GetSettings()->SetValue("short_name", "curio_test");
        ASSERT_TRUE(GetSettings()->Load());
        GetLog()->SetDebugSink(nullptr);
        // Each cut has to give exactly one warning, however far into the item it falls.
        EXPECT_EQ(warned.size(), 1u) << length;
        cServices services;
        services.Bind(*GetSettings());
        // The width item is complete in all three cuts and is kept, while the height falls back to
        // the member's default of 768.
        EXPECT_EQ(services.graphics.m_width, 1280) << length;
        EXPECT_EQ(services.graphics.m_height, 768) << "a cut value is not taken: " << length;
    }

    // Cut before the first element, or emptied: the defaults stay, and the warning says so.
    for (const char* cut : {"", "<?xml version=\"1.0\" encoding", "<?xml version=\"1.0\"?>\n<!-- sett"}) {
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(false);
        std::vector<std::string> warned;
        GetLog()->SetDebugSink([&warned](int level, const std::string& text) {
            if (level == LOG_WARNING)
                warned.push_back(text);
        });
        m_dir.WriteFile(File(), cut);
        GetSettings()->SetValue("short_name", "curio_test");
        ASSERT_TRUE(GetSettings()->Load());
        GetLog()->SetDebugSink(nullptr);
        // This one has to stop the test on failure, because the next check reads warned[0].
        ASSERT_EQ(warned.size(), 1u) << cut;
        EXPECT_NE(warned[0].find("\"" + GetSettings()->GetSettingsFilePath() + "\" is cut short: "), std::string::npos)
            << warned[0];
        cServices services;
        services.Bind(*GetSettings());
        EXPECT_EQ(services.graphics.m_width, 1024) << cut;
    }
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileWhole)
{
    m_dir.WriteFile(File(), "<config><config><item id=\"video.width\" value=\"800\"/></config></config>");
    ASSERT_TRUE(GetSettings()->Load());
    cServices services;
    services.Bind(*GetSettings());
    // The member is changed directly, without SetValue: Save asks the binders for the current
    // values, so 1920 is what it tries to write.
    services.graphics.m_width = 1920;
    const std::string before = m_dir.ReadFile(File());
    // The temporary file cannot be written: a folder holds its name.
    std::filesystem::create_directory(m_dir.Path() + "/" + Folder() + "/temp_file");
    // The failure comes while preparing the temporary file, before the real one is touched, so the
    // old bytes with 800 must still be there.
    EXPECT_FALSE(GetSettings()->Save());
    EXPECT_EQ(m_dir.ReadFile(File()), before);

    std::filesystem::remove(m_dir.Path() + "/" + Folder() + "/temp_file");
    // The same settings object can save again once the obstacle is gone, so a failed save leaves
    // no lasting state behind.
    EXPECT_TRUE(GetSettings()->Save());
    EXPECT_NE(m_dir.ReadFile(File()).find("value=\"1920\""), std::string::npos);
}

TEST_F(Settings, AProfileFolderThatCannotBeMadeIsReportedAndTheRunGoesOn)
{
    // The data folder is a plain file: nothing can be created below it.
    m_dir.WriteFile("blocked", "x");
    ::setenv("XDG_DATA_HOME", (m_dir.Path() + "/blocked").c_str(), 1);
    cSettings* settings = GetSettings();
    // SetUp already created the settings with the old folder in the environment, so this failure
    // shows that the variable is read during Load. The plain file named "blocked" stands where a
    // directory is needed.
    EXPECT_FALSE(settings->Load());
    EXPECT_EQ(g_boxCaption, "Error");
    EXPECT_EQ(g_boxText, "Can not create profile folder: " + m_dir.Path() + "/blocked/Brindle/curio_test");
    std::string logDirectory = "unset";
    settings->GetValue("log_directory", logDirectory);
    // A failed Load does not publish a log directory, so the caller's text stays as it was.
    EXPECT_EQ(logDirectory, "unset");
    // Save has no folder to write to either and reports this through its result.
    EXPECT_FALSE(settings->Save());

    // The default box writes to stderr.
    cSettings::SetMessageBoxHook(nullptr);
    ::testing::internal::CaptureStderr();
    // Load can be called again after failing and reports the same problem, this time through the
    // default box, whose caption and text form one line on the captured stderr.
    EXPECT_FALSE(settings->Load());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: Can not create profile folder: "), std::string::npos);
}
