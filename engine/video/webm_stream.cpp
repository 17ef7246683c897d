/*
 * Ties one cursor's clock to a video and an audio decoder that share a single reader over the
 * movie's stream. The clock moves when the caller advances, syncs or rewinds it, and the video
 * decoder sets it back to zero when a loop wraps. Audio is pulled separately through ReadAudio and
 * leaves the clock alone.
 */
#include "engine/video/webm_stream.h"

#include <algorithm>

#include "engine/video/movie_job_queue.h"

WebmStream::WebmStream(std::shared_ptr<const WebmSegment> segment, cStream* data)
    : m_segment(std::move(segment))
{
    m_reader.SetStream(data);
    if (m_segment == nullptr)
        return;
    // The index is immutable: making decoders reads no data.
    for (const cWebmTrack& track : m_segment->GetTracks()) {
        if (track.type == cWebmTrack::kVideo) {
            m_video = std::make_unique<WebmVideoData>(track, m_reader);
        } else if (track.type == cWebmTrack::kAudio) {
            auto audio = std::make_unique<WebmVorbisAudioData>(track, m_reader);
            if (audio->IsOk())
                m_audio = std::move(audio);
        }
    }
}

WebmStream::WebmStream(cStream* data)
    : WebmStream(WebmSegment::Open(data), data)
{
}

WebmStream::~WebmStream()
{
    // Both decoders hold references to m_reader and to tracks inside m_segment, so they go first,
    // while those still exist.
    m_video.reset();
    m_audio.reset();
    m_reader.SetStream(nullptr);
}

void WebmStream::Rewind()
{
    m_time = 0.0;
    if (m_video != nullptr)
        m_video->Reset();
}

void WebmStream::Stop()
{
    if (m_audio != nullptr)
        m_audio->SetPlaying(false);
    if (m_video != nullptr) {
        m_video->Deactivate();
        if (cMovieJobQueue::IsCreated())
            cMovieJobQueue::GetInstance()->CancelJob(m_video.get());
    }
}

void WebmStream::SetLoop(bool loop)
{
    if (m_video != nullptr)
        m_video->SetLoop(loop);
}

void WebmStream::SyncTo(double time)
{
    // A clock that is behind is ignored: at 2.0 s, a sync to 1.5 leaves 2.0.
    m_time = std::max(m_time, time);
}

bool WebmStream::UpdateVideo(cTextureUploadTarget& target)
{
    return m_video != nullptr && m_video->UpdateToTime(m_time, target);
}

int WebmStream::ReadAudio(void* buffer, int size)
{
    if (m_audio == nullptr)
        return 0;
    // The mutex is recursive, so ReadFrame can take it again further down.
    cMovieDataLock lock;
    return m_audio->Read(static_cast<uint8_t*>(buffer), size);
}

void WebmStream::WaitVideo()
{
    if (m_video != nullptr)
        m_video->WaitDone();
}

bool WebmStream::IsPlaying() const
{
    return (m_audio != nullptr && m_audio->IsPlaying()) || (m_video != nullptr && m_video->IsActive());
}
