#pragma once
// A modal form built from a named model whose descendant "close" closes it: a click on "close"
// calls the close callback with the form, and the callback's owner (the screen manager for the
// extras and the strategy guide) hides it. Built on any thread, as forms are; the rest on the main
// thread.

#include <string>

#include "engine/objects/game_form.h"

class cClosableForm : public cModalForm {
public:
    // The model's root applied to the form and the "on_click" of its descendant "close" bound. A
    // model that is no scene leaves the form empty, one without "close" leaves it unclosable;
    // neither logs more than the resource manager does.
    cClosableForm(const std::string& name, cGameObject* parent, const std::string& model);
    ~cClosableForm() override;

    // Replaces the close callback (an empty handle removes it); the old one loses this form's
    // share only.
    void SetCloseCallback(const tEventHandler& callback) { m_closeCallback = callback; }
    const tEventHandler& GetCloseCallback() const { return m_closeCallback; }
    // The close callback with the form; nothing without one. The form does not hide itself.
    void OnCloseClicked(cGameObject* sender);

private:
    tEventHandler m_closeCallback;
};
