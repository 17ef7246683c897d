/*
 * Ties the shared loading form to the lifetime of loaders: constructing one may show it,
 * destroying one may hide it.
 */
#include "engine/objects/loading_thread.h"

#include "engine/objects/game_form.h"

namespace {

// Read and written on the main thread only.
cObjectRef<cGameForm> g_loadingForm;

} // namespace

void cLoadingThread::SetLoadingForm(cGameForm* form)
{
    g_loadingForm = form;
}

cGameForm* cLoadingThread::GetLoadingForm()
{
    return g_loadingForm.Get();
}

cLoadingThread::cLoadingThread(bool showLoading)
{
    cGameForm* form = g_loadingForm.Get();
    if (showLoading && form != nullptr && (!form->IsVisible() || form->GetState() == cGameForm::kDisappear))
        form->Show();
}

cLoadingThread::~cLoadingThread()
{
    // Looked up again, since the form may have been replaced or deleted while the loader was
    // alive.
    cGameForm* form = g_loadingForm.Get();
    if (form != nullptr && form->GetState() != cGameForm::kDone)
        form->Hide();
}
