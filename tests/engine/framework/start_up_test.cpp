/*
 * Runs StartUpResources against a throwaway data tree and checks where a start ends. SetUp writes
 * the tree, picks the language and enters its directory, since the call takes relative paths.
 * Mounted resources, current directory and byte order are shared by the whole process, so TearDown
 * puts them back.
 */
#include "engine/framework/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "tests/support/temp_dir.h"

namespace {
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", m_home.Path().c_str(), 1);
        // Both language folders hold the same phrase with different text, so the text read back
        // tells which folder won.
        m_root.WriteFile("data/game_config.xml", R"(<c><texts><text name="su_strings"/></texts></c>)");
        m_root.WriteFile("localization.en/su_strings.xml",
                         R"(<s><group><group name="texts"><group name="common"><group name="su"><group name="s">)"
                         R"(<phrase name="p" text="en"/></group></group></group></group></group></s>)");
        m_root.WriteFile("localization/su_strings.xml",
                         R"(<s><group><group name="texts"><group name="common"><group name="su"><group name="s">)"
                         R"(<phrase name="p" text="bare"/></group></group></group></group></group></s>)");
        SetLanguage("en");
        PushCurrentDir(m_root.EnginePath());
    }
    void TearDown() override
    {
        for (const char* name : {"data", "localization.en", "localization", "SaveSlots", "splash"})
            GetResourceManager()->RemoveResourceFile(name);
        PopCurrentDir();
        SetByteSwap(false);
    }

    cTempDir m_home;
    cTempDir m_root;
};
} // namespace

TEST_F(StartUpTest, MountsTheChosenLocalisationAndLoadsGameConfig)
{
    // A start value of -1 shows that the 0 checked below was really written by the call.
    int exitCode = -1;
    EXPECT_TRUE(StartUpResources("", exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(GetTextManager()->GetText("su/s/p"), L"en");
}

TEST_F(StartUpTest, PackingRunEndsBeforeGameConfig)
{
    m_root.WriteFile("data/game_config.xml", "<c/>"); // would be fatal if it were read
    int exitCode = -1;
    EXPECT_FALSE(StartUpResources("-pack -o OUT", exitCode));
    EXPECT_EQ(exitCode, 0);
    // OUT is relative, so the packs land below the pushed directory, m_root.
    for (const char* pack : {"OUT/data", "OUT/localization.en", "OUT/localization"})
        EXPECT_EQ(m_root.ReadFile(pack).substr(0, 4), "RDFZ") << pack;
}
