#include "game/journal/help_manager.h"

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/journal/journal_support.h"

namespace {

// Arrow keys and the objects of "arrow_help" they show.
const char* const kArrows[][2] = {{"d", "arrow_d"}, {"lt", "arrow_lt"}, {"rt", "arrow_rt"}, {"dr", "arrow_dr"}};

// The help never comes nearer than this, unless its anchor does.
constexpr float kHelpDepth = -1000.0f;
constexpr float kInFrontOfAnchor = 100.0f;
constexpr float kLowestPulse = 0.4f;

void SetOpaqueWhite(cGameObject* object)
{
    float* colour = object->GetTransform().m_color;
    colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
    object->GetTransform().m_colorDirty = true;
}

bool IsPointerOn(cGameObject* object)
{
    return object->IsPointerOver() || IsCursorOverBounds(object);
}

// Whether the input pass reaches the form: visible and enabled, and not held back by a modal
// form it lies outside (the journal's help must not hand its presses to the scene below it).
bool TakesInput(cGameObject* form)
{
    if (form == nullptr || !form->IsVisibleInTree() || !form->IsEnabledInTree())
        return false;
    cGameObject* modal = GetObjectManager()->GetModalTop();
    return modal == nullptr || form->IsInSubtreeOf(modal);
}

// Adds the world box of every shown object of the subtree that has bounds.
void AddShownExtent(cGameObject* object, cBoundingBox& extent)
{
    if (!object->IsVisible())
        return;
    cBoundingBox box = object->GetTransform().m_localBounds;
    if (!box.IsEmpty()) {
        box.Transform(CurrentWorldMatrix(object));
        extent.AddPoint(box.m_min);
        extent.AddPoint(box.m_max);
    }
    for (const auto& child : object->GetChildren())
        AddShownExtent(child.get(), extent);
}

// How far to move the range [low, high] into [first, last]; a range larger than that is moved
// to start at `first`.
float IntoRange(float low, float high, float first, float last)
{
    if (high - low > last - first || low < first)
        return first - low;
    return high > last ? last - high : 0.0f;
}

}  // namespace

cHelpManager::cHelpManager(cGameObject* parent)
    : cGameForm("help_manager", parent)
{
    m_helpForm = new cGameForm("help", this);
    LoadSceneModel(m_helpForm, "arrow_help");
    // The help stays up until it is dismissed, whatever clips its scene has.
    m_helpForm->m_stayWorking = true;
    for (const auto& [key, name] : kArrows)
        m_arrows[key] = m_helpForm->FindByPath(name);
    HideArrows();
    SetPropertyText(m_properties, "ignore", "true");
}

cHelpManager::~cHelpManager()
{
    ReleaseTarget();
}

cGameObject* cHelpManager::GetArrow(const std::string& key) const
{
    const auto found = m_arrows.find(key);
    return found != m_arrows.end() ? found->second.Get() : nullptr;
}

void cHelpManager::HideArrows()
{
    for (const auto& [key, arrow] : m_arrows)
        if (cGameObject* object = arrow.Get())
            object->SetVisible(false);
}

void cHelpManager::ReleaseTarget()
{
    if (cGameObject* target = m_target.Get())
        SetOpaqueWhite(target);
    m_target.Reset();
}

void cHelpManager::ShowHelp(const std::string& arrow, const std::string& id, cGameObject* anchor, cGameObject* target,
                            bool force)
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (!force && profile != nullptr && !profile->m_tutorialEnabled)
        return;
    if (!id.empty() && profile != nullptr) {
        const auto shown = profile->m_shownHelp.find(id);
        if (shown != profile->m_shownHelp.end() && shown->second)
            return;
    }

    // A help shown over another gives the old target its colour back first.
    ReleaseTarget();
    m_clickDelay = kClickDelay;
    m_id = id;
    m_arrowKey = arrow;
    m_target = target;
    m_rising = false;

    HideArrows();
    if (anchor != nullptr)
        for (const auto& child : anchor->GetChildren())
            SetPropertyText(child->GetProperties(), "light", "true");

    if (cGameObject* shown = GetArrow(arrow)) {
        shown->SetVisible(true);
        cGameObject* window = shown->FindDescendant("help_window");
        if (cGameObject* text = window != nullptr ? window->FindDescendant("text_help") : nullptr)
            SetPropertyValue(text->GetProperties(), "text_id", "help\\help_" + id);
        if (cGameObject* skip = shown->FindDescendant("skiptutor")) {
            // Unbound while it is cleared: the last help's handler would turn tutorials back on.
            skip->SetEventHandler("on_click", tEventHandler());
            SetPropertyText(skip->GetProperties(), "checked", "false");
            skip->SetEventHandler("on_click", MakeCallback(this, &cHelpManager::OnSkipTutorClick));
        }
    }

    if (anchor != nullptr) {
        const cVector3 at = CurrentWorldMatrix(anchor).GetTranslation();
        cMatrix world = CurrentWorldMatrix(m_helpForm);
        world.m[12] = at.x;
        world.m[13] = at.y;
        world.m[14] = at.z < kHelpDepth ? at.z - kInFrontOfAnchor : kHelpDepth;
        m_helpForm->GetTransform().SetObjectWorldMatrix(world);
        m_helpForm->SetSortRecursive(0);
    }
    KeepOnScreen();

    m_helpForm->Show();
    PlayObjectAnimation(m_helpForm, "appear2");
    PlaySoundNamed("chain");

    m_active = true;
    if (GameMainForm* game = GetGameMainForm())
        game->ClearCursorTooltip();
}

