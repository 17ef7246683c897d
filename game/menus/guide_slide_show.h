#pragma once
// What the strategy guide needs of a slide show: a strip of thumbnails under a text page whose
// clicks open the full-size pictures in a viewer of its own. The guide makes its strips through
// an installed maker (SetGuideSlideShowMaker); the default strip only shows the thumbnails,
// without highlight or viewer, until the extras' slide show is installed in its place.
//
// Main thread, or the guide's loader thread while the guide is not in the scene.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/objects/game_form.h"
#include "engine/resources/resource.h"

class cGuideSlideShow {
public:
    virtual ~cGuideSlideShow() = default;
    // The scene object; its parent owns it.
    virtual cGameObject* GetObject() = 0;
    // Thumbnails from the scene name + "_small" (replacing earlier ones), full pictures from
    // name + "_big". A missing scene leaves no thumbnails.
    virtual void LoadPictures(const std::string& name) = 0;
    // The viewer's buttons and decoration from that scene.
    virtual void LoadViewerLayout(const std::string& name) = 0;
    // Null until thumbnails are loaded.
    virtual cGameObject* GetThumbnailsRoot() const = 0;
    // Stage 0 of thumbnail `index` and of the viewer's page `index` shows the texture; an index
    // beyond the thumbnails or a thumbnail without a material stage changes nothing.
    virtual void SetPicture(int32_t index, const cResourceHandle& texture) = 0;
};

// A new strip named `name` under `parent`; `owner` is the form whose state gates its clicks.
using tGuideSlideShowMaker = std::function<cGuideSlideShow*(const std::string& name, cGameObject* parent, cGameForm* owner)>;

// Never null: the installed maker's strip, or the default thumbnails.
cGuideSlideShow* MakeGuideSlideShow(const std::string& name, cGameObject* parent, cGameForm* owner);
// Set before any guide is built; an empty maker restores the default.
void SetGuideSlideShowMaker(tGuideSlideShowMaker maker);
