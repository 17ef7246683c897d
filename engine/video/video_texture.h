#pragma once
// The drawable heart of a movie object: the movie, an optional companion movie named after it
// with "_alpha" whose luma becomes the picture's alpha, the sound channel playing the movie's
// sound, the texture the frames go into and the subtitles. It advances the movie clock, picks
// the subtitle to show with short fades, uploads due frames (following the sound while it
// plays) and draws the picture through its model instance. Main thread only.

#include <string>
#include <vector>

#include "engine/core/shared_ref.h"
#include "engine/render/directx_texture.h"
#include "engine/render/model_instance.h"
#include "engine/sound/sound_format_reader.h"
#include "engine/video/video_conversion.h"

class cSoundChannel;
class cWebmResource;
class cXmlResource;

struct cSubtitle {
    float start = 0.0f;
    float end = 0.0f;
    std::wstring text;
};

class cVideoTexture : public cModelInstanceHolder {
public:
    cVideoTexture();
    // Releases the channel, both cursors, the subtitles, both movies and the texture.
    ~cVideoTexture() override;
    cVideoTexture(const cVideoTexture&) = delete;
    cVideoTexture& operator=(const cVideoTexture&) = delete;

    // The movie of that name and its "_alpha" companion (either may be missing: no movie draws
    // nothing, no companion draws opaque). The previous movie's channel and cursors go; a new
    // texture is made and put into stage 0 of the first material; with a model a sound channel
    // is made for a movie with sound.
    void SetVideo(const std::string& name);
    // The model (cModelInstance::SetModel), then the video already set put on it as SetVideo
    // does: its texture into stage 0 of the first material and, unless the movie has already
    // been started, its sound channel.
    void SetMovieModel(const std::string& name);
    // From the start: a fresh cursor (the channel's when there is one), the video rewound.
    void Play();
    void Stop();
    void SetLoop(bool loop);
    // While the video is active, the cursor's sound is still being decoded or the channel
    // still plays it; false without a movie.
    bool IsPlaying();
    bool IsLooped();
    // The model's animation, both clocks, then the subtitle due at the movie's time.
    void Update(float dt);
    // Uploads the due frame and draws the model in the colour (r, g, b, a); nothing before the
    // first Play.
    void Draw(const float color[4]);
    // One entry per child element of the root: "start" and "end" seconds, "title" a text key.
    void LoadSubtitles(cXmlResource* subtitles);

    // Null when none is due.
    const cSubtitle* GetCurrentSubtitle() const;
    // The movie's time the last Update picked the current subtitle at (the picture may have
    // caught up with the sound since).
    float GetSubtitleTime() const { return m_subtitleTime; }
    float GetSubtitleAlpha() const { return m_subtitleAlpha; }
    const std::vector<cSubtitle>& GetSubtitles() const { return m_subtitles; }
    cDirectXTexture* GetTexture() const { return m_texture.Get(); }
    cSoundChannel* GetChannel() const;
    cWebmResource* GetMovie() const { return m_movie; }
    cWebmResource* GetAlphaMovie() const { return m_alphaMovie; }
    // The read state the picture follows: the channel's when there is one.
    cSoundReadState& GetState();

private:
    void Upload();
    void ReleaseChannel();
    // The texture into stage 0 of the first material and, while there is none, the channel;
    // nothing without materials.
    void BindToModel();

    cSharedRef<cDirectXTexture> m_texture;
    std::string m_videoName;
    cWebmResource* m_movie = nullptr;      // one reference held
    cWebmResource* m_alphaMovie = nullptr; // one reference held
    cSoundChannel* m_channel = nullptr;    // released through the sound manager
    std::vector<cSubtitle> m_subtitles;
    cSoundReadState m_state;
    cSoundReadState m_alphaState;
    int m_currentSubtitle = -1;
    float m_subtitleAlpha = 1.0f;
    float m_subtitleTime = 0.0f;
    cTextureUploadTarget m_target;
};
