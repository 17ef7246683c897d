/*
 * Turns script items into calls on a location's cLocationSounds. Sound names are resolved to
 * handles at load, and "sound" later passes on the name of the resolved resource, so a name that
 * found nothing drops out without a second lookup. Which location is addressed matters: "music",
 * "play" and "loop" use the script's own form, while "loop_global", "stop" and the two actions on
 * all sounds also reach for the game's current location. "sound_effects" does its work on
 * attaching and nothing when run.
 */
#include "game/core/commands/sound_cmds.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/sound/sound_player.h"
#include "game/core/commands/script_commands.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/location_sounds.h"
#include "game/core/sub_location_list.h"

namespace {

// The sounds of the form; null for none.
cLocationSounds* SoundsOf(cLocationForm* form)
{
    return form != nullptr ? form->GetSounds() : nullptr;
}

// The text read as a number the way scripts read them (atof), and whether all of it was one.
float ReadNumber(const std::string& text, bool& whole)
{
    // The number must start the text, and only blanks or control characters may follow it. "12 "
    // gives 12 and true, "12s" gives 12 and false, and "abc" gives 0 and false because nothing was
    // read.
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    whole = end != begin;
    for (; whole && *end != '\0'; ++end)
        whole = static_cast<unsigned char>(*end) <= ' ';
    return static_cast<float>(value);
}

// Adds the text to the list; false when it was there already.
bool FirstTime(std::vector<std::string>& warned, const std::string& text)
{
    if (std::find(warned.begin(), warned.end(), text) != warned.end())
        return false;
    warned.push_back(text);
    return true;
}

}  // namespace

// ---- "music" ----------------------------------------------------------------------------------

void cMusicCmd::LoadItem(const cXmlNode& item)
{
    m_name = GetXmlAttribute(&item, "name");
    m_sound.AssignSoundString(m_name);
}

bool cMusicCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    // A command without items leaves the name empty and is warned about too.
    if (m_name != "suspend" && m_name != "resume")
        ENGINE_LOG(LOG_WARNING, "%s: <music> \"%s\" is neither \"suspend\" nor \"resume\"; it does nothing",
                   DescribeOrigin().c_str(), m_name.c_str());
    return loaded;
}

void cMusicCmd::Run()
{
    cLocationSounds* sounds = SoundsOf(GetCommandForm(*this));
    if (sounds == nullptr || GetGameMainForm() == nullptr)
        return;
    if (m_name == "suspend")
        sounds->SuspendMusic();
    else if (m_name == "resume")
        sounds->ResumeMusic();
}

// ---- "sound" ----------------------------------------------------------------------------------

void cSoundCmd::LoadItem(const cXmlNode& item)
{
    const std::string name = GetXmlAttribute(&item, "name");
    if (name == "fade") {
        // Makes no entry. Run reads the flag after all items are loaded, so one "fade" covers the
        // loops and stops written before it as well.
        m_fade = 1;
        return;
    }
    cEntry& entry = m_entries.emplace_back();
    if (name == "play")
        entry.m_action = kPlay;
    else if (name == "loop")
        entry.m_action = kLoop;
    else if (name == "loop_global")
        entry.m_action = kLoopGlobal;
    else if (name == "suspend_all")
        entry.m_action = kSuspendAll;
    else if (name == "restart_all")
        entry.m_action = kRestartAll;
    else
        entry.m_action = kStop;
    // FirstTime also records the word, so it is asked last, once the word is known to be a wrong
    // one.
    if (entry.m_action == kStop && name != "stop" && FirstTime(m_warned, name))
        ENGINE_LOG(LOG_WARNING, "%s: <sound> action \"%s\" is none of play, loop, loop_global, stop, suspend_all "
                   "and restart_all; it stops the sound", DescribeOrigin().c_str(), name.c_str());
    // Relies on the order of eAction: the actions after kStop concern all sounds and need no name.
    // A new action that names a sound has to come before kStop.
    if (entry.m_action > kStop)
        return;
    const std::string sound = GetXmlAttribute(&item, "arg");
    entry.m_sound.AssignSoundString(sound);
    if (!entry.m_sound && FirstTime(m_warned, sound))
        ENGINE_LOG(LOG_WARNING, "%s: <sound> names the sound \"%s\", which does not exist", DescribeOrigin().c_str(),
                   sound.c_str());
}

