/*
 * Turns game requests for effects and music into channels that the sound manager creates, and
 * holds raw pointers to them in two vectors until ReleaseChannel takes them back. The playing,
 * stopping and switching methods report the request first, then act on the vectors. Stopping a
 * single sound or a track only stops or flags its channel. Update later collects what has gone
 * silent, so it has to run regularly. ReleaseEffects is the path that drops effects without
 * waiting for that.
 */
#include "engine/sound/sound_player.h"

#include "engine/sound/sound_channel.h"
#include "engine/sound/sound_manager.h"

cSoundPlayer::cSoundPlayer()
{
    // The flag is static and outlives the instance, so a player created after an earlier one was
    // destroyed has to clear it, or ReleaseEffects would do nothing.
    s_shutdown = false;
    SingletoneBase::EnsureBefore(GetSoundManager(), this);
}

cSoundPlayer::~cSoundPlayer()
{
    // Has to come before the flag is set: ReleaseEffects returns at once when s_shutdown is true,
    // and the effects would not be handed back.
    ReleaseEffects();
    s_shutdown = true;
    m_effects.clear();
    m_music.clear();
}

void cSoundPlayer::Report(cSoundCall::eKind kind, const cResourceHandle* sound, bool loop, float time, float volume)
{
    if (m_listener == nullptr)
        return;
    cSoundCall call;
    call.m_kind = kind;
    if (sound != nullptr && *sound)
        call.m_sound = sound->Get()->GetName();
    call.m_loop = loop;
    call.m_time = time;
    call.m_volume = volume;
    m_listener->OnSoundCall(call);
}

void cSoundPlayer::PlaySound(const cResourceHandle& sound, bool loop, float fadeIn, float volume)
{
    Report(cSoundCall::kPlaySound, &sound, loop, fadeIn, volume);
    if (!sound)
        return;
    cSoundChannel* channel = GetSoundManager()->CreateChannel(sound, false);
    if (channel == nullptr)
        return;
    channel->SetLoop(loop);
    channel->SetVolume(volume);
    channel->Restart(fadeIn);
    m_effects.push_back(channel);
}

void cSoundPlayer::StopSound(const cResourceHandle& sound, float fadeOut)
{
    Report(cSoundCall::kStopSound, &sound, false, fadeOut, 0.0f);
    if (!sound)
        return;
    // Nothing is erased here, so even a channel stopped without a fade stays listed until Update.
    // That is why the queries below test IsPlaying as well as the resource.
    for (cSoundChannel* channel : m_effects) {
        if (channel->GetResource() == sound.Get())
            channel->Stop(fadeOut);
    }
}

bool cSoundPlayer::IsSoundPlaying(const cResourceHandle& sound)
{
    if (!sound)
        return false;
    for (cSoundChannel* channel : m_effects) {
        if (channel->GetResource() == sound.Get() && channel->IsPlaying())
            return true;
    }
    return false;
}

bool cSoundPlayer::IsSoundPlayingUnfaded(const cResourceHandle& sound)
{
    if (!sound)
        return false;
    for (cSoundChannel* channel : m_effects) {
        if (channel->GetResource() == sound.Get() && channel->IsPlaying() &&
            channel->GetState() != cSoundChannel::kStateFadingOut)
            return true;
    }
    return false;
}

void cSoundPlayer::StopAllSounds()
{
    Report(cSoundCall::kStopAllSounds, nullptr, false, 0.0f, 0.0f);
    ReleaseEffects();
}

void cSoundPlayer::ReleaseEffects()
{
    if (s_shutdown)
        return;
    // The manager deletes every channel itself when it goes first.
    if (cSoundManager::IsAlive()) {
        cSoundManager* manager = GetSoundManager();
        for (cSoundChannel* channel : m_effects)
            manager->ReleaseChannel(channel);
    }
    m_effects.clear();
}

