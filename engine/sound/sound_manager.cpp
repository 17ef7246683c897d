/*
 * Owns the OpenAL device and the channels it creates, keeping music and effects in two queues with
 * a volume for each. Volume changes, activation events and streaming ticks reach the channels by
 * walking those queues under the device's channel lock. The settings hold volumes as fractions
 * while the setters take whole percents, so a changed setting passes through VolumeToPercent.
 * Construction enables ticks as its last step, and destruction disables them before it deletes a
 * channel.
 */
#include "engine/sound/sound_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/resources/resource_manager.h"
#include "engine/sound/ogg_format_reader.h"
#include "engine/sound/sound_resource.h"
#include "engine/sound/wav_format_reader.h"

namespace {

// The constructor reads these once, so they must be set before the manager is created; later
// changes don't reach a running manager.
cSoundManagerOptions& Options()
{
    static cSoundManagerOptions options;
    return options;
}

constexpr const char* kMusicVolumeKey = "music_volume";
constexpr const char* kSoundVolumeKey = "sound_volume";

} // namespace

void cSoundManager::SetOptions(const cSoundManagerOptions& options)
{
    Options() = options;
}

cSoundManagerOptions cSoundManager::GetOptions()
{
    return Options();
}

// The cast truncates: 0.7f is slightly below 0.7, so the product is about 69.999999 and the result
// 69, while 0.5f gives exactly 50.
int cSoundManager::VolumeToPercent(float value)
{
    // Widened first: 0.7f x 100 in single precision rounds to exactly 70.
    return static_cast<int>(static_cast<double>(value) * 100.0);
}

cSoundManager::cSoundManager()
    : m_device(Options().m_loopbackDevice)
    , m_clock(Options().m_clock)
{
    // Services this one uses at its destruction must outlive it, also when it is what
    // creates them.
    cSettings* settings = GetSettings();
    SingletoneBase::EnsureBefore(settings, this);
    std::string musicText;
    std::string soundText;
    settings->GetValue(kMusicVolumeKey, musicText);
    settings->GetValue(kSoundVolumeKey, soundText);
    // Text that doesn't start with a number becomes 0, which makes that category silent.
    const float music = static_cast<float>(std::atof(musicText.c_str()));
    const float sound = static_cast<float>(std::atof(soundText.c_str()));

    // ReleaseChannel and RemoveChannel do nothing while this is false, so it has to be set before
    // a channel can exist.
    s_alive = true;
    m_effectsVolume = 1.0f;
    m_musicVolume = 1.0f;
    RegisterSoundTypes();

    m_device.SetTickCallback(MakeCallback<cSoundManager, cSoundImpl*>(this, &cSoundManager::OnDeviceTick));
    if (Options().m_streamingThread)
        m_device.Start();

    // The saved values were read before this point, because a bound key goes through this
    // manager's accessors, whose members still hold 1.0.
    BindSettings();
    SetSoundVolume(VolumeToPercent(sound));
    SetMusicVolume(VolumeToPercent(music));

    cWin32Application* application = GetApplication();
    SingletoneBase::EnsureBefore(application, this);
    m_application = application;
    m_activationListener = MakeCallback<cSoundManager, bool>(this, &cSoundManager::OnActivate);
    m_application->AddActivationListener(m_activationListener);

    m_lastTickTime = Now();
    // The thread may have been running since Start, but it skips the callback until this flag is
    // set, so it can't tick a half-built manager or measure from an unset time.
    m_device.EnableTicks(true);
}

cSoundManager::~cSoundManager()
{
    m_device.EnableTicks(false);
    // This comes before the channel lock is taken, because a tick in progress needs that lock to
    // finish.
    m_device.Stop();
    {
        std::lock_guard lock(m_device.GetChannelLock());
        // Each destructor leaves the live queue, so both are walked over copies.
        const std::deque<cSoundChannel*> music = m_music;
        for (cSoundChannel* channel : music)
            delete channel;
        const std::deque<cSoundChannel*> effects = m_effects;
        for (cSoundChannel* channel : effects)
            delete channel;
    }
    // Cleared after the deletes, since RemoveChannel needs it true to take a channel out of its
    // queue. From here on a late ReleaseChannel returns before it touches a member.
    s_alive = false;
    if (m_application != nullptr && cWin32Application::IsCreated())
        m_application->RemoveActivationListener(m_activationListener);
    m_activationListener.Release();
    UnbindSettings();
    m_effects.clear();
    m_music.clear();
}

void cSoundManager::RegisterSoundTypes()
{
    cResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return;
    resources->RegisterType("sound", cSoundResource::Create);
    for (const char* alias : {"vag", "wav", "ogg"})
        resources->RegisterAlias(alias, "sound");
    // Channels reach their readers through resources: every channel must be gone before
    // the resource manager deletes the resources, whichever of the two came first.
    SingletoneBase::EnsureBefore(resources, this);
    cSoundFormatRegistry* readers = GetSoundFormatRegistry();
    // Ogg is asked before WAV. AddCreator skips duplicates, so a manager created again in the same
    // process doesn't list them twice.
    readers->AddCreator(CreateOggReader);
    readers->AddCreator(CreateWavReader);
}

void cSoundManager::BindSettings()
{
    cSettings* settings = GetSettings();
    // The key is bound to the change handler, which takes a fraction, and not to SetMusicVolume,
    // which takes a percent.
    settings->BindValue(kMusicVolumeKey,
                        cPropertyHandle(new cAccessorBinder<cSoundManager, float>(
                            this, &cSoundManager::GetMusicVolume, &cSoundManager::OnMusicVolumeSetting)));
    settings->BindValue(kSoundVolumeKey,
                        cPropertyHandle(new cAccessorBinder<cSoundManager, float>(
                            this, &cSoundManager::GetSoundVolume, &cSoundManager::OnSoundVolumeSetting)));
}

