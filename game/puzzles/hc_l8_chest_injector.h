#pragma once
// "l8_2_chest_injector": a chest lid with toggles put in or taken out by a click. Every object
// below the location whose name begins with "mg_" is a toggle's area; its picture is the object
// named like the area without "mg_", and the area's "goal" is "true" for toggles the solution
// wants on. When every toggle matches its goal, the toggles that are on fade out and
// "l8_2_chest_unlocked" is "true". Clicks are read in OnInput. The state string is the names of
// the toggles that are on, joined without a separator ("-" for none). Main thread only.

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

struct ChestToggle {
    cObjectRef<cGameObject> m_shown;  // the picture, may be missing
    cObjectRef<cGameObject> m_area;
    std::string m_name;               // the picture's name, else the area's
    bool m_on = false;
    bool m_goal = false;
};

class HcL8ChestInjector : public HcBase {
public:
    // Acquires "coin02".
    HcL8ChestInjector(const std::string& name, cGameObject* parent);

    // A press switches the first toggle under the pointer; then the base hook. Never takes the
    // input.
    bool OnInput() override;
    const char* GetType() const override { return "l8_2_chest_injector"; }
    // "finger" until solved.
    void GetCursor(std::string& cursor) override;
    // Some toggle's area is hit.
    bool HitTest() override;
    // Hint points at the toggles that differ from their goal, 0.7 s apart.
    bool IsHintAvailable() override;
    void OnLeave() override;
    // Builds the toggles once and restores the state.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    // Names are matched longest first, each match taking its span, so a name inside another
    // ("coin1" in "coin10") turns on only its own toggle. A toggle named nowhere goes off.
    void LoadState(const std::string& state) override;

    // A toggle per "mg_" area below `root` (the owning location in OnEnter), in tree order, its
    // picture hidden; nothing when they are built already.
    void BuildToggles(cGameObject* root);

    const std::vector<ChestToggle>& GetToggles() const { return m_toggles; }
    bool IsUnlocked() const { return m_unlocked; }

private:
    void Switch(ChestToggle& toggle, bool on);

    std::vector<ChestToggle> m_toggles;
    bool m_unlocked = false;
    // Some area has "goal" "true": without one there is nothing to open it by.
    bool m_hasGoal = false;
    cResourceHandle m_toggleSound;
};
