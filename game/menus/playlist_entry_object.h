#pragma once
// One entry of the extras' music track list, object type "playlist_entry": play and stop buttons,
// a selection marker and a title, its music named by the plain property "track" and its title's
// text key by "text_id". Playing one entry sets its siblings idle and plays its track as music;
// stopping fires "on_stop" once the music is told to stop. Main thread, or a loader thread while
// the entry is not in the scene.

#include <string>

#include "engine/objects/game_object.h"

class PlaylistEntryObject : public cGameObject {
public:
    // "scene" loads a scene into the entry; "playing" ("true"/"false") runs SetPlaying.
    PlaylistEntryObject(const std::string& name, cGameObject* parent);
    ~PlaylistEntryObject() override;

    // Finds "play", "stop", "selection" and "text" below the entry, labels "text", makes the
    // entry idle and binds the buttons.
    void OnLoaded() override;
    const char* GetType() const override { return "playlist_entry"; }

    // "on_play", then playing.
    void Play(cGameObject* sender);
    // Idle, then "on_stop".
    void Stop(cGameObject* sender);
    // Playing: the buttons swap, every sibling goes idle (without its "on_stop"), the track plays
    // as music. Idle: the buttons swap back and the music stops. Without both buttons only the
    // music follows.
    void SetPlaying(bool playing);

    cGameObject* GetPlayButton() const { return m_play.Get(); }
    cGameObject* GetStopButton() const { return m_stop.Get(); }
    cGameObject* GetSelection() const { return m_selection.Get(); }

private:
    void LoadScene(const std::string& name);

    cObjectRef<cGameObject> m_play;
    cObjectRef<cGameObject> m_stop;
    cObjectRef<cGameObject> m_selection;
};
