#pragma once
// WebM movies built in code for the movie tests, fuzz seeds and benchmarks: EBML elements from
// the Matroska element tables (ids, variable-length sizes, big-endian values), VP8 frames from
// libvpx's encoder and Vorbis packets from libvorbisenc, muxed into a Segment with Info, Tracks
// and Clusters. Header-only; an includer that encodes links vpx and vorbisenc.

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sound_builders.h"

namespace webm_builder {

// Element ids, their own big-endian encoding (the length marker included).
enum : uint32_t {
    kEbml = 0x1A45DFA3,
    kEbmlVersion = 0x4286,
    kEbmlReadVersion = 0x42F7,
    kEbmlMaxIdLength = 0x42F2,
    kEbmlMaxSizeLength = 0x42F3,
    kDocType = 0x4282,
    kDocTypeVersion = 0x4287,
    kDocTypeReadVersion = 0x4285,
    kVoid = 0xEC,
    kSegment = 0x18538067,
    kInfo = 0x1549A966,
    kTimecodeScale = 0x2AD7B1,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackUid = 0x73C5,
    kTrackType = 0x83,
    kCodecId = 0x86,
    kCodecPrivate = 0x63A2,
    kDefaultDuration = 0x23E383,
    kVideo = 0xE0,
    kPixelWidth = 0xB0,
    kPixelHeight = 0xBA,
    kFrameRate = 0x2383E3,
    kAudio = 0xE1,
    kSamplingFrequency = 0xB5,
    kChannels = 0x9F,
    kCluster = 0x1F43B675,
    kTimecode = 0xE7,
    kSimpleBlock = 0xA3,
    kBlockGroup = 0xA0,
    kBlock = 0xA1,
    kReferenceBlock = 0xFB,
};

// The size field that means "unknown" (eight bytes, all value bits set).
inline constexpr uint64_t kUnknownSize = 0x00FFFFFFFFFFFFFFull;

inline std::string Id(uint32_t id)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0 || !out.empty())
            out.push_back(static_cast<char>(id >> shift));
    return out;
}

// Variable-length size: the shortest form whose value bits are not all set (all set means
// unknown), or `length` bytes when given.
inline std::string Size(uint64_t size, int length = 0)
{
    if (size == kUnknownSize)
        length = 8;
    if (length == 0) {
        length = 1;
        while (length < 8 && size >= (1ull << (7 * length)) - 1)
            ++length;
    }
    std::string out;
    const uint64_t marked = size | (1ull << (7 * length));
    for (int i = length - 1; i >= 0; --i)
        out.push_back(static_cast<char>(marked >> (8 * i)));
    return out;
}

inline std::string Element(uint32_t id, const std::string& body)
{
    return Id(id) + Size(body.size()) + body;
}

// An element whose size field says `declared` whatever the body holds.
inline std::string ElementDeclaring(uint32_t id, uint64_t declared, const std::string& body)
{
    return Id(id) + Size(declared) + body;
}

inline std::string Master(uint32_t id, const std::vector<std::string>& children)
{
    std::string body;
    for (const std::string& child : children)
        body += child;
    return Element(id, body);
}

inline std::string Uint(uint32_t id, uint64_t value)
{
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        if ((value >> shift) != 0 || !body.empty() || shift == 0)
            body.push_back(static_cast<char>(value >> shift));
    return Element(id, body);
}

inline std::string Int(uint32_t id, int64_t value)
{
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>(static_cast<uint64_t>(value) >> shift));
    return Element(id, body);
}

inline std::string Float(uint32_t id, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>(bits >> shift));
    return Element(id, body);
}

inline std::string Text(uint32_t id, const std::string& value)
{
    return Element(id, value);
}

inline std::string EbmlHeader(const std::string& docType = "webm")
{
    return Master(kEbml, {Uint(kEbmlVersion, 1), Uint(kEbmlReadVersion, 1), Uint(kEbmlMaxIdLength, 4),
                          Uint(kEbmlMaxSizeLength, 8), Text(kDocType, docType), Uint(kDocTypeVersion, 2),
                          Uint(kDocTypeReadVersion, 2)});
}

// Block header: track number (variable length), signed 16-bit timecode, flags.
inline std::string BlockHeader(uint64_t track, int16_t timecode, uint8_t flags)
{
    std::string out = Size(track);
    out.push_back(static_cast<char>(static_cast<uint16_t>(timecode) >> 8));
    out.push_back(static_cast<char>(timecode & 0xFF));
    out.push_back(static_cast<char>(flags));
    return out;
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

// Xiph lacing of the Vorbis header packets: count - 1, the sizes of all but the last as runs
// of 255 ended by a smaller byte, then the packets back to back.
inline std::string XiphLace(const std::vector<std::string>& packets)
{
    std::string out(1, static_cast<char>(packets.size() - 1));
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
        size_t size = packets[i].size();
        for (; size >= 255; size -= 255)
            out.push_back(static_cast<char>(0xFF));
        out.push_back(static_cast<char>(size));
    }
    for (const std::string& packet : packets)
        out += packet;
    return out;
}

