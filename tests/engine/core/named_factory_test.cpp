/*
 * Checks that a factory of named creators hands out indices in registration order, resolves a name
 * to its newest registration, and answers unknown names or indices with -1 or nullptr.
 */
#include "engine/core/named_factory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cMaker = std::string (*)(const std::string&);

std::string MakeA(const std::string& name) { return "a:" + name; }
std::string MakeB(const std::string& name) { return "b:" + name; }

} // namespace

TEST(NamedFactoryTest, IndicesFollowRegistrationAndALaterNameWins)
{
    cNamedFactory<cMaker> factory;
    EXPECT_EQ(factory.Register("one", &MakeA), 0);
    EXPECT_EQ(factory.Register("two", &MakeB), 1);
    EXPECT_EQ(factory.Find("one"), 0);
    EXPECT_EQ(factory.Find("missing"), -1);
    EXPECT_EQ(factory.Get(-1), nullptr);
    EXPECT_EQ(factory.Get(2), nullptr);
    EXPECT_EQ(factory.Get("missing"), nullptr);

    // Registering a taken name appends slot 2 instead of overwriting slot 0, so Get by name now
    // yields MakeB while index 0 still yields MakeA.
    EXPECT_EQ(factory.Register("one", &MakeB), 2);
    EXPECT_EQ(factory.Count(), 3);
    EXPECT_EQ((*factory.Get("one"))("x"), "b:x");
    EXPECT_EQ((*factory.Get(0))("x"), "a:x"); // the earlier creator keeps its slot
}

TEST(NamedFactoryTest, ReplaceFillsAnExistingSlotOnly)
{
    cNamedFactory<cMaker> factory;
    factory.Register("slot", &MakeA);
    EXPECT_TRUE(factory.Replace(0, &MakeB));
    EXPECT_EQ((*factory.Get("slot"))("y"), "b:y");
    // Only slot 0 exists, so index 1 is refused rather than appended.
    EXPECT_FALSE(factory.Replace(1, &MakeA));
    factory.Clear();
    EXPECT_EQ(factory.Count(), 0);
    EXPECT_EQ(factory.Find("slot"), -1);
}
