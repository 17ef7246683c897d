/*
 * Tests program start-up: splitting and joining command lines, choosing the data root and
 * language, reading the beta page text and the shutdown at the end of WinMain. GameMain is defined
 * here and forwards to a function that a test installs, so a test can look at the process state at
 * the moment the game would run. The current folder, language and log are shared by the whole
 * process, which is why the fixture and the loops put them back between runs.
 */
#include "engine/core/entry.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

namespace {
// Empty means GameMain just returns 0. The installed lambdas may capture locals by reference, so
// one must not be called after the test that set it.
std::function<int(cAppStartParams*)> g_gameMain;
} // namespace

// The game's main routine, as each test scripts it.
int GameMain(cAppStartParams* params) { return g_gameMain ? g_gameMain(params) : 0; }

namespace {

struct cSplitCase {
    const char* text;
    std::vector<std::string> words;
};

class cEntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // WinMain and the tests change the current folder, so it is noted before anything moves.
        m_savedDir = GetCurrentDir();
        GetLog()->SetStderr(false);
    }
    void TearDown() override
    {
        // Leaves the test's folder first, then drops the script and resets the language, so the
        // next test starts from the same state.
        SetCurrentDir(m_savedDir);
        g_gameMain = nullptr;
        SetLanguage("");
        GetLog()->SetStderr(true);
    }

    // Runs WinMain in the folder and returns the data root and the language GameMain saw.
    void RunIn(const cTempDir& folder, const char* commandLine, std::string& root, std::string& language)
    {
        SetCurrentDir(folder.EnginePath());
        // Runs inside WinMain, after the root and language have been settled. It writes to the
        // caller's strings by reference and is meant for this one call only.
        g_gameMain = [&](cAppStartParams* params) {
            EXPECT_EQ(params->m_singleInstance, 1);
            EXPECT_EQ(params->m_parentWindow, nullptr);
            EXPECT_EQ(params->m_commandLine, commandLine);
            root = GetCurrentDir();
            language = GetLanguage();
            return 0;
        };
        EXPECT_EQ(WinMain(nullptr, nullptr, commandLine, 1), 0);
        // A language taken from -loc would otherwise stay forced in the next run.
        ClearLanguageForced();
    }

    std::string m_savedDir;
};

} // namespace

