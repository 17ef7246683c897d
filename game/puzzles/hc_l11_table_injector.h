#pragma once
// "l11_5_table_injector": a table of six push buttons that stay down or come up again when
// clicked ("button_<n>" shown up, "button_pressed_<n>" down, "c_button_<n>" the click area, all
// below the location). "l11_5_table_code" names the buttons that must be down, in any order;
// exactly those down set "l11_5_table_unlocked" to "true". The state string is "U" or "-" for
// solved, then "p" or "-" per button. Clicks are read in OnHover. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

struct TableButton {
    // Missing objects are skipped where they are used.
    cObjectRef<cGameObject> m_up;
    cObjectRef<cGameObject> m_down;
    cObjectRef<cGameObject> m_clickable;
    bool m_pressed = false;
};

class HcL11TableInjector : public HcBase {
public:
    static constexpr int32_t kButtons = 6;

    // Acquires "connect".
    HcL11TableInjector(const std::string& name, cGameObject* parent);

    const char* GetType() const override { return "l11_5_table_injector"; }
    // Reads the code every frame until solved.
    void Update(float dt) override;
    void OnHover() override;
    // "finger" over a button once the code is known and while unsolved.
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    // Points at the wrong buttons, 0.8 s apart, and answers false: the hint goes on searching.
    bool IsHintAvailable() override;
    // Builds the buttons on the first showing; restores the state and reads the code each time.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    void LoadState(const std::string& state) override;

    // "c_buttons" and the six buttons from their objects below `root` (the owning location in
    // OnEnter), each up; nothing when they are built already.
    void BuildButtons(cGameObject* root);

    // The button (0-based) must be down for the code.
    bool IsWanted(int32_t index) const;

    const std::vector<TableButton>& GetButtons() const { return m_buttons; }
    bool IsSolved() const { return m_solved; }
    const std::string& GetCode() const { return m_code; }

private:
    void SetPressed(TableButton& button, bool pressed);

    bool m_solved = false;
    std::string m_code;
    cObjectRef<cGameObject> m_area;
    std::vector<TableButton> m_buttons;
    cResourceHandle m_sound;
};
