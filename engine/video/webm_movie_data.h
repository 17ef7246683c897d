#pragma once
// A loaded movie: its container index, probed once, with two faces. As a sound reader the
// ordinary sound manager plays the movie's sound like any other sound; as a video source the
// video texture drives and draws the picture. Every user brings its own read state holding its
// own cursor (WebmStream), so one loaded movie serves a sound channel and a video texture at once.

#include <cstdint>
#include <memory>

#include "engine/core/shared_ref.h"
#include "engine/render/directx_texture.h"
#include "engine/sound/sound_format_reader.h"
#include "engine/video/webm_segment.h"

class cStream;
class cTextureUploadTarget;
class WebmStream;

// The picture side of a movie. Operations on a state without a cursor answer false, 0 or
// nothing; SetLoop still keeps its flag in the state.
class cMovieVideoSource {
public:
    virtual ~cMovieVideoSource() = default;
    virtual bool IsPlaying(cSoundReadState& state) = 0;
    virtual bool IsLooped(cSoundReadState& state) = 0;
    virtual float GetTime(cSoundReadState& state) = 0;
    virtual void SetLoop(cSoundReadState& state, bool loop) = 0;
    // True when a new frame went into the target.
    virtual bool UpdateVideo(cSoundReadState& state, cTextureUploadTarget& target) = 0;
    // The cursor's clock to 0 and its video to the first frame.
    virtual void RewindVideo(cSoundReadState& state) = 0;
    virtual void Stop(cSoundReadState& state) = 0;
    virtual void Advance(cSoundReadState& state, double dt) = 0;
    // Moves the cursor's clock forward to `time` (the sound channel's position) when it is behind.
    virtual void SyncTo(cSoundReadState& state, double time) = 0;
    // Waits for the cursor's pending decode.
    virtual void WaitVideo(cSoundReadState& state) = 0;
    // A texture of the movie's size (CreateMovieTexture); never null.
    virtual std::unique_ptr<cDirectXTexture> CreateTexture(bool hasAlpha) = 0;
    // 0, 0, width, height.
    virtual cGpuRect GetRect() = 0;
};

class WebmMovieData : public cSoundFormatReader, public cMovieVideoSource {
public:
    // Stereo 16-bit 44100 Hz PCM, the one format movie sound has.
    static constexpr uint32_t kRate = 44100;

    // Probes the movie in the stream (not owned; it must outlive the data and its cursors).
    explicit WebmMovieData(cStream* data);
    ~WebmMovieData() override;

    bool HasAudio() const { return m_hasAudio; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    // Null for a container that did not open.
    const std::shared_ptr<const WebmSegment>& GetSegment() const { return m_segment; }

    // The sound reader face.
    bool HasFailed() override { return false; }
    float GetLength() override { return 0.0f; }
    uint32_t GetDataSize() override;
    const WAVEFORMATEX* GetFormat() override { return &m_format; }
    void SeekStream(uint32_t) override {}
    // The base's, then a fresh cursor in the state (the old one released) with the state's loop.
    void Rewind(cSoundReadState& state) override;
    // The cursor's decoded audio, its bytes counted in the spare word; the end flag follows the
    // audio decoder (no decoder counts as ended). Size 0 only refreshes the end flag.
    int Read(cSoundReadState& state, void* buffer, int size) override;

    // The video source face.
    bool IsPlaying(cSoundReadState& state) override;
    bool IsLooped(cSoundReadState& state) override;
    float GetTime(cSoundReadState& state) override;
    void SetLoop(cSoundReadState& state, bool loop) override;
    bool UpdateVideo(cSoundReadState& state, cTextureUploadTarget& target) override;
    void RewindVideo(cSoundReadState& state) override;
    void Stop(cSoundReadState& state) override;
    void Advance(cSoundReadState& state, double dt) override;
    void SyncTo(cSoundReadState& state, double time) override;
    void WaitVideo(cSoundReadState& state) override;
    std::unique_ptr<cDirectXTexture> CreateTexture(bool hasAlpha) override;
    cGpuRect GetRect() override;

    // The state's cursor, or null.
    static WebmStream* CursorOf(cSoundReadState& state);

private:
    cStream* m_data;
    std::shared_ptr<const WebmSegment> m_segment;
    bool m_hasAudio = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    WAVEFORMATEX m_format{};
};
