#pragma once
// Alpha fades of scene objects and numbered countdown timers. Every location form owns one and
// steps it before its logic; every script thread owns one more. A fade that ends writes the
// object's final visibility and alpha into the location's journal, so a rebuilt location shows
// it as the fade left it. Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "game/scenario/script_world.h"

class cGameObject;
class cLocationForm;

// One running fade. The colour it writes is always (1, 1, 1, alpha).
class cObjectFade {
public:
    // A negative duration means 0.5 s. Makes the object visible at the fade's starting alpha.
    void Start(cGameObject* object, bool fadeIn, float duration);
    // True when the fade has reached its end (a duration of 0 at its first step); false without
    // an object.
    bool Step(float dt);
    // Visibility = the direction, alpha 1 after a fade-in, 0 after a fade-out.
    void Finish();
    // Turns the fade round at the alpha it has reached (a negative duration means 0.5 s): the
    // new fade takes the share of its duration the way back needs.
    void Reverse(float duration);

    cGameObject* m_object = nullptr;
    bool m_fadeIn = false;
    float m_remaining = 0.0f;
    float m_duration = 0.0f;
};

class cDelayManager : public cScriptDelayManager {
public:
    // The location gives paths and the journal; null gives neither (fades still run).
    explicit cDelayManager(cLocationForm* location);
    // Frees fades and timers without finishing them.
    ~cDelayManager() override;

    // A fade of the object the other way round is reversed; one the same way is kept; with
    // `onlyIfRunning` no new fade starts.
    void StartFade(cGameObject* object, bool fadeIn, bool onlyIfRunning, float duration);
    // Finishes and removes every fade of the object, without a journal record.
    void CancelFade(cGameObject* object);
    // Finishes every fade with its journal records, in list order.
    void FinishAll();
    bool IsFading(const cGameObject* object) const;
    bool IsFadingOut(const cGameObject* object) const;
    // Returns the new timer's id: 10000 first, never reused.
    int32_t StartTimer(float seconds);
    // No timer of that id is stored: it ran out or never existed.
    bool IsTimerDone(int32_t id) const;
    void Update(float dt) override;

    const std::vector<cObjectFade>& GetFades() const { return m_fades; }

private:
    // Journals the finished fade's visibility and alpha.
    void RecordFinished(const cObjectFade& fade);

    cLocationForm* m_location;
    std::vector<cObjectFade> m_fades;
    std::map<int32_t, float> m_timers;
    int32_t m_nextTimerId = 10000;
};
