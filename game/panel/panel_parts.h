#pragma once
// The parts of the game panel that other pieces build: cPanelHint, the hint logic behind the hint
// button, which the panel owns; the hint derives from it and the panel makes it in its constructor.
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
    // Once per panel input pass after the strip's mouse handling, which clears its hovered flag.
    virtual void HoverStep() {}
    // Each time a location is shown: the button follows the mascot again.
    virtual void EnableButton() {}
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
    // The in-game options form, hidden: a child of `parent`, or one that places itself elsewhere
    // in the scene; the panel deletes one outside itself when it goes. Default: a plain form
    // "in_game_options" under `parent` that is open while it is visible.
    virtual cPanelOptionsForm* MakeOptionsForm(cGameObject* parent);
};

// Never null: the installed maker, or the default one.
cPanelPartMaker& GetPanelPartMaker();
// The maker must outlive every panel it makes parts for; null restores the default.
void SetPanelPartMaker(cPanelPartMaker* maker);
