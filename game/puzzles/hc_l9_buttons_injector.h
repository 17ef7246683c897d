#pragma once
// "l9_2_buttons_injector": six push buttons and a lamp. The buttons of the solution carry an
// imprint picture ("impresses_N"); such a button stays down once pressed, any other springs back
// when let go, and letting a wrong one go over itself lifts all six. With exactly the imprinted
// buttons down the lamp fades in, after which "l9_2_buttons_unlocked" is "true". Nothing reacts
// before the script sets "l9_2_buttons_enabled" to "true". Presses are read in OnInput, so they
// count whether or not the panel is the hovered puzzle. No state string: the buttons start up on
// every visit unless the puzzle is unlocked. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"

// The four pictures of one button; any may be missing.
struct ButtonsInjectorButton {
    cObjectRef<cGameObject> m_up;
    cObjectRef<cGameObject> m_down;
    cObjectRef<cGameObject> m_imprint;
    cObjectRef<cGameObject> m_imprintDown;

    // The down picture shows, or the up picture is hidden.
    bool IsDown() const;
    // Down exactly when it has an imprint.
    bool IsRight() const;
    bool HasImprint() const { return m_imprint.Get() != nullptr; }
    // The up picture or the down picture is shown and its bounds are under the pointer.
    bool TakesPointer() const;
    // Up: the up picture and the imprint shown, the down pictures hidden; down the reverse.
    void SetDown(bool down);
};

class HcL9ButtonsInjector : public HcBase {
public:
    // Acquires "click".
    HcL9ButtonsInjector(const std::string& name, cGameObject* parent);

    // Presses and releases; then the base hook. Never takes the input.
    bool OnInput() override;
    const char* GetType() const override { return "l9_2_buttons_injector"; }
    // Reads a late "l9_2_buttons_enabled" and unlocks once the lamp's fade has ended.
    void Update(float dt) override;
    // "finger" over a button while the panel plays.
    void GetCursor(std::string& cursor) override;
    // The pointer hits "background" (false without it).
    bool HitTest() override;
    // Hint points at the imprinted buttons still up, 0.5 s apart.
    bool IsHintAvailable() override;
    // A lamp still fading in unlocks at once.
    void OnLeave() override;
    // Reads the flags, builds the buttons once and shows the solved or the disabled panel.
    void OnEnter() override;

    // Buttons 1 to 6 from their pictures below `root` (the owning location in OnEnter), each up;
    // nothing when they are built already.
    void BuildButtons(cGameObject* root);

    const std::vector<ButtonsInjectorButton>& GetButtons() const { return m_buttons; }
    // The script's "l9_2_buttons_enabled", as last read (not the object's own enabled flag).
    bool IsPanelEnabled() const { return m_enabled; }
    bool IsUnlocked() const { return m_unlocked; }
    bool IsLighting() const { return m_lighting; }

private:
    bool IsPlaying() const { return m_enabled && !m_unlocked && !m_lighting; }
    void Unlock();

    std::vector<ButtonsInjectorButton> m_buttons;
    cObjectRef<cGameObject> m_lamp;
    cObjectRef<cGameObject> m_background;
    bool m_unlocked = false;
    bool m_enabled = false;
    bool m_lighting = false;
    cResourceHandle m_clickSound;
    int32_t m_held = -1;  // the wrong button held down, -1 for none
};
