#pragma once
// The video track of one movie cursor, decoded with libvpx's VP8 decoder. As a decode job it
// decodes the next frame ahead on the worker (or inline); the main thread, once a frame is
// due at the cursor's time, converts the decoded picture into the target texture and queues
// the job again. The frame due at time t is number (int)(rate x t).

#include <vpx/vpx_decoder.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/video/movie_job_queue.h"

struct cWebmTrack;
class WebmMemoryReader;
class cTextureUploadTarget;

// (int)(rate x seconds), limited to the int range; 0 for NaN.
int MovieFrameNumber(double rate, double seconds);

// The frames per second of a track: the header's rate when it is finite and positive, else
// 1e9 / its DefaultDuration when it has one, else estimated from the times of its first
// blocks (up to 61 frames) as (frames - 1) / (last - first block time), so that a first block
// late behind audio pre-roll does not slow it; 25 when that gives no finite positive rate
// either (all blocks at one time, a single frame).
double MovieFrameRate(const cWebmTrack& track);

class WebmVideoData : public cMovieDecodeJob {
public:
    // Starts the decoder (a decoder that cannot start ends the program). The track and the
    // reader must outlive the decoder. Nothing is queued until Reset.
    WebmVideoData(const cWebmTrack& track, WebmMemoryReader& reader);
    // Cancels the job while the job queue exists.
    ~WebmVideoData() override;

    // Decodes the next frame unless one waits to be fetched.
    void Run() override;

    // Puts the frame due at `time` into the target: true when a new picture went in. A wrap
    // to the first frame sets `time` to 0. With a worker the first call after Reset waits
    // for the first decode; later calls never wait.
    bool UpdateToTime(double& time, cTextureUploadTarget& target);
    // Back to the first frame, then queues the decode. Only while no decode runs (after Stop).
    void Reset();
    void SetLoop(bool loop) { m_loop.store(loop); }
    void Deactivate() { m_active.store(false); }
    bool IsActive() const { return m_active.load(); }

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    double GetRate() const { return m_rate; }
    int GetFrameCounter() const { return m_frameCounter; }

private:
    // One compressed frame into the codec; false only at the end of the track.
    bool DecodeStep(bool loop);
    bool FetchAndConvert(cTextureUploadTarget& target);
    bool IsEnd(int64_t entry) const;

    const cWebmTrack& m_track;
    WebmMemoryReader& m_reader;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    double m_rate = 0.0;
    vpx_codec_ctx_t m_codec{};
    // Block indices: -1 for none, the block count for the end of the track.
    int64_t m_pendingKey = -1;
    int64_t m_current = -1;
    uint32_t m_frameIndex = 0;
    std::vector<uint8_t> m_frame;
    vpx_codec_iter_t m_iterator = nullptr;
    // Read across threads: the main thread fetches only after it sees `ready`, which the
    // decode step sets last.
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_active{true};
    std::atomic<bool> m_loop{false};
    std::atomic<bool> m_wrapped{false};
    bool m_first = true;
    double m_requestedTime = 0.0;
    int m_frameCounter = 0;
};
