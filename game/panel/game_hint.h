#pragma once
// The hint button's logic. A press skips a running minigame, asks a search for one of its items,
// lets a puzzle of the open close-up point at its step, or asks the innermost location's graph
// for the next objects to use and lights them (the strip slides in with an arrow over a needed
// item's slot, or the item's source lights first); with nothing in reach the heroine says so.
// After a real hint the mascot recharges. Main thread only (made with the panel).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"
#include "game/core/location_graph.h"
#include "game/panel/panel_parts.h"

class cGamePanel;
class cLocationForm;

class cGameHint : public cPanelHint {
public:
    explicit cGameHint(cGamePanel* panel);
    ~cGameHint() override;

    // The recharge by the profile and cheat mode: 60 s, 120 s after declined help, 5 s cheating.
    // Main thread.
    void SetRechargeTime();
    void OnClick(cGameObject* = nullptr);
    void Update(float dt) override;
    // The H key in cheat mode makes the mascot ready.
    void InputStep() override;
    // With the pointer over "hint" the strip counts as hovered for this pass.
    void HoverStep() override;
    void ApplyResult(const cHintTarget& target);

    void Reset() override;
    void SetHintItem(const std::string& item) override;
    void AddHintPoint(const cVector3& position, float delay) override;
    void AddHintPointForObject(const std::string& path, const std::string& prefix, float delay,
                               const std::string& suffix) override;
    void PointAt(int32_t kind, const cVector3& position, const std::string& item) override;

    // The effect prefix + suffix on the innermost location's object at `path`: true when queued
    // or when the path names nothing; false without the model, or with the same effect queued
    // at the same place.
    bool ShowHintEffect(const std::string& path, const std::string& prefix, const std::string& suffix);
    bool ShowHintEffectAt(const cVector3& position, const std::string& prefix, const std::string& suffix);

    int32_t GetPendingAction() const { return m_pendingAction; }
    const cHintTarget& GetCurrentTarget() const { return m_target; }
    cGameObject* GetIspyEffect() const { return m_ispyEffect.Get(); }
    size_t GetHintPointCount() const { return m_points.size(); }

private:
    void ApplyRechargeTime(bool helpDeclined);
    struct cHintPoint {
        std::string path;
        std::string prefix;
        std::string suffix;
        cVector3 position;
        float delay = 0.0f;
    };

    // The open location's innermost open sub-location; null without an open location.
    static cLocationForm* InnermostLocation();
    bool ShowEffectIn(cLocationForm* location, const cVector3& position, const std::string& name);
    void PlaySound();

    cGamePanel* m_panel;
    cObjectRef<cGameObject> m_ispyEffect;
    float m_effectCountdown = 0.0f;
    bool m_effectPending = false;
    cResourceHandle m_sound;
    cObjectRef<cGameObject> m_arrow;
    cObjectRef<cGameObject> m_pointedSlot;
    cObjectRef<cGameObject> m_button;
    int32_t m_pendingAction = 0;
    cHintTarget m_target;
    std::vector<cHintPoint> m_points;
};
