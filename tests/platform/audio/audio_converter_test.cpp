#include "platform/audio/audio_converter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AudioConverter, RefusesWhatItCannotConvert)
{
    struct cCase {
        int channels, rate;
    };
    for (const cCase c : {cCase{0, 22050}, cCase{9, 22050}, cCase{1, 0}, cCase{2, -5}, cCase{1, 10000000}}) {
        cAudioConverter converter;
        EXPECT_FALSE(converter.Open(c.channels, c.rate, 2, 44100)) << c.channels << " " << c.rate;
        EXPECT_FALSE(converter.IsOpen());
        const int16_t sample = 0;
        EXPECT_FALSE(converter.Put(&sample, 2));
        EXPECT_EQ(converter.Available(), 0);
    }
}

TEST(AudioConverter, MonoAtHalfTheRateComesOutStereoWithTwiceTheFrames)
{
    cAudioConverter converter;
    ASSERT_TRUE(converter.Open(1, 22050, 2, 44100));
    const std::vector<int16_t> mono(22050, 1000);
    ASSERT_TRUE(converter.Put(mono.data(), static_cast<int>(mono.size() * 2)));
    converter.Flush();
    std::vector<int16_t> out(100000);
    const int got = converter.Get(out.data(), static_cast<int>(out.size() * 2));
    EXPECT_EQ(got % 4, 0);
    // SDL 2.26 keeps back up to 1024 frames (23 ms) of the resampled end even after a flush.
    EXPECT_LE(got / 4, 44100 + 64);
    EXPECT_GE(got / 4, 44100 - 1024 - 64);
    // A constant level stays the level on both sides, away from the edges.
    EXPECT_NEAR(out[2 * 20000], 1000, 2);
    EXPECT_EQ(out[2 * 20000], out[2 * 20000 + 1]);
    EXPECT_EQ(converter.Available(), 0);
}
