/*
 * Keeps one location's sound going: its music, its looped sounds and randomly timed one-shots.
 * What should play is kept as text in the profile's variables, with loops as "|"-ended names, and
 * two global flags there suspend music and sounds for every location. Restore reads that state
 * back and starts it, then does the same for the open sub-location. Leave stops the loops and
 * hands the music back to the parent, while Update draws the random sounds as its countdown runs
 * out. The random sounds and their countdown live only in the object.
 */
#include "game/core/location_sounds.h"

#include <algorithm>

#include "engine/core/math.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/sub_location_list.h"

namespace {

// Both flags count as set only when they hold exactly "true"; an absent variable or a missing
// profile reads as not suspended.
const char* const kMusicStopped = "global.__sys_music_stopped";
const char* const kSoundStopped = "global.__sys_sound_stopped";

cResourceHandle SoundOf(const std::string& name)
{
    cResourceHandle sound;
    sound.AssignSoundString(name);
    return sound;
}

// Reads create nothing in the saved game.
std::string ReadVariable(const std::string& fullName)
{
    const cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? profile->FindVariable(fullName) : std::string();
}

// Without a profile the value is dropped, so a later read gives an empty string.
void WriteVariable(const std::string& fullName, const std::string& value)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->GetVariable(fullName) = value;
}

// The profile's global looped sounds, copied: stopping one may change the list.
std::vector<std::string> GlobalLoops()
{
    const cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? profile->m_loopedSounds : std::vector<std::string>();
}

// Each global looped sound that does not play starts looped, fade-in 1 s, volume 1.
void StartGlobalLoops()
{
    cSoundPlayer* player = GetSoundPlayer();
    for (const std::string& name : GlobalLoops()) {
        const cResourceHandle sound = SoundOf(name);
        if (!player->IsSoundPlaying(sound))
            player->PlaySound(sound, true, 1.0f, 1.0f);
    }
}

// Each global looped sound that plays fades out over 1 s.
void StopGlobalLoops()
{
    cSoundPlayer* player = GetSoundPlayer();
    for (const std::string& name : GlobalLoops()) {
        const cResourceHandle sound = SoundOf(name);
        if (player->IsSoundPlaying(sound))
            player->StopSound(sound, 1.0f);
    }
}

// Calls `step` with each token of the list and the token's offset.
template <class tStep>
void ForEachListed(const std::string& list, tStep step)
{
    // Offsets count from the start of the list: "a|bc|" gives "a" at 0 and "bc" at 2. Empty tokens
    // are skipped, and a last one without its "|" still counts. The list is read again after each
    // step, so a step must not change it.
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find('|', begin);
        if (end == std::string::npos)
            end = list.size();
        if (end > begin && !step(list.substr(begin, end - begin), begin))
            return;
        begin = end + 1;
    }
}

} // namespace

// ---- Sound lists ------------------------------------------------------------------------------

bool IsInSoundList(const std::string& name, const std::string& list)
{
    // Whole tokens are compared, so "rain" is not found in "rain_heavy|".
    bool found = false;
    ForEachListed(list, [&](const std::string& token, size_t) {
        found = token == name;
        return !found;
    });
    return found;
}

// A name is listed once at most, which lets a single removal take it out. It must hold no "|", or
// it would be read back as several names.
void AddToSoundList(const std::string& name, std::string& list)
{
    if (name.empty() || IsInSoundList(name, list))
        return;
    list += name;
    list += '|';
}

void RemoveFromSoundList(const std::string& name, std::string& list)
{
    if (name.empty())
        return;
    // The walk only notes the offset; the erase waits until it is over, since the walk still reads
    // the list.
    size_t at = std::string::npos;
    ForEachListed(list, [&](const std::string& token, size_t offset) {
        if (token != name)
            return true;
        at = offset;
        return false;
    });
    if (at == std::string::npos)
        return;
    // Taking "b" from "a|b|c|" erases two characters at 2 and leaves "a|c|"; from "a|b" it erases
    // one and leaves "a|".
    const bool separated = at + name.size() < list.size(); // a last token may lack its "|"
    list.erase(at, name.size() + (separated ? 1 : 0));
}

