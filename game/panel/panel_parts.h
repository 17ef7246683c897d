#pragma once
// The parts of the game panel that other pieces build, each here as a stand-in that does nothing
// until its piece replaces it:
//   - cPanelHint: the hint logic behind the hint button; the panel owns one;
//   - cPanelButtons: the journal book, the doll-house, menu and exit buttons, Escape, the end
//     effect and the one-shot effects; the panel owns one.
// The hint and buttons live in this library; their pieces derive from the stand-in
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
    // Once per panel input pass after the strip's mouse handling, which clears its hovered flag.
    virtual void HoverStep() {}
    // Each time a location is shown: the button follows the mascot again.
    virtual void EnableButton() {}
};

class cPanelButtons {
public:
    virtual ~cPanelButtons() = default;
    // "on_click" of "menu" (also the Escape key): the in-game options.
    virtual void OnMenuClick() {}
    // "on_click" of "panel_menu/exit": leaves the close-up or location as its "exit" arrow does.
    virtual void OnExitClick() {}
    // The input pass, with a location open: the journal book before the panel's auto show and
    // hide, then the Escape key and the doll-house button after it.
    virtual void BookInput() {}
    virtual void MenuAndHouseInput() {}
    // The panel update: the book's closing check before the form's update, and after the mode
    // fades the end effect and the one-shot effects that have played are deleted.
    virtual void UpdateBook() {}
    virtual void UpdateEffects() {}
    // The minigame end effect ("end_effect" as the panel's child "endeffect"), restarted when it
    // plays already.
    virtual void PlayEndEffect() {}
    virtual bool IsEndEffectPlaying() const { return false; }
    // Its "play_effect" motion's time over its length; 0 without one.
    virtual float GetEndEffectProgress() const { return 0.0f; }
    // A child of the panel from the named model, playing "play_effect", deleted once it has played.
    virtual void PlayOneShotEffect(const std::string&) {}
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
