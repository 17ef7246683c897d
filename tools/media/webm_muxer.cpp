/*
 * Encodes pictures and sound and writes them as a WebM file built from nested strings. Small
 * writers turn an id and a value into an element, and since an element stores its body's size
 * first, children are finished before their parent. EncodeVp8 and EncodeVorbis yield coded frames,
 * VideoTrack and AudioTrack give them times in nanoseconds, and Mux converts those to ticks,
 * merges the tracks by time and groups the blocks into clusters.
 */
#include "tools/media/webm_muxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "tools/media/sound_encoding.h"

namespace webm_builder {

// Ids already carry their own length marker, so only leading zero bytes are dropped: 0x4286
// becomes 42 86.
std::string Id(uint32_t id)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0 || !out.empty())
            out.push_back(static_cast<char>(id >> shift));
    return out;
}

std::string Size(uint64_t size, int length)
{
    if (size == kUnknownSize)
        length = 8;
    if (length == 0) {
        length = 1;
        // All value bits set is reserved for an unknown size, hence the - 1: 126 is the byte FE,
        // but 127 needs two, 40 7F.
        while (length < 8 && size >= (1ull << (7 * length)) - 1)
            ++length;
    }
    std::string out;
    const uint64_t marked = size | (1ull << (7 * length));
    for (int i = length - 1; i >= 0; --i)
        out.push_back(static_cast<char>(marked >> (8 * i)));
    return out;
}

std::string Element(uint32_t id, const std::string& body)
{
    return Id(id) + Size(body.size()) + body;
}

std::string Master(uint32_t id, const std::vector<std::string>& children)
{
    std::string body;
    for (const std::string& child : children)
        body += child;
    return Element(id, body);
}

// Big-endian without leading zero bytes: 256 gives 01 00. Zero still gets one byte.
std::string Uint(uint32_t id, uint64_t value)
{
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        if ((value >> shift) != 0 || !body.empty() || shift == 0)
            body.push_back(static_cast<char>(value >> shift));
    return Element(id, body);
}

// Always eight bytes, so the sign needs no care: -1 is eight FF bytes.
std::string Int(uint32_t id, int64_t value)
{
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>(static_cast<uint64_t>(value) >> shift));
    return Element(id, body);
}

std::string Float(uint32_t id, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>(bits >> shift));
    return Element(id, body);
}

std::string Text(uint32_t id, const std::string& value)
{
    return Element(id, value);
}

std::string EbmlHeader(const std::string& docType)
{
    return Master(kEbml, {Uint(kEbmlVersion, 1), Uint(kEbmlReadVersion, 1), Uint(kEbmlMaxIdLength, 4),
                          Uint(kEbmlMaxSizeLength, 8), Text(kDocType, docType), Uint(kDocTypeVersion, 2),
                          Uint(kDocTypeReadVersion, 2)});
}

// The track number is coded like a size, so track 1 is the byte 81. The timecode is signed and
// big-endian, relative to the enclosing cluster: -2 becomes FF FE.
std::string BlockHeader(uint64_t track, int16_t timecode, uint8_t flags)
{
    std::string out = Size(track);
    out.push_back(static_cast<char>(static_cast<uint16_t>(timecode) >> 8));
    out.push_back(static_cast<char>(timecode & 0xFF));
    out.push_back(static_cast<char>(flags));
    return out;
}

// Stores the packet count minus one, then every size except the last, which a reader gets from
// what remains. Each size is a run of FF bytes closed by a smaller one: 600 is FF FF 5A and 255 is
// FF 00. The count byte limits this to 1 to 256 packets.
std::string XiphLace(const std::vector<std::string>& packets)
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

