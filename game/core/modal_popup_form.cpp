/*
 * Ties the open flag to showing, releases the sounds and callbacks on destruction and moves the
 * form in depth alone.
 */
#include "game/core/modal_popup_form.h"

cModalPopupForm::cModalPopupForm(const std::string& name, cGameObject* parent)
    : cModalForm(name, parent)
{
}

cModalPopupForm::~cModalPopupForm()
{
    ReleaseResourceHandle(&m_showSound);
    ReleaseResourceHandle(&m_hideSound);
    ReleaseResourceHandle(&m_music);
    for (tEventHandler& callback : m_stateCallbacks)
        callback.Release();
}

void cModalPopupForm::Show()
{
    cModalForm::Show();
    m_open = true;
}

void cModalPopupForm::PlaceAtDepth(float z)
{
    cMatrix world = m_transform.m_worldMatrix;
    // Only this element of the copy changes, so the sideways position, rotation and scale stay.
    world.m[14] = z;
    m_transform.SetObjectWorldMatrix(world);
}
