/*
 * Turns a WebM container into an index of tracks, blocks and frame positions, and later reads
 * single frames through it. WebmSegment::Open feeds the libwebm parser from a stream wrapped
 * twice, by WebmMemoryReader for bounds and seeking and by cParserReader for a forward position,
 * while cWebmIndexBuilder collects what the parser reports. The index holds positions and no frame
 * data, so ReadFrame needs a reader over the same stream. Open and ReadFrame hold cMovieDataLock
 * while they use the stream, since a seek and the read after it must not be split by another user.
 */
#include "engine/video/webm_segment.h"

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/resources/resource_manager.h"

// The mutex is recursive, so a thread that already holds the resource manager's lock can open a
// movie without blocking itself. With no manager m_lock stays empty and nothing is locked.
cMovieDataLock::cMovieDataLock()
{
    if (cResourceManager* manager = cResourceManager::GetInstance())
        m_lock = std::unique_lock<std::recursive_mutex>(manager->GetLock());
}

// ---- WebmMemoryReader --------------------------------------------------------------------

int WebmMemoryReader::Read(int64_t position, int64_t length, uint8_t* buffer)
{
    if (m_stream == nullptr || position < 0 || length < 0)
        return -1;
    const int64_t size = m_stream->GetSize();
    // Tested before the zero length, so even an empty read fails at or past the end.
    if (position >= size)
        return -1;
    if (length == 0)
        return 0;
    // Engine streams seek by 32-bit signed offsets.
    if (position > std::numeric_limits<int32_t>::max() || length > size - position)
        return -1;
    // The checks above keep the position within 31 bits, so the cast does not change it. A seek
    // that lands elsewhere or a short read is a failure: 0 means that the full length arrived.
    if (m_stream->Seek(static_cast<int32_t>(position), 0) != static_cast<uint32_t>(position))
        return -1;
    return m_stream->Read(buffer, static_cast<uint32_t>(length)) == static_cast<uint32_t>(length) ? 0 : -1;
}

int WebmMemoryReader::Length(int64_t* total, int64_t* available)
{
    if (m_stream == nullptr)
        return -1;
    // All the data is at hand from the start, so total and available are the same number.
    const int64_t size = m_stream->GetSize();
    if (total != nullptr)
        *total = size;
    if (available != nullptr)
        *available = size;
    return 0;
}

