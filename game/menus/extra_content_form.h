#pragma once
// Screen 3, the extras: a closable form of the model "extracontent_diary" with five sections on a
// tab control ("tab_control", switch sound "paper"): history, outtakes, wallpapers, movies with
// the music track list, and concept art, the last active when the extras open. Music and history
// open only once the bonus chapter is done ("global.ce_finished"); a press on either while locked
// says so ("extracontent_full_text"). Opening brings the menu music back; closing stops it.
//
// Built on the extras' loader thread, the galleries' pages without their textures; the rest on
// the main thread.

#include <string>

#include "engine/objects/game_form.h"
#include "game/core/closable_form.h"

class ActivatableObject;

class ExtraContentForm : public cClosableForm {
public:
    ExtraContentForm(const std::string& name, cGameObject* parent);
    ~ExtraContentForm() override;

    // No input to the children while the form appears; a press on a locked tab says why.
    bool OnInput() override;
    // Locks or unlocks music and history, brings "main_menu_track" back, then the modal show.
    void Show() override;
    // The modal hide, then the music stops at once.
    void Hide() override;

    // "close": the music stops at once, then the close callback. The screen manager's switch
    // back deletes the extras without hiding them, so Hide's work is done here.
    void OnClose(cGameObject* sender);
    void RestoreMenuMusic(cGameObject* sender);

    ActivatableObject* GetTabControl() const { return m_tabs.Get(); }

private:
    void OnTrackPlay(cGameObject*) {}

    cObjectRef<ActivatableObject> m_tabs;
};

// The extras as screen 3's form, named, with no parent; any thread.
cGameForm* CreateExtraContentForm(const std::string& name);
