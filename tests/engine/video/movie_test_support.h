#pragma once
// Shared pieces of the movie tests: test movies muxed in code (VP8 frames whose luma tells the
// frame number, Vorbis tones), movie resources over memory, reading the frame a texture shows,
// and the fixtures: a bare device for the container, decoding and audio tests, the graphics
// device with a unit-square model for the video texture's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/resources/resource_manager.h"
#include "engine/video/movie_job_queue.h"
#include "engine/video/movie_types.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_resource.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/log_capture.h"
#include "tests/support/sound_loopback.h"
#include "tests/support/webm_builders.h"

namespace movie_test {

constexpr unsigned kWidth = 64;
constexpr unsigned kHeight = 48;

// Frame k of the test pictures has luma 20 + 7k (and neutral chroma).
inline int FrameLuma(int k)
{
    return 20 + 7 * k;
}

// The grey a luma turns into on the RGB route.
inline int GreyOfLuma(int luma)
{
    return std::clamp((298 * (luma - 16)) >> 8, 0, 255);
}

// Encoded once per process and size: `count` frames of luma FrameLuma(k) (or `luma` for all).
inline const std::vector<webm_builder::cCodedFrame>& LumaFrames(unsigned width, unsigned height, int count,
                                                                int keyEvery = 0, int luma = -1)
{
    static std::map<std::vector<int>, std::vector<webm_builder::cCodedFrame>> cache;
    const std::vector<int> key = {int(width), int(height), count, keyEvery, luma};
    auto it = cache.find(key);
    if (it == cache.end()) {
        webm_builder::cVp8Options options;
        options.keyEvery = keyEvery;
        const auto fill = webm_builder::FlatPictures([luma](int k) { return luma >= 0 ? luma : FrameLuma(k); });
        it = cache.emplace(key, webm_builder::EncodeVp8(width, height, count, fill, options)).first;
    }
    return it->second;
}

inline const webm_builder::cVorbisCoded& ToneCoded(int channels, int rate, double seconds)
{
    static std::map<std::vector<double>, webm_builder::cVorbisCoded> cache;
    const std::vector<double> key = {double(channels), double(rate), seconds};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, webm_builder::EncodeVorbis(webm_builder::Tone(seconds, channels, rate), channels, rate))
                 .first;
    return it->second;
}

inline webm_builder::cTrack VideoTrack(int count = 10, int keyEvery = 0, unsigned width = kWidth,
                                       unsigned height = kHeight, int luma = -1)
{
    return webm_builder::VideoTrack(LumaFrames(width, height, count, keyEvery, luma), width, height, 10.0);
}

inline webm_builder::cTrack AudioTrack(int channels = 1, int rate = 22050, double seconds = 1.0)
{
    return webm_builder::AudioTrack(ToneCoded(channels, rate, seconds), channels, rate);
}

inline std::string Movie(const std::vector<webm_builder::cTrack>& tracks)
{
    webm_builder::cMovie movie;
    movie.tracks = tracks;
    return webm_builder::Mux(movie);
}

// VP8 64 x 48, 10 frames at 10 fps; Vorbis mono 22050 Hz, 1 s.
inline std::string AvMovie()
{
    return Movie({VideoTrack(), AudioTrack()});
}

inline std::string VideoMovie(int count = 10, int keyEvery = 0)
{
    return Movie({VideoTrack(count, keyEvery)});
}

inline cMemoryStream* MemoryOf(const std::string& bytes)
{
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

// One texel of level 0 (A8R8G8B8), read through a lock.
inline uint32_t Texel(cDirectXTexture& texture, uint32_t x, uint32_t y)
{
    const cLockedTexture locked = texture.Lock();
    if (locked.bits == nullptr)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, locked.bits + y * locked.pitch + x * 4, 4);
    texture.Unlock();
    return value;
}

// The frame whose grey the centre texel shows (within 3 steps of its grey), or -1.
inline int ShownFrame(cDirectXTexture& texture, int frames = 30)
{
    const uint32_t texel = Texel(texture, kWidth / 2, kHeight / 2);
    const int grey = static_cast<int>((texel >> 8) & 0xFF);
    for (int k = 0; k < frames; ++k)
        if (std::abs(GreyOfLuma(FrameLuma(k)) - grey) <= 3)
            return k;
    return -1;
}

} // namespace movie_test

// Movies registered over memory, the loopback sound device and the movie types; every test runs
// in a process of its own, and the singletons go at its end.
class cMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!UseGraphics())
            m_device = std::make_unique<cBareGpuDevice>();
        RegisterMovieTypes("movie_shader", 0, UseWorker());
    }

    // The services first: channels hold the movies and read their data.
    void TearDown() override
    {
        m_target.SetTexture(nullptr);
        m_texture.reset();
        SingletoneBase::DestroyAll();
        m_movies.clear();
        m_device.reset();
    }

    virtual bool UseWorker() const { return false; }
    // The graphics device of a derived fixture in place of the bare one.
    virtual bool UseGraphics() const { return false; }

    // A "webm" resource over the bytes, registered under the name (not loaded).
    cWebmResource* AddMovie(const std::string& name, const std::string& bytes)
    {
        auto movie = std::make_unique<cWebmResource>(
            name, cResourceLocation(cSharedRef<cStream>(movie_test::MemoryOf(bytes)), "", "", false));
        movie->Register();
        m_movies.push_back(std::move(movie));
        return m_movies.back().get();
    }

    // A 64 x 48 movie texture with its upload target.
    void MakeTarget(uint32_t width = movie_test::kWidth, uint32_t height = movie_test::kHeight)
    {
        m_texture = CreateMovieTexture(width, height, false);
        m_target.SetTexture(m_texture.get());
    }

    cLogCapture m_log;
    cLoopbackSound m_sound;
    std::unique_ptr<cBareGpuDevice> m_device;
    std::vector<std::unique_ptr<cWebmResource>> m_movies;
    std::unique_ptr<cDirectXTexture> m_texture;
    cTextureUploadTarget m_target;
};

class cMovieWorkerTest : public cMovieTest {
protected:
    bool UseWorker() const override { return true; }
};
