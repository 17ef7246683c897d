// The build description: edition flags, the platform variants' folders and ids, and the
// game's integer draw.

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/singletone_base.h"
#include "game/core/platform_config.h"
#include "game/core/random_int.h"

namespace {

// Sweeps every singleton after each test, including the extra configurations made with a bare new,
// so each test starts with neither the flags nor the configuration created.
class PlatformTest : public ::testing::Test {
protected:
    void TearDown() override { SingletoneBase::DestroyAll(); }
};

TEST_F(PlatformTest, TheProductIdFollowsTheEditionFlags)
{
    struct cCase {
        int32_t flags;
        const char* id;
        bool collectors;
        bool beta;
    };
    // Bit 1 marks the collector's edition and bit 2 the beta. With both set, as in 3, both queries
    // answer true but the id takes only the "CE" ending.
    const cCase cases[] = {
        {0, "Veilmarch", false, false},
        {1, "VeilmarchCE", true, false},
        {2, "Veilmarch_survey", false, true},
        {3, "VeilmarchCE", true, true},
    };
    for (const cCase& c : cases) {
        // The flags change while the same configuration lives on, so the id has to follow them on
        // every read; an id kept from the first row would fail the second.
        GetEditionFlags()->SetFlags(c.flags);
        EXPECT_EQ(GetPlatformConfig()->GetProductId(), c.id) << c.flags;
        EXPECT_EQ(GetEditionFlags()->IsCollectorsEdition(), c.collectors) << c.flags;
        EXPECT_EQ(GetEditionFlags()->IsBeta(), c.beta) << c.flags;
    }
}

TEST_F(PlatformTest, AProductIdMadeFirstCreatesTheFlagsClear)
{
    // Makes sure the flags do not exist yet, otherwise the check after the id would prove nothing.
    EXPECT_FALSE(cEditionFlags::IsCreated());
    // Asking for the id creates the flags on the way, and new flags are clear, which gives the
    // plain name.
    EXPECT_EQ(GetPlatformConfig()->GetProductId(), "Veilmarch");
    EXPECT_TRUE(cEditionFlags::IsCreated());
    // Swept with the others, so the next run starts from the same state.
    SingletoneBase::DestroyAll();
    EXPECT_FALSE(cPlatformConfig::IsCreated());
    EXPECT_FALSE(cEditionFlags::IsCreated());
}

TEST_F(PlatformTest, EachVariantHasItsFoldersPrefixAndScreen)
{
    struct cCase {
        int32_t variant;
        const char* data;
        const char* build;
        const char* prefix;
        int32_t width;
        int32_t height;
        const char* standardId;
    };
    // Variants 1 and 2 share a data folder and differ in build folder, pack prefix and screen, the
    // second being exactly twice as large each way. Variant 5 adds no suffix to any name.
    const cCase cases[] = {
        {0, "../data_mac", "../build_mac", "", 1024, 768, "Veilmarch_mac"},
        {1, "../data_iphone", "../build_iphone", "", 480, 320, "Veilmarch_iphone"},
        {2, "../data_iphone", "../build_retina", "retina_", 960, 640, "Veilmarch_retina"},
        {3, "../data_ipad", "../build_ipad", "", 1024, 768, "Veilmarch_ipad"},
        {4, "../data_android_s", "../build_android_s", "", 480, 320, "Veilmarch_android_s"},
        {5, "../data", "../build", "", 1024, 768, "Veilmarch"},
    };
    // With clear flags the id is just the name and the variant's suffix, which is what the last
    // column lists.
    GetEditionFlags()->SetFlags(0);
    for (const cCase& c : cases) {
        auto* config = new cPlatformConfig(c.variant);  // swept at the end
        EXPECT_EQ(config->GetVariant(), c.variant);
        EXPECT_EQ(config->GetDataFolder(), c.data) << c.variant;
        EXPECT_EQ(config->GetBuildFolder(), c.build) << c.variant;
        EXPECT_EQ(config->GetPackPrefix(), c.prefix) << c.variant;
        const cViewRect rect = config->GetViewRect();
        EXPECT_EQ(rect.x, 0);
        EXPECT_EQ(rect.y, 0);
        EXPECT_EQ(rect.width, c.width) << c.variant;
        EXPECT_EQ(rect.height, c.height) << c.variant;
        EXPECT_EQ(config->GetProductId(), c.standardId) << c.variant;
    }
    GetEditionFlags()->SetFlags(2);
    // The variant's suffix comes before the edition's: "Veilmarch", then "_retina", then
    // "_survey".
    EXPECT_EQ((new cPlatformConfig(2))->GetProductId(), "Veilmarch_retina_survey");
}

TEST_F(PlatformTest, TheGameBuildsTheDesktopAndOneVersionString)
{
    // A configuration made for a test does not displace the game's instance.
    cPlatformConfig* game = GetPlatformConfig();
    // The constructor is called directly, past GetPlatformConfig(), which must go on returning the
    // instance it made first.
    new cPlatformConfig(2);  // swept at the end
    EXPECT_EQ(GetPlatformConfig(), game);
    EXPECT_EQ(game->GetVariant(), 5);
    // Compares addresses, not text: every call has to return a reference to the same string.
    EXPECT_EQ(&cPlatformConfig::GetVersion(), &cPlatformConfig::GetVersion());
    EXPECT_EQ(cPlatformConfig::GetVersion(), "1.0.0");
    // Unknown variants read as the desktop rather than indexing past the table.
    EXPECT_EQ(GetPlatformSuffix(9), "");
    // A negative variant is out of the table just as 9 is, and gets the desktop's width of 1024.
    EXPECT_EQ(GetPlatformViewRect(-1).width, 1024);
}

TEST(RandomIntTest, EmptyRangesGiveTheirStartWithoutDrawing)
{
    struct cCase {
        uint32_t a;
        uint32_t b;
    };
    // A range is empty when `b` is not above `a`. Equal ends would mean a modulo by zero, and
    // reversed ends a wrapped difference: 1 minus 0xFFFFFFFF is 2 in unsigned arithmetic, which
    // would look like a valid range.
    for (const cCase c : {cCase{3, 3}, cCase{5, 2}, cCase{0, 0}, cCase{0xFFFFFFFFu, 1}}) {
        SeedRandom(77);
        EXPECT_EQ(RandomInt(c.a, c.b), c.a) << c.a << " " << c.b;
        // Nothing was drawn: the generator is where the seed left it.
        const int next = Rand();
        // Seeding again with 77 replays the sequence, so equal values show that the call above
        // took nothing from it.
        SeedRandom(77);
        EXPECT_EQ(next, Rand());
    }
}

TEST(RandomIntTest, DrawsFromTheRangeWithTheEnginesGenerator)
{
    SeedRandom(5);
    // The upper end is excluded, so the range from 0 to 1 holds the single value 0.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(RandomInt(0, 1), 0u);
    // One mark for each value from 10 to 16. The fixed seed makes the 2000 draws the same on every
    // run, so this check cannot fail by chance.
    bool seen[7] = {};
    for (int i = 0; i < 2000; ++i) {
        const uint32_t value = RandomInt(10, 17);
        // These two have to be fatal, since a value out of range would index outside `seen`.
        ASSERT_GE(value, 10u);
        ASSERT_LT(value, 17u);
        seen[value - 10] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    // The draw is the generator's value modulo the range.
    SeedRandom(9);
    // The raw value is read first and the generator seeded again, so that RandomInt draws the same
    // one. A raw 1234 would give 100 + 234 = 334.
    const int raw = Rand();
    SeedRandom(9);
    EXPECT_EQ(RandomInt(100, 100 + 1000), 100u + static_cast<uint32_t>(raw) % 1000u);
}

}  // namespace
