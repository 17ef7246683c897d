#pragma once
// The developer switch: while cheat mode is on, developer keys and skips are offered, the log
// writes its debug lines to stderr too, and drags of the primary mouse button over more than
// 100 units become swipe gestures, delivered as events of the "cheat_manager" form and polled
// by game code. Holding Ctrl during a drag marks it touched: "on_multy_touch" fires, the slide
// polls stay false and a drag up toggles the object outlines. Main thread only.

#include <cstdint>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_object.h"

// The gesture form: a plain object that runs the tracker each frame and fires the events.
class cCheatForm : public cGameObject {
public:
    // Queues itself under the default camera.
    cCheatForm();
    // The base's update, then the tracker: "on_multy_touch" for a touched gesture, then the
    // slide event of the gesture, each with the form.
    void Update(float dt) override;

    tEventHandler& m_onMultyTouch;
    tEventHandler& m_onSlideLeft;
    tEventHandler& m_onSlideRight;
    tEventHandler& m_onSlideUp;
    tEventHandler& m_onSlideDown;
};

class cCheatManager : public cSingleton<cCheatManager> {
public:
    enum eGesture : int32_t { kNone = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4 };

    cCheatManager() = default;

    bool IsEnabled() const { return m_cheatMode; }
    // Cheat mode; the form exists while it is on with gestures (switching off deletes it at its
    // parent's next update); off also ends the gesture and the outlines. With showMessage the ok
    // box says so.
    void SetEnabled(bool enable, bool showMessage, bool withGestures);
    // The frame's tracker: the gesture that ended in this frame (0 otherwise) and whether its
    // press was touched.
    int32_t Update(bool& touched);
    bool IsSlideLeft() const { return m_gesture == kLeft && !m_touched; }
    bool IsSlideRight() const { return m_gesture == kRight && !m_touched; }
    cCheatForm* GetForm() const { return m_form.Get(); }

private:
    void BeginGesture();
    int32_t EndGesture();

    cVector3 m_gestureStart;
    bool m_tracking = false;
    int32_t m_gesture = kNone;
    bool m_touched = false;
    bool m_cheatMode = false;
    cObjectRef<cCheatForm> m_form;
};

inline cCheatManager* GetCheatManager() { return cCheatManager::GetInstance(); }
