#pragma once
// "hc_l7_piano": a keyboard of 28 keys ("key<n>" with "_n" hovered and "_p" pressed pictures,
// direct children; "click_<n>" the click area, below the location) on which the player plays the
// melody the model lists: "note_parent_01", "note_parent_02", ... each with the key's number in
// "id". A right key lights its note ("light_on", "selected" "true"), a wrong one turns the lit
// notes off ("light_off") and starts over. The "skip" button, shown once the piano is clickable
// and usable after its "progress", gives the melody up. After the last note's "light_on", or a
// skip, "piano_finished" is "1". The location's music stops once per visit while the piano is
// clickable. No state string. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

struct PianoKey {
    cObjectRef<cGameObject> m_plain;
    cObjectRef<cGameObject> m_hover;
    cObjectRef<cGameObject> m_pressed;
    cObjectRef<cGameObject> m_clickArea;
    // "piano_button_<n>".
    cResourceHandle m_sound;
};

class HcL7Piano : public HcBase {
public:
    static constexpr int32_t kKeys = 28;

    HcL7Piano(const std::string& name, cGameObject* parent);

    // The 28 key records from the piano's own children (their sounds acquired).
    void OnLoaded() override;
    const char* GetType() const override { return "hc_l7_piano"; }
    // The music, the skip button, the key pictures and sounds, then the melody.
    void Update(float dt) override;
    // Takes the first key whose click area is under the pointer, for this frame's update.
    void OnHover() override;
    // "finger" until the melody is finished.
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    // A point at the click area of the key the next note names.
    bool IsHintAvailable() override;
    // Finds the click areas, the melody and the keyboard once; binds, disables and hides "skip".
    void OnEnter() override;

    bool IsFinished() { return GetVariable("piano_finished") == "1"; }
    int32_t GetProgress() const { return m_progress; }
    int32_t GetHoveredKey() const { return m_hoveredKey; }
    const std::vector<cObjectRef<cGameObject>>& GetMelody() const { return m_melody; }
    bool IsSkipAllowed() const { return m_skipAllowed; }

private:
    void OnSkipClick(cGameObject* sender);
    void UpdateMusicAndSkip();
    void UpdateKeys();
    void UpdateMelody();
    // The key (0-based) the note names; -1 for an "id" outside 1..28.
    static int32_t NoteKey(cGameObject* note);

    std::vector<PianoKey> m_keys;
    std::vector<cObjectRef<cGameObject>> m_melody;
    int32_t m_hoveredKey = -1;
    cObjectRef<cGameObject> m_keyboard;
    cObjectRef<cGameObject> m_skip;
    int32_t m_progress = 0;
    // Nothing to stop before the first OnEnter: the location may still be being built.
    bool m_musicStopped = true;
    bool m_skipAllowed = false;
    bool m_skipShown = false;
};
