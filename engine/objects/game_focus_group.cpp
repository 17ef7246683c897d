/*
 * Moves one focus among the direct children and shows it by playing animations and motions named
 * after the look. OnInput turns keys or pointer movement into a step, through the child list
 * (FocusNext, FocusPrevious) or by world position (FocusByGeometry); each way ends in SetFocus,
 * which gives the focus and fires "on_set_focus". Select shows "pushed" and fires the child's
 * "on_click", and Update later brings back "focused". The repeat timer is set in OnInput but runs
 * down in Update, so pointer steps need both to run.
 */
#include "engine/objects/game_focus_group.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"

namespace {

// Seconds before pointer movement may step the focus again; a key press steps whatever the timer
// says.
constexpr float kRepeatDelay = 0.5f;
constexpr uint32_t kKeyUp = 200;
constexpr uint32_t kKeyDown = 208;
constexpr uint32_t kKeyLeft = 203;
constexpr uint32_t kKeyRight = 205;

void ShowLook(cGameObject* child, const std::string& look)
{
    child->PlayAnimation(look);
    child->PlayMotion(look);
}

// The world box with a dirty matrix and bounds recomputed first.
const cBoundingBox& WorldBounds(cGameObject* object)
{
    cTransformNode& transform = object->GetTransform();
    bool changed = false;
    transform.UpdateWorldMatrix(changed);
    if (transform.m_boundsDirty)
        transform.UpdateWorldBounds();
    return transform.m_worldBounds;
}

cVector3 Centre(const cBoundingBox& box)
{
    return (box.m_min + box.m_max) * 0.5f;
}

} // namespace