// ---- encoders ------------------------------------------------------------------------------

struct cCodedFrame {
    std::string bytes;
    bool key = false;
};

// Fills the planes of picture k.
using tPictureFill = std::function<void(int k, vpx_image_t& picture)>;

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

struct cVp8Options {
    int fps = 10;
    // 0: only the first frame is a key frame; n: every n-th one.
    int keyEvery = 0;
    // 0: near-lossless quantisers for flat test pictures; otherwise the target in kbit/s.
    unsigned bitrate = 0;
    bool realtime = false;
};

// `count` VP8 frames of width x height; empty when the encoder refuses the settings.
inline std::vector<cCodedFrame> EncodeVp8(unsigned width, unsigned height, int count, const tPictureFill& fill,
                                          const cVp8Options& options = {})
{
    std::vector<cCodedFrame> frames;
    vpx_codec_enc_cfg_t config;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
        return frames;
    config.g_w = width;
    config.g_h = height;
    config.g_timebase = {1, options.fps};
    config.g_lag_in_frames = 0;
    config.g_threads = 1;
    config.g_error_resilient = 0;
    config.kf_mode = VPX_KF_DISABLED;
    if (options.bitrate == 0) {
        config.rc_end_usage = VPX_CBR;
        config.rc_target_bitrate = 4000;
        config.rc_min_quantizer = 0;
        config.rc_max_quantizer = 4;
    } else {
        config.rc_end_usage = VPX_CBR;
        config.rc_target_bitrate = options.bitrate;
    }
    vpx_codec_ctx_t codec;
    if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
        return frames;
    if (options.realtime)
        vpx_codec_control(&codec, VP8E_SET_CPUUSED, 8);
    vpx_image_t picture;
    vpx_img_alloc(&picture, VPX_IMG_FMT_I420, width, height, 16);
    const unsigned long deadline = options.realtime ? VPX_DL_REALTIME : VPX_DL_GOOD_QUALITY;
    auto drain = [&] {
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iter)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            cCodedFrame frame;
            frame.bytes.assign(static_cast<const char*>(packet->data.frame.buf), packet->data.frame.sz);
            frame.key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
            frames.push_back(std::move(frame));
        }
    };
    for (int k = 0; k < count; ++k) {
        fill(k, picture);
        const bool key = k == 0 || (options.keyEvery > 0 && k % options.keyEvery == 0);
        vpx_codec_encode(&codec, &picture, k, 1, key ? VPX_EFLAG_FORCE_KF : 0, deadline);
        drain();
    }
    vpx_codec_encode(&codec, nullptr, count, 1, 0, deadline);
    drain();
    vpx_img_free(&picture);
    vpx_codec_destroy(&codec);
    return frames;
}

struct cVorbisCoded {
    std::vector<std::string> headers; // identification, comment, setup
    std::vector<std::string> packets; // audio packets in order
    std::vector<int64_t> granules;    // each audio packet's granule position (-1 when unknown)
};