void cSoundCmd::Run()
{
    cLocationForm* form = GetCommandForm(*this);
    GameMainForm* game = GetGameMainForm();
    if (form == nullptr || game == nullptr)
        return;
    cLocationForm* current = game->GetLocation();
    const bool fade = m_fade != 0;
    for (const cEntry& entry : m_entries) {
        // Points into the resource that the entry's handle holds. It is null for a sound that was
        // not found and for the actions on all sounds, so the cases that need a name test it.
        const std::string* name = entry.m_sound ? &entry.m_sound->GetName() : nullptr;
        switch (entry.m_action) {
        case kPlay:
            if (cLocationSounds* sounds = SoundsOf(form); sounds != nullptr && name != nullptr)
                sounds->StartLoopSound(*name, false, false);
            break;
        case kLoop:
            if (cLocationSounds* sounds = SoundsOf(form); sounds != nullptr && name != nullptr)
                sounds->StartLoopSound(*name, true, fade);
            break;
        case kLoopGlobal:
            // For a script in a close-up, "loop" belongs to the close-up, while this one belongs
            // to the location the game is in. With no current location the script's own form takes
            // it.
            if (cLocationSounds* sounds = SoundsOf(current != nullptr ? current : form); sounds != nullptr && name != nullptr)
                sounds->StartLoopSound(*name, true, fade);
            break;
        case kStop:
            if (name == nullptr)
                break;
            // The loop may have been started by "loop" on the script's form or by "loop_global" on
            // the current location, so both are asked. When they are the same form, the second
            // test keeps it from being stopped twice.
            if (cLocationSounds* sounds = SoundsOf(form))
                sounds->StopLoopSound(*name, fade);
            if (cLocationSounds* sounds = SoundsOf(current); sounds != nullptr && current != form)
                sounds->StopLoopSound(*name, fade);
            break;
        case kSuspendAll:
        case kRestartAll:
            // The current location and each open close-up below it.
            for (cLocationForm* location = current; location != nullptr;) {
                if (cLocationSounds* sounds = SoundsOf(location)) {
                    if (entry.m_action == kSuspendAll)
                        sounds->SuspendLoopSounds();
                    else
                        sounds->ResumeLoopSounds();
                }
                cSubLocationList* list = location->GetSubLocations();
                cLocationForm* open = list != nullptr ? list->GetOpen() : nullptr;
                // A list that names the form itself as open would keep the walk on one spot for
                // ever; this ends it.
                location = open != location ? open : nullptr;
            }
            break;
        default:
            break;
        }
    }
}

bool cSoundCmd::CanContinue()
{
    cSoundPlayer* player = GetSoundPlayer();
    // Loops are left out, since a looped sound does not end by itself and a wait for it might
    // never finish.
    for (const cEntry& entry : m_entries)
        if (entry.m_action == kPlay && entry.m_sound && player->IsSoundPlaying(entry.m_sound))
            return false;
    return true;
}

// ---- "sound_effects" --------------------------------------------------------------------------

void cSoundEffectsCmd::LoadItem(const cXmlNode& item)
{
    const cXmlNode* name = item.FindAttribute("name");
    if (m_firstItemSeen == 0) {
        // Set before the name is looked at, so a first item without a name still takes the
        // period's place. The default of 180 then stays, and the next item is read as a sound.
        m_firstItemSeen = 1;
        if (name == nullptr)
            return;
        bool number = false;
        m_period = ReadNumber(name->m_value, number);
        // Kept as read: a period of 0 or less plays the ambience back to back.
        if (!number || m_period < 0.0f)
            ENGINE_LOG(LOG_WARNING, "%s: <sound_effects> period \"%s\" is no number of seconds of 0 or more",
                       DescribeOrigin().c_str(), name->m_value.c_str());
        return;
    }
    cEffect& effect = m_effects.emplace_back();
    effect.m_name = name != nullptr ? name->m_value : std::string();
    const cXmlNode* weight = item.FindAttribute("arg");
    effect.m_weight = weight != nullptr ? static_cast<float>(std::atof(weight->m_value.c_str())) : 1.0f;
    // The default is 1, so a weight below 0 can only come from an "arg" that is present; that is
    // why the warning may read it without a null test.
    if (effect.m_weight < 0.0f) {
        ENGINE_LOG(LOG_WARNING, "%s: <sound_effects> weight %s of \"%s\" is below 0; 0 is taken",
                   DescribeOrigin().c_str(), weight->m_value.c_str(), effect.m_name.c_str());
        effect.m_weight = 0.0f;
    }
}

void cSoundEffectsCmd::OnAttach()
{
    // The form can be reached only once the script is attached, so the values read at load wait in
    // the members until now.
    cLocationSounds* sounds = SoundsOf(GetCommandForm(*this));
    if (sounds == nullptr)
        return;
    sounds->SetRandomPeriod(m_period);
    for (const cEffect& effect : m_effects)
        sounds->AddRandomSound(effect.m_name, effect.m_weight);
}
