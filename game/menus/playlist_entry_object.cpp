/*
 * Turns a loaded scene into a row that starts and stops one music track. Setting "scene" builds
 * the children, then looks up the parts among them and binds the buttons. From there a click and
 * the "playing" property both end in SetPlaying, which changes the look and the music together.
 * Rows under one parent keep to a single playing one by setting "playing" to "false" on their
 * siblings.
 */
#include "game/menus/playlist_entry_object.h"

#include "engine/core/property_set.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"
#include "engine/sound/sound_player.h"

namespace {

void SetAlpha(cGameObject* object, float alpha)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetColor(1.0f, 1.0f, 1.0f, alpha);
}

} // namespace

PlaylistEntryObject::PlaylistEntryObject(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    BindStringProperty("scene", [this](const std::string& scene) { LoadScene(scene); });
    BindStringProperty("playing", [this](const std::string& playing) { SetPlaying(playing == "true"); });
}

PlaylistEntryObject::~PlaylistEntryObject() = default;

void PlaylistEntryObject::LoadScene(const std::string& name)
{
    cResourceHandle handle;
    handle.AssignScene(name);
    const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    if (root == nullptr)
        return;
    // The parts that OnLoaded looks up are made here, so it has to come second.
    CreateObjectFromNode(root, this);
    OnLoaded();
}

void PlaylistEntryObject::OnLoaded()
{
    cGameObject::OnLoaded();
    m_play = FindDescendant("play");
    m_stop = FindDescendant("stop");
    m_selection = FindDescendant("selection");
    if (cGameObject* text = FindDescendant("text"))
        SetPropertyValue(text->GetProperties(), "text_id", GetPropertyValue(GetProperties(), "text_id"));
    SetAlpha(m_selection.Get(), 0.0f);
    if (cGameObject* stop = m_stop.Get()) {
        SetAlpha(stop, 0.0f);
        stop->SetEnabled(false);
        stop->SetEventHandler("on_click", MakeCallback(this, &PlaylistEntryObject::Stop));
    }
    if (cGameObject* play = m_play.Get())
        play->SetEventHandler("on_click", MakeCallback(this, &PlaylistEntryObject::Play));
}

void PlaylistEntryObject::Play(cGameObject*)
{
    FireEvent("on_play");
    SetPlaying(true);
}

void PlaylistEntryObject::Stop(cGameObject*)
{
    // The music is told to stop before the event goes out, so music started by an "on_stop"
    // handler is not cut off by this entry.
    SetPlaying(false);
    FireEvent("on_stop");
}

void PlaylistEntryObject::SetPlaying(bool playing)
{
    cGameObject* play = m_play.Get();
    cGameObject* stop = m_stop.Get();
    if (play != nullptr && stop != nullptr) {
        SetAlpha(play, playing ? 0.0f : 1.0f);
        SetAlpha(stop, playing ? 1.0f : 0.0f);
        SetAlpha(m_selection.Get(), playing ? 1.0f : 0.0f);
        play->SetEnabled(!playing);
        stop->SetEnabled(playing);
    }
    cSoundPlayer* player = GetSoundPlayer();
    if (!playing) {
        player->StopMusic(player->GetMusicFadeTime());
        return;
    }
    // The siblings must go idle before the track starts, because a playlist entry set to "false"
    // tells the shared player to stop its music. With entries A, B and C, playing B runs the idle
    // path of A and C first and PlayMusic last.
    if (cGameObject* parent = GetParent())
        for (const auto& sibling : parent->GetChildren())
            if (sibling.get() != this)
                SetPropertyValue(sibling->GetProperties(), "playing", "false");
    cResourceHandle track;
    track.AssignSoundString(GetPropertyValue(GetProperties(), "track"));
    player->PlayMusic(track, player->GetMusicFadeTime(), 1.0f);
}
