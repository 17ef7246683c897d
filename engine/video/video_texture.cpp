/*
 * Plays one movie, with an optional second movie supplying its alpha, into a texture drawn on a
 * model. SetVideo looks up the movies and makes the texture, Play gives them fresh cursors, Update
 * moves both clocks and picks the subtitle, and Draw pulls the colour clock up to the sound and
 * writes the due frame before the model is drawn. The colour movie's read state lives in the sound
 * channel while there is one and in m_state otherwise, so the code reaches it through GetState.
 * The alpha movie keeps m_alphaState and has no channel.
 */
#include "engine/video/video_texture.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/resources/xml_resource.h"
#include "engine/sound/sound_manager.h"
#include "engine/video/webm_resource.h"
#include "engine/video/webm_stream.h"

namespace {

// Seconds over which a subtitle fades in after its start and out before its end.
constexpr float kSubtitleFade = 0.5f;

} // namespace

cVideoTexture::cVideoTexture() = default;

cVideoTexture::~cVideoTexture()
{
    // The channel goes first because its read state can hold a cursor over the data of the movie
    // released below.
    ReleaseChannel();
    // Cursors read their movie's data: they go before the movies.
    m_state.m_cursor = cSharedRef<cSoundReadCursor>();
    m_alphaState.m_cursor = cSharedRef<cSoundReadCursor>();
    m_subtitles.clear();
    if (m_movie != nullptr)
        ReleaseResource(m_movie);
    if (m_alphaMovie != nullptr)
        ReleaseResource(m_alphaMovie);
    // The target only borrows the texture, so it lets go before the reference is dropped.
    m_target.SetTexture(nullptr);
    m_texture.Release();
}

cSoundChannel* cVideoTexture::GetChannel() const
{
    // The sound manager deletes the channels it still has when it goes.
    return cSoundManager::IsAlive() ? m_channel : nullptr;
}

// The result changes with the channel: once that is released or the sound manager has gone, the
// next call gives m_state. Do not keep the reference across ReleaseChannel or BindToModel.
cSoundReadState& cVideoTexture::GetState()
{
    cSoundChannel* channel = GetChannel();
    return channel != nullptr ? channel->GetReadState() : m_state;
}

void cVideoTexture::ReleaseChannel()
{
    if (cSoundChannel* channel = GetChannel())
        GetSoundManager()->ReleaseChannel(channel);
    m_channel = nullptr;
}

void cVideoTexture::SetVideo(const std::string& name)
{
    // The new references come first, so a movie set again never unloads in between.
    cWebmResource* movie = FindMovie(name);
    // An empty name must not go looking for a movie called just "_alpha".
    cWebmResource* alphaMovie = name.empty() ? nullptr : FindMovie(name + "_alpha");
    ReleaseChannel();
    m_currentSubtitle = -1;
    // The old cursors read the old movies' data.
    m_state.m_cursor = cSharedRef<cSoundReadCursor>();
    m_alphaState.m_cursor = cSharedRef<cSoundReadCursor>();
    if (m_movie != nullptr)
        ReleaseResource(m_movie);
    if (m_alphaMovie != nullptr)
        ReleaseResource(m_alphaMovie);
    m_movie = movie;
    m_alphaMovie = alphaMovie;
    m_videoName = name;

    if (m_movie == nullptr || m_movie->GetVideoSource() == nullptr)
        return;
    m_texture = cSharedRef<cDirectXTexture>(m_movie->GetVideoSource()->CreateTexture(m_alphaMovie != nullptr).release());
    m_target.SetTexture(m_texture.Get());
    BindToModel();
}

void cVideoTexture::SetMovieModel(const std::string& name)
{
    SetModel(name);
    // Without a video there is nothing to bind yet; SetVideo does it later, so the model and the
    // video may be set in either order.
    if (m_movie != nullptr && m_movie->GetVideoSource() != nullptr && m_texture)
        BindToModel();
}

void cVideoTexture::BindToModel()
{
    // Returning here also skips the channel, so a movie set without a model has none until
    // SetMovieModel comes back to this point.
    if (m_parts.empty())
        return;
    m_parts[0].SetStageTexture(0, m_texture.Get());
    // A movie started before it had a model plays on silent: a channel now would take over the
    // read state it plays on.
    if (GetChannel() != nullptr || WebmMovieData::CursorOf(m_state) != nullptr)
        return;
    // The movie is a sound too; a silent one gets no channel.
    cResourceHandle sound;
    // The movie's own name finds its sound, because a movie is entered in the sound registry as
    // well.
    sound.AssignSoundString(m_videoName);
    m_channel = GetSoundManager()->CreateChannel(sound, false);
}

