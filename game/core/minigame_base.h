#pragma once
// The form every minigame derives from: built from the scene model of the minigame's name, it
// fades in as one picture along the location's zoom curve, switches the panel to its minigame
// mode while it is open, and ends solved (Win) or skipped (Skip, from the panel's hint button)
// with the panel's end effect, the end clips and the finish sound; once those allow it closes
// itself (0.2 s fade out, the panel back to the inventory) and the "game" command that opened it
// takes its result. While it is open it is the current minigame and the location logic rests.
//
// Opened over a location it is a child of the location form, whose own matrix carries the view,
// so it follows the location's zoom and pan through its parent; opened alone ("-minigame") it
// sits under the default camera with no panel, location or automatic close.
//
// Each minigame adds its input, update and win test and calls Win. A model that lost what the
// game is played with (no pieces, cards, rings, rows...) is logged once and never won: only a
// skip ends it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/fading_form.h"

class cLocationForm;

class MinigameBase : public cFadingForm {
public:
    // The whole-picture fade; the form built from the root node of the scene of its name (none:
    // no children, logged, and the game can only be skipped); local matrix = the base matrix; the text key "minigames\<name>", or
    // "ce\minigames\<name>" when the first has no text.
    MinigameBase(const std::string& name, cGameObject* parent);
    // No longer the current minigame.
    ~MinigameBase() override;

    // The base input ("on_input"); minigames end their own input with it.
    bool OnInput() override;
    // Over a location: the local matrix = the base matrix, so the form rides the location's view
    // once. Won or skipped: closes once no end clip plays and the panel's end effect is not
    // playing or past 30 % (never without a game form). Then the form's states.
    void Update(float dt) override;
    void Preload() override;
    // The start: the current minigame; the plain cursor; opaque; "start" and "main" played; the
    // result emptied; the form shown; "main" again; with a game form the panel in minigame mode
    // (0.5 s, no delay), its caption the text key, the mascot's recharge rewound, the diary and
    // house hidden.
    void Show() override;
    // The close, from appear or working only (otherwise nothing): over a location its zoom is
    // reset and the fade is 0.2 s; closed; the form hidden; with a game form the panel back to
    // the inventory (0.5 s) and the diary and house shown; no current minigame.
    void Hide() override;
    // With a full-screen location: working parks the location's other children, disappear
    // brings them back and forgets the location. Then the fading form's.
    void SelectState(int32_t state) override;
    // Over a location: alpha = the location's fade curve at the fade's elapsed time over the fade
    // time (1 for a fade time of 0 or less); otherwise the fading form's linear fade.
    bool UpdateAppear(float dt) override;

    // The solved ending, once (a second call changes nothing): "win", the panel's end effect, the
    // end clips and the finish sound, counter 2 of the current profile's statistics (none
    // without a profile), event 22 with the form's name. Nothing when the scene was missing or
    // holds nothing to solve.
    void Win();
    // The skipped ending, each time it is called: "win", the end effect, the end clips and the
    // finish sound, event 23; nothing counted.
    void Skip();
    // The end clips become the one name.
    void SetEndClip(const std::string& name);
    // The location whose other children are parked while the form works; held weakly, so a
    // location deleted meanwhile reads as none.
    void SetOwnerLocation(cLocationForm* location);
    cLocationForm* GetOwnerLocation() const { return m_fullscreenLocation.Get(); }
    // Shown but not playable: with a game form the heroine says the phrase of the text group,
    // then the form is disabled and taken off the modal stack.
    virtual void ShowLocked(const std::string& group, const std::string& phrase);
    // The current location zooms at the object whose click opened the form, and the fade takes
    // the zoom's time. Nothing without a location.
    void ZoomIntoLocation();

    // "win" once solved or skipped; empty from each start. The "game" command's result.
    const std::string& GetResult() const { return m_result; }
    void SetResult(const std::string& result) { m_result = result; }
    bool IsWon() const { return m_result == "win"; }
    // True at construction and after the close, false from the start: a minigame tells its first
    // start from a later one by it.
    bool IsClosed() const { return m_closed; }
    // No scene of the form's name existed: no win, only a skip ends the game.
    bool IsSceneMissing() const { return m_sceneMissing; }
    // Win can come: the scene was there and holds something to solve.
    bool CanBeWon() const { return !m_sceneMissing && !m_nothingToSolve; }
    const std::string& GetTextKey() const { return m_textKey; }
    const cMatrix& GetBaseMatrix() const { return m_baseMatrix; }
    const std::vector<std::string>& GetEndClips() const { return m_endClips; }

protected:
    // Every end clip played on the form in list order, then the finish sound once.
    void PlayEndClips();
    // For a model that lost what the game is played with (its pieces, rings, rows...), which
    // most win tests would meet at once: an error line naming the form and what is `missing`
    // (none when the missing scene has said so already), and Win refused from then on.
    void SetNothingToSolve(const std::string& missing);

    cObjectRef<cLocationForm> m_fullscreenLocation;
    // Scale (1, 1, 0.01), translation (0, 0, -900).
    cMatrix m_baseMatrix;
    std::string m_result;
    bool m_closed = true;
    bool m_sceneMissing = false;
    bool m_nothingToSolve = false;
    std::string m_textKey;
    std::vector<std::string> m_endClips;
    // Played at the ending when set; minigames assign it.
    cResourceHandle m_finishSound;
};

// The minigame form that is open; null when none. Main thread only.
extern MinigameBase* g_currentMinigame;
