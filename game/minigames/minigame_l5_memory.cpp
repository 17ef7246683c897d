/*
 * Runs a find-the-objects search over a row of backgrounds. The constructor gathers the
 * backgrounds and loads the first one's objects into m_remaining, the list that the click test,
 * the counter, the hint and the clearing test in Update all read. OnInput shortens that list; once
 * it is empty, Update steps m_current on and either refills it from the next background or calls
 * Win.
 */
#include "game/minigames/minigame_l5_memory.h"

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"

namespace {

// The effect stands this much nearer the viewer than the object it points at.
constexpr float kHintNearer = 10.0f;

}  // namespace

MinigameL5Memory::MinigameL5Memory(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
    , m_effects(GetInGameCompanions().MakeActiveAreaStars(nullptr))
{
    std::vector<cGameObject*> found;
    CollectNumberedDescendants(found, "back_", 1);
    for (cGameObject* background : found)
        m_backgrounds.emplace_back(background);
    m_clickSound.AssignSoundString("click");
    m_hintSound.AssignSoundString("hint");
    SetEndClip("end");
    m_counter = FindDescendant("moves_left");
    SetChildEventHandler("hint", "on_click", MakeCallback(this, &MinigameL5Memory::OnHintClick));
    SelectBackground(0);
    // The first background's objects are already in m_remaining, so the loop looks only at the
    // later ones; a single "obj_1" keeps the form from being reported as having nothing to solve.
    bool anything = !m_remaining.empty();
    for (size_t b = 1; b < m_backgrounds.size() && !anything; ++b)
        if (cGameObject* background = m_backgrounds[b].Get())
            anything = background->FindDescendant("obj_1") != nullptr;
    if (!anything)
        SetNothingToSolve("no \"obj_1\" on any \"back_\"");
}

MinigameL5Memory::~MinigameL5Memory() = default;

// Appends instead of replacing, so callers come here with m_remaining empty. An index past the
// last background changes nothing, the counter included.
void MinigameL5Memory::SelectBackground(uint32_t index)
{
    if (index >= m_backgrounds.size())
        return;
    if (cGameObject* background = m_backgrounds[index].Get()) {
        std::vector<cGameObject*> objects;
        background->CollectNumberedDescendants(objects, "obj_", 1);
        for (cGameObject* object : objects)
            m_remaining.emplace_back(object);
    }
    ShowCount();
}

void MinigameL5Memory::ShowCount()
{
    if (cGameObject* counter = m_counter.Get())
        SetPropertyValue(counter->GetProperties(), "text", std::to_string(m_remaining.size()));
}

void MinigameL5Memory::Show()
{
    if (cGameObject* hint = FindDescendant("hint")) {
        PlayObjectAnimation(hint, "progress");
        hint->SetEnabled(false);
    }
    MinigameBase::Show();
}

bool MinigameL5Memory::OnInput()
{
    if (IsPrimaryButtonPressed()) {
        for (auto it = m_remaining.begin(); it != m_remaining.end(); ++it) {
            cGameObject* object = it->Get();
            if (!IsObjectHit(object))
                continue;
            PlayObjectAnimation(object, "hide_objects");
            PlaySoundOnce(m_clickSound);
            // The erase invalidates the iterator, so the loop has to end here; ending it also
            // keeps one press from taking two overlapping objects.
            m_remaining.erase(it);
            ShowCount();
            break;
        }
    }
    return MinigameBase::OnInput();
}

void MinigameL5Memory::Update(float dt)
{
    MinigameBase::Update(dt);
    m_effects->Update(dt);
    // Once won there is nothing left to move on to.
    if (!IsWon() && CanBeWon() && m_remaining.empty() && !IsObjectAnimationPlaying(this, "hide_objects")) {
        // A background without objects meets the same condition again on a later update, so empty
        // ones are passed one per call.
        m_effects->Clear();
        ++m_current;
        if (m_current < m_backgrounds.size()) {
            SelectBackground(m_current);
            // m_current counts from 0 and the clips from 1: stepping from 0 to 1 plays
            // "show_back_2".
            PlayObjectAnimation(this, "show_back_" + std::to_string(m_current + 1));
        } else {
            Win();
        }
    }
    if (!IsObjectAnimationPlaying(this, "progress"))
        if (cGameObject* hint = FindDescendant("hint"))
            hint->SetEnabled(true);
}

void MinigameL5Memory::OnHintClick(cGameObject* button)
{
    // References that read null are skipped; with none left the click ends before the button is
    // disabled.
    cGameObject* first = nullptr;
    for (const cObjectRef<cGameObject>& object : m_remaining)
        if ((first = object.Get()) != nullptr)
            break;
    if (first == nullptr)
        return;
    cResourceHandle model;
    model.AssignScene("gamehint_effect_all");
    const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
    if (const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr) {
        if (cGameObject* effect = CreateObjectFromNode(root, this)) {
            // A plain translation in the form's space, so that the effect scales with the form.
            const cVector3 at = GetWorldPosition(first);
            cVector3 local;
            // The effect's matrix is relative to the form, so the world point goes through the
            // form's inverse world matrix. An object at world z 5 puts the effect at world z -5.
            TransformCoord(local, {at.x, at.y, at.z - kHintNearer}, GetTransform().GetInverseWorldMatrix());
            effect->GetTransform().m_localMatrix.MakeTranslation(local);
            effect->GetTransform().m_worldDirty = true;
            cAnimationQueueEntry entry;
            entry.m_object = effect;
            entry.m_kind = 0;
            entry.m_animation = "hint";
            m_effects->Add(entry);
        }
        PlaySoundOnce(m_hintSound);
    }
    // Reached even when no effect could be made. The clip has to start along with the disabling,
    // because Update enables the button whenever no "progress" plays.
    PlayObjectAnimation(this, "progress");
    if (button != nullptr)
        button->SetEnabled(false);
}
