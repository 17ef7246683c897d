/*
 * Builds the extras form and ties its tab buttons to pages, its locks to the player's profile and
 * its music to opening and closing. The constructor creates the pages as children of the form and
 * hands each one, with its button, to the tab control. Show sets the locks afresh and starts the
 * menu music before the base class shows the form. OnInput covers presses on disabled tab buttons,
 * and a track's stop event leads to the same music switch that Show uses.
 */
#include "game/menus/extra_content_form.h"

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/activatable_object.h"
#include "game/core/fading_form.h"
#include "game/core/game_profile.h"
#include "game/menus/history_pages_form.h"
#include "game/menus/picture_viewer_form.h"
#include "game/menus/playlist_entry_object.h"
#include "game/menus/slide_show_object.h"

namespace {

constexpr const char* kPreviewLayout = "extracontent_preview";
constexpr const char* kMenuMusic = "main_menu_track";
constexpr int kMaxTracks = 9;

cFadingForm* NewPage(const std::string& name, cGameObject* parent, float z)
{
    auto* page = new cFadingForm(name, parent);
    page->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, z});
    return page;
}

// A page holding a slide show of those pictures, its viewer with the preview layout.
cFadingForm* NewGalleryPage(const std::string& name, cGameObject* parent, float z, const std::string& pictures,
                            bool wallpaperButton)
{
    cFadingForm* page = NewPage(name, parent, z);
    // The page is passed twice, as the parent the gallery hangs under and as its owner form.
    auto* gallery = new SlideShowObject("gallery", page, page);
    SetPropertyValue(gallery->GetProperties(), "pictures", pictures);
    if (PictureViewerForm* viewer = gallery->GetViewer()) {
        viewer->LoadLayout(kPreviewLayout);
        viewer->SetWallpaperButtonVisible(wallpaperButton);
    }
    return page;
}

// True when the button exists, is disabled and its collision shape is hit by its own pointer ray.
// An enabled button gives false, so an open tab brings no message.
bool IsLockedTabHit(cGameObject* form, const char* name)
{
    cGameObject* button = form->FindChild(name);
    return button != nullptr && !button->IsEnabled() &&
           button->GetTransform().m_collisionShape.HitTest(button->GetPointerRay());
}

} // namespace

ExtraContentForm::ExtraContentForm(const std::string& name, cGameObject* parent)
    : cClosableForm(name, parent, "extracontent_diary")
{
    SetChildEventHandler("close", "on_click", MakeCallback(this, &ExtraContentForm::OnClose));
    auto* tabs = new ActivatableObject("tab_control", this);
    tabs->SetSwitchSound("paper");
    m_tabs = tabs;

    auto* history = new HistoryPagesForm("history", this);
    history->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, -50.0f});
    // Tabs count from 0 in the order they are added: history 0, outtakes 1, wallpapers 2, music 3,
    // concept art 4. SelectTab below relies on this order, so a tab inserted earlier shifts its
    // number.
    tabs->AddTab(FindChild("history"), history);
    tabs->AddTab(FindChild("outtakes"),
                 NewGalleryPage("outtakes gallery form", this, -100.0f, "extracontent_outtakes", false));
    tabs->AddTab(FindChild("wallpapers"),
                 NewGalleryPage("wallpapers form", this, -125.0f, "extracontent_wallpapers", true));

    cFadingForm* video = NewPage("video form", this, -150.0f);
    auto* movies = new VideoGalleryObject("gallery", video, video);
    SetPropertyValue(movies->GetProperties(), "pictures", "extracontent_video");
    cResourceHandle tracklist;
    tracklist.AssignScene("extracontent_tracklist");
    const auto* scene = dynamic_cast<const cSceneResource*>(tracklist.Get());
    // Without the scene or its root node the page keeps its movies and has no track list.
    if (const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr) {
        CreateObjectFromNode(root, video);
        // The first gap ends the search: with track_1 to track_3 and track_5 in the scene, track_5
        // gets no handlers.
        for (int n = 1; n <= kMaxTracks; ++n) {
            cGameObject* entry = video->FindDescendant("track_" + std::to_string(n));
            if (entry == nullptr)
                break;
            entry->SetEventHandler("on_play", MakeCallback(this, &ExtraContentForm::OnTrackPlay));
            entry->SetEventHandler("on_stop", MakeCallback(this, &ExtraContentForm::RestoreMenuMusic));
        }
    }
    tabs->AddTab(FindChild("music"), video);

    tabs->AddTab(FindChild("conceptart"),
                 NewGalleryPage("concept-art form", this, -200.0f, "extracontent_conceptart", false));
    tabs->SelectTab(4, false);
    // Depth is scaled to a hundredth, which flattens the pages but keeps their order: offsets from
    // -50 to -200 span 1.5 units instead of 150.
    m_transform.m_localMatrix.MakeScaleTranslation({0.0f, 0.0f, -1000.0f}, {1.0f, 1.0f, 0.01f});
}

ExtraContentForm::~ExtraContentForm() = default;

void ExtraContentForm::Show()
{
    cGameProfile* profile = GetCurrentGameProfile();
    // Without a current profile both tabs stay locked. The profile is asked on each opening, so a
    // chapter finished meanwhile counts the next time the extras are shown.
    const bool unlocked = profile != nullptr && profile->IsCeFinished();
    for (const char* name : {"music", "history"})
        if (cGameObject* button = FindChild(name))
            button->SetEnabled(unlocked);
    RestoreMenuMusic(nullptr);
    cClosableForm::Show();
}

void ExtraContentForm::Hide()
{
    cClosableForm::Hide();
    GetSoundPlayer()->FadeOutMusic(0.0f);
}

// Serves as the tracks' on_stop handler and as a direct call from Show, which passes null; the
// sender is not used.
void ExtraContentForm::RestoreMenuMusic(cGameObject*)
{
    cResourceHandle music;
    music.AssignSoundString(kMenuMusic);
    GetSoundPlayer()->SwitchToMusic(music, GetSoundPlayer()->GetMusicFadeTime());
}

bool ExtraContentForm::OnInput()
{
    // This comes before the locked-tab test, so a press while the form appears brings up no
    // message either.
    if (GetState() == kAppear)
        return true;
    if (IsPrimaryButtonPressed() && (IsLockedTabHit(this, "music") || IsLockedTabHit(this, "history")))
        cMessageBoxService().ShowOkById("", "extracontent_full_text");
    return false;
}

void ExtraContentForm::OnClose(cGameObject* sender)
{
    GetSoundPlayer()->FadeOutMusic(0.0f);
    OnCloseClicked(sender);
}

cGameForm* CreateExtraContentForm(const std::string& name)
{
    return new ExtraContentForm(name, nullptr);
}
