/*
 * Runs a puzzle in which each press flips one toggle and the whole set is then compared with the
 * goals. OnEnter builds the toggle list once from the location's tree, and input, hit test, hints
 * and state all walk that list. Visibility changes after building go through Switch, which keeps
 * m_on and the picture's fade in step. Solving turns every toggle off again, so from then on
 * m_unlocked, not the toggles, tells that the chest is done.
 */
#include "game/puzzles/hc_l8_chest_injector.h"

#include <algorithm>
#include <numeric>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const std::string kAreaPrefix = "mg_";
constexpr float kHintStep = 0.7f;

// Every object below `object` whose name begins with the prefix, each before its own children.
void CollectByPrefix(const cGameObject* object, const std::string& prefix, std::vector<cGameObject*>& out)
{
    for (const std::unique_ptr<cGameObject>& child : object->GetChildren()) {
        // A name shorter than the prefix compares unequal, so it needs no length check. The search
        // goes on below a match too, so nested areas are found as well.
        if (child->GetName().compare(0, prefix.size(), prefix) == 0)
            out.push_back(child.get());
        CollectByPrefix(child.get(), prefix, out);
    }
}

}  // namespace

HcL8ChestInjector::HcL8ChestInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_toggleSound.AssignSound("coin02");
}

void HcL8ChestInjector::BuildToggles(cGameObject* root)
{
    if (!m_toggles.empty() || root == nullptr)
        return;
    std::vector<cGameObject*> areas;
    CollectByPrefix(root, kAreaPrefix, areas);
    for (cGameObject* area : areas) {
        // This reference holds only until the next emplace_back, which may move the records.
        ChestToggle& toggle = m_toggles.emplace_back();
        toggle.m_area = area;
        // "mg_coin1" looks for the picture "coin1"; a bare "mg_" leaves nothing to look for and
        // gets no picture.
        const std::string pictureName = area->GetName().substr(kAreaPrefix.size());
        cGameObject* picture = pictureName.empty() ? nullptr : FindPart(root, pictureName);
        toggle.m_shown = picture;
        toggle.m_name = picture != nullptr ? picture->GetName() : area->GetName();
        toggle.m_goal = GetPropertyValue(area->GetProperties(), "goal") == "true";
        // Matches the initial m_on of false, so that a later Switch to on has a hidden picture to
        // fade in.
        if (picture != nullptr)
            picture->SetVisible(false);
    }
    m_hasGoal = std::any_of(m_toggles.begin(), m_toggles.end(), [](const ChestToggle& toggle) { return toggle.m_goal; });
    if (!m_hasGoal)
        ENGINE_LOG(LOG_ERROR, "Check the model! No area with \"goal\" \"true\": the chest never opens.");
}

void HcL8ChestInjector::OnEnter()
{
    m_unlocked = GetVariable("l8_2_chest_unlocked") == "true";
    // LoadState can only set toggles that exist, so building comes before restoring.
    BuildToggles(GetOwningLocation());
    RestoreState();
}

void HcL8ChestInjector::OnLeave()
{
    StoreState();
}

void HcL8ChestInjector::Switch(ChestToggle& toggle, bool on)
{
    // Keeps an unchanged toggle from fading again when a state is loaded or the solved chest is
    // cleared.
    if (toggle.m_on == on)
        return;
    toggle.m_on = on;
    StartPuzzleFade(*this, toggle.m_shown.Get(), on, -1.0f);
}

bool HcL8ChestInjector::OnInput()
{
    if (!m_unlocked && IsPrimaryButtonPressed()) {
        auto hit = std::find_if(m_toggles.begin(), m_toggles.end(),
                                [](const ChestToggle& toggle) { return IsObjectHit(toggle.m_area.Get()); });
        if (hit != m_toggles.end()) {
            Switch(*hit, !hit->m_on);
            // A quick second click still flips its toggle; only the sound is not started over.
            if (!GetSoundPlayer()->IsSoundPlaying(m_toggleSound))
                PlaySoundOnce(m_toggleSound);
            // Without a goal the first click that leaves every toggle off would open it.
            const bool solved = m_hasGoal && std::all_of(m_toggles.begin(), m_toggles.end(),
                                            [](const ChestToggle& toggle) { return toggle.m_on == toggle.m_goal; });
            // With goals on, off, on and toggles on, off, off, a press on the third makes all
            // three match. Clearing them then breaks the match, which is why the result is kept in
            // m_unlocked.
            if (solved) {
                for (ChestToggle& toggle : m_toggles)
                    Switch(toggle, false);
                m_unlocked = true;
                GetVariable("l8_2_chest_unlocked") = "true";
            }
        }
    }
    return HcBase::OnInput();
}

void HcL8ChestInjector::GetCursor(std::string& cursor)
{
    if (!m_unlocked)
        cursor = "finger";
}

bool HcL8ChestInjector::HitTest()
{
    return std::any_of(m_toggles.begin(), m_toggles.end(),
                       [](const ChestToggle& toggle) { return IsObjectHit(toggle.m_area.Get()); });
}

bool HcL8ChestInjector::IsHintAvailable()
{
    // After solving, the toggles are off and those with a goal would look wrong again, so this
    // check must come first.
    if (m_unlocked)
        return false;
    float delay = 0.0f;
    bool added = false;
    for (const ChestToggle& toggle : m_toggles) {
        if (toggle.m_on == toggle.m_goal)
            continue;
        AddHintPointAt(toggle.m_area.Get(), delay);
        // Grows only for toggles that get a point: three wrong ones appear at 0, 0.7 and 1.4 s,
        // whatever lies between them.
        delay += kHintStep;
        added = true;
    }
    return added;
}

void HcL8ChestInjector::SaveState(std::string& state)
{
    // The text is appended to what the caller passed in, so "-" depends on whether this call added
    // anything, not on the string being empty.
    const size_t before = state.size();
    for (const ChestToggle& toggle : m_toggles)
        if (toggle.m_on)
            state += toggle.m_name;
    if (state.size() == before)
        state += "-";
}

void HcL8ChestInjector::LoadState(const std::string& state)
{
    std::vector<size_t> order(m_toggles.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so toggles with names of equal length claim their matches in tree order.
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_toggles[a].m_name.size() > m_toggles[b].m_name.size(); });
    // One flag per character of the state, set once a name has claimed it.
    std::vector<bool> taken(state.size(), false);
    for (size_t index : order) {
        ChestToggle& toggle = m_toggles[index];
        const std::string& name = toggle.m_name;
        bool found = false;
        // In "coin10" the longer name claims all six characters; "coin1" then matches at 0, finds
        // them taken, searches on from 1 and stays off. In "coin1coin10" the longer name claims 5
        // to 10 and "coin1" gets 0 to 4. An empty name skips the loop.
        for (size_t at = name.empty() ? std::string::npos : state.find(name); at != std::string::npos && !found;
             at = state.find(name, at + 1)) {
            found = std::none_of(taken.begin() + at, taken.begin() + at + name.size(), [](bool t) { return t; });
            if (found)
                std::fill(taken.begin() + at, taken.begin() + at + name.size(), true);
        }
        // Called for unmatched toggles as well, so those still on from before are switched off.
        Switch(toggle, found);
    }
}