std::vector<cCodedFrame> EncodeVp8(unsigned width, unsigned height, int count, const tPictureFill& fill,
                                          const cVp8Options& options)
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
    // The encoder places no key frames by its own choice; the force flag below decides them.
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
            // The buffer belongs to the codec and lasts only until the next encode call, so the
            // bytes are copied.
            frame.bytes.assign(static_cast<const char*>(packet->data.frame.buf), packet->data.frame.sz);
            frame.key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
            frames.push_back(std::move(frame));
        }
    };
    for (int k = 0; k < count; ++k) {
        fill(k, picture);
        // A keyEvery of 10 forces frames 0, 10, 20 and so on; 0 forces only the first.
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

cVorbisCoded EncodeVorbis(const std::vector<float>& samples, int channels, int rate, float quality)
{
    cVorbisCoded out;
    const auto bytes = [](const ogg_packet& p) {
        return std::string(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
    };
    // A refusal leaves all three vectors empty, since no callback runs. Otherwise granules[i]
    // belongs to packets[i], which AudioTrack relies on.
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

std::string TrackEntry(const cTrack& track)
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

std::string BlockFrames(const cTrackBlock& block, uint8_t& lacingFlags)
{
    if (block.frames.size() == 1) {
        lacingFlags = 0;
        return block.frames[0];
    }
    lacingFlags = 0x02;
    std::string laced = XiphLace(block.frames);
    return laced;
}

std::string BlockElement(const cTrack& track, const cTrackBlock& block, int16_t timecode)
{
    uint8_t lacing = 0;
    const std::string frames = BlockFrames(block, lacing);
    if (!track.blockGroups)
        return Element(kSimpleBlock, BlockHeader(track.number, timecode, (block.key ? 0x80 : 0x00) | lacing) + frames);
    // A plain Block has no key flag; the presence of a ReferenceBlock marks the frame as dependent
    // on another.
    std::vector<std::string> children = {Element(kBlock, BlockHeader(track.number, timecode, lacing) + frames)};
    if (!block.key)
        children.push_back(Int(kReferenceBlock, -1));
    return Master(kBlockGroup, children);
}

std::string Mux(const cMovie& movie)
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
    // Division drops the fraction: with a scale of 1000000, 33333333 ns becomes tick 33.
    for (size_t t = 0; t < movie.tracks.size(); ++t)
        for (size_t b = 0; b < movie.tracks[t].blocks.size(); ++b)
            placed.push_back({movie.tracks[t].blocks[b].timeNs / static_cast<int64_t>(movie.timecodeScale), t, b});
    // Stability matters: blocks with the same tick keep track order, and a track's own blocks keep
    // their coding order.
    std::stable_sort(placed.begin(), placed.end(), [](const cPlaced& a, const cPlaced& b) { return a.ticks < b.ticks; });
    // At least 1, or the remainder below would divide by zero when clusterNs is shorter than one
    // tick.
    const int64_t clusterTicks = std::max<int64_t>(1, movie.clusterNs / static_cast<int64_t>(movie.timecodeScale));
    std::map<int64_t, std::string> clusters;
    for (const cPlaced& p : placed) {
        // With 1000-tick clusters, tick 2345 goes to cluster 2000 at offset 345. Negative ticks go
        // to cluster 0 with a negative offset. Offsets are stored in 16 signed bits, so a cluster
        // may span at most 32768 ticks.
        const int64_t start = p.ticks >= 0 ? p.ticks - p.ticks % clusterTicks : 0;
        std::string& body = clusters[start];
        const cTrack& track = movie.tracks[p.track];
        body += BlockElement(track, track.blocks[p.block], static_cast<int16_t>(p.ticks - start));
    }
    // The map iterates in order of start time, and the timecode precedes the blocks that are
    // relative to it.
    for (const auto& [start, body] : clusters)
        segment += Element(kCluster, Uint(kTimecode, static_cast<uint64_t>(start)) + body);
    return EbmlHeader() + Element(kSegment, segment);
}

cTrack VideoTrack(const std::vector<cCodedFrame>& frames, unsigned width, unsigned height, double fps,
                         uint64_t number)
{
    cTrack track;
    track.number = number;
    track.width = width;
    track.height = height;
    track.frameRate = fps;
    // Each time is computed from k, not by adding rounded steps, so errors do not build up: at 30
    // fps frame 1 is at 33333333 ns and frame 3 at exactly 100000000.
    for (size_t k = 0; k < frames.size(); ++k)
        track.blocks.push_back({static_cast<int64_t>(std::llround(k * 1e9 / fps)), {frames[k].bytes}, frames[k].key});
    return track;
}

cTrack AudioTrack(const cVorbisCoded& coded, int channels, int rate, uint64_t number)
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
        // A granule counts the frames complete at a packet's end, so a block starts at the
        // previous one: at 48000 Hz, granules 0, 576 and 1600 give times 0, 0 and 12 ms.
        track.blocks.push_back({static_cast<int64_t>(granule * 1e9 / rate), {coded.packets[i]}, true});
        if (coded.granules[i] > granule)
            granule = coded.granules[i];
    }
    return track;
}

} // namespace webm_builder
