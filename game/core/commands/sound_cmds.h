#pragma once
// The commands that drive a location's sound through its cLocationSounds: "music" suspends or
// resumes the location music, "sound" plays single sounds, starts and stops looped ones and
// suspends or restarts them all, "sound_effects" sets up the random ambience when the script is
// attached. What must survive a saved game the location's sounds keep in the profile; these
// commands hold only their sound handles. Names that resolve to nothing warn once at load and
// are skipped at run. Without a location form or a game screen they do nothing. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/resource.h"
#include "game/scenario/command.h"

class cMusicCmd : public cCommand {
public:
    // "suspend" or "resume" on the script's location; any other name does nothing.
    void Run() override;
    // "name": the last item wins; the handle points at the "sound" of that name.
    void LoadItem(const cXmlNode& item) override;
    // Warns about a name other than "suspend" and "resume".
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "music"; }

private:
    std::string m_name;
    cResourceHandle m_sound;
};

class cSoundCmd : public cCommand {
public:
    enum eAction { kPlay = 0, kLoop = 1, kLoopGlobal = 2, kStop = 3, kSuspendAll = 4, kRestartAll = 5 };
    struct cEntry {
        int m_action = kStop;
        // Empty when "arg" names no "sound".
        cResourceHandle m_sound;
    };

    // The entries in order (see the actions above).
    void Run() override;
    // "fade" sets the fade flag wherever it stands; any other item is an entry: the whole name
    // decides the action (a word other than the five stops), "arg" names the sound.
    void LoadItem(const cXmlNode& item) override;
    // False while a "play" entry's sound still plays: a "delay" without time below waits for it.
    bool CanContinue() override;
    const char* GetKeyword() const override { return "sound"; }

    const std::vector<cEntry>& GetEntries() const { return m_entries; }
    bool GetFade() const { return m_fade != 0; }

private:
    std::vector<cEntry> m_entries;
    uint8_t m_fade = 0;
    // The words and names warned about at load, once each.
    std::vector<std::string> m_warned;
};

class cSoundEffectsCmd : public cCommand {
public:
    struct cEffect {
        std::string m_name;
        float m_weight = 1.0f;
    };

    // Nothing: the effects are set up when the script is attached.
    void Run() override {}
    // The first item's "name" is the mean period in seconds (180 when absent); every later one
    // names a sound, "arg" its weight (1 when absent, 0 for a negative one).
    void LoadItem(const cXmlNode& item) override;
    // The script location's random-sound period, then each effect.
    void OnAttach() override;
    const char* GetKeyword() const override { return "sound_effects"; }

    float GetPeriod() const { return m_period; }
    const std::vector<cEffect>& GetEffects() const { return m_effects; }

private:
    uint8_t m_firstItemSeen = 0;
    float m_period = 180.0f;
    std::vector<cEffect> m_effects;
};
