#pragma once
// A recording double of the sound player's listener, for tests of code that plays sound:
// install it with GetSoundPlayer()->SetCallListener(&recorder) and read what was asked.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/sound/sound_player.h"

class cSoundCallRecorder : public cSoundCallListener {
public:
    void OnSoundCall(const cSoundCall& call) override { m_calls.push_back(call); }

    const std::vector<cSoundCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

    // Each call as one line: "PlaySound click loop 0 time 0 volume 1".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const cSoundCall& call : m_calls)
            lines.push_back(Line(call));
        return lines;
    }

    // Calls of the kind for the sound (any sound when empty).
    size_t Count(cSoundCall::eKind kind, const std::string& sound = std::string()) const
    {
        size_t count = 0;
        for (const cSoundCall& call : m_calls)
            count += call.m_kind == kind && (sound.empty() || call.m_sound == sound) ? 1 : 0;
        return count;
    }

    static std::string Line(const cSoundCall& call)
    {
        static const char* const kNames[] = {"PlaySound",     "StopSound",    "StopAllSounds", "PlayMusic",
                                             "SwitchToMusic", "FadeOutMusic", "ResumeMusic",   "StopMusic"};
        char text[256];
        std::snprintf(text, sizeof text, "%s %s loop %d time %g volume %g", kNames[call.m_kind],
                      call.m_sound.c_str(), call.m_loop ? 1 : 0, static_cast<double>(call.m_time),
                      static_cast<double>(call.m_volume));
        return text;
    }

private:
    std::vector<cSoundCall> m_calls;
};