void cSoundPlayer::PlayMusic(const cResourceHandle& sound, float fadeTime, float volume)
{
    Report(cSoundCall::kPlayMusic, &sound, true, fadeTime, volume);
    if (!sound)
        return;
    // The whole stack is searched, not just its top. With A still fading out under B, a request
    // for A changes nothing and B stays the current track.
    for (const cMusicEntry& entry : m_music) {
        if (entry.m_channel->GetResource() == sound.Get() && entry.m_channel->IsPlaying())
            return;
    }
    // Older entries are flagged before the new channel joins the stack, so the new one escapes the
    // loop. If no channel can be created, the old music still fades out and is dropped.
    for (cMusicEntry& entry : m_music) {
        entry.m_channel->Stop(fadeTime);
        entry.m_stopping = true;
    }
    cSoundChannel* channel = GetSoundManager()->CreateChannel(sound, true);
    if (channel == nullptr)
        return;
    channel->SetLoop(true);
    channel->SetVolume(volume);
    // Music always comes in over one second, whatever the fade time of the one it replaces.
    channel->Restart(1.0f);
    // Left unflagged, so that a later FadeOutMusic pauses the track instead of letting Update
    // collect it.
    m_music.push_back({channel, false});
}

void cSoundPlayer::SwitchToMusic(const cResourceHandle& sound, float fadeTime)
{
    Report(cSoundCall::kSwitchToMusic, &sound, true, fadeTime, 1.0f);
    if (!sound)
        return;
    for (auto it = m_music.begin(); it != m_music.end(); ++it) {
        if (it->m_channel->GetResource() != sound.Get())
            continue;
        cSoundChannel* found = it->m_channel;
        // The channel pointer is copied first because erase invalidates the iterator; the return
        // below ends the walk before it is used again. Erasing before the loop also keeps the
        // found track from being stopped with the others.
        m_music.erase(it);
        for (cMusicEntry& entry : m_music) {
            entry.m_channel->Stop(fadeTime);
            entry.m_stopping = true;
        }
        found->Play(0.0f);
        // The new entry starts with a clear flag. A track that an earlier PlayMusic marked for
        // removal is thereby kept, and Update no longer releases it when it stops.
        m_music.push_back({found, false});
        return;
    }
    // Not reported twice: the listener saw the switch.
    cSoundCallListener* listener = m_listener;
    m_listener = nullptr;
    PlayMusic(sound, fadeTime, 1.0f);
    m_listener = listener;
}

void cSoundPlayer::FadeOutMusic(float fadeTime)
{
    Report(cSoundCall::kFadeOutMusic, nullptr, false, fadeTime, 0.0f);
    if (!m_music.empty())
        m_music.back().m_channel->Stop(fadeTime);
}

void cSoundPlayer::ResumeMusic(float fadeTime)
{
    Report(cSoundCall::kResumeMusic, nullptr, false, fadeTime, 0.0f);
    if (!m_music.empty())
        m_music.back().m_channel->Play(fadeTime);
}

void cSoundPlayer::StopMusic(float fadeTime)
{
    Report(cSoundCall::kStopMusic, nullptr, false, fadeTime, 0.0f);
    if (m_music.empty())
        return;
    m_music.back().m_channel->Stop(fadeTime);
    // The entry remains on top until Update finds it stopped, so IsMusicStopped and ResumeMusic
    // still refer to it in the meantime.
    m_music.back().m_stopping = true;
}

bool cSoundPlayer::IsMusicStopped()
{
    return !m_music.empty() && !m_music.back().m_channel->IsPlaying();
}

bool cSoundPlayer::IsAnyMusicPlaying()
{
    for (const cMusicEntry& entry : m_music) {
        if (entry.m_channel->IsPlaying())
            return true;
    }
    return false;
}

void cSoundPlayer::Update()
{
    cSoundManager* manager = GetSoundManager();
    size_t kept = 0;
    // Compacts in place: the write index never passes the read position, and the size changes only
    // after the loop. With A playing, B finished and C playing, A stays in slot 0, B is released,
    // C moves to slot 1 and the list shrinks to 2.
    for (cSoundChannel* channel : m_effects) {
        if (channel->IsPlaying())
            m_effects[kept++] = channel;
        else
            manager->ReleaseChannel(channel);
    }
    m_effects.resize(kept);
    kept = 0;
    // The same compaction keeps the order of the stack, so the last surviving entry is the current
    // track. A flagged entry that is still fading is kept for a later frame.
    for (const cMusicEntry& entry : m_music) {
        if (entry.m_stopping && entry.m_channel->IsStopped())
            manager->ReleaseChannel(entry.m_channel);
        else
            m_music[kept++] = entry;
    }
    m_music.resize(kept);
}