void cHelpManager::KeepOnScreen()
{
    cGameObject* shown = GetArrow(m_arrowKey);
    if (shown == nullptr || !shown->IsVisible() || !cGraphics::IsCreated())
        return;
    const cGpuRect& screen = GetGraphics()->GetDesignRect();
    if (screen.right <= screen.left || screen.bottom <= screen.top)
        return;
    cBoundingBox extent;
    AddShownExtent(shown, extent);
    if (extent.IsEmpty())
        return;
    const float dx = IntoRange(extent.m_min.x, extent.m_max.x, static_cast<float>(screen.left), static_cast<float>(screen.right));
    const float dy = IntoRange(extent.m_min.y, extent.m_max.y, static_cast<float>(screen.top), static_cast<float>(screen.bottom));
    if (dx == 0.0f && dy == 0.0f)
        return;
    cMatrix world = CurrentWorldMatrix(m_helpForm);
    world.m[12] += dx;
    world.m[13] += dy;
    m_helpForm->GetTransform().SetObjectWorldMatrix(world);
}

void cHelpManager::OnSkipTutorClick(cGameObject* sender)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->m_tutorialEnabled = GetPropertyValue(sender->GetProperties(), "checked") != "true";
}

void cHelpManager::Show()
{
    // A help cut off by a new show stops pulsing its target.
    ReleaseTarget();
    m_helpForm->SelectState(kHidden);
    HideArrows();
    cGameForm::Show();
    SelectState(kWorking);
    m_active = false;
}

void cHelpManager::Hide()
{
    ReleaseTarget();
    m_helpForm->Hide();
    SetModal(false);
    cGameForm::Hide();
}

void cHelpManager::Update(float dt)
{
    cGameForm::Update(dt);
    m_clickDelay -= dt;
    cGameObject* target = m_target.Get();
    if (target == nullptr)
        return;
    float& alpha = target->GetTransform().m_color[3];
    if (m_rising) {
        alpha += dt;
        if (alpha >= 1.0f) {
            alpha = 1.0f;
            m_rising = false;
        }
    } else {
        alpha -= dt;
        if (alpha <= kLowestPulse) {
            alpha = kLowestPulse;
            m_rising = true;
        }
    }
    target->GetTransform().m_colorDirty = true;
}

bool cHelpManager::OnInput()
{
    if (!(m_clickDelay < 0.0f) || !m_active || !IsPrimaryButtonPressed())
        return cGameForm::OnInput();
    cGameObject* arrow = GetArrow(m_arrowKey);
    cGameObject* skip = arrow != nullptr ? arrow->FindDescendant("skiptutor") : nullptr;
    if (skip != nullptr && skip->IsVisibleInTree() && IsPointerOn(skip))
        return cGameForm::OnInput();
    // A target that is gone asks for nothing more: any press dismisses.
    cGameObject* target = m_target.Get();
    if (target != nullptr && !target->IsPointerOver())
        return cGameForm::OnInput();
    Dismiss();
    return false;
}

void cHelpManager::Dismiss()
{
    m_active = false;
    if (cGameProfile* profile = GetCurrentGameProfile(); profile != nullptr && !m_id.empty())
        profile->m_shownHelp[m_id] = true;
    SetModal(false);
    m_helpForm->Hide();
    PlayObjectAnimation(m_helpForm, "disappear2");
    ReleaseTarget();

    // The press that dismissed the help acts where it would have without it.
    GameMainForm* game = GetGameMainForm();
    cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr;
    if (cGameObject* form = panel != nullptr ? panel->GetForm() : nullptr; TakesInput(form))
        form->DispatchInput(false);
    if (cGameObject* location = game != nullptr ? game->GetLocation() : nullptr; TakesInput(location))
        location->DispatchInput(false);
    m_dismissed = true;
    // Both come after the help in the pass: they have had the press.
    GetObjectManager()->SetInputStopped(true);
}
