#pragma once
// Closes a close-up the way the player expects: by its frame's close button, or by a click
// outside its background picture; keeps the close button disabled while a deeper close-up is
// open, and tells the logic whether the pointer is over the close-up. Acts for sub-locations
// only. Main thread only.

#include "engine/core/callback.h"

class cGameObject;
class cLocationForm;
class GameMainForm;

class cCloseUpFrame {
public:
    // Finds "frame"'s "close" (binding its "on_click") and the background: the location's
    // "background", else its first child marked "background", else the first such child of a
    // scriptable object in registration order.
    explicit cCloseUpFrame(cLocationForm* location);
    // Unbinds the close button, which outlives the frame in the location's teardown.
    ~cCloseUpFrame();
    cCloseUpFrame(const cCloseUpFrame&) = delete;
    cCloseUpFrame& operator=(const cCloseUpFrame&) = delete;

    // Disarms the frame for one update (the opening click cannot close it).
    void Reset();
    // With the button up, the press on the close button ends after this frame's update (so a
    // release on it still counts); never takes the input.
    bool HandleInput();
    // True when it acted on a close request (also when the pointer over the game panel kept the
    // location open). The object manager's pointer ray is the same afterwards.
    bool Update(float dt);
    // False when the last update found the pointer outside the background.
    bool IsPointerInside() const { return m_pointerInside; }

    cGameObject* GetBackground() const { return m_background.Get(); }
    cGameObject* GetCloseButton() const { return m_closeButton.Get(); }

protected:
    void OnCloseClicked(cGameObject* sender);
    // The armed update of a sub-location whose help shows no tutorial; the result of Update.
    bool UpdateArmed(GameMainForm* main);

    cLocationForm* m_location;
    cObjectRef<cGameObject> m_background;
    cObjectRef<cGameObject> m_closeButton;
    bool m_armed = false;
    bool m_closeClicked = false;
    bool m_pressedOnClose = false;
    bool m_pointerInside = true;
    bool m_dropPressAfterUpdate = false;
};
