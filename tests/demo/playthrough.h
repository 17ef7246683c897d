#pragma once
// The real game, as `curio` runs it (cGameMain's start-up, frames, shut-down with the exit save),
// started in this process on the headless window and software device, driven like a player:
// the pointer is put on objects found by their scene paths (their screen place comes from the
// engine's own object, collision and camera calls) and mouse, keys and text go in through the
// headless window. Frames run at a fixed step of 1/30 s, as fast as they can, and the game's clock
// (what it reads for timed drags, clicks and sound fades) is theirs; only while a worker thread
// loads or a movie's sound plays are they paced to the wall clock, as those run in real time.
// The screen is drawn only when a check looks at it. One start per process.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/sound_call_recorder.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_starter.h"

class cGameMain;
class cGameObject;
class cHeadlessWindow;
class cLocationForm;
struct cAppStartParams;

struct cScreenPoint {
    int x = 0;
    int y = 0;
};

// Client pixels, right and bottom excluded.
struct cScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

class cPlaythrough {
public:
    // The game runs with `dataRoot` as its data root and `home` as $XDG_DATA_HOME (system paths;
    // the folders belong to the caller).
    cPlaythrough(const std::string& dataRoot, const std::string& home);
    // Shuts a running game down (with its exit save) and sweeps the singletons.
    ~cPlaythrough();
    cPlaythrough(const cPlaythrough&) = delete;
    cPlaythrough& operator=(const cPlaythrough&) = delete;

    // The settings given as if the settings file held them, and the size of the screen the
    // window is on (the headless window's own unless set).
    struct cStartOptions {
        std::vector<std::pair<std::string, std::string>> settings;
        int screenWidth = 0;
        int screenHeight = 0;
        // The engine's cheat mode on before the start-up (which then loads the save slots).
        bool cheat = false;
    };
    // cGameMain's start-up with the command line (words after the program's name). False with
    // the reason when it stopped there.
    bool Start(const std::string& commandLine, const cStartOptions& options, std::string& error);
    // Started and not quit.
    bool IsRunning() const;
    // After Quit: the shut-down and exit save have run.
    bool HasQuit() const { return m_shutDown; }
    // The game asked to quit (a confirmed "quit"), or the window closed; the exit save is still
    // to come.
    bool HasLoopEnded() const { return m_main != nullptr && m_quitSeen && !m_shutDown; }
    std::string GetWindowTitle() const;

    // One frame as the main loop runs it: the window's messages, the update and the draw.
    void Frame();
    // From now on every frame starts with the game's random numbers seeded with `seed`, so that a
    // shuffle made in any of them is the same in every run; none: the game's own sequence again.
    void SetRandomSeed(std::optional<uint32_t> seed) { m_seed = seed; }
    // Frames until `done` holds, at most `frames` of them; true when it held. Frames a worker
    // thread ran beside are not counted: a load takes as many as the machine's load makes it.
    // Workers that stay busy are a hang (cBusyHangGuard): false, and GetHang says so until
    // the next wait.
    bool FramesUntil(const std::function<bool()>& done, int frames);
    const std::string& GetHang() const { return m_hang; }
    float GetFrameTime() const { return m_frameTime; }
    // On: every frame draws the screen as the real loop does (for measuring); the last frame's
    // update and draw (to the finished picture) in seconds, and the processor seconds of every
    // thread of the process in the draw.
    void SetScreenDrawing(bool on) { m_screenDrawing = on; }
    double GetUpdateSeconds() const { return m_updateSeconds; }
    double GetDrawSeconds() const { return m_drawSeconds; }
    double GetDrawCpuSeconds() const { return m_drawCpuSeconds; }
    int GetFrameCount() const { return m_frames; }

