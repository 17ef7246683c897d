#pragma once
// The engine's options window "Options Menu": check boxes for full screen, widescreen, low
// quality and the three cursor kinds, volume sliders with plus and minus buttons, and buttons for
// help, the main menu, close, support, tell-a-friend, the newsletter and more games. Every control
// writes its setting at once through cSettings, whose keys the graphics device, the sound
// manager and the cursor set have bound; video changes reset the device at once. The window never
// saves: the settings reach disk with the exit save.
//
// Controls are found by path below "window_options" (support, tell-a-friend, subscribe,
// newsletter and more games anywhere below the window); each is optional. Setting "checked" to a
// new value or "cur" at all fires a control's event as a click does, so every handler compares
// with the setting and does nothing when it agrees. Main thread only.

#include <string>

#include "engine/objects/game_form.h"
#include "engine/resources/resource.h"

// What tell-a-friend prepares; no channel sends it.
struct cTellAFriendMessage {
    std::string m_first;   // the text "tell_a_friend/tell_a_friend_1"
    std::string m_second;  // "tell_a_friend/tell_a_friend_2", as HTML with the link when it holds "%link%"
};

// The second text's first "%link%" becomes `link`, and the text an HTML page around it; without
// the marker both texts stay plain.
cTellAFriendMessage MakeTellAFriendMessage(const std::string& first, const std::string& second,
                                           const std::string& link);

class cGameOptions : public cModalForm {
public:
    // Built from the scene model (playing "working" looped when it exists), its controls bound;
    // the full-screen box disabled on a desktop of at most 800 x 600; queued under `parent` when
    // one is given, else left detached for the caller.
    cGameOptions(const std::string& modelName, cGameObject* parent);
    ~cGameOptions() override;

    // A press over the disabled full-screen box on a small desktop explains why in the ok box
    // ("window_mode_title", "window_mode_text"). Never takes the input, fires no "on_input".
    bool OnInput() override;
    // Shows the window modally at z -1000 with every control set from the settings (the sliders
    // rewrite both volumes), and reports event 13.
    void Show() override;

    // True on a desktop of at most 800 x 600, else the opposite of "video.window".
    bool IsFullscreenChecked() const;

    // The handlers, each with the control that fired.
    void OnFullscreen(cGameObject* box);
    void OnWidescreen(cGameObject* box);
    void OnLowQuality(cGameObject* box);
    void OnHardwareCursor(cGameObject* box);
    void OnSystemCursor(cGameObject* box);
    void OnColorCursor(cGameObject* box);
    void OnSoundChange(cGameObject* slider);
    void OnMusicChange(cGameObject* slider);
    void OnSoundPlus(cGameObject* button);
    void OnSoundMinus(cGameObject* button);
    void OnMusicPlus(cGameObject* button);
    void OnMusicMinus(cGameObject* button);
    void OnHelp(cGameObject* button);
    void OnToMainMenu(cGameObject* button);
    // Token 15 when both volumes changed since the window opened, 14 music only, 13 sound only;
    // then the window hides and fires "close".
    void OnClose(cGameObject* button);
    void OnSupport(cGameObject* button);
    void OnTellAFriend(cGameObject* button);
    void OnSubscribe(cGameObject* button);
    void OnGcOfClick(cGameObject* button);

    // The message the last tell-a-friend click prepared.
    const cTellAFriendMessage& GetTellAFriendMessage() const { return m_tellAFriend; }

    // Played by every control handler; empty (silent) unless the owner assigns a sound.
    cResourceHandle m_clickSound;
    bool m_soundChanged = false;
    bool m_musicChanged = false;

private:
    // Moves the slider that is the button's parent by `step` within 0..100.
    void StepSlider(cGameObject* button, int32_t step);
    // When the box disagrees with the setting `key`: `otherKey` off, then `key` as the box.
    void SwitchCursor(cGameObject* box, const char* key, const char* otherKey);
    // Each cursor box checked as its setting now stands: the set-up and every cursor change
    // write both settings, which would leave the other boxes showing values no longer held.
    void ShowCursorSettings();
    // "checked" of the widescreen box from "video.widescreen" while full screen is checked.
    void SetWidescreenBox(bool fullscreen);

    tEventHandler& m_onBackToMainMenu;
    tEventHandler& m_onHelp;
    tEventHandler& m_onClose;
    cObjectRef<cGameObject> m_widescreenBox;
    cTellAFriendMessage m_tellAFriend;
};