namespace {

// The parser's reader: a position walked forward over the memory reader.
class cParserReader : public webm::Reader {
public:
    cParserReader(WebmMemoryReader& reader, uint64_t size)
        : m_reader(reader)
        , m_size(size)
    {
    }

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override
    {
        *done = 0;
        // The inner min keeps the subtraction from wrapping if the position were past the end.
        // With 10 bytes left and a count of 16, take is 10 and the result kOkPartial; with none
        // left it is kEndOfFile.
        const uint64_t take = std::min<uint64_t>(count, m_size - std::min(m_position, m_size));
        if (take == 0 || m_reader.Read(static_cast<int64_t>(m_position), static_cast<int64_t>(take), buffer) != 0)
            return webm::Status(webm::Status::kEndOfFile);
        // Moved only after a successful read, so after a failed one the position still agrees with
        // the 0 in done.
        m_position += take;
        *done = take;
        return webm::Status(take == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    webm::Status Skip(std::uint64_t count, std::uint64_t* done) override
    {
        *done = 0;
        const uint64_t take = std::min<uint64_t>(count, m_size - std::min(m_position, m_size));
        if (take == 0)
            return webm::Status(webm::Status::kEndOfFile);
        // Only the position moves, which lets the index be built without reading the frame bodies.
        m_position += take;
        *done = take;
        return webm::Status(take == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_position; }

private:
    // Borrowed from Open, where it outlives the parse.
    WebmMemoryReader& m_reader;
    uint64_t m_size;
    uint64_t m_position = 0;
};

// An element whose size runs past the data: the document lies or was cut.
constexpr int32_t kElementPastEnd = 1;

// Block time in nanoseconds: a cluster at 1000, a block at 40 and a scale of 1000000 give
// 1040000000, or 1.04 s. The block's part is signed and can put the time before the cluster's.
int64_t SaturatedTime(uint64_t cluster, int16_t block, uint64_t scale)
{
    // 64 mantissa bits hold every 64-bit operand exactly.
    const long double time = (static_cast<long double>(cluster) + block) * static_cast<long double>(scale);
    // Both limits lie just inside the 64-bit range of about 9.223e18, so the final cast never
    // meets a value it cannot hold.
    if (time >= 9.2e18L)
        return std::numeric_limits<int64_t>::max();
    if (time <= -9.2e18L)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(time);
}

} // namespace

// Builds the index from the parser's events. Frame bodies are skipped, not read.
class cWebmIndexBuilder : public webm::Callback {
public:
    cWebmIndexBuilder(WebmSegment& segment, uint64_t size)
        : m_segment(segment)
        , m_size(size)
    {
    }

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        // The first element settles whether the data starts with an EBML header. If it does not,
        // no Segment is ever counted or taken, and Open fails.
        if (!m_sawElement) {
            m_sawElement = true;
            m_headerFirst = metadata.id == webm::Id::kEbml;
        }
        // Seen before its size is checked: a cut Segment is one that did not load.
        if (metadata.id == webm::Id::kSegment && m_headerFirst)
            m_sawSegment = true;
        // An element of unknown size cannot be checked and passes. Otherwise the size is compared
        // with what is left, because adding it to the position could wrap: with 100 bytes of data
        // and a body at 40, a size of 70 exceeds 60 and ends the parse.
        if (metadata.size != webm::kUnknownElementSize && metadata.header_size != webm::kUnknownHeaderSize) {
            const uint64_t body = metadata.position + metadata.header_size;
            if (metadata.position > m_size || body > m_size || metadata.size > m_size - body)
                return webm::Status(kElementPastEnd);
        }
        // Set by the Tracks element itself, so one without any entries still satisfies Open.
        if (metadata.id == webm::Id::kTracks && m_inSegment)
            m_sawTracks = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata&, webm::Action* action) override
    {
        // The first Segment after the header is the movie; anything else is passed over.
        const bool take = m_headerFirst && !m_tookSegment;
        m_tookSegment = m_tookSegment || take;
        m_inSegment = take;
        *action = take ? webm::Action::kRead : webm::Action::kSkip;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentEnd(const webm::ElementMetadata&) override
    {
        m_inSegment = false;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        // The scale is applied as each block starts, so it affects only blocks that come after the
        // Info element.
        m_scale = info.timecode_scale.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        cWebmTrack track;
        track.number = entry.track_number.value();
        track.type = static_cast<uint64_t>(entry.track_type.value());
        track.codecPrivate = entry.codec_private.value();
        const webm::Video& video = entry.video.value();
        // Limited rather than cut to 32 bits, where a width of 2^32 + 640 would turn into 640.
        track.width = static_cast<uint32_t>(std::min<uint64_t>(video.pixel_width.value(), UINT32_MAX));
        track.height = static_cast<uint32_t>(std::min<uint64_t>(video.pixel_height.value(), UINT32_MAX));
        const double rate = video.frame_rate.is_present() ? video.frame_rate.value() : 0.0;
        // A rate that is missing, zero, negative, infinite or NaN becomes 0.
        track.frameRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
        track.defaultDurationNs = entry.default_duration.is_present() ? entry.default_duration.value() : 0;
        track.samplingFrequency = entry.audio.value().sampling_frequency.value();
        track.channels = entry.audio.value().channels.value();
        // Blocks go to the first track of their number.
        m_byNumber.emplace(track.number, m_segment.m_tracks.size());
        // The number map has just stored this entry's index as the size before the push, so the
        // push must come second. An index also stays good when the vector grows.
        m_segment.m_tracks.push_back(std::move(track));
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                webm::Action* action) override
    {
        // Kept for the cluster's blocks, whose own timecodes are offsets from it.
        m_clusterTimecode = cluster.timecode.value();
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                    webm::Action* action) override
    {
        StartBlock(block.track_number, block.timecode);
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockEnd(const webm::ElementMetadata&, const webm::SimpleBlock& block) override
    {
        // A simple block carries its own key flag, so it can be stored as soon as it ends.
        FinishBlock(block.is_key_frame);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        // A block in a group is stored only in OnBlockGroupEnd, because its key flag depends on
        // the group's references.
        StartBlock(block.track_number, block.timecode);
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        // A block that refers to no other decodes by itself, which makes it a key frame.
        FinishBlock(group.references.empty());
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata& frame, webm::Reader* reader, std::uint64_t* remaining) override
    {
        // Without a track the frame is not recorded, but its bytes are still passed over below so
        // that the parser can go on.
        if (m_track != nullptr && frame.size > 0 && frame.size <= UINT32_MAX && frame.position <= m_size &&
            frame.size <= m_size - frame.position)
            m_frames.push_back({frame.position, static_cast<uint32_t>(frame.size)});
        // Skip may cover less than asked, hence the loop; an error or a step of 0 ends it.
        while (*remaining > 0) {
            std::uint64_t skipped = 0;
            const webm::Status status = reader->Skip(*remaining, &skipped);
            *remaining -= skipped;
            if (status.code != webm::Status::kOkCompleted && status.code != webm::Status::kOkPartial)
                return status;
            if (skipped == 0)
                return webm::Status(webm::Status::kEndOfFile);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    bool HeaderFirst() const { return m_headerFirst; }
    bool SawSegment() const { return m_sawSegment; }
    bool SawTracks() const { return m_sawTracks; }

private:
    // Chooses the track and the time for the frames that OnFrame gathers until FinishBlock. An
    // unknown track number, or a block outside the taken Segment, leaves m_track null and the
    // block is dropped.
    void StartBlock(uint64_t number, int16_t timecode)
    {
        m_frames.clear();
        const auto it = m_inSegment ? m_byNumber.find(number) : m_byNumber.end();
        m_track = it != m_byNumber.end() ? &m_segment.m_tracks[it->second] : nullptr;
        m_blockTime = SaturatedTime(m_clusterTimecode, timecode, m_scale);
    }

    // A block without a non-empty frame inside the data is not indexed.
    void FinishBlock(bool key)
    {
        if (m_track != nullptr && !m_frames.empty()) {
            cWebmBlock block;
            block.timeNs = m_blockTime;
            block.key = key;
            // Taken before the insert below: in a track that already has 5 frames, a block of 3
            // gets firstFrame 5 and frameCount 3.
            block.firstFrame = static_cast<uint32_t>(m_track->frames.size());
            block.frameCount = static_cast<uint32_t>(m_frames.size());
            m_track->frames.insert(m_track->frames.end(), m_frames.begin(), m_frames.end());
            m_track->blocks.push_back(block);
        }
        // Cleared so that a group ending without a block of its own does not store the previous
        // one again.
        m_track = nullptr;
        m_frames.clear();
    }

    WebmSegment& m_segment;
    uint64_t m_size;
    bool m_sawElement = false;
    bool m_headerFirst = false;
    bool m_sawSegment = false;
    bool m_tookSegment = false;
    bool m_inSegment = false;
    bool m_sawTracks = false;
    // Nanoseconds per timecode unit: one millisecond until an Info element says otherwise.
    uint64_t m_scale = 1000000;
    uint64_t m_clusterTimecode = 0;
    std::unordered_map<uint64_t, size_t> m_byNumber;
    // Points into the segment's track vector, so it is held only from StartBlock to FinishBlock,
    // while no track is added.
    cWebmTrack* m_track = nullptr;
    int64_t m_blockTime = 0;
    std::vector<cWebmFrame> m_frames;
};

std::shared_ptr<const WebmSegment> WebmSegment::Open(cStream* stream)
{
    auto segment = std::make_shared<WebmSegment>();
    cMovieDataLock lock;
    WebmMemoryReader reader;
    reader.SetStream(stream);
    int64_t size = 0;
    // For a null stream the size stays 0, and the parse ends without having seen a header.
    reader.Length(&size, nullptr);
    cParserReader parserReader(reader, static_cast<uint64_t>(size));
    cWebmIndexBuilder builder(*segment, static_cast<uint64_t>(size));
    webm::WebmParser parser;
    webm::Status status(webm::Status::kOkPartial);
    // Feed is called again after a partial result and goes on where it stopped. UINT64_MAX matches
    // no position in the data, so the first round always runs.
    for (uint64_t before = UINT64_MAX; status.code == webm::Status::kOkPartial;) {
        // A partial result without progress would come back forever.
        if (parserReader.Position() == before)
            break;
        before = parserReader.Position();
        status = parser.Feed(&builder, &parserReader);
    }
    if (!builder.HeaderFirst() || !builder.SawSegment()) {
        ENGINE_LOG(LOG_ERROR, "\n Segment::CreateInstance() failed.");
        return nullptr;
    }
    // A parse that did not reach its end discards the tracks and blocks gathered so far: callers
    // get a full index or null.
    if (status.code != webm::Status::kOkCompleted || !builder.SawTracks()) {
        ENGINE_LOG(LOG_ERROR, "\n Segment::Load() failed.");
        return nullptr;
    }
    return segment;
}

bool WebmSegment::ReadFrame(WebmMemoryReader& reader, const cWebmFrame& frame, std::vector<uint8_t>& buffer)
{
    cMovieDataLock lock;
    buffer.resize(frame.size);
    if (reader.Read(static_cast<int64_t>(frame.position), frame.size, buffer.data()) == 0)
        return true;
    // A failed read leaves the buffer empty, so no bytes of an earlier or partly read frame remain
    // in it.
    buffer.clear();
    return false;
}
