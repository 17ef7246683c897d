#pragma once
// One playback cursor over a movie: a video decoder and an audio decoder for the tracks of the
// movie's index, and the cursor's own clock. Every user of a movie (the video texture, the sound
// channel playing the movie's sound) owns its own cursor; all read the same data stream. Made,
// driven and destroyed on the main thread, except ReadAudio (the sound streaming thread).

#include <memory>

#include "engine/sound/sound_format_reader.h"
#include "engine/video/webm_segment.h"
#include "engine/video/webm_video_data.h"
#include "engine/video/webm_vorbis_audio_data.h"

class cStream;
class cTextureUploadTarget;

class WebmStream : public cSoundReadCursor {
public:
    // Over a movie's index (null: an empty movie) and its data stream (not owned). The last
    // video track is decoded, and the last audio track whose headers are accepted.
    WebmStream(std::shared_ptr<const WebmSegment> segment, cStream* data);
    // Opens the container itself (WebmSegment::Open).
    explicit WebmStream(cStream* data);
    ~WebmStream() override;

    // Time 0; the video decoder back to its first frame, its decode queued.
    void Rewind();
    // The audio stops counting as playing, the video turns inactive and its job is cancelled.
    void Stop();
    void SetLoop(bool loop);
    void Advance(double dt) { m_time += dt; }
    // Follows another clock (the sound channel's) when it is ahead.
    void SyncTo(double time);
    double GetTime() const { return m_time; }
    // The frame due at the cursor's time into the target; false without video or new frame.
    bool UpdateVideo(cTextureUploadTarget& target);
    // Decoded PCM under the resource manager's lock; 0 without audio.
    int ReadAudio(void* buffer, int size);
    // Waits for this cursor's pending decode (the alpha movie's, before its frame is read).
    void WaitVideo();
    // The audio plays on or the video is active.
    bool IsPlaying() const;

    WebmVideoData* GetVideo() const { return m_video.get(); }
    WebmVorbisAudioData* GetAudio() const { return m_audio.get(); }

private:
    WebmMemoryReader m_reader;
    std::shared_ptr<const WebmSegment> m_segment;
    std::unique_ptr<WebmVideoData> m_video;
    std::unique_ptr<WebmVorbisAudioData> m_audio;
    double m_time = 0.0;
};