void StartListedSounds(const std::string& list)
{
    cSoundPlayer* player = GetSoundPlayer();
    ForEachListed(list, [&](const std::string& name, size_t) {
        const cResourceHandle sound = SoundOf(name);
        if (!player->IsSoundPlayingUnfaded(sound))
            player->PlaySound(sound, true, 1.0f, 1.0f);
        return true;
    });
}

void StopListedSounds(const std::string& list)
{
    cSoundPlayer* player = GetSoundPlayer();
    ForEachListed(list, [&](const std::string& name, size_t) {
        const cResourceHandle sound = SoundOf(name);
        if (player->IsSoundPlayingUnfaded(sound))
            player->StopSound(sound, 3.0f);
        return true;
    });
}

// Unlike StartListedSounds, this asks nothing about what is playing: each listed sound is handed
// to the player again.
void RestartListedSounds(const std::string& list)
{
    cSoundPlayer* player = GetSoundPlayer();
    ForEachListed(list, [&](const std::string& name, size_t) {
        player->PlaySound(SoundOf(name), true, 1.0f, 1.0f);
        return true;
    });
}

// ---- cLocationSounds --------------------------------------------------------------------------

cLocationSounds::cLocationSounds(cLocationForm* location)
    : m_location(location)
{
}

cLocationSounds::~cLocationSounds() = default;

std::string cLocationSounds::GetLocationName() const
{
    return m_location != nullptr ? m_location->GetName() : std::string();
}

// Null for an outermost location, which Leave takes as the sign to stop the global loops as well.
cLocationSounds* cLocationSounds::GetParentSounds() const
{
    cLocationForm* parent = m_location != nullptr ? m_location->GetParentLocation() : nullptr;
    return parent != nullptr ? parent->GetSounds() : nullptr;
}

cLocationSounds* cLocationSounds::GetOpenSubLocationSounds() const
{
    cSubLocationList* list = m_location != nullptr ? m_location->GetSubLocations() : nullptr;
    cLocationForm* open = list != nullptr ? list->GetOpen() : nullptr;
    // Restore recurses through this result, so a list that names its own location as open must
    // give null, or the recursion would not end.
    return open != nullptr && open != m_location ? open->GetSounds() : nullptr;
}

void cLocationSounds::Restore()
{
    // A zero countdown lets the first Update with a positive step draw a random sound at once.
    m_countdown = 0.0f;
    m_active = true;
    if (IsMusicSuspended())
        SuspendMusic();
    else
        SetMusic(ReadVariable(MusicVariable()));
    if (!IsSoundSuspended()) {
        StartListedSounds(ReadVariable(LoopsVariable()));
        StartGlobalLoops();
    }
    // Comes last so that the innermost open location sets its music after those around it, and its
    // track is the one left playing.
    if (cLocationSounds* open = GetOpenSubLocationSounds())
        open->Restore();
}

void cLocationSounds::Leave()
{
    cLocationSounds* parent = GetParentSounds();
    // Closing a sub-location leaves the global loops running for the location around it.
    if (parent == nullptr)
        StopGlobalLoops();
    StopListedSounds(ReadVariable(LoopsVariable()));
    // The parent's variable gets its own value back; going through SetMusic is what applies the
    // suspended check.
    if (parent != nullptr)
        parent->SetMusic(ReadVariable(parent->MusicVariable()));
}

void cLocationSounds::Update(float dt)
{
    if (!m_active || IsSoundSuspended())
        return;
    m_countdown -= dt;
    if (!(m_countdown < 0.0f) || m_randomSounds.empty())
        return;
    const int count = static_cast<int>(m_randomSounds.size());
    // The threshold is a random share of the average weight. With weights 1 and 3 the average is
    // 2: a draw of 0.75 gives 1.5 and leaves only the second, a draw of 0.25 gives 0.5 and leaves
    // both, equally likely.
    const float threshold = RandomUnit() * m_randomWeightSum / static_cast<float>(count);
    std::vector<int> candidates;
    for (int i = 0; i < count; ++i)
        if (m_randomSounds[static_cast<size_t>(i)].m_weight > threshold)
            candidates.push_back(i);
    // With all weights zero nothing exceeds the threshold; the even pick over the whole list then
    // also avoids a remainder by zero.
    const int pick = candidates.empty() ? Rand() % count
                                        : candidates[static_cast<size_t>(Rand()) % candidates.size()];
    const cResourceHandle& sound = m_randomSounds[static_cast<size_t>(pick)].m_sound;
    cSoundPlayer* player = GetSoundPlayer();
    // The countdown stays below zero here, so the next Update draws again instead of waiting a
    // full period.
    if (player->IsSoundPlaying(sound))
        return;
    player->PlaySound(sound, false, 0.5f, 1.0f);
    // A period of 10 gives bounds of 8 and 12, so the sounds do not fall into a steady rhythm.
    m_countdown = RandomFloat(m_randomPeriod * 0.8f, m_randomPeriod * 1.2f);
}

