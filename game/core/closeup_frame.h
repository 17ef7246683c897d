#pragma once
// Closes a close-up the way the player expects: by its frame's close button, or by a click
// outside its background picture; keeps the close button disabled while a deeper close-up is
// open, and tells the logic whether the pointer is over the close-up. Acts for sub-locations
// only. Main thread only.

class cGameObject;
class cLocationForm;

class cCloseUpFrame {
public:
    // Finds "frame"'s "close" (binding its "on_click") and the background.
    explicit cCloseUpFrame(cLocationForm* location);
    ~cCloseUpFrame();

    // Disarms the frame for one update (the opening click cannot close it).
    void Reset();
    // Clears the press on the close button while the button is up; never takes the input.
    bool HandleInput();
    // True when it acted on a close request.
    bool Update(float dt);
    bool IsPointerInside() const { return m_pointerInside; }

protected:
    void OnCloseClicked(cGameObject* sender);

    cLocationForm* m_location;
    cGameObject* m_background = nullptr;
    cGameObject* m_closeButton = nullptr;
    bool m_armed = false;
    bool m_closeClicked = false;
    bool m_pressedOnClose = false;
    bool m_pointerInside = true;
};
