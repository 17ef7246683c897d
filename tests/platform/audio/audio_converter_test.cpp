#include "platform/audio/audio_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Everything the converter gives for `frames` input frames of a tone, put `chunk` frames at a
// time and taken after every put, then flushed.
std::vector<int16_t> Convert(cAudioConverter& converter, int channels, int frames, int chunk)
{
    std::vector<int16_t> input(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            input[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(8000.0 * std::sin(0.01 * i));
    std::vector<int16_t> output;
    const auto take = [&] {
        const int available = converter.Available();
        const size_t at = output.size();
        output.resize(at + static_cast<size_t>(available) / 2);
        EXPECT_EQ(converter.Get(output.data() + at, available), available);
    };
    for (int at = 0; at < frames; at += chunk) {
        const int count = std::min(chunk, frames - at);
        EXPECT_TRUE(converter.Put(input.data() + static_cast<size_t>(at) * channels, count * channels * 2));
        take();
    }
    converter.Flush();
    take();
    return output;
}

} // namespace

TEST(AudioConverter, RefusesWhatItCannotConvert)
{
    struct cCase {
        int channels, rate;
    };
    for (const cCase c : {cCase{0, 22050}, cCase{9, 22050}, cCase{1, 0}, cCase{2, -5}, cCase{1, 10000000},
                          cCase{1, 100}}) {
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
    EXPECT_EQ(got, 44100 * 4);
    // A constant level stays the level on both sides, away from the edges.
    EXPECT_NEAR(out[2 * 20000], 1000, 2);
    EXPECT_EQ(out[2 * 20000], out[2 * 20000 + 1]);
    EXPECT_EQ(converter.Available(), 0);
}

// The resampler keeps its phase from one put to the next: however the input is cut, the output
// holds frames x out rate / in rate frames (within one), and the same ones (a frame lost or
// repeated would shift the tone by some 80 steps; rounding differs by a step or two).
TEST(AudioConverter, ManySmallPutsLoseNoFramesAtAnyRate)
{
    struct cCase {
        int channels, rate;
    };
    for (const cCase c : {cCase{2, 48000}, cCase{1, 32000}, cCase{2, 32000}, cCase{2, 22050}, cCase{6, 44100},
                          cCase{1, 8000}, cCase{2, 96000}}) {
        const int frames = 3 * c.rate + 17;
        const double expected = frames * 44100.0 / c.rate;
        std::vector<int16_t> whole;
        for (int chunk : {frames, 1024, 128, 7}) {
            cAudioConverter converter;
            ASSERT_TRUE(converter.Open(c.channels, c.rate, 2, 44100));
            const std::vector<int16_t> out = Convert(converter, c.channels, frames, chunk);
            EXPECT_EQ(out.size() % 2, 0u);
            EXPECT_NEAR(static_cast<double>(out.size() / 2), expected, 1.0) << c.rate << " Hz in " << chunk;
            if (chunk == frames) {
                whole = out;
                continue;
            }
            ASSERT_EQ(out.size(), whole.size()) << c.rate << " Hz in " << chunk;
            int worst = 0;
            for (size_t i = 0; i < out.size(); ++i)
                worst = std::max(worst, std::abs(out[i] - whole[i]));
            EXPECT_LE(worst, 3) << c.rate << " Hz in " << chunk;
        }
    }
}