void cSoundManager::UnbindSettings()
{
    // The settings may be saved after this manager is gone: they keep the values as text.
    if (!cSettings::IsCreated())
        return;
    cSettings* settings = GetSettings();
    for (const char* key : {kMusicVolumeKey, kSoundVolumeKey})
        settings->UnbindValue(key);
}

double cSoundManager::Now()
{
    if (m_clock)
        return m_clock();
    return m_application != nullptr ? m_application->GetTime() : GetApplication()->GetTime();
}

cSoundChannel* cSoundManager::CreateChannel(const cResourceHandle& sound, bool music)
{
    // The cast gives null for an empty handle as well as for a resource of another type, so both
    // end in the null return below.
    auto* resource = dynamic_cast<cSoundResource*>(sound.Get());
    cSoundFormatReader* reader = resource != nullptr ? resource->GetSoundReader() : nullptr;
    if (reader == nullptr)
        return nullptr;
    auto* channel = new cSoundChannel(this, sound, reader);
    // Held across both steps, so a tick can't meet a queued channel whose category isn't set yet.
    std::lock_guard lock(m_device.GetChannelLock());
    (music ? m_music : m_effects).push_back(channel);
    channel->SetMusic(music);
    return channel;
}

void cSoundManager::ReleaseChannel(cSoundChannel* channel)
{
    if (!s_alive || channel == nullptr)
        return;
    // Waits for a tick that may be walking the queues. The channel's removal from its queue takes
    // the same lock again, which works because it is recursive.
    std::lock_guard lock(m_device.GetChannelLock());
    delete channel;
}

void cSoundManager::RemoveChannel(cSoundChannel* channel)
{
    if (!s_alive)
        return;
    std::lock_guard lock(m_device.GetChannelLock());
    auto it = std::find(m_music.begin(), m_music.end(), channel);
    if (it != m_music.end()) {
        m_music.erase(it);
        return;
    }
    it = std::find(m_effects.begin(), m_effects.end(), channel);
    if (it != m_effects.end())
        m_effects.erase(it);
}

float cSoundManager::GetCategoryVolume(bool music)
{
    // Takes the volume lock and not the channel lock: that one is outermost, and taking it while
    // holding a channel's own lock could deadlock with a tick.
    std::lock_guard lock(m_volumeLock);
    return music ? m_musicVolume : m_effectsVolume;
}

void cSoundManager::SetSoundVolume(int percent)
{
    SetCategoryVolume(false, percent);
}

void cSoundManager::SetMusicVolume(int percent)
{
    SetCategoryVolume(true, percent);
}

void cSoundManager::SetCategoryVolume(bool music, int percent)
{
    std::lock_guard lock(m_device.GetChannelLock());
    {
        // 75 percent is stored as 0.75. The scope ends before the loop so that GetCategoryVolume
        // can take this lock again while the channels work out their gain.
        std::lock_guard volume(m_volumeLock);
        (music ? m_musicVolume : m_effectsVolume) = static_cast<float>(percent) / 100.0f;
    }
    // Each channel applies its own volume times the new one, unless it fades.
    for (cSoundChannel* channel : music ? m_music : m_effects)
        channel->SetVolume(channel->GetVolume());
}

float cSoundManager::GetSoundVolume() const
{
    std::lock_guard lock(m_volumeLock);
    return m_effectsVolume;
}

float cSoundManager::GetMusicVolume() const
{
    std::lock_guard lock(m_volumeLock);
    return m_musicVolume;
}

void cSoundManager::OnSoundVolumeSetting(float value)
{
    // An equal value is skipped because another trip through the truncating VolumeToPercent can
    // lower it: 69 percent is stored just under 0.69 and would come back as 68.
    if (value != GetSoundVolume())
        SetSoundVolume(VolumeToPercent(value));
}

void cSoundManager::OnMusicVolumeSetting(float value)
{
    if (value != GetMusicVolume())
        SetMusicVolume(VolumeToPercent(value));
}

void cSoundManager::OnDeviceTick(cSoundImpl*)
{
    Tick();
}

void cSoundManager::Tick()
{
    const double now = Now();
    // A clock that steps back gives 0 here, so a fade can't run in reverse.
    const float dt = std::max(static_cast<float>(now - m_lastTickTime), 0.0f);
    m_lastTickTime = now;
    {
        std::lock_guard lock(m_device.GetChannelLock());
        // This walks the live queue. An Update that added or deleted a channel on this thread
        // would get through the recursive lock and invalidate the loop's iterators.
        for (cSoundChannel* channel : m_music)
            channel->Update(dt);
    }
    {
        // The lock is released between the queues so that another thread waiting for it can get in
        // before the effects pass.
        std::lock_guard lock(m_device.GetChannelLock());
        for (cSoundChannel* channel : m_effects)
            channel->Update(dt);
    }
}

void cSoundManager::OnActivate(bool active)
{
    // One hold spans both queues, so another thread can't add or delete a channel halfway through
    // the change.
    std::lock_guard lock(m_device.GetChannelLock());
    for (std::deque<cSoundChannel*>* queue : {&m_music, &m_effects}) {
        for (cSoundChannel* channel : *queue) {
            if (active)
                channel->Resume();
            else
                channel->Pause();
        }
    }
}

std::deque<cSoundChannel*> cSoundManager::GetChannels(bool music)
{
    // The caller gets a copy of the queue, but the pointers in it are good only until their
    // channels are released.
    std::lock_guard lock(m_device.GetChannelLock());
    return music ? m_music : m_effects;
}