// Interleaved float samples -1..1 through libvorbisenc (variable bit rate at `quality`).
inline cVorbisCoded EncodeVorbis(const std::vector<float>& samples, int channels, int rate, float quality = 0.2f)
{
    cVorbisCoded out;
    const auto bytes = [](const ogg_packet& p) {
        return std::string(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
    };
    sound_builder::EncodeVorbisPackets(
        samples.size() / static_cast<size_t>(channels), channels, rate, quality,
        [&](size_t frame, int c) { return samples[frame * channels + c]; },
        [&](ogg_packet& header) { out.headers.push_back(bytes(header)); },
        [&](ogg_packet& packet) {
            out.packets.push_back(bytes(packet));
            out.granules.push_back(packet.granulepos);
        });
    return out;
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

// ---- the muxer -----------------------------------------------------------------------------

struct cTrackBlock {
    int64_t timeNs = 0;
    std::vector<std::string> frames; // one, or several laced ones
    bool key = true;
};

struct cTrack {
    uint64_t number = 1;
    uint64_t type = 1; // 1 video, 2 audio
    std::string codecId = "V_VP8";
    std::optional<std::string> codecPrivate;
    unsigned width = 0, height = 0;
    std::optional<double> frameRate;
    // Nanoseconds per frame, in the TrackEntry.
    std::optional<uint64_t> defaultDuration;
    double samplingFrequency = 0;
    uint64_t channels = 0;
    std::vector<cTrackBlock> blocks;
    // Blocks as BlockGroups (a key block has no ReferenceBlock) instead of SimpleBlocks.
    bool blockGroups = false;
};

struct cMovie {
    std::vector<cTrack> tracks;
    uint64_t timecodeScale = 1000000;
    bool tracksElement = true;
    // Blocks of one second of time share a Cluster.
    int64_t clusterNs = 1000000000;
};

inline std::string TrackEntry(const cTrack& track)
{
    std::vector<std::string> children = {Uint(kTrackNumber, track.number), Uint(kTrackUid, track.number),
                                         Uint(kTrackType, track.type), Text(kCodecId, track.codecId)};
    if (track.codecPrivate)
        children.push_back(Element(kCodecPrivate, *track.codecPrivate));
    if (track.defaultDuration)
        children.push_back(Uint(kDefaultDuration, *track.defaultDuration));
    if (track.type == 1) {
        std::vector<std::string> video = {Uint(kPixelWidth, track.width), Uint(kPixelHeight, track.height)};
        if (track.frameRate)
            video.push_back(Float(kFrameRate, *track.frameRate));
        children.push_back(Master(kVideo, video));
    } else if (track.type == 2) {
        children.push_back(
            Master(kAudio, {Float(kSamplingFrequency, track.samplingFrequency), Uint(kChannels, track.channels)}));
    }
    return Master(kTrackEntry, children);
}

// Block bodies of several frames use Xiph lacing.
inline std::string BlockFrames(const cTrackBlock& block, uint8_t& lacingFlags)
{
    if (block.frames.size() == 1) {
        lacingFlags = 0;
        return block.frames[0];
    }
    lacingFlags = 0x02;
    std::string laced = XiphLace(block.frames);
    return laced;
}

inline std::string BlockElement(const cTrack& track, const cTrackBlock& block, int16_t timecode)
{
    uint8_t lacing = 0;
    const std::string frames = BlockFrames(block, lacing);
    if (!track.blockGroups)
        return Element(kSimpleBlock, BlockHeader(track.number, timecode, (block.key ? 0x80 : 0x00) | lacing) + frames);
    std::vector<std::string> children = {Element(kBlock, BlockHeader(track.number, timecode, lacing) + frames)};
    if (!block.key)
        children.push_back(Int(kReferenceBlock, -1));
    return Master(kBlockGroup, children);
}

// The EBML header and one Segment: Info, Tracks, then Clusters in time order.
inline std::string Mux(const cMovie& movie)
{
    std::string segment = Master(kInfo, {Uint(kTimecodeScale, movie.timecodeScale)});
    if (movie.tracksElement) {
        std::vector<std::string> entries;
        for (const cTrack& track : movie.tracks)
            entries.push_back(TrackEntry(track));
        segment += Master(kTracks, entries);
    }
    struct cPlaced {
        int64_t ticks;
        size_t track, block;
    };
    std::vector<cPlaced> placed;
    for (size_t t = 0; t < movie.tracks.size(); ++t)
        for (size_t b = 0; b < movie.tracks[t].blocks.size(); ++b)
            placed.push_back({movie.tracks[t].blocks[b].timeNs / static_cast<int64_t>(movie.timecodeScale), t, b});
    std::stable_sort(placed.begin(), placed.end(), [](const cPlaced& a, const cPlaced& b) { return a.ticks < b.ticks; });
    const int64_t clusterTicks = std::max<int64_t>(1, movie.clusterNs / static_cast<int64_t>(movie.timecodeScale));
    std::map<int64_t, std::string> clusters;
    for (const cPlaced& p : placed) {
        const int64_t start = p.ticks >= 0 ? p.ticks - p.ticks % clusterTicks : 0;
        std::string& body = clusters[start];
        const cTrack& track = movie.tracks[p.track];
        body += BlockElement(track, track.blocks[p.block], static_cast<int16_t>(p.ticks - start));
    }
    for (const auto& [start, body] : clusters)
        segment += Element(kCluster, Uint(kTimecode, static_cast<uint64_t>(start)) + body);
    return EbmlHeader() + Element(kSegment, segment);
}

// A VP8 track of the frames at `fps` (block k at k / fps seconds).
inline cTrack VideoTrack(const std::vector<cCodedFrame>& frames, unsigned width, unsigned height, double fps,
                         uint64_t number = 1)
{
    cTrack track;
    track.number = number;
    track.width = width;
    track.height = height;
    track.frameRate = fps;
    for (size_t k = 0; k < frames.size(); ++k)
        track.blocks.push_back({static_cast<int64_t>(std::llround(k * 1e9 / fps)), {frames[k].bytes}, frames[k].key});
    return track;
}

// A Vorbis track of the packets, each block at its granule's time (the previous one for the
// first packets).
inline cTrack AudioTrack(const cVorbisCoded& coded, int channels, int rate, uint64_t number = 2)
{
    cTrack track;
    track.number = number;
    track.type = 2;
    track.codecId = "A_VORBIS";
    track.codecPrivate = XiphLace(coded.headers);
    track.samplingFrequency = rate;
    track.channels = static_cast<uint64_t>(channels);
    int64_t granule = 0;
    for (size_t i = 0; i < coded.packets.size(); ++i) {
        track.blocks.push_back({static_cast<int64_t>(granule * 1e9 / rate), {coded.packets[i]}, true});
        if (coded.granules[i] > granule)
            granule = coded.granules[i];
    }
    return track;
}

} // namespace webm_builder