cGameFocusGroup::cGameFocusGroup(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
    , m_onSetFocus(GetEventEntry("on_set_focus"))
{
    m_properties.BindBoolVariable("loop", &m_loop);
    m_properties.BindBoolVariable("free_control", &m_freeControl);
    m_properties.BindFloat("max_dist", &m_maxDist);
    m_properties.BindStringMember("focus", this, &cGameFocusGroup::GetFocusName, &cGameFocusGroup::SetFocusName);
    m_properties.BindBool("vertical", this, nullptr, &cGameFocusGroup::SetVertical);
}

cGameFocusGroup::~cGameFocusGroup() = default;

const char* cGameFocusGroup::GetType() const
{
    return "focus_group";
}

void cGameFocusGroup::SetFocusName(const std::string& name)
{
    m_focusName = name;
    SetFocus(FindChild(name));
}

void cGameFocusGroup::SetVertical(bool vertical)
{
    m_prevKey = vertical ? kKeyUp : kKeyLeft;
    m_nextKey = vertical ? kKeyDown : kKeyRight;
    m_selectKey = kKeyEnter;
}

bool cGameFocusGroup::IsFocusable(cGameObject* child) const
{
    // Only the exact text "true" excludes a child.
    return child != nullptr && GetPropertyValue(child->GetProperties(), "not_focused") != "true" &&
           child->IsVisible() && child->IsEnabled();
}

bool cGameFocusGroup::SetFocus(cGameObject* child)
{
    // A refused child leaves the focus where it is, with two exceptions: the focused child itself,
    // no longer focusable, goes back to "normal" and loses the focus, and null clears it with no
    // change of look.
    if (!IsFocusable(child)) {
        if (child != nullptr && child == m_focused.Get()) {
            ShowLook(child, "normal");
            m_focused = nullptr;
        }
        if (child == nullptr)
            m_focused = nullptr;
        return false;
    }
    if (cGameObject* previous = m_focused.Get())
        ShowLook(previous, "normal");
    m_focused = child;
    // A disabled group takes the focus without showing it; OnEnabledChanged plays "focused" once
    // the group is enabled.
    if (IsEnabled())
        ShowLook(child, "focused");
    m_onSetFocus.Invoke(child);
    return true;
}

void cGameFocusGroup::FocusNext()
{
    cGameObject* focused = m_focused.Get();
    size_t start = 0;
    // With child 1 of 3 focused the search starts at 2; with no focus it starts at 0.
    for (size_t i = 0; focused != nullptr && i < m_children.size(); ++i)
        if (m_children[i].get() == focused)
            start = i + 1;
    // Indexed with the size read at every step: an "on_set_focus" handler may change the list,
    // but only a focus taken ends the search.
    for (size_t i = start; i < m_children.size(); ++i)
        if (SetFocus(m_children[i].get()))
            return;
    // Without "loop" an existing focus stays put at the end of the list; with no focus the search
    // starts over in either case.
    if (!m_loop && m_focused.Get() != nullptr)
        return;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (SetFocus(m_children[i].get()))
            return;
}

void cGameFocusGroup::FocusPrevious()
{
    cGameObject* focused = m_focused.Get();
    size_t end = 0;  // the children before index `end` are searched, nearest first
    for (size_t i = 0; focused != nullptr && i < m_children.size(); ++i)
        if (m_children[i].get() == focused)
            end = i;
    // With no focus the end is 0, so this loop does nothing and the one below picks the last
    // focusable child.
    for (size_t i = std::min(end, m_children.size()); i-- > 0;)
        if (i < m_children.size() && SetFocus(m_children[i].get()))
            return;
    if (!m_loop && m_focused.Get() != nullptr)
        return;
    for (size_t i = m_children.size(); i-- > 0;)
        if (i < m_children.size() && SetFocus(m_children[i].get()))
            return;
}

bool cGameFocusGroup::FocusByGeometry(int32_t direction)
{
    cGameObject* focused = m_focused.Get();
    if (focused == nullptr) {
        FocusNext();
        return true;
    }
    const cVector3 from = Centre(WorldBounds(focused));
    cGameObject* best = nullptr;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < m_children.size(); ++i) {
        cGameObject* candidate = m_children[i].get();
        if (candidate == focused || !IsFocusable(candidate))
            continue;
        const cVector3 to = Centre(WorldBounds(candidate));
        const float dx = from.x - to.x;
        const float dy = from.y - to.y;
        int32_t relation = 0;
        // The larger offset decides the side: 0 left, 1 up, 2 down, 3 right, with y growing
        // upward. From (10, 10) to (2, 7) dx is 8 and dy 3, so the candidate is to the left. Equal
        // offsets count as vertical.
        if (std::fabs(dy) < std::fabs(dx))
            relation = dx > 0.0f ? 0 : 3;
        else
            relation = dy > 0.0f ? 2 : 1;
        if (relation != direction)
            continue;
        const bool vertical = direction == 1 || direction == 2;
        const float across = vertical ? dx : dy;
        const float along = vertical ? dy : dx;
        // Sideways offset counts double: 6 along and 4 across give sqrt(64 + 36) = 10, so a child
        // 9 straight ahead wins. "max_dist" limits this weighted distance.
        const float distance = std::sqrt(4.0f * across * across + along * along);
        if (distance < m_maxDist && (best == nullptr || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        return false;
    SetFocus(best);
    return true;
}

bool cGameFocusGroup::IsMovedToward(uint32_t key, float x, float y) const
{
    if (m_repeatTimer >= 0.0f)
        return false;
    // Both tests are strict, so a pointer at rest or an exact diagonal moves nothing; (-3, 1) is a
    // step left.
    const bool horizontal = std::fabs(y) < std::fabs(x);
    const bool vertical = std::fabs(x) < std::fabs(y);
    switch (key) {
    case kKeyLeft:
        return horizontal && x < 0.0f;
    case kKeyRight:
        return horizontal && x > 0.0f;
    case kKeyUp:
        return vertical && y < 0.0f;
    case kKeyDown:
        return vertical && y > 0.0f;
    default:
        return false;
    }
}

bool cGameFocusGroup::OnInput()
{
    const float* movement = GetInputManager()->m_axes[cInputManager::SLOT_MOUSE];
    const float x = movement[0];
    const float y = movement[1];
    if (m_freeControl) {
        if (IsKeyCodePressed(kKeyUp) || IsMovedToward(kKeyUp, x, y)) {
            m_repeatTimer = kRepeatDelay;
            if (!FocusByGeometry(1))
                FocusByGeometry(0);
        } else if (IsKeyCodePressed(kKeyDown) || IsMovedToward(kKeyDown, x, y)) {
            m_repeatTimer = kRepeatDelay;
            if (!FocusByGeometry(2))
                FocusByGeometry(0);
        } else if (IsKeyCodePressed(kKeyLeft) || IsMovedToward(kKeyLeft, x, y)) {
            m_repeatTimer = kRepeatDelay;
            FocusByGeometry(0);
        } else if (IsKeyCodePressed(kKeyRight) || IsMovedToward(kKeyRight, x, y)) {
            m_repeatTimer = kRepeatDelay;
            FocusByGeometry(3);
        }
    } else {
        const bool previous = IsKeyCodePressed(m_prevKey) || IsMovedToward(m_prevKey, x, y);
        const bool next = IsKeyCodePressed(m_nextKey) || IsMovedToward(m_nextKey, x, y);
        if (previous) {
            m_repeatTimer = kRepeatDelay;
            FocusPrevious();
        } else if (next) {
            m_repeatTimer = kRepeatDelay;
            FocusNext();
        }
    }

    // An "on_click" handler may destroy the child, so a reference is held and tested again after
    // the event. It is taken after the navigation above, so select acts on a child focused in this
    // same call.
    cObjectRef<cGameObject> focused = m_focused;
    if (IsKeyCodePressed(m_selectKey) && focused && focused->IsEnabled()) {
        m_pushPending = true;
        ShowLook(focused.Get(), "pushed");
        focused->FireEvent("on_click");
        if (focused && !focused->IsEnabled())
            SetFocus(nullptr);
    }
    return false;
}

void cGameFocusGroup::OnEnabledChanged()
{
    if (IsEnabled() == m_lastEnabled)
        return;
    m_lastEnabled = IsEnabled();
    if (cGameObject* focused = m_focused.Get())
        ShowLook(focused, m_lastEnabled ? "focused" : "normal");
}

void cGameFocusGroup::Update(float dt)
{
    cGameObject::Update(dt);
    m_repeatTimer -= dt;
    cGameObject* focused = m_focused.Get();
    // The pushed look lasts until the child plays nothing at all, so a looping animation on it
    // would hold back "focused".
    if (focused != nullptr && m_pushPending && !focused->IsAnyAnimationPlaying() && !focused->IsAnyMotionPlaying()) {
        ShowLook(focused, "focused");
        m_pushPending = false;
    }
}

void cGameFocusGroup::OnLoaded()
{
    PlayAnimation("normal");
    PlayMotion("normal");
    // The name may have been set before the child existed, so it is looked up again here.
    if (!m_focusName.empty())
        SetFocus(FindChild(m_focusName));
}