// The name is stored even while music is suspended, so ResumeMusic starts the latest choice.
void cLocationSounds::SetMusic(const std::string& name)
{
    WriteVariable(MusicVariable(), name);
    if (IsMusicSuspended())
        GetSoundPlayer()->FadeOutMusic(1.0f);
    else
        GetSoundPlayer()->PlayMusic(SoundOf(name), 1.0f, 1.0f);
}

// The location's music variable is left alone: ResumeMusic needs it to know what to play.
void cLocationSounds::SuspendMusic()
{
    WriteVariable(kMusicStopped, "true");
    GetSoundPlayer()->FadeOutMusic(1.0f);
}

void cLocationSounds::ResumeMusic()
{
    WriteVariable(kMusicStopped, "false");
    const std::string name = ReadVariable(MusicVariable());
    if (!name.empty())
        GetSoundPlayer()->SwitchToMusic(SoundOf(name), 1.0f);
}

bool cLocationSounds::IsMusicSuspended() const
{
    return ReadVariable(kMusicStopped) == "true";
}

bool cLocationSounds::IsSoundSuspended() const
{
    return ReadVariable(kSoundStopped) == "true";
}

void cLocationSounds::StartLoopSound(const std::string& name, bool loop, bool fade)
{
    const cResourceHandle sound = SoundOf(name);
    cSoundPlayer* player = GetSoundPlayer();
    // A one-shot is not written to the profile, so Restore does not bring it back.
    if (!loop) {
        player->PlaySound(sound, false, 0.0f, 1.0f);
        return;
    }
    if (cGameProfile* profile = GetCurrentGameProfile())
        AddToSoundList(name, profile->GetVariable(LoopsVariable()));
    if (!player->IsSoundPlayingUnfaded(sound))
        player->PlaySound(sound, true, fade ? 1.0f : 0.0f, 1.0f);
}

void cLocationSounds::StopLoopSound(const std::string& name, bool fade)
{
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        std::vector<std::string>& globals = profile->m_loopedSounds;
        auto found = std::find(globals.begin(), globals.end(), name);
        // Taken off both lists, since a name left on either would be started again by the next
        // Restore.
        if (found != globals.end())
            globals.erase(found);
        RemoveFromSoundList(name, profile->GetVariable(LoopsVariable()));
    }
    const cResourceHandle sound = SoundOf(name);
    cSoundPlayer* player = GetSoundPlayer();
    if (player->IsSoundPlaying(sound))
        player->StopSound(sound, fade ? 1.0f : 0.0f);
}

// The lists stay as they are, so ResumeLoopSounds can start the same loops. The stored flag also
// holds back Update in other locations, while m_active concerns this one alone.
void cLocationSounds::SuspendLoopSounds()
{
    StopListedSounds(ReadVariable(LoopsVariable()));
    StopGlobalLoops();
    cSoundPlayer* player = GetSoundPlayer();
    for (const cRandomSound& random : m_randomSounds)
        if (player->IsSoundPlaying(random.m_sound))
            player->StopSound(random.m_sound, 1.0f);
    m_active = false;
    WriteVariable(kSoundStopped, "true");
}

void cLocationSounds::ResumeLoopSounds()
{
    RestartListedSounds(ReadVariable(LoopsVariable()));
    StartGlobalLoops();
    WriteVariable(kSoundStopped, "false");
    m_countdown = 0.0f;
    m_active = true;
}

void cLocationSounds::AddRandomSound(const std::string& name, float weight)
{
    // The sum must match the weights in the list, as Update derives its average from it. A name
    // added twice makes two entries, each with its own chance.
    m_randomWeightSum += weight;
    m_randomSounds.push_back({SoundOf(name), weight});
}
