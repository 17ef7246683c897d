#pragma once
// "morphing_object": a collectible that cross-fades between its child pictures, one after another,
// each held 3.5 s and changed over 1.0 s; the clock starts at a random point so that objects do
// not change in step. A press on it (read in OnHover, so only while it is the hovered puzzle)
// collects it: it is no longer clickable, fades out on the location's fade manager (whose journal
// keeps it hidden on later visits), "new_location" plays, the play statistics count it (counter 3)
// and "global.morphing_found" holds the count, and the window "morph_window" tells it. No state
// string. Main thread only.

#include <cstdint>
#include <string>

#include "game/core/hc_base.h"
#include "game/core/key_animator.h"

class MorphingObject : public HcBase {
public:
    static constexpr float kHoldTime = 3.5f;
    static constexpr float kCrossFadeTime = 1.0f;

    // Sets "global.morphing_found" to "0" in the current profile (none without one) and picks the
    // clock's start in [-1.75, 1.75] s from Rand.
    MorphingObject(const std::string& name, cGameObject* parent);

    // Every picture transparent but the first.
    void OnLoaded() override;
    const char* GetType() const override { return "morphing_object"; }
    // The cross-fades run; between them the clock counts toward the next.
    void Update(float dt) override;
    // A press collects the object.
    void OnHover() override;
    // "finger".
    void GetCursor(std::string& cursor) override;
    // The pointer hits the current picture or the one before it (the two a cross-fade shows);
    // false without pictures.
    bool HitTest() override;

    int32_t GetCurrent() const { return m_current; }
    float GetClock() const { return m_clock; }
    const cKeyAnimator& GetFadeIn() const { return m_fadeIn; }
    const cKeyAnimator& GetFadeOut() const { return m_fadeOut; }

private:
    cGameObject* GetPicture(int32_t index) const;
    // Aims the animator at the picture from one colour to the other over the cross-fade time and
    // writes its first key.
    void StartFade(cKeyAnimator& animator, cGameObject* picture, const cColor& from, const cColor& to) const;
    void Collect();

    cKeyAnimator m_fadeIn;
    cKeyAnimator m_fadeOut;
    int32_t m_current = 0;
    float m_holdTime = kHoldTime;
    float m_crossFadeTime = kCrossFadeTime;
    float m_clock = 0.0f;
};