    // The object at a scene path ("location_1_1/vase"): each name is looked for below the object
    // the names before it found (the first name below the scene's root), the first in tree
    // order; "slot:<item>" is the inventory strip's slot holding the item. Null when none
    // matches, with what was missing in `why` when given.
    cGameObject* FindObject(const std::string& path, std::string* why = nullptr) const;
    // The open location deepest in the current location's chain of close-ups; null outside
    // the game.
    cLocationForm* GetTopLocation() const;
    // The screen's client rectangle, as the device's screen viewport lays it out.
    cScreenRect GetScreenRect() const;
    // The screen rectangle covered by the collision shapes of the object and its visible
    // descendants (without them unless `descendants`), clipped to the screen unless `clip` is
    // false; empty when none has one.
    cScreenRect GetScreenBounds(cGameObject* object, bool clip = true, bool descendants = true) const;
    // A point on screen where the pointer hits the object's own collision shape (or, without
    // one, the first descendant's that has one): its centre when that hits, else the hitting
    // point nearest the centre. False with the reason when there is none.
    bool FindPointOn(cGameObject* object, cScreenPoint& point, std::string& why) const;
    // The screen point of the world place `u` and `v` of the way from one object's place to the
    // other's in x and y (0 0 the first, 1 1 the second; the first's depth), through the camera
    // the first is hit-tested with. False with the reason when it lies off the screen.
    bool FindPointBetween(cGameObject* from, cGameObject* to, double u, double v, cScreenPoint& point,
                          std::string& why) const;
    // The screen point of the world place `dx` and `dy` away from the object's place along the
    // world's axes (its depth), through the camera it is hit-tested with. False with the reason
    // when it lies off the screen.
    bool FindPointBeside(cGameObject* object, float dx, float dy, cScreenPoint& point, std::string& why) const;

    // Input through the headless window; each runs the frames the game needs to take it.
    void MovePointer(const cScreenPoint& point);
    void SetPrimaryButton(bool down);
    void SetSecondaryButton(bool down);
    // Down for one frame, then up.
    void PressKey(uint8_t code);
    // A person's press: down with its text (empty for none; code 0 for a character no key
    // gives), held kKeyHoldSeconds of the game's time, and up.
    void HoldKey(uint8_t code, const std::string& utf8 = std::string());
    // Down, its text (empty for none) and up between two frames, as a quick typist's key.
    void TapKey(uint8_t code, const std::string& utf8);
    // The presses one after the other, kKeyHoldSeconds apart, as a person types.
    void TypeText(const std::vector<std::pair<uint8_t, std::string>>& presses);
    // Frames for that long of the game's time, at least one.
    void RunFor(float seconds);
    // How long a person holds a key down (80 to 120 ms).
    static constexpr float kKeyHoldSeconds = 0.1f;
    const cScreenPoint& GetPointer() const { return m_pointer; }
    // Closes the window as a player does; the loop ends, then the shut-down and its exit save
    // run. False with the reason when the loop did not end.
    bool Quit(std::string& error);
    // Ends the game as SIGTERM from outside does (a player's logout, a system shut-down): the
    // signal goes through the application's handler, the loop ends, then the shut-down and its
    // exit save run. False with the reason when the loop did not end.
    bool Terminate(std::string& error);

    // The back buffer after drawing the current frame again (0xAARRGGBB, row by row).
    std::vector<uint32_t> DrawAndRead(uint32_t& width, uint32_t& height);
    // Of the points, those drawn (not black) with the object or without it, and those that change
    // when the object (and its subtree) is left out of the drawing: the frame is drawn with it
    // and without it, and the object is put back.
    struct cPointChanges {
        int drawn = 0;
        int changed = 0;
    };
    cPointChanges CountChangedPoints(cGameObject* object, const std::vector<cScreenPoint>& points);
    // The current frame as a PNG file. False with the reason.
    bool SaveScreenshot(const std::string& path, std::string& error);

    cLogCapture& GetLog() { return m_log; }
    // Every sound player call since the start.
    const cSoundCallRecorder& GetSounds() const { return m_sounds; }
    // Every program the game would have started (links for the browser, the desktop wallpaper):
    // recorded, none started.
    const cRecordingStarter& GetStarter() const { return m_starter; }
    // The game's per-user folder (a system path); known once started.
    const std::string& GetUserFolder() const { return m_userFolder; }

private:
    void ShutDown();

    std::string m_dataRoot;
    std::optional<uint32_t> m_seed;
    std::string m_home;
    std::string m_commandLine;
    std::string m_userFolder;
    cLogCapture m_log;
    cSoundCallRecorder m_sounds;
    cRecordingStarter m_starter;
    std::unique_ptr<cAppStartParams> m_params;
    std::unique_ptr<cGameMain> m_main;
    cHeadlessWindow* m_window = nullptr;
    cScreenPoint m_pointer;
    float m_frameTime = 1.0f / 30.0f;
    int m_frames = 0;
    double m_nextFrameAt = 0.0;
    // A worker thread still ran at the end of the last frame.
    bool m_workerWaited = false;
    std::string m_hang;
    bool m_pushedDir = false;
    bool m_quitSeen = false;
    bool m_shutDown = false;
    bool m_screenDrawing = false;
    double m_updateSeconds = 0.0;
    double m_drawSeconds = 0.0;
    double m_drawCpuSeconds = 0.0;
};
