#pragma once
// The background search ("l5_3_minigame"): backgrounds "back_1", "back_2", ... one after the
// other, each with objects "obj_1", "obj_2", ... to click. A found object plays "hide_objects"
// and the counter "moves_left" shows how many remain; once the last one's clip has ended the next
// background is announced ("show_back_<n>", n counted from 1) or, after the last, the minigame is
// solved (end clip "end"). The button "hint" puts the effect "gamehint_effect_all" on the first
// object left, plays "progress" on the form and rests until no "progress" plays; it rests from
// every start too. Sounds "click" and "hint". A background without objects counts as cleared.
//
// The hint's effect objects go to an effects queue of the panel's kind, cleared with each
// background. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

class cActiveAreaStars;

class MinigameL5Memory : public MinigameBase {
public:
    MinigameL5Memory(const std::string& name, cGameObject* parent);
    ~MinigameL5Memory() override;

    // A press finds the first remaining object under the pointer. Never takes the input.
    bool OnInput() override;
    // The base's, the effects; a cleared background moves on; the hint rests while "progress"
    // plays.
    void Update(float dt) override;
    // "progress" on the hint, which rests; then the base's start.
    void Show() override;
    // "on_click" of "hint".
    void OnHintClick(cGameObject* button);

    uint32_t GetCurrent() const { return m_current; }
    size_t GetBackgroundCount() const { return m_backgrounds.size(); }
    size_t GetRemainingCount() const { return m_remaining.size(); }
    cActiveAreaStars* GetEffects() const { return m_effects.get(); }

private:
    // The background's objects join the remaining ones and the counter shows them.
    void SelectBackground(uint32_t index);
    void ShowCount();

    std::unique_ptr<cActiveAreaStars> m_effects;
    std::vector<cObjectRef<cGameObject>> m_backgrounds;
    std::vector<cObjectRef<cGameObject>> m_remaining;
    cResourceHandle m_clickSound;
    cResourceHandle m_hintSound;
    cObjectRef<cGameObject> m_counter;
    uint32_t m_current = 0;
};
