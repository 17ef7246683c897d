/*
 * Decodes a VP8 track one compressed frame ahead of the picture being shown. Run feeds a frame to
 * the codec through DecodeStep and raises m_ready. Once the cursor's time reaches frame
 * m_frameCounter, UpdateToTime lets FetchAndConvert take the picture, clear m_ready and queue the
 * next decode. The flag thus passes the codec, its iterator and the frame counter back and forth
 * between the two threads. Without a worker, UpdateToTime calls Run itself.
 */
#include "engine/video/webm_video_data.h"

#include <vpx/vp8dx.h>

#include <climits>
#include <cmath>

#include "engine/core/log.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_segment.h"

namespace {

constexpr double kFallbackRate = 25.0;
constexpr int kEstimateFrames = 61;
// Further behind than this many frames, decoding skips to the next key frame.
constexpr double kCatchUpFrames = 10.0;

// The picture size a VP8 key frame announces (its 14-bit width and height fields); false for
// an inter frame or one too short to tell.
bool KeyFrameSize(const std::vector<uint8_t>& frame, uint32_t& width, uint32_t& height)
{
    // Bit 0 of the first byte is clear on a key frame, and bytes 3 to 5 are the VP8 start code.
    // The sizes follow in little-endian order, their top two bits being scaling: bytes 0x80 0x02
    // give a width of 640.
    if (frame.size() < 10 || (frame[0] & 1) != 0 || frame[3] != 0x9D || frame[4] != 0x01 || frame[5] != 0x2A)
        return false;
    width = (frame[6] | frame[7] << 8) & 0x3FFF;
    height = (frame[8] | frame[9] << 8) & 0x3FFF;
    return true;
}

} // namespace

