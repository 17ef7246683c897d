/*
 * Lets the player trace a branching drawing, one pulsing spot after another. OnEnter builds the
 * node tree once, restores the saved drawing and then reads the unlocked flag. OnInput makes the
 * opening step, moves the feather and passes a press on an active node to Click, which draws that
 * node, activates its children and unlocks the book once every stroke is visible. Activate, Draw
 * and Hide put a node into its three states, and LoadState goes through them too; Update animates
 * the active nodes.
 */
#include "game/puzzles/hc_l6_book_injector.h"

#include <cmath>
#include <numbers>

#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/carried_piece.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr float kPulsePeriod = 0.8f;
constexpr float kPulseSlack = 0.0001f;
constexpr float kHintStep = 0.5f;

void Show(const cObjectRef<cGameObject>& part, bool visible)
{
    if (cGameObject* object = part.Get())
        object->SetVisible(visible);
}

bool IsShown(const cObjectRef<cGameObject>& part)
{
    return part.Get() != nullptr && part->IsVisible();
}

}  // namespace

HcL6BookInjector::HcL6BookInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_drawSound.AssignSound("pen");
    m_featherSound.AssignSound("clean");
}

void HcL6BookInjector::BuildNodes(cGameObject* root)
{
    if (m_nodes.empty())
        BuildNode(root, "1a", nullptr, nullptr);
}

void HcL6BookInjector::BuildNode(cGameObject* root, const std::string& name, BookNode* parent, cGameObject* line)
{
    cGameObject* stroke = FindPart(root, "st" + name);
    cGameObject* spot = FindPart(root, "sc" + name);
    // Without both parts there is no node and its lines are not followed, so a branch reached only
    // through it is left out.
    if (stroke == nullptr || spot == nullptr)
        return;
    // A line back to a node already built would make the walk go round for ever.
    for (const std::unique_ptr<BookNode>& node : m_nodes)
        if (node->m_name == name)
            return;
    // Each node is allocated on its own, so its address holds while the recursion below makes the
    // vector grow. m_parent and the reference used here depend on that.
    auto& node = *m_nodes.emplace_back(std::make_unique<BookNode>());
    node.m_name = name;
    node.m_line = line;
    node.m_spot = spot;
    node.m_stroke = stroke;
    node.m_parent = parent;
    stroke->SetVisible(false);
    spot->SetVisible(false);
    if (line != nullptr)
        line->SetVisible(false);

    cGameObject* holder = stroke->GetParent();
    if (holder == nullptr)
        return;
    const std::string prefix = "l" + name;
    for (const std::unique_ptr<cGameObject>& child : holder->GetChildren()) {
        const std::string& lineName = child->GetName();
        // The name is cut at a fixed place, which fits node names of two characters: for node "1a"
        // the line "l1a2b" starts with "l1a" and leads to "2b". The size test leaves out a line
        // that names no target.
        if (lineName.size() > 3 && lineName.compare(0, prefix.size(), prefix) == 0)
            BuildNode(root, lineName.substr(3), &node, child.get());
    }
}

void HcL6BookInjector::OnEnter()
{
    m_back = FindLocationPart(*this, "back");
    m_feather = FindLocationPart(*this, "feather");
    m_featherInHand = FindLocationPart(*this, "feather_whole_handle");
    m_featherPlace = FindLocationPart(*this, "c_feather");
    Show(m_featherInHand, false);
    // The nodes have to exist before the restore, since LoadState walks m_nodes. The unlocked flag
    // comes last, so a solved book is drawn in full whatever the stored letters say.
    BuildNodes(GetOwningLocation());
    // Also on the first visit of a new build: the drawing the player left comes back.
    RestoreState();
    m_unlocked = GetVariable("l6_4_book_unlocked") == "true";
    if (m_unlocked)
        for (const std::unique_ptr<BookNode>& node : m_nodes)
            Draw(*node);
}

void HcL6BookInjector::OnLeave()
{
    SetFeather(false);
}

void HcL6BookInjector::SetFeather(bool held)
{
    // A call that changes nothing ends here, so OnLeave and Click can put the feather back without
    // asking where it is, and without a needless sound.
    if (held == m_holding)
        return;
    if (!GetSoundPlayer()->IsSoundPlaying(m_featherSound))
        PlaySoundOnce(m_featherSound);
    Show(m_featherInHand, held);
    Show(m_feather, !held);
    m_holding = held;
    // Placed at once; otherwise the feather would show where it was last left until the next
    // OnInput moves it.
    if (held)
        PlaceAtPointer(m_featherInHand.Get(), kCarriedPieceZ);
}

void HcL6BookInjector::Activate(BookNode& node)
{
    if (cGameObject* spot = node.m_spot.Get()) {
        spot->SetVisible(true);
        SetPartAlpha(spot, 1.0f);
        StartPuzzleFade(*this, spot, true, -1.0f);
    }
    node.m_active = true;
}

void HcL6BookInjector::Draw(BookNode& node)
{
    if (cGameObject* spot = node.m_spot.Get()) {
        SetPartAlpha(spot, 1.0f);
        StartPuzzleFade(*this, spot, false, -1.0f);
    }
    for (cGameObject* part : {node.m_stroke.Get(), node.m_line.Get()})
        if (part != nullptr) {
            // Visible from the start of the fade: Click tests the strokes right after this call,
            // and SaveState writes 'd' for a stroke that is shown.
            part->SetVisible(true);
            StartPuzzleFade(*this, part, true, -1.0f);
        }
    node.m_active = false;
}

