/*
 * Runs two kinds of thumbnail strip over one set of helpers. Each gallery makes its viewer in the
 * constructor and its strip when "pictures" is set, and on input asks its owner's state, lights
 * the strip and takes the name of the pressed thumbnail. That name is the only link between strip
 * and viewer: the picture gallery looks up a page by it, the video gallery hands it over as the
 * movie to play. A missing strip or viewer is tolerated throughout.
 */
#include "game/menus/slide_show_object.h"

#include "game/menus/movie_form.h"

#include <utility>

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/scene_resource.h"
#include "game/core/fading_form.h"
#include "game/menus/movie_form.h"
#include "game/menus/picture_viewer_form.h"

namespace {

constexpr float kIdleShade = 0.7f;
constexpr float kViewerDepth = -200.0f;

void SetShade(cGameObject* object, float shade)
{
    object->GetTransform().SetColor(shade, shade, shade, 1.0f);
}

void PlaceViewer(cGameObject* viewer)
{
    // The matrix is written directly, so the flag below has to be set by hand for the world
    // transform to follow.
    viewer->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, kViewerDepth});
    viewer->GetTransform().m_worldDirty = true;
}

// The scene's root made under `parent`, its direct children shaded; null without the scene.
cGameObject* LoadThumbnailStrip(cGameObject* parent, cObjectRef<cGameObject>& strip, const std::string& scene)
{
    // Deletion is only scheduled, so the old strip can still be a child of the gallery for a
    // while. Clearing the reference at once takes it out of hover and clicks, even when the new
    // scene turns out to be missing.
    if (cGameObject* old = strip.Get())
        old->ScheduleDelete();
    strip = nullptr;
    cResourceHandle handle;
    handle.AssignScene(scene);
    const auto* resource = dynamic_cast<const cSceneResource*>(handle.Get());
    const cSceneNode* root = resource != nullptr ? resource->GetRootNode() : nullptr;
    if (root == nullptr)
        return nullptr;
    cGameObject* made = CreateObjectFromNode(root, parent);
    strip = made;
    if (made != nullptr)
        for (const auto& child : made->GetChildren())
            SetShade(child.get(), kIdleShade);
    return made;
}

// Lights the hovered thumbnails; the name of the one pressed on, or empty.
std::string HoverAndPress(cGameObject* strip)
{
    std::string pressed;
    if (strip == nullptr)
        return pressed;
    const bool press = IsPrimaryButtonPressed();
    for (const auto& child : strip->GetChildren()) {
        cGameObject* thumbnail = child.get();
        if (thumbnail->GetTransform().m_collisionShape.HitTest(thumbnail->GetPointerRay())) {
            // The first thumbnail hit wins where several overlap, though all those under the
            // pointer are lit. An empty name is the sign for "no press", so a thumbnail without a
            // name cannot open anything.
            if (press && pressed.empty())
                pressed = thumbnail->GetName();
            SetShade(thumbnail, 1.0f);
        } else {
            SetShade(thumbnail, kIdleShade);
        }
    }
    return pressed;
}

// The flag tells a gallery made without an owner, which always takes input, from one whose owner
// reference has become null, which takes none. The reference alone would look the same in both
// cases.
bool OwnerLets(bool hasOwner, const cObjectRef<cGameForm>& owner)
{
    if (!hasOwner)
        return true;
    const cGameForm* form = owner.Get();
    return form != nullptr && form->GetState() == cGameForm::kWorking;
}

tGalleryMovieFormMaker g_movieFormMaker;

} // namespace

SlideShowObject::SlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner)
    : cGameObject(name, parent)
    , m_hasOwner(owner != nullptr)
    , m_owner(owner)
{
    auto* viewer = new PictureViewerForm("slide_show", this);
    PlaceViewer(viewer);
    m_viewer = viewer;
    BindStringProperty("pictures", [this](const std::string& pictures) { LoadPictures(pictures); });
}

SlideShowObject::~SlideShowObject() = default;

void SlideShowObject::LoadPictures(const std::string& name)
{
    LoadThumbnailStrip(this, m_thumbnails, name + "_small");
    if (PictureViewerForm* viewer = m_viewer.Get())
        viewer->LoadPictures(name + "_big");
}

bool SlideShowObject::OnInput()
{
    // While the owner is not working the strip is not visited at all, so the thumbnails keep the
    // shade they last had.
    if (!OwnerLets(m_hasOwner, m_owner))
        return false;
    const std::string pressed = HoverAndPress(m_thumbnails.Get());
    PictureViewerForm* viewer = m_viewer.Get();
    if (!pressed.empty() && viewer != nullptr) {
        // A thumbnail without a picture asks for -1, which the viewer ignores.
        viewer->ShowPage(viewer->IndexOf(pressed), false);
        // The page is chosen before the viewer appears, so it opens on the right picture. When the
        // choice was ignored it still opens, on the page it already had.
        viewer->Show();
    }
    return false;
}

void SlideShowObject::SetPicture(int32_t index, const cResourceHandle& texture)
{
    cGameObject* strip = m_thumbnails.Get();
    // The index counts the strip's children in their own order here, but pages sorted by name in
    // the viewer, so both change the same picture only where the two orders agree. Either side
    // checks its own range.
    if (strip != nullptr && index >= 0 && static_cast<size_t>(index) < strip->GetChildren().size()) {
        cRenderObject* render = strip->GetChildren()[static_cast<size_t>(index)]->GetRenderObject();
        cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
        if (mesh != nullptr && !mesh->GetParts().empty())
            mesh->GetParts().front().SetStageTextureResource(0, texture);
    }
    if (PictureViewerForm* viewer = m_viewer.Get())
        viewer->SetPicture(index, texture);
}

void SetGalleryMovieFormMaker(tGalleryMovieFormMaker maker)
{
    g_movieFormMaker = std::move(maker);
}

VideoGalleryObject::VideoGalleryObject(const std::string& name, cGameObject* parent, cGameForm* owner)
    : cGameObject(name, parent)
    , m_hasOwner(owner != nullptr)
    , m_owner(owner)
{
    // Calling an empty std::function throws, hence the test first. A maker that returns null also
    // ends up with the default MovieForm.
    cGameForm* viewer = g_movieFormMaker ? g_movieFormMaker("movie_form", this) : nullptr;
    if (viewer == nullptr)
        viewer = new MovieForm("movie_form", this);
    PlaceViewer(viewer);
    m_viewer = viewer;
    BindStringProperty("pictures", [this](const std::string& pictures) { LoadThumbnails(pictures); });
}

VideoGalleryObject::~VideoGalleryObject() = default;

void VideoGalleryObject::LoadThumbnails(const std::string& name)
{
    LoadThumbnailStrip(this, m_thumbnails, name + "_small");
}

bool VideoGalleryObject::OnInput()
{
    if (!OwnerLets(m_hasOwner, m_owner))
        return false;
    const std::string pressed = HoverAndPress(m_thumbnails.Get());
    cGameForm* viewer = m_viewer.Get();
    if (!pressed.empty() && viewer != nullptr) {
        // The name has to be in place before Show, as the viewer plays whatever "movie" names
        // while it is showing.
        SetPropertyValue(viewer->GetProperties(), "movie", pressed);
        viewer->Show();
    }
    return false;
}
