#pragma once
// WebM movies built in code for the movie tests, fuzz seeds and benchmarks: the content tools'
// muxer and encoders (tools/media/webm_muxer.h), and the odd blocks and pictures only tests want.
// An includer links curio_tools_media.

#include <vpx/vpx_image.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sound_builders.h"
#include "tools/media/webm_muxer.h"

namespace webm_builder {

// An element whose size field says `declared` whatever the body holds.
inline std::string ElementDeclaring(uint32_t id, uint64_t declared, const std::string& body)
{
    return Id(id) + Size(declared) + body;
}

inline std::string SimpleBlock(uint64_t track, int16_t timecode, bool key, const std::string& frame)
{
    return Element(kSimpleBlock, BlockHeader(track, timecode, key ? 0x80 : 0x00) + frame);
}

// A BlockGroup: one Block and a ReferenceBlock for each reference (none means a key frame).
inline std::string BlockGroup(uint64_t track, int16_t timecode, const std::string& frame,
                              const std::vector<int64_t>& references)
{
    std::vector<std::string> children = {Element(kBlock, BlockHeader(track, timecode, 0) + frame)};
    for (int64_t reference : references)
        children.push_back(Int(kReferenceBlock, reference));
    return Master(kBlockGroup, children);
}

// Every sample of picture k's planes: luma, then both chroma planes.
inline tPictureFill FlatPictures(const std::function<int(int)>& luma, int u = 128, int v = 128)
{
    return [luma, u, v](int k, vpx_image_t& picture) {
        const int values[3] = {luma(k), u, v};
        for (int plane = 0; plane < 3; ++plane) {
            const unsigned rows = plane == 0 ? picture.d_h : (picture.d_h + 1) / 2;
            const unsigned columns = plane == 0 ? picture.d_w : (picture.d_w + 1) / 2;
            for (unsigned y = 0; y < rows; ++y)
                std::memset(picture.planes[plane] + y * picture.stride[plane], values[plane], columns);
        }
    };
}

// seconds x rate frames of a sine per channel (channel c at 220 (c + 1) Hz), amplitude 0.5.
inline std::vector<float> Tone(double seconds, int channels, int rate)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] =
                0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * (c + 1) * static_cast<double>(i) / rate));
    return samples;
}

} // namespace webm_builder
