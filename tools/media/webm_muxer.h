#pragma once
// WebM movies written from the Matroska element tables (ids, variable-length sizes, big-endian
// values), with VP8 frames from libvpx's encoder and Vorbis packets from libvorbisenc, muxed into
// a Segment with Info, Tracks and Clusters. The movie maker writes the demo's movie with these;
// the movie tests, fuzz seeds and benchmarks build their movies with them too.

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

std::string Id(uint32_t id);
// Variable-length size: the shortest form whose value bits are not all set (all set means
// unknown), or `length` bytes when given.
std::string Size(uint64_t size, int length = 0);
std::string Element(uint32_t id, const std::string& body);
std::string Master(uint32_t id, const std::vector<std::string>& children);
std::string Uint(uint32_t id, uint64_t value);
std::string Int(uint32_t id, int64_t value);
std::string Float(uint32_t id, double value);
std::string Text(uint32_t id, const std::string& value);
std::string EbmlHeader(const std::string& docType = "webm");
// Block header: track number (variable length), signed 16-bit timecode, flags.
std::string BlockHeader(uint64_t track, int16_t timecode, uint8_t flags);
// Xiph lacing of the Vorbis header packets: count - 1, the sizes of all but the last as runs
// of 255 ended by a smaller byte, then the packets back to back.
std::string XiphLace(const std::vector<std::string>& packets);
// ---- encoders ------------------------------------------------------------------------------

struct cCodedFrame {
    std::string bytes;
    bool key = false;
};

// Fills the planes of picture k.
using tPictureFill = std::function<void(int k, vpx_image_t& picture)>;

struct cVp8Options {
    int fps = 10;
    // 0: only the first frame is a key frame; n: every n-th one.
    int keyEvery = 0;
    // 0: near-lossless quantisers for flat test pictures; otherwise the target in kbit/s.
    unsigned bitrate = 0;
    bool realtime = false;
};

// `count` VP8 frames of width x height; empty when the encoder refuses the settings.
std::vector<cCodedFrame> EncodeVp8(unsigned width, unsigned height, int count, const tPictureFill& fill,
                                   const cVp8Options& options = {});

struct cVorbisCoded {
    std::vector<std::string> headers; // identification, comment, setup
    std::vector<std::string> packets; // audio packets in order
    std::vector<int64_t> granules;    // each audio packet's granule position (-1 when unknown)
};

// Interleaved float samples -1..1 through libvorbisenc (variable bit rate at `quality`).
cVorbisCoded EncodeVorbis(const std::vector<float>& samples, int channels, int rate, float quality = 0.2f);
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

std::string TrackEntry(const cTrack& track);
// Block bodies of several frames use Xiph lacing.
std::string BlockFrames(const cTrackBlock& block, uint8_t& lacingFlags);
std::string BlockElement(const cTrack& track, const cTrackBlock& block, int16_t timecode);
// The EBML header and one Segment: Info, Tracks, then Clusters in time order.
std::string Mux(const cMovie& movie);
// A VP8 track of the frames at `fps` (block k at k / fps seconds).
cTrack VideoTrack(const std::vector<cCodedFrame>& frames, unsigned width, unsigned height, double fps,
                         uint64_t number = 1);
// A Vorbis track of the packets, each block at its granule's time (the previous one for the
// first packets).
cTrack AudioTrack(const cVorbisCoded& coded, int channels, int rate, uint64_t number = 2);

} // namespace webm_builder
