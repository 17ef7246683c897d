#pragma once
// Tutorial help: an arrow from the scene "arrow_help" pointing at an object, with a help text, a
// "skiptutor" check box that turns tutorials off, and a pulsing highlight on the object the
// player is asked to click. Each help id shows at most once per profile: it counts as shown once
// the player has dismissed it, by a click on the target (or anywhere, without one), and that
// same click then reaches the game panel and the location. The game form owns one (the script
// command's help) and the journal another (pointing at its map tab).
//
// Built on the game screen's loader thread as a child of its owner; everything else is the
// main thread's.

#include <map>
#include <string>

#include "engine/objects/game_form.h"
#include "game/core/neighbour_seams.h"

class cHelpManager : public cGameForm, public cInGameHelp {
public:
    // Seconds a new help ignores presses for.
    static constexpr float kClickDelay = 0.3f;

    // The form "help_manager" under `parent`, its child form "help" with the scene "arrow_help"
    // and the arrows "arrow_d", "arrow_lt", "arrow_rt", "arrow_dr" (each may be missing, and is
    // then never shown), every arrow hidden, "ignore" set.
    explicit cHelpManager(cGameObject* parent);
    // Gives a pulsing target its colour back.
    ~cHelpManager() override;

    // ---- cInGameHelp ------------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    // A help is on screen, waiting to be dismissed.
    bool IsBusy() const override { return m_active; }
    void ClearFrameFlag() override { m_dismissed = false; }
    // Null when none, or once the object is gone (the help then waits for any press).
    cGameObject* GetTarget() const override { return m_target.Get(); }
    // Unless forced: nothing without the profile's show-help flag, or for an id already shown.
    // Otherwise the old target's colour goes back to opaque white, the arrow of the key shows
    // with the text "help\help_<id>" (no arrow for an unknown key), the anchor's children get
    // "light", the help form moves to the anchor (z -1000, or 100 in front of an anchor nearer
    // than that), shows and plays "appear2", "chain" sounds, and the help waits 0.3 s before a
    // press can dismiss it.
    void ShowHelp(const std::string& arrow, const std::string& id, cGameObject* anchor, cGameObject* target,
                  bool force) override;

    // ---- The form -----------------------------------------------------------------------------
    // The help form hidden, every arrow hidden, then working at once; no help active.
    void Show() override;
    // The target back to opaque white and forgotten, the help form hidden, off the modal stack.
    void Hide() override;
    // The form's update, the click delay, the target's pulse.
    void Update(float dt) override;
    // Dismissing (see the file comment); never takes the input itself, but a dismissal stops the
    // input pass once the panel and the location have had the press.
    bool OnInput() override;

    // A press dismissed a help in this frame (cleared by ClearFrameFlag).
    bool WasDismissed() const { return m_dismissed; }
    const std::string& GetHelpId() const { return m_id; }
    const std::string& GetArrowKey() const { return m_arrowKey; }
    float GetClickDelay() const { return m_clickDelay; }
    // The child form holding "arrow_help"; never null.
    cGameForm* GetHelpForm() const { return m_helpForm; }
    // Null for an unknown key or an arrow the scene lacks.
    cGameObject* GetArrow(const std::string& key) const;

private:
    void HideArrows();
    // Opaque white, then forgotten.
    void ReleaseTarget();
    void Dismiss();
    void OnSkipTutorClick(cGameObject* sender);
    // Moves the help form so that the shown arrow, its window and its box lie on the screen
    // (the design rectangle): an anchor near an edge, or an arrow placed beyond one, would
    // leave the help unreadable.
    void KeepOnScreen();

    // Keys in order: "d", "dr", "lt", "rt".
    std::map<std::string, cObjectRef<cGameObject>> m_arrows;
    cGameForm* m_helpForm = nullptr;  // a child
    cObjectRef<cGameObject> m_target;
    // True while the target's alpha rises.
    bool m_rising = false;
    std::string m_id;
    std::string m_arrowKey;
    float m_clickDelay = 0.0f;
    bool m_active = false;
    bool m_dismissed = false;
};
