/*
 * Turns the numbered sound properties into a cue list at load, then on each update compares the
 * motion's key time with the one kept from the update before and starts the cues in between. The
 * kept time links one update to the next, and cues stay in property order, which is also the order
 * they start in.
 */
#include "engine/objects/game_sound_control.h"

#include <cstdlib>

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/render/motion_player.h"
#include "engine/sound/sound_player.h"

cGameSoundControl::cGameSoundControl(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
}

cGameSoundControl::~cGameSoundControl() = default;

void cGameSoundControl::OnLoaded()
{
    for (int n = 1;; ++n) {
        const std::string value = GetPropertyValue(m_properties, "sound" + std::to_string(n));
        if (value.empty())
            break;
        cSoundCue cue;
        const size_t comma = value.find(',');
        if (comma != std::string::npos) {
            cue.time = static_cast<float>(std::atof(value.substr(0, comma).c_str()));
            std::string name = value.substr(comma + 1);
            TrimString(name);
            const size_t second = name.find(',');
            if (second != std::string::npos) {
                std::string loop = name.substr(second + 1);
                TrimString(loop);
                // Only the exact word "loop" sets the flag: "2.5, hum, loop" loops, while any
                // other third field plays once.
                cue.loop = loop == "loop";
                name.erase(second);
                // "1.0, hum , loop" names "hum", not "hum ".
                TrimString(name);
            }
            cue.sound.AssignSoundString(name);
        }
        m_cues.push_back(std::move(cue));
    }
}

const char* cGameSoundControl::GetType() const
{
    return "sound_control";
}

void cGameSoundControl::Update(float dt)
{
    // The old time is an open bound and the new one a closed bound, so a step from 1.0 to 1.5
    // starts a cue at 1.5 but not one at 1.0.
    const float before = m_time;
    cGameObject::Update(dt);
    if (!m_skipNextUpdate && IsAnyMotionPlaying()) {
        m_time = m_motionPlayer ? m_motionPlayer->GetCurrentKeyTime() : 0.0f;
        for (const cSoundCue& cue : m_cues)
            if (before < cue.time && cue.time <= m_time)
                GetSoundPlayer()->PlaySound(cue.sound, cue.loop, 0.0f, 1.0f);
    }
    m_skipNextUpdate = false;
}
