/*
 * Loads a named model into a modal form and passes clicks on its "close" descendant to a
 * replaceable callback, which receives the form.
 */
#include "game/core/closable_form.h"

#include "game/core/scene_helpers.h"

cClosableForm::cClosableForm(const std::string& name, cGameObject* parent, const std::string& model)
    : cModalForm(name, parent)
{
    LoadSceneModel(this, model);
    SetChildEventHandler("close", "on_click", MakeCallback(this, &cClosableForm::OnCloseClicked));
}

cClosableForm::~cClosableForm() = default;

void cClosableForm::OnCloseClicked(cGameObject*)
{
    m_closeCallback.Invoke(this);
}