void HcL6BookInjector::Hide(BookNode& node)
{
    for (cGameObject* part : {node.m_stroke.Get(), node.m_spot.Get(), node.m_line.Get()})
        ShowPartAtOnce(*this, part, false);
    node.m_active = false;
}

void HcL6BookInjector::Click(BookNode& node)
{
    Draw(node);
    PlaySoundOnce(m_drawSound);
    // Only direct children begin to pulse, so the drawing grows outward from the root. A leaf
    // wakes nothing, and play goes on at the spots still active on other branches.
    for (const std::unique_ptr<BookNode>& child : m_nodes)
        if (child->m_parent == &node)
            Activate(*child);
    for (const std::unique_ptr<BookNode>& other : m_nodes)
        if (!IsShown(other->m_stroke))
            return;
    SetFeather(false);
    GetVariable("l6_4_book_unlocked") = "true";
    m_unlocked = true;
}

bool HcL6BookInjector::OnInput()
{
    if (!m_unlocked) {
        if (!m_started) {
            m_started = true;
            // A second node is the root's first child; with fewer nothing pulses.
            if (!m_nodes.empty())
                Draw(*m_nodes[0]);
            if (m_nodes.size() > 1)
                Activate(*m_nodes[1]);
        }
        const bool press = IsPrimaryButtonPressed();
        if (m_holding) {
            PlaceAtPointer(m_featherInHand.Get(), kCarriedPieceZ);
            if (press) {
                for (const std::unique_ptr<BookNode>& node : m_nodes) {
                    if (!node->m_active)
                        continue;
                    cGameObject* target = IsShown(node->m_stroke) ? node->m_stroke.Get() : node->m_spot.Get();
                    if (IsCursorOverBounds(target)) {
                        Click(*node);
                        // One press draws one node. Click has just activated the children, which
                        // come later in this depth-first list, and the same press could draw them
                        // too if they lie under the pointer.
                        break;
                    }
                }
                // Tested even after a spot was drawn. If that click solved the book, the feather
                // is already back and SetFeather does nothing.
                if (IsObjectHit(m_featherPlace.Get()))
                    SetFeather(false);
            }
        } else if (press && IsObjectHit(m_featherPlace.Get())) {
            SetFeather(true);
        }
    }
    return HcBase::OnInput();
}

void HcL6BookInjector::Update(float dt)
{
    for (const std::unique_ptr<BookNode>& node : m_nodes) {
        cGameObject* spot = node->m_spot.Get();
        if (!node->m_active || spot == nullptr || !spot->IsVisible())
            continue;
        node->m_phase += dt;
        // An infinite phase would never get below the period, and the loop that follows would not
        // end; a NaN would pass into the alpha.
        if (!std::isfinite(node->m_phase))
            node->m_phase = 0.0f;
        while (node->m_phase - kPulsePeriod > kPulseSlack)
            node->m_phase -= kPulsePeriod;
        // One period runs from full to clear and back: phase 0 gives alpha 1, 0.2 gives 0.5 and
        // 0.4 gives 0. A new node's clock of 1.0 is first brought down to about 0.2 plus the
        // frame's time, so its pulse starts near half.
        SetPartAlpha(spot, 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * node->m_phase / kPulsePeriod));
    }
    HcBase::Update(dt);
}

void HcL6BookInjector::GetCursor(std::string& cursor)
{
    if (!m_holding && IsObjectHit(m_featherPlace.Get()))
        cursor = "hand";
}

bool HcL6BookInjector::HitTest()
{
    return IsCursorOverBounds(m_back.Get());
}

bool HcL6BookInjector::IsHintAvailable()
{
    if (m_unlocked)
        return false;
    // With the feather still lying there and two nodes active, the delays are 0, 0.5 and 1.0; with
    // it in hand they are 0 and 0.5.
    float delay = 0.0f;
    if (!m_holding && m_featherPlace.Get() != nullptr) {
        AddHintPointAt(m_featherPlace.Get(), 0.0f);
        delay = kHintStep;
    }
    bool active = false;
    for (const std::unique_ptr<BookNode>& node : m_nodes) {
        if (!node->m_active)
            continue;
        AddHintPointAt(node->m_stroke.Get(), delay);
        delay += kHintStep;
        active = true;
    }
    return active;
}

void HcL6BookInjector::SaveState(std::string& state)
{
    // The active flag is asked before the stroke's visibility. A drawn "1a", a pulsing "2b" and a
    // hidden "3c" give "1ad2be3ch".
    for (const std::unique_ptr<BookNode>& node : m_nodes)
        state += node->m_name + (node->m_active ? 'e' : IsShown(node->m_stroke) ? 'd' : 'h');
}

void HcL6BookInjector::LoadState(const std::string& state)
{
    m_started = true;
    bool activated = false;
    bool hidden = false;
    for (const std::unique_ptr<BookNode>& node : m_nodes) {
        const char letter = StateLetterAfter(state, node->m_name);
        if (letter == '\0' || letter == 'h') {
            Hide(*node);
            hidden = true;
        } else if (letter == 'd') {
            Draw(*node);
        } else if (letter == 'e') {
            Activate(*node);
            activated = true;
        }
    }
    // Nothing pulsing but something hidden would leave the player no spot to click, as with an
    // empty state, so the next OnInput draws the root and activates the second node. A complete
    // drawing has nothing hidden and stays started.
    if (!activated && hidden)
        m_started = false;
}
