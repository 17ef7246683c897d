#pragma once
// The base of every window, screen and in-game form: a five-state life of hidden (0), "appear"
// (1), "working" (2), "disappear" (3) and done (4). Entering a visible state starts the model
// animation and the motion clip of the state's name on the whole subtree, and the form moves on
// by itself once that has finished: "appear" and "disappear" end when their animation and
// motion stop (at once without either), "working" only when a one-shot animation or motion of
// its own ends, so a form without one stays working until Hide. At most one step per frame.
// A form may play a sound when shown and when hidden and start music when shown.
//
// cModalForm is a form that is on top of the object manager's modal stack from Show to Hide:
// while it is the top, the input pass reaches only its subtree.
//
// Forms may be built on loader threads; they enter the scene through the object manager's
// attach queue. Show, Hide, SelectState and Update are the main thread's.

#include <array>
#include <cstdint>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"

class cGameForm : public cGameObject {
public:
    enum eState : int32_t { kHidden = 0, kAppear = 1, kWorking = 2, kDisappear = 3, kDone = 4, kStateCount = 5 };

    // Hidden (state 0, own visible flag cleared), no sounds, callbacks or flags.
    cGameForm(const std::string& name, cGameObject* parent);
    // The music, the hide sound, then the show sound are released, then the base's teardown.
    ~cGameForm() override;

    // One frame: the base's update (render object, motion, visible children), then at most one
    // state step: 1 to 2 when UpdateAppear, 2 to 3 when UpdateWorking, 3 to 4 when
    // UpdateDisappear, 4 to 0 always. A form in state 4 is invisible, so only an owner that
    // updates it directly sees the step to 0.
    void Update(float dt) override;

    // The show sound once, the music (unless it already plays as music; the playing music fades
    // out over the sound player's default fade time), then SelectState(1), whatever the state.
    virtual void Show();
    // The hide sound once, then SelectState(3), whatever the state.
    virtual void Hide();
    // States outside 0..4 are refused with "cGameForm::SelectState : unknown state %i received"
    // and change nothing. Otherwise: the state; 0 hides the form; 1, 2 and 3 show it and start
    // their name as animation and motion on the subtree (noting whether one plays; never for
    // "working" with m_stayWorking); 4 hides it, schedules its deletion with m_deleteOnClose and
    // calls OnClosed. Then OnStateSelected and the state's callback with the form.
    virtual void SelectState(int32_t state);
    // Whether the state is finished (see above).
    virtual bool UpdateAppear(float dt);
    virtual bool UpdateWorking(float dt);
    virtual bool UpdateDisappear(float dt);
    // On entering state 4, before OnStateSelected. Empty here.
    virtual void OnClosed();
    // At the end of every state change, before the state's callback. Empty here.
    virtual void OnStateSelected(int32_t state);

    // In states 1 to 3.
    bool IsOpen() const { return m_state >= kAppear && m_state <= kDisappear; }
    int32_t GetState() const { return m_state; }
    // The state's callback, invoked with the form each time the state is entered; an empty
    // handle unbinds. Nothing for a state outside 0..4.
    void SetStateCallback(int32_t state, const tEventHandler& callback);

    // The "sound" resources of those names; an unknown or empty name leaves the handle empty.
    void SetShowSound(const std::string& name) { m_showSound.AssignSoundString(name); }
    void SetHideSound(const std::string& name) { m_hideSound.AssignSoundString(name); }
    void SetMusic(const std::string& name) { m_music.AssignSoundString(name); }

    // The owner's to read and set.
    cResourceHandle m_showSound;
    cResourceHandle m_hideSound;
    cResourceHandle m_music;
    std::array<tEventHandler, kStateCount> m_stateCallbacks;
    int32_t m_state = kHidden;
    // Entering state 4 schedules the form's deletion (by its parent's next update).
    bool m_deleteOnClose = false;
    // "working" is entered without looking for its animation, so the form works until Hide.
    bool m_stayWorking = false;
    // Whether the animation or motion of the state entered last (1 to 3) played right after it
    // was started.
    bool m_hasStateAnimation = false;
};

class cModalForm : public cGameForm {
public:
    cModalForm(const std::string& name, cGameObject* parent);
    ~cModalForm() override;

    // cGameForm::Show, then on top of the modal stack (taken out first when it is on it).
    void Show() override;
    // cGameForm::Hide, then off the modal stack at once: the scene below gets input while the
    // form still plays "disappear".
    void Hide() override;
};