void cVideoTexture::Play()
{
    Stop();
    if (m_movie == nullptr || m_movie->GetMovieData() == nullptr)
        return;
    // Either way the state that GetState returns is to have a fresh cursor: the channel's through
    // its restart, or m_state's made directly.
    if (cSoundChannel* channel = GetChannel())
        channel->Restart(0.0f);
    else
        m_movie->GetMovieData()->Rewind(m_state);
    WebmMovieData* alpha = m_alphaMovie != nullptr ? m_alphaMovie->GetMovieData() : nullptr;
    if (alpha != nullptr)
        alpha->Rewind(m_alphaState);
    // This has to follow the rewinds above: RewindVideo works on the cursor it finds in the state
    // and does nothing without one.
    m_movie->GetMovieData()->RewindVideo(GetState());
    if (alpha != nullptr)
        alpha->RewindVideo(m_alphaState);
    m_currentSubtitle = -1;
}

void cVideoTexture::Stop()
{
    if (m_movie != nullptr && m_movie->GetVideoSource() != nullptr)
        m_movie->GetVideoSource()->Stop(GetState());
    if (m_alphaMovie != nullptr && m_alphaMovie->GetVideoSource() != nullptr)
        m_alphaMovie->GetVideoSource()->Stop(m_alphaState);
    if (cSoundChannel* channel = GetChannel())
        channel->Stop(0.0f);
}

void cVideoTexture::SetLoop(bool loop)
{
    if (m_movie != nullptr && m_movie->GetVideoSource() != nullptr) {
        if (cSoundChannel* channel = GetChannel()) {
            // The channel keeps its state's flag under its own lock.
            channel->SetLoop(loop);
            // The cursor is told separately, just as WebmMovieData::SetLoop does for a state
            // without a channel.
            if (WebmStream* cursor = WebmMovieData::CursorOf(channel->GetReadState()))
                cursor->SetLoop(loop);
        } else {
            m_movie->GetVideoSource()->SetLoop(m_state, loop);
        }
    } else {
        // The flag is kept even with no movie: WebmMovieData::Rewind hands it to the cursor that a
        // later Play makes in m_state.
        m_state.m_loop = loop;
    }
    if (m_alphaMovie != nullptr && m_alphaMovie->GetVideoSource() != nullptr)
        m_alphaMovie->GetVideoSource()->SetLoop(m_alphaState, loop);
    else
        m_alphaState.m_loop = loop;
}

bool cVideoTexture::IsPlaying()
{
    if (m_movie == nullptr || m_movie->GetVideoSource() == nullptr)
        return false;
    // The sound is decoded seconds ahead of what is heard: it plays until its channel ends.
    cSoundChannel* channel = GetChannel();
    return m_movie->GetVideoSource()->IsPlaying(GetState()) || (channel != nullptr && channel->IsPlaying());
}

bool cVideoTexture::IsLooped()
{
    return m_movie != nullptr && m_movie->GetVideoSource() != nullptr &&
           m_movie->GetVideoSource()->IsLooped(GetState());
}

