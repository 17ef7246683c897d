#pragma once
// The parts of the game panel that other pieces build, each here as a stand-in that does nothing
// (or, for the mascot, keeps its saved string) until its piece replaces it:
//   - cPanelHint: the hint logic behind the hint button; the panel owns one;
//   - cPanelMascot: the animated creature on "inv_panel" showing the hint's recharge; a scene
//     object, child of "inv_panel".
// The hint and the mascot live in this library; their pieces derive from the stand-in
// (or replace it) and make theirs in cGamePanel's constructor.
//
// The hidden-object search manager and the in-game options form belong to libraries above the
// panel, so the panel asks an installed cPanelPartMaker for them (SetPanelPartMaker, from
// game/main); the default maker gives the do-nothing search and a plain hidden form.
//
// Main thread only, except the makers and constructors, which run on the game screen's loader
// thread with the panel while it is not in the scene.

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/objects/game_form.h"
#include "game/core/neighbour_seams.h"

class cGamePanel;

class cPanelHint : public cInGameHint {
public:
    // Once per panel update, after the form's own.
    virtual void Update(float) {}
    // Once per panel input pass, after the panel's own keys and buttons (the H key is read here).
    virtual void InputStep() {}
    // Each time a location is shown: the button follows the mascot again.
    virtual void EnableButton() {}
};

class cPanelMascot : public cGameObject {
public:
    // `animated` is the panel's object the mascot animates ("bird"); null when missing.
    cPanelMascot(const std::string& name, cGameObject* parent, cGameObject* animated);

    // The stand-in gives back what it was last given, so that the saved state survives until the
    // real mascot reads it.
    virtual void SaveState(std::string& out) { out = m_savedState; }
    virtual void LoadState(const std::string& state) { m_savedState = state; }

    cGameObject* GetAnimatedObject() const { return m_animated.Get(); }
    const std::string& GetSavedState() const { return m_savedState; }

private:
    cObjectRef<cGameObject> m_animated;
    std::string m_savedState;
};

// The in-game options form as the panel sees it: the scene object and whether it is open.
class cPanelOptionsForm {
public:
    virtual ~cPanelOptionsForm() = default;
    virtual cGameForm* GetForm() = 0;
    // The form or a window of its own is showing.
    virtual bool IsOpen() const = 0;
};

class cPanelPartMaker {
public:
    virtual ~cPanelPartMaker() = default;
    // Owned by the panel, destroyed before the strip. Default: the do-nothing search.
    virtual std::unique_ptr<cInGameIspy> MakeIspyManager(cGamePanel* panel);
    // A form named "in_game_options", a child of `parent` (which owns it), hidden. Default: a
    // plain form that is open while it is visible.
    virtual cPanelOptionsForm* MakeOptionsForm(cGameObject* parent);
};

// Never null: the installed maker, or the default one.
cPanelPartMaker& GetPanelPartMaker();
// The maker must outlive every panel it makes parts for; null restores the default.
void SetPanelPartMaker(cPanelPartMaker* maker);
