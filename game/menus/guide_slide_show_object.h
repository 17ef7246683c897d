#pragma once
// The strategy guide's thumbnail strips as the extras' slide show: thumbnails lit under the
// pointer, a click opening the full-size picture in the strip's own viewer. Installed by the game
// through SetGuideSlideShowMaker.
//
// Built on the guide's loader thread; the rest on the main thread.

#include <cstdint>
#include <string>

#include "game/menus/guide_slide_show.h"
#include "game/menus/slide_show_object.h"

class cGuideSlideShowObject : public SlideShowObject, public cGuideSlideShow {
public:
    cGuideSlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner);

    cGameObject* GetObject() override { return this; }
    void LoadPictures(const std::string& name) override { SlideShowObject::LoadPictures(name); }
    void LoadViewerLayout(const std::string& name) override;
    cGameObject* GetThumbnailsRoot() const override { return GetThumbnails(); }
    void SetPicture(int32_t index, const cResourceHandle& texture) override { SlideShowObject::SetPicture(index, texture); }
};

// A tGuideSlideShowMaker: a new cGuideSlideShowObject.
cGuideSlideShow* MakeGuideSlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner);
