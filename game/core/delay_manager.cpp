#include "game/core/delay_manager.h"

void cObjectFade::Start(cGameObject*, bool, float) {}
bool cObjectFade::Step(float) { return false; }
void cObjectFade::Finish() {}
void cObjectFade::Reverse(float) {}

cDelayManager::cDelayManager(cLocationForm* location) : m_location(location) {}
cDelayManager::~cDelayManager() = default;

void cDelayManager::StartFade(cGameObject*, bool, bool, float) {}
void cDelayManager::CancelFade(cGameObject*) {}
void cDelayManager::FinishAll() {}
bool cDelayManager::IsFading(const cGameObject*) const { return false; }
bool cDelayManager::IsFadingOut(const cGameObject*) const { return false; }
int32_t cDelayManager::StartTimer(float) { return m_nextTimerId++; }
bool cDelayManager::IsTimerDone(int32_t) const { return true; }
void cDelayManager::Update(float) {}
void cDelayManager::RecordFinished(const cObjectFade&, int) {}
