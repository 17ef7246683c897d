#include "game/core/location_sounds.h"

cLocationSounds::cLocationSounds(cLocationForm* location) : m_location(location) {}
cLocationSounds::~cLocationSounds() = default;

void cLocationSounds::Restore() {}
void cLocationSounds::Leave() {}
void cLocationSounds::Update(float) {}
void cLocationSounds::SetMusic(const std::string&) {}
void cLocationSounds::SuspendMusic() {}
void cLocationSounds::ResumeMusic() {}
bool cLocationSounds::IsMusicSuspended() const { return false; }
bool cLocationSounds::IsSoundSuspended() const { return false; }
void cLocationSounds::StartLoopSound(const std::string&, bool) {}
void cLocationSounds::StopLoopSound(const std::string&, bool) {}
void cLocationSounds::SuspendLoopSounds() {}
void cLocationSounds::ResumeLoopSounds() {}
void cLocationSounds::AddRandomSound(const std::string&, float) {}

void AddToSoundList(const std::string&, std::string&) {}
void RemoveFromSoundList(const std::string&, std::string&) {}
void StartListedSounds(const std::string&) {}
void StopListedSounds(const std::string&) {}
void RestartListedSounds(const std::string&) {}
