#pragma once
// The galleries' thumbnail strips: the children of the scene name + "_small", shaded 0.7 and lit
// under the pointer. A click on a thumbnail of SlideShowObject opens the picture of the same name
// in its viewer (from the scene name + "_big"); one of VideoGalleryObject plays the movie of that
// name in its movie viewer. Clicks count only while the owner form is absent or working.
//
// Built on any thread (the extras' loader); the rest on the main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/objects/game_form.h"
#include "engine/resources/resource.h"

class PictureViewerForm;

class SlideShowObject : public cGameObject {
public:
    // The viewer "slide_show" made as a child at z -200, hidden; no thumbnails. `owner` may be
    // null.
    SlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner);
    ~SlideShowObject() override;

    // Highlight and clicks; false, so the children still get the input.
    bool OnInput() override;

    // Thumbnails from name + "_small" (replacing earlier ones, none when the scene is missing),
    // then the viewer's pictures from name + "_big".
    void LoadPictures(const std::string& name);
    // Stage 0 of thumbnail `index` (when it has a material) and of the viewer's page `index`.
    void SetPicture(int32_t index, const cResourceHandle& texture);

    PictureViewerForm* GetViewer() const { return m_viewer.Get(); }
    // Null until thumbnails are loaded.
    cGameObject* GetThumbnails() const { return m_thumbnails.Get(); }

private:
    bool m_hasOwner = false;
    cObjectRef<cGameForm> m_owner;
    cObjectRef<cGameObject> m_thumbnails;
    cObjectRef<PictureViewerForm> m_viewer;
};

// Who makes the video gallery's movie viewer: a form that plays the movie its property "movie"
// names while it shows. The default is the extras' MovieForm.
using tGalleryMovieFormMaker = std::function<cGameForm*(const std::string& name, cGameObject* parent)>;
// Set before any gallery is built; an empty maker restores the default.
void SetGalleryMovieFormMaker(tGalleryMovieFormMaker maker);

class VideoGalleryObject : public cGameObject {
public:
    // The movie viewer "movie_form" made as a child at z -200, hidden; no thumbnails.
    VideoGalleryObject(const std::string& name, cGameObject* parent, cGameForm* owner);
    ~VideoGalleryObject() override;

    // Highlight and clicks: a click sets the viewer's "movie" to the thumbnail's name and shows
    // it. False, so the children still get the input.
    bool OnInput() override;

    // Thumbnails from name + "_small", replacing earlier ones.
    void LoadThumbnails(const std::string& name);

    cGameForm* GetViewer() const { return m_viewer.Get(); }
    cGameObject* GetThumbnails() const { return m_thumbnails.Get(); }

private:
    cObjectRef<cGameObject> m_thumbnails;
    bool m_hasOwner = false;
    cObjectRef<cGameForm> m_owner;
    cObjectRef<cGameForm> m_viewer;
};