int MovieFrameNumber(double rate, double seconds)
{
    const double frame = rate * seconds;
    // Casting NaN or a value outside the int range is undefined, so these cases are settled before
    // the cast. The cast truncates: 25 fps at 0.99 s is 24.75, so frame 24.
    if (std::isnan(frame))
        return 0;
    if (frame >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (frame <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(frame);
}

double MovieFrameRate(const cWebmTrack& track)
{
    if (track.frameRate > 0.0)
        return track.frameRate;
    if (track.defaultDurationNs > 0)
        return 1e9 / static_cast<double>(track.defaultDurationNs);
    int64_t frames = 0;
    double first = 0.0;
    double last = 0.0;
    for (const cWebmBlock& block : track.blocks) {
        if (frames >= kEstimateFrames)
            break;
        if (frames == 0)
            first = static_cast<double>(block.timeNs);
        last = static_cast<double>(block.timeNs);
        frames += block.frameCount;
    }
    // Blocks all at one time, or a single frame, give no rate.
    const double span = (last - first) * 1e-9;
    // Single-frame blocks at 0, 40 and 80 ms give 2 / 0.08 = 25. A zero span or an empty track
    // divides by zero, and the infinity or NaN fails the test below.
    const double rate = static_cast<double>(frames - 1) / span;
    return std::isfinite(rate) && rate > 0.0 ? rate : kFallbackRate;
}

WebmVideoData::WebmVideoData(const cWebmTrack& track, WebmMemoryReader& reader)
    : m_track(track)
    , m_reader(reader)
    , m_width(track.width)
    , m_height(track.height)
    , m_rate(MovieFrameRate(track))
{
    m_frame.reserve(16384);
    if (vpx_codec_dec_init(&m_codec, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK)
        ENGINE_LOG(LOG_FATAL, "failed to initialize webm codec");
}

WebmVideoData::~WebmVideoData()
{
    if (cMovieJobQueue::IsCreated())
        cMovieJobQueue::GetInstance()->CancelJob(this);
    vpx_codec_destroy(&m_codec);
}

bool WebmVideoData::IsEnd(int64_t entry) const
{
    return entry >= static_cast<int64_t>(m_track.blocks.size());
}

bool WebmVideoData::DecodeStep(bool loop)
{
    const std::vector<cWebmBlock>& blocks = m_track.blocks;
    bool haveFrame = false;
    {
        // The lock covers choosing the frame and reading its bytes, but not the decode, so other
        // cursors need not wait for the codec.
        cMovieDataLock lock;
        // At 25 fps and a requested time of 2.0 s, frame 50 is due, so a counter below 40 starts
        // the search. When no key frame remains, the search yields the block count, which the
        // IsEnd test below refuses. A key frame later than the requested time stays pending while
        // decoding goes on frame by frame.
        if (m_pendingKey < 0 && m_current >= 0 && m_frameCounter + kCatchUpFrames < m_rate * m_requestedTime) {
            for (int64_t entry = m_current + 1;; ++entry) {
                if (IsEnd(entry) || blocks[entry].key) {
                    m_pendingKey = entry;
                    break;
                }
            }
        }
        // Only forward: a key frame passed by meanwhile is not gone back to.
        if (m_pendingKey > m_current && m_current >= 0 && !IsEnd(m_pendingKey) && !IsEnd(m_current) &&
            static_cast<double>(blocks[m_pendingKey].timeNs) / 1e9 <= m_requestedTime) {
            // The counter must match the picture that comes next, so both time and counter are
            // taken from the key frame: one at 1.6 s and 25 fps makes it 40.
            m_requestedTime = static_cast<double>(blocks[m_pendingKey].timeNs) / 1e9;
            m_iterator = nullptr;
            m_frameCounter = MovieFrameNumber(m_rate, m_requestedTime);
            m_current = m_pendingKey;
            m_pendingKey = -1;
            m_frameIndex = 0;
        } else if (m_current < 0) {
            m_current = 0;
            m_frameIndex = 0;
        } else if (!IsEnd(m_current) && m_frameIndex >= blocks[m_current].frameCount) {
            ++m_current;
            m_frameIndex = 0;
        }
        if (loop && IsEnd(m_current)) {
            m_current = 0;
            m_frameIndex = 0;
            m_wrapped = true;
        }
        // After a wrap this still holds for a track without blocks, which therefore ends even when
        // looping.
        if (IsEnd(m_current))
            return false;
        const cWebmBlock& block = blocks[m_current];
        const cWebmFrame& frame = m_track.frames[block.firstFrame + m_frameIndex];
        ++m_frameIndex;
        // A frame that cannot be read is skipped like one that does not decode.
        haveFrame = WebmSegment::ReadFrame(m_reader, frame, m_frame);
    }
    // The texture has the track's size: a larger picture could never be shown, and decoding it
    // would size the decoder's buffers by whatever the frame claims.
    uint32_t width = 0, height = 0;
    if (haveFrame && KeyFrameSize(m_frame, width, height) && (width > m_width || height > m_height)) {
        ENGINE_LOG(LOG_WARNING, "VP8 frame of %ux%u skipped: the track is %ux%u", width, height, m_width, m_height);
        haveFrame = false;
    }
    if (haveFrame &&
        vpx_codec_decode(&m_codec, m_frame.data(), static_cast<unsigned int>(m_frame.size()), nullptr, 1) !=
            VPX_CODEC_OK) {
        ENGINE_LOG(LOG_INFO, "Failed to decode frame: %s", vpx_codec_error(&m_codec));
        if (const char* detail = vpx_codec_error_detail(&m_codec))
            ENGINE_LOG(LOG_INFO, "  Additional information: %s", detail);
    }
    m_iterator = nullptr;
    return true;
}

void WebmVideoData::Run()
{
    if (m_ready)
        return;
    // DecodeStep returns true for frames it skipped or failed to decode, so a damaged frame does
    // not end the movie.
    if (!DecodeStep(m_loop))
        m_active = false;
    // Last: the main thread reads what the step wrote once it sees this.
    m_ready = true;
}

bool WebmVideoData::FetchAndConvert(cTextureUploadTarget& target)
{
    bool converted = false;
    if (const vpx_image_t* image = vpx_codec_get_frame(&m_codec, &m_iterator)) {
        // The counter moves only when a picture comes out, and stops at INT_MAX because signed
        // overflow is undefined. If a step gave no picture, the same number stays due and the next
        // compressed frame is tried for it.
        if (m_frameCounter < INT_MAX)
            ++m_frameCounter;
        if (image->fmt == VPX_IMG_FMT_I420) {
            cYuvPicture picture;
            for (int plane = 0; plane < 3; ++plane) {
                picture.planes[plane] = image->planes[plane];
                picture.strides[plane] = image->stride[plane];
            }
            picture.width = image->d_w;
            picture.height = image->d_h;
            converted = ConvertPicture(picture, target);
        }
    } else {
        m_iterator = nullptr;
    }
    // The planes belong to the codec, so the conversion must be finished before this flag falls
    // and another decode can overwrite them.
    m_ready = false;
    if (cMovieJobQueue::IsCreated())
        cMovieJobQueue::GetInstance()->QueueJob(this);
    return converted;
}

bool WebmVideoData::UpdateToTime(double& time, cTextureUploadTarget& target)
{
    const bool worker = GetMovieWorker() != nullptr;
    if (worker) {
        if (m_first) {
            WaitDone();
            m_first = false;
        } else if (!m_ready) {
            return false;
        }
    }
    // Written only after the ready test above, because DecodeStep reads and may change this field
    // on the worker.
    m_requestedTime = time;
    // Frame n is due from n / rate on: at 25 fps, frame 10 is held back until 0.4 s.
    if (MovieFrameNumber(m_rate, time) < m_frameCounter)
        return false;
    if (!worker)
        Run();
    // The step that wrapped has already decoded the first block's frame, so the caller's clock and
    // the counter return to 0 before that picture is fetched.
    if (m_wrapped) {
        m_wrapped = false;
        time = 0.0;
        m_requestedTime = 0.0;
        m_iterator = nullptr;
        m_frameCounter = 0;
    }
    return FetchAndConvert(target);
}

void WebmVideoData::Reset()
{
    m_requestedTime = 0.0;
    m_ready = false;
    m_first = true;
    m_active = true;
    m_wrapped = false;
    m_iterator = nullptr;
    m_frameCounter = 0;
    {
        cMovieDataLock lock;
        m_pendingKey = -1;
        m_current = -1;
        m_frameIndex = 0;
    }
    // Queued last, since the worker may start at once and must find all the state above already
    // reset.
    if (cMovieJobQueue::IsCreated())
        cMovieJobQueue::GetInstance()->QueueJob(this);
}
