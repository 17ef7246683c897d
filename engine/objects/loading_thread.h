#pragma once
// The base of the loaders that build forms on worker threads: while a loader exists, the
// process-wide loading form (an animated "loading" window) is shown, and destroying a loader
// hides it again. Loaders are made and destroyed on the main thread; their Run steps on their
// own thread and must not touch the loading form.

#include "engine/core/callback.h"
#include "engine/core/thread.h"

class cGameForm;

class cLoadingThread : public cThread {
public:
    // The form every loader shows from now on; null for none. Not owned: a form that is deleted
    // is no longer shown or hidden by anyone. Main thread.
    static void SetLoadingForm(cGameForm* form);
    static cGameForm* GetLoadingForm();

    // The thread is made suspended (the derived loader starts it). With `showLoading`, a set
    // loading form that is invisible or disappearing is shown; one appearing or working is left
    // alone.
    explicit cLoadingThread(bool showLoading);
    // Hides a set loading form unless it is done (state 4), whatever `showLoading` was, so with
    // two loaders alive the first to go starts "disappear" and the second starts it again. Then
    // the base stops and joins the thread. A loader whose Run uses its own members stops the
    // thread in its own destructor first.
    ~cLoadingThread() override;
};
