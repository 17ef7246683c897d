/*
 * Adapts the extras' slide show to the guide's interface; a viewer layout is passed on to the
 * strip's own viewer, or ignored when there is none.
 */
#include "game/menus/guide_slide_show_object.h"

#include "game/menus/picture_viewer_form.h"

cGuideSlideShowObject::cGuideSlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner)
    : SlideShowObject(name, parent, owner)
{
}

void cGuideSlideShowObject::LoadViewerLayout(const std::string& name)
{
    if (PictureViewerForm* viewer = GetViewer())
        viewer->LoadLayout(name);
}

cGuideSlideShow* MakeGuideSlideShowObject(const std::string& name, cGameObject* parent, cGameForm* owner)
{
    return new cGuideSlideShowObject(name, parent, owner);
}
