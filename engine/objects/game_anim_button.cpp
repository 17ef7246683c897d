/*
 * Turns the button's state into one look name and plays the animation and motion clip of that
 * name, checking each separately so that either can be restarted alone.
 */
#include "engine/objects/game_anim_button.h"

#include "engine/objects/game_geometry.h"
#include "engine/render/motion_player.h"

cGameAnimButton::cGameAnimButton(const std::string& name, cGameObject* parent)
    : cGameButtonBase(name, parent)
{
    SetRenderObject(&m_model);
    SetSelectSound("button_select");
}

cGameAnimButton::~cGameAnimButton()
{
    ReleaseModelShape(m_transform, m_model);
    // The model member is destroyed before the base destructor runs, so the base must not keep a
    // pointer to it.
    m_renderObject = nullptr;
}

const char* cGameAnimButton::GetType() const
{
    return "anim_button";
}

std::string cGameAnimButton::GetLookName() const
{
    // Disabled outranks pressed, and pressed outranks hover. Variant 0 of 3, pressed, gives
    // "pushed_1".
    std::string name = !IsEnabled() ? "disabled" : m_pressed ? "pushed" : m_over ? "mouse_over" : "normal";
    if (m_variantCount > 1) {
        name += '_';
        name += std::to_string(m_variant + 1);
    }
    return name;
}

void cGameAnimButton::UpdateLook()
{
    const std::string name = GetLookName();
    if (GetAnimationName() != name)
        PlayAnimation(name);
    const cMotionPlayer* motion = GetMotionPlayer();
    if (motion == nullptr || motion->m_currentClip == nullptr || motion->m_currentName != name)
        PlayMotion(name);
}
