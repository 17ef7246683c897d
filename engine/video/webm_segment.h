#pragma once
// A movie's container read once: the WebM (Matroska) document in a data stream parsed in one
// pass by libwebm's callback parser into an immutable index of its tracks and of every block
// of every track, with where each frame's bytes lie. Playback cursors share the index and read
// the frames they need through a WebmMemoryReader. Every read of a movie's data stream, the
// parse included, happens under the resource manager's lock: all cursors of a movie share the
// stream's position.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class cStream;

// Holds the resource manager's lock for a scope (nothing once the manager is gone): every
// read of a movie's data stream runs under it.
class cMovieDataLock {
public:
    cMovieDataLock();

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// libwebm's old reader interface, over an engine stream (not owned).
class WebmMemoryReader {
public:
    void SetStream(cStream* stream) { m_stream = stream; }
    cStream* GetStream() const { return m_stream; }

    // 0 when `length` bytes at `position` were read into the buffer; -1 without a stream, for
    // a negative position or length, a position at or past the end, or a short read.
    int Read(int64_t position, int64_t length, uint8_t* buffer);
    // -1 without a stream; otherwise 0, both (when given) receiving the stream's size.
    int Length(int64_t* total, int64_t* available);

private:
    cStream* m_stream = nullptr;
};

struct cWebmFrame {
    uint64_t position = 0;
    uint32_t size = 0;
};

struct cWebmBlock {
    // (cluster + block timecode) x timecode scale, saturated to the 64-bit range.
    int64_t timeNs = 0;
    // A SimpleBlock flagged key, or a BlockGroup without references.
    bool key = false;
    // The block's frames are frames[firstFrame .. firstFrame + frameCount) of its track.
    uint32_t firstFrame = 0;
    uint32_t frameCount = 0;
};

struct cWebmTrack {
    enum : uint64_t { kVideo = 1, kAudio = 2 };

    uint64_t number = 0;
    uint64_t type = 0;
    std::vector<uint8_t> codecPrivate;
    uint32_t width = 0;
    uint32_t height = 0;
    // 0 when absent, not finite or not positive.
    double frameRate = 0.0;
    // Nanoseconds per frame, as muxers write it exactly; 0 when absent.
    uint64_t defaultDurationNs = 0;
    double samplingFrequency = 0.0;
    uint64_t channels = 0;
    // In file order; index blocks.size() is the end of the track.
    std::vector<cWebmBlock> blocks;
    std::vector<cWebmFrame> frames;
};

class WebmSegment {
public:
    // The index of the document in the stream, or null (logged: "Segment::CreateInstance()
    // failed." when the stream does not start with an EBML header followed by a Segment,
    // "Segment::Load() failed." when it has no Tracks or its parse fails later). Takes the
    // resource manager's lock.
    static std::shared_ptr<const WebmSegment> Open(cStream* stream);

    // In file order.
    const std::vector<cWebmTrack>& GetTracks() const { return m_tracks; }

    // Reads a frame's bytes into `buffer` (sized to the frame) under the resource manager's
    // lock; false, with the buffer empty, when the stream cannot give them.
    static bool ReadFrame(WebmMemoryReader& reader, const cWebmFrame& frame, std::vector<uint8_t>& buffer);

private:
    friend class cWebmIndexBuilder;
    std::vector<cWebmTrack> m_tracks;
};
