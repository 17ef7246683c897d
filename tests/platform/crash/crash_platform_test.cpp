/*
 * Checks a text builder of fixed capacity, a local clock reading and the list of loaded modules.
 * The tests of the last two install the crash signals first and restore them at the end, as that
 * state is shared by the process.
 */
#include "platform/crash/crash_platform.h"

#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

TEST(CrashTextTest, FormatsWithoutAllocating)
{
    cCrashText text;
    // The second argument is a minimum width filled with zeros: 42 at width 4 gives 0042, and 0 at
    // width 1 still gives one digit.
    text.Add("x=").AddHex(0xBEEF, 8).Add(" ").AddDec(42, 4).Add(" ").AddDec(-7).Add(" ").AddHex(0, 1);
    EXPECT_STREQ(text.Get(), "x=0000BEEF 0042 -7 0");
    text.Clear();
    text.AddCut("abcdef", 3);
    EXPECT_STREQ(text.Get(), "abc");
    // Longer text is cut at the capacity.
    text.Clear();
    const std::string longText(5000, 'y');
    text.Add(longText.c_str());
    // The last place of the capacity is kept for the terminator.
    EXPECT_EQ(text.Length(), cCrashText::kCapacity - 1);
}

TEST(CrashPlatformTest, LocalTimeMatchesTheLibrary)
{
    ASSERT_TRUE(InstallCrashSignals(nullptr));
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    const cCrashTime crash = CrashLocalTime();
    EXPECT_EQ(crash.m_year, local.tm_year + 1900);
    EXPECT_EQ(crash.m_month, local.tm_mon + 1);
    EXPECT_EQ(crash.m_day, local.tm_mday);
    EXPECT_EQ(crash.m_hour, local.tm_hour);
    RestoreCrashSignals();
    EXPECT_FALSE(AreCrashSignalsInstalled());
}

TEST(CrashPlatformTest, ModulesListTheProgramAndFindItsCode)
{
    ASSERT_TRUE(InstallCrashSignals(nullptr));
    cCrashModule modules[256];
    size_t count = 0;
    ASSERT_TRUE(EnumLoadedModules(256, modules, count));
    bool program = false;
    for (size_t i = 0; i < count; ++i)
        program = program || std::strcmp(modules[i].m_path, CrashProgramPath()) == 0;
    EXPECT_TRUE(program);
    // The function's address lies in the test program itself, so the module found must carry the
    // test executable's name.
    const cCrashModule* own = FindCrashModule(reinterpret_cast<uintptr_t>(&CrashLocalTime));
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(ModuleBaseName(own->m_path), "platform_crash_tests");
    EXPECT_FALSE(EnumLoadedModules(1, modules, count));
    RestoreCrashSignals();
}
