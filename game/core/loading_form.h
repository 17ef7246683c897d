#pragma once
// The animated "loading" window shown while a loader thread builds a screen or a location. It
// is made once, possibly on a worker thread, and joins the scene through the attach queue; the
// loaders show and hide it (cLoadingThread). Show, Hide and the registration are the main
// thread's.

#include <string>

#include "engine/objects/game_form.h"

class cLoadingForm : public cGameForm {
public:
    // Hidden and parentless, built from the scene "loading" whatever the name, and queued to go
    // under `parent`. Any thread.
    cLoadingForm(const std::string& name, cGameObject* parent);
    ~cLoadingForm() override;

    // The form's show, then the motion and the animation "progress".
    void Show() override;
    // Makes the form the one every loading thread shows (the argument is unused: the form is an
    // attach queue's completion).
    void RegisterWithLoaders(cGameObject* ignored);
};

// A "loading" form under the object manager's default camera, registered with the loaders by
// the main thread right after it is attached. Any thread; the form is the scene's.
cLoadingForm* CreateLoadingForm();