void cVideoTexture::Update(float dt)
{
    if (cModelAnimator* animator = GetAnimator())
        animator->Update(dt);
    cMovieVideoSource* video = m_movie != nullptr ? m_movie->GetVideoSource() : nullptr;
    cMovieVideoSource* alpha = m_alphaMovie != nullptr ? m_alphaMovie->GetVideoSource() : nullptr;
    // Both clocks take the same dt. The pull towards the sound comes later, in Upload, so the
    // subtitle below is chosen by the time before it.
    if (video != nullptr)
        video->Advance(GetState(), dt);
    if (alpha != nullptr)
        alpha->Advance(m_alphaState, dt);
    m_subtitleAlpha = 1.0f;
    m_currentSubtitle = -1;
    const float t = video != nullptr ? video->GetTime(GetState()) : 0.0f;
    m_subtitleTime = t;
    for (size_t i = 0; i < m_subtitles.size(); ++i) {
        const cSubtitle& subtitle = m_subtitles[i];
        // So written, a time read as NaN ("nan" in the file) never matches.
        if (!(subtitle.start <= t && t <= subtitle.end))
            continue;
        m_currentSubtitle = static_cast<int>(i);
        const float sinceStart = t - subtitle.start;
        const float untilEnd = subtitle.end - t;
        // For a subtitle from 2 to 5 s, t = 2.25 gives 0.25 / 0.5 = 0.5, t = 4.9 gives about 0.2
        // and t = 3.5 stays at 1. The fade-in is tested first, so a subtitle from 2 to 2.4 s only
        // fades in and reaches 0.8.
        if (sinceStart <= kSubtitleFade)
            m_subtitleAlpha = std::clamp(sinceStart / kSubtitleFade, 0.0f, 1.0f);
        else if (untilEnd <= kSubtitleFade)
            m_subtitleAlpha = std::clamp(untilEnd / kSubtitleFade, 0.0f, 1.0f);
        // Where subtitles overlap, the first in file order wins.
        break;
    }
}

const cSubtitle* cVideoTexture::GetCurrentSubtitle() const
{
    // The pointer leads into m_subtitles and is good only until LoadSubtitles next changes the
    // list.
    return m_currentSubtitle >= 0 ? &m_subtitles[static_cast<size_t>(m_currentSubtitle)] : nullptr;
}

void cVideoTexture::Upload()
{
    cMovieVideoSource* video = m_movie != nullptr ? m_movie->GetVideoSource() : nullptr;
    if (video == nullptr)
        return;
    cSoundReadState& state = GetState();
    // Only while the sound plays: a looping picture goes on by its own clock once the
    // (never looping) sound has ended.
    if (cSoundChannel* channel = GetChannel(); channel != nullptr && channel->IsPlaying())
        video->SyncTo(state, channel->GetPlaybackPosition());
    cMovieVideoSource* alpha = m_alphaMovie != nullptr ? m_alphaMovie->GetVideoSource() : nullptr;
    if (alpha == nullptr) {
        m_target.SetMode(cTextureUploadTarget::kModeOpaque);
        video->UpdateVideo(state, m_target);
    } else {
        // The colour pass leaves the alpha bytes alone, and the companion's luma fills them
        // afterwards under the same lock. With no new colour frame the alpha pass is left out too.
        m_target.SetMode(cTextureUploadTarget::kModeColorKeepAlpha);
        if (video->UpdateVideo(state, m_target)) {
            // The companion's decode may still be running; waiting lets its frame go in together
            // with the colour.
            alpha->WaitVideo(m_alphaState);
            m_target.SetMode(cTextureUploadTarget::kModeAlphaOnly);
            alpha->UpdateVideo(m_alphaState, m_target);
        }
    }
    // One unlock serves both passes, and it does nothing when neither locked the texture.
    m_target.Unlock();
}

void cVideoTexture::Draw(const float color[4])
{
    if (WebmMovieData::CursorOf(GetState()) == nullptr)
        return;
    if (m_movie != nullptr && m_movie->GetVideoSource() != nullptr && m_texture && !m_texture->IsEmpty()) {
        const cGpuRect rect = m_movie->GetVideoSource()->GetRect();
        m_texture->SetImageSize(static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom));
    }
    // The upload ends with the texture unlocked, before the model is drawn with it.
    Upload();
    cModelInstanceHolder::Draw(color);
}

void cVideoTexture::LoadSubtitles(cXmlResource* subtitles)
{
    m_subtitles.clear();
    // The index belongs to the old list and must go with it, or GetCurrentSubtitle would reach
    // past the end of the emptied one.
    m_currentSubtitle = -1;
    if (subtitles == nullptr)
        return;
    for (const cXmlNode* node = subtitles->GetDocument().m_root.m_firstChild; node != nullptr; node = node->m_next) {
        cSubtitle subtitle;
        // atof gives 0 for text that is not a number, so a malformed time counts as 0 seconds.
        subtitle.start = static_cast<float>(std::atof(GetXmlAttribute(node, "start").c_str()));
        subtitle.end = static_cast<float>(std::atof(GetXmlAttribute(node, "end").c_str()));
        subtitle.text = GetTextManager()->GetText(GetXmlAttribute(node, "title"));
        m_subtitles.push_back(std::move(subtitle));
    }
}
