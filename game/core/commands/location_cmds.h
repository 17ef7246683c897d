#pragma once
// The commands that move the player: "location" switches to another location with footsteps,
// "sublocation" opens a close-up of the script's location and waits until it is closed, or
// closes one, and "game" opens a minigame and waits for its result. Each reads its arguments
// from "item" children (the last item of a kind wins) and lists its move for the hint, the
// cursor and the way-finding. Without a location form or a game screen they do nothing:
// "sublocation" finishes at once and "game" answers "win". Main thread only.

#include <string>

#include "engine/core/callback.h"
#include "game/scenario/command.h"

class cLocationForm;
class MinigameBase;

class cLocationCmd : public cCommand {
public:
    // Sets the current location's exit-to-root flag as written, plays the footsteps (or the
    // named sound) unless they play already, and asks the game screen for the target. A target
    // that reads empty, or a "#" variable that cannot be read, warns once and does nothing.
    void Run() override;
    // Done at once; the children never run.
    int Poll() override;
    // "exit_to_root"; "with_sound" (its "arg"); any other name is the target, "arg" the
    // transition scene.
    void LoadItem(const cXmlNode& item) override;
    // Warns about a command without a target.
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "location"; }
    // Kind 5: the enclosing click's path, the target location as item.
    void CollectActions(cScriptAction& record) override;

    const std::string& GetTarget() const { return m_target; }

private:
    std::string m_target;
    std::string m_transition;
    std::string m_sound;
    bool m_exitToRoot = false;
    bool m_warnedNoTarget = false;
};

class cSublocationCmd : public cCommand {
public:
    // An open target ("" and "!" close) makes its close-up now, lazily bound, so that it is
    // ready when the player opens it.
    void OnAttach() override;
    // Opens the close-up through the script location's sub-locations (unless the game is leaving
    // to its root), or closes the open one: at once under a "delay" or with the target "!",
    // otherwise 1.3 s later.
    void Run() override;
    // Waits while the opened close-up is visible, or until the deferred close has run.
    int Poll() override;
    // "instant_close", "no_fade", "fullscreen"; any other name is the target, "arg" the window
    // sound ("window" when absent).
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "sublocation"; }
    // Kind 2 with the target for an opening command; a closing one walks its children into the
    // given record.
    void CollectActions(cScriptAction& record) override;

    const std::string& GetTarget() const { return m_target; }
    bool IsClosing() const { return m_closing; }

private:
    bool IsOpening() const { return !m_target.empty() && m_target != "!"; }
    // A target named like the script's location or one around it would nest copies of itself
    // without end: refused, with one error line per command.
    bool Refuses(const cLocationForm& form);
    void Close(cLocationForm& form);

    std::string m_target;
    std::string m_windowSound = "window";
    bool m_instantClose = false;
    bool m_noFade = false;
    bool m_fullscreen = false;
    bool m_openedHere = false;
    bool m_closing = false;
    bool m_refused = false;
    int m_closeTimer = -1;
};

class cGameCmd : public cCommand {
public:
    // The minigame was open when the script was saved: the next poll opens it again.
    void OnAttach() override;
    void OnDetach() override;
    // Plays "show_score" (or the named sound) unless it plays, fetches the minigame from the
    // game's form cache and shows it; with an argument the heroine says that phrase and the
    // minigame shows locked.
    void Run() override;
    // Waits while the minigame appears or works; then its result is this command's own, and the
    // logic forgets the clicked object the items flew from. Without a minigame: "win" at once.
    int Poll() override;
    // "fullscreen"; "with_sound" (its "arg"); any other name, also empty, is the minigame, "arg"
    // the phrase.
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "game"; }
    // Kind 4 with the minigame's name.
    void CollectActions(cScriptAction& record) override;

    MinigameBase* GetMinigame() const { return m_minigame.Get(); }

private:
    std::string m_name;
    // Weak: the minigame lives under the location and dies with it.
    cObjectRef<MinigameBase> m_minigame;
    std::string m_argument;
    std::string m_sound;
    bool m_fullscreen = false;
    bool m_reopen = false;
};