TEST(SplitCommandLineTest, Table)
{
    // A quote opens a quoted word only at the start of a word. So "ab"cd closes at the second
    // quote and cd becomes a new word with no blank between, while in ab"cd" the quotes are plain
    // characters. An empty quoted word yields nothing.
    const cSplitCase cases[] = {
        {"", {}},
        {"  \t\r\n ", {}},
        {"-loc de", {"-loc", "de"}},
        {"a\tb\nc\rd", {"a", "b", "c", "d"}},
        {"\"my folder\\data\" -x", {"my folder\\data", "-x"}},
        {"a \"\"", {"a"}},
        // The quotes are skipped together, then the word runs to the next quote.
        {"\"\" a", {" a"}},
        {"\"\"\"quoted\"\"\" b", {"quoted", "b"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"ab\"cd\"", {"ab\"cd\""}},
        {"\"never closed here", {"never closed here"}},
        // Backslashes matter only right before a quote inside a quoted word.
        {"\"say \\\"hi\\\"\" x", {"say \"hi\"", "x"}},
        {"\"C:\\my dir\\\\\" x", {"C:\\my dir\\", "x"}},
        {"\"\\\\server\\share\"", {"\\\\server\\share"}},
        {"a\\\"b", {"a\\\"b"}},
    };
    for (const cSplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The word already present proves that splitting appends to the list and does not clear
        // it.
        std::vector<std::string> words{"kept"};
        SplitCommandLine(words, c.text);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(words, expected);
    }
    std::vector<std::string> none;
    SplitCommandLine(none, nullptr);
    EXPECT_TRUE(none.empty());
}

TEST(SplitCommandLineTest, JoinedArgumentsSplitBackIntoTheSameWords)
{
    // A blank and a tab inside words force the joiner to quote them. No empty word is tried, as
    // the table above shows that it would not survive the split.
    const std::vector<std::string> words{"-loc", "de", "C:\\my games\\data", "tab\there", "plain"};
    std::vector<std::string> back;
    SplitCommandLine(back, JoinCommandLine(words).c_str());
    EXPECT_EQ(back, words);

    // Words holding quotes, alone and with blanks or backslashes around them.
    const char* const quoted[] = {
        "say \"hi\"", "\"lead", "trail\"", "ab\"cd", "\"", "\"\"", "x\"\" y", "a\\\"b c",
        "my dir\\", "end\\\\", "\\\"", "\\\\server\\share", "\"C:\\my dir\\\"",
    };
    for (const char* word : quoted) {
        SCOPED_TRACE(word);
        const std::vector<std::string> one{"-o", word, "next"};
        std::vector<std::string> split;
        SplitCommandLine(split, JoinCommandLine(one).c_str());
        EXPECT_EQ(split, one) << JoinCommandLine(one);
    }
}

TEST_F(cEntryTest, DataRootIsKeptOnlyWhenItHoldsDataOrResources)
{
    struct cCase {
        const char* file;   // created as a file ("" none)
        const char* folder; // created as a folder ("" none)
        bool stays;
    };
    // A name containing "data" in any case is enough, as a file or a folder; resources.dat does
    // not contain it and counts by its own name. With neither, the root falls back to the module's
    // folder.
    const cCase cases[] = {
        {"", "", false},
        {"mydata.txt", "", true},
        {"", "Data", true},
        {"", "resources.dat", true},
        {"resources.dat", "", true},
        {"other.txt", "", false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + "|" + c.folder);
        cTempDir folder;
        if (c.file[0] != 0)
            folder.WriteFile(c.file, "x");
        // The folder comes into being as the parent of a file written into it.
        if (c.folder[0] != 0)
            folder.WriteFile(std::string(c.folder) + "/keep", "x");
        std::string root, language;
        RunIn(folder, nullptr, root, language);
        EXPECT_EQ(root, c.stays ? folder.EnginePath() : GetModuleDir());
        // Steps out before the temporary folder goes at the end of the iteration, so the process
        // does not stand in a removed folder.
        SetCurrentDir(m_savedDir);
    }
}

TEST_F(cEntryTest, LanguageFromTheCommandLineNeedsItsLocalisation)
{
    struct cCase {
        const char* commandLine;
        bool withGerman;
        const char* language;
    };
    // German is taken only when its localization folder exists. A trailing -loc without a value
    // changes nothing, and a second -loc naming a language that has no folder here leaves de in
    // place.
    const cCase cases[] = {
        {"-loc de", false, "en"},
        {"-loc de", true, "de"},
        {"-x -loc", true, "en"},
        {"-loc de -loc fr", true, "de"},
        {nullptr, true, "en"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.commandLine != nullptr ? c.commandLine : "(null)");
        // Wipes what the previous case chose, so that "en" below is a real default and not a
        // leftover.
        SetLanguage("");
        ClearLanguageForced();
        cTempDir folder;
        // Makes this folder qualify as the data root. Otherwise WinMain would move to the module's
        // folder and the localization folder written here would not be found.
        folder.WriteFile("data/keep", "x");
        if (c.withGerman)
            folder.WriteFile("localization.de/strings.xml", "x");
        std::string root, language;
        RunIn(folder, c.commandLine, root, language);
        EXPECT_EQ(language, c.language);
        SetCurrentDir(m_savedDir);
    }
}

TEST_F(cEntryTest, SetLanguageTakesEffectWithoutALocalisation)
{
    cTempDir folder;
    SetCurrentDir(folder.EnginePath());
    // Set directly, the language is not checked against a localization folder, unlike the -loc
    // route; clearing the forced state brings back "en".
    SetLanguage("fr");
    EXPECT_EQ(GetLanguage(), "fr");
    ClearLanguageForced();
    EXPECT_EQ(GetLanguage(), "en");
}

TEST_F(cEntryTest, BetaPageTextKeepsItsLineBreak)
{
    cTempDir folder;
    SetCurrentDir(folder.EnginePath());
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so it is removed again before the vector
    // goes.
    GetLog()->SetDebugSink([&lines](int, const std::string& line) { lines.push_back(line); });
    std::string text;
    // No beta page is the normal case: nothing is logged.
    EXPECT_FALSE(ReadBetaPageText(text));
    EXPECT_TRUE(lines.empty()) << lines.front();
    GetLog()->SetDebugSink(nullptr);
    // The explicit length carries the text past the zero byte: 24 characters of address, 2 of line
    // break, the zero and 4 of tail make 31. The reader must stop at the zero and keep the line
    // break.
    folder.WriteFile("beta_url.txt", std::string("https://example.com/beta\r\n\0tail", 31));
    ASSERT_TRUE(ReadBetaPageText(text));
    EXPECT_EQ(text, "https://example.com/beta\r\n");

    // One that is there but cannot be read keeps its error line.
    cTempDir other;
    // Writing a file beneath that name makes beta_url.txt a folder: it exists, yet it cannot be
    // opened as a file.
    other.WriteFile("beta_url.txt/inside", "x");
    SetCurrentDir(other.EnginePath());
    GetLog()->SetDebugSink([&lines](int, const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(ReadBetaPageText(text));
    GetLog()->SetDebugSink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Could not open file: beta_url.txt"), std::string::npos);
}

TEST_F(cEntryTest, WinMainReturnsGameMainsResultAfterDestroyingTheSingletons)
{
    cTempDir folder;
    folder.WriteFile("data/keep", "x");
    SetCurrentDir(folder.EnginePath());
    GetLog();
    // The log must still exist while the game runs, and the 7 must come through the shutdown
    // unchanged.
    g_gameMain = [](cAppStartParams*) {
        EXPECT_TRUE(cLog::IsCreated());
        return 7;
    };
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 7);
    EXPECT_FALSE(cLog::IsCreated());
    // No singleton may stay registered. TearDown then calls GetLog, which makes a new log.
    EXPECT_TRUE(SingletoneBase::Entries().empty());
}
