#pragma once
// Plays one section of the steps file on the real game: a fresh copy of the built demo (or of
// its pack), the setup steps on that copy, the start, then every step in order, stopping at the
// first that fails. The per-user folder is a temporary one; after the section it is kept below
// the work folder, where a section "after" it takes it up again.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "tests/demo/playthrough.h"
#include "tests/demo/screen_checks.h"
#include "tests/demo/step_script.h"
#include "tests/support/temp_dir.h"

struct cPlaythroughPlaces {
    std::string demo;        // the built demo: the data root the game runs on
    std::string pack;        // the packed demo
    std::string repository;  // "screenshot" paths are below it
    std::string work;        // each section's per-user folder is kept in <work>/<section>
};

class cStepRunner {
public:
    explicit cStepRunner(const cPlaythroughPlaces& places);
    ~cStepRunner();

    // False with "<file>:<line>: <step>: <reason>" for the first step that fails.
    bool Play(const cSection& section, const std::string& fileName, std::string& error);
    // The game of the section; null before its start.
    cPlaythrough* GetGame() const { return m_game.get(); }
    // Called after each step that held, with the game running; false (with the reason) fails
    // the step. For tools that look at the game at chosen steps.
    using tAfterStep = std::function<bool(const cStep& step, cPlaythrough& game, std::string& why)>;
    void SetAfterStep(tAfterStep hook) { m_afterStep = std::move(hook); }

private:
    bool Prepare(const cSection& section, std::string& why);
    bool Damage(const cStep& step, std::string& why);
    bool Run(const cStep& step, std::string& why);
    // The condition (its name first) holds now; else false with what was found instead.
    bool Holds(const std::vector<std::string>& condition, std::string& why);
    bool HoldsPicture(const std::vector<std::string>& condition, std::string& why);
    // The frame as drawn shows about the colour at the object's place (or "at" that far from it
    // along the world's axes); false too when the cursor covers that point.
    bool HoldsColour(const std::vector<std::string>& condition, std::string& why);
    // The cursor's tooltip is drawn beside the pointer: what changes when it is cleared lies near it.
    bool HoldsTooltipDrawn(std::string& why);
    bool HoldsCursor(std::string& why);
    // Hardware mode: the system shows the picture made from the current cursor's model.
    bool HoldsHardwareCursor(std::string& why);
    bool HoldsSameOnOneThread(std::string& why);
    bool PointOn(const std::string& path, cScreenPoint& point, std::string& why);
    // False unless the movie ends and its form closes; unless `damaged`, also unless its sound
    // played, a subtitle showed and its picture was drawn.
    bool PlayMovie(const std::string& name, bool damaged, std::string& why);
    // Frames for that long; false unless in every one exactly one figure of the set shows, and
    // unless each "idle" that ends is followed in the next frame by "idle" on the figure then
    // shown, at least once.
    bool WatchFigures(const std::string& path, double seconds, std::string& why);
    // A checkpoint: the frame drawn and what the player sees checked (screen_checks.h); the
    // frame is kept as the section's last.
    bool LookAtScreen(std::string& why);
    // With $CURIO_PLAYTHROUGH_SHEET set, the last frame looked at, shrunk, as <work>/<section>.png
    // for the contact sheet.
    void KeepLastFrame(const cSection& section);
    // Sound calls from the last action step on are what "sound" and "music" look at.
    void MarkAction();
    void KeepUserFolder(const cSection& section);
    // The panel's hint button pressed, its recharge first run to its end on its own clock (the
    // rest of the game keeps its time); what the hint lit is kept for FollowHint. False when the
    // heroine says there is nothing to do, or when nothing was lit.
    bool PressHint(std::string& why);
    // The hint button pressed while a minigame is open, its recharge first run to its end: false
    // unless that minigame was skipped (no longer the current one) within the hint's frames.
    bool PressSkip(std::string& why);
    // Brings the panel in and presses the hint button once it is ready (its recharge run to its
    // end; with `lightsOut`, once the last hint's lights have gone out too).
    bool PressHintButton(bool lightsOut, std::string& why);
    // A click on what the last hint lit. False without one.
    bool FollowHint(std::string& why);

    cPlaythroughPlaces m_places;
    tAfterStep m_afterStep;
    std::string m_sectionName;
    cScreenChecks m_screen;
    bool m_looked = false;
    cTempDir m_data;
    cTempDir m_home;
    std::vector<const cStep*> m_setup;
    cPlaythrough::cStartOptions m_options;
    std::string m_source;
    std::unique_ptr<cPlaythrough> m_game;
    size_t m_soundMark = 0;
    // Frames of the current wait in which a picture was there to look at but did not show.
    int m_pictureMisses = 0;
    // What the last hint lit (a scene object, a search's item, a slot of the strip) and what
    // lit it, for messages.
    cObjectRef<cGameObject> m_hinted;
    std::string m_hintedBy;
    // The lit object is a mark without a shape: the click goes to its place.
    bool m_hintedMark = false;
    // What "keep" kept, by name, for "kept" later in the section.
    std::map<std::string, std::string> m_kept;
};
