/*
 * Drives the play of one location: finds what lies under the pointer, runs the scenario script and
 * derives the cursor, the sparkles and the idle animations. UpdateHover writes the hovered path
 * and puzzle and, on a press, the clicked path. Update reads the hover results for the cursor and
 * then calls RunScripts, which drops the clicked path after the script's update. A press has to
 * reach RunScripts before the next UpdateHover, which starts by clearing it. Clearing a selection
 * also reaches down through the open close-ups.
 */
#include "game/core/game_logic.h"

#include <set>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/property_set.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/closeup_frame.h"
#include "game/core/delay_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "game/core/minigame_base.h"
#include "game/core/neighbour_seams.h"
#include "game/core/screen_manager.h"
#include "game/core/selection_highlighter.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/command.h"
#include "game/scenario/scenario_script.h"

cGameLogic::cGameLogic(cLocationForm* location)
    : cNavigationArrows(location), m_location(location), m_scenarioManager(location)
{
}

cGameLogic::~cGameLogic() = default;

// Objects marked "ispy" or "ignore" do not become roots of the hover search and get no journal
// records as parent items in StartLevel. The object must not be null.
void cGameLogic::AddParentItem(cGameObject* object)
{
    cPropertySet& properties = object->GetProperties();
    if (GetPropertyValue(properties, "ispy") == "true" || GetPropertyValue(properties, "ignore") == "true")
        return;
    m_parentItems.push_back(object);
}

void cGameLogic::AddIdleAnimation(const std::string& name, float weight)
{
    // Update divides this sum by the number of animations to get the average weight, so both have
    // to grow together.
    m_idleWeightSum += weight;
    m_idleAnimations.push_back({name, weight});
}

// ---- level state ------------------------------------------------------------------------------

bool cGameLogic::LoadScenario()
{
    return m_scenarioManager.LoadScript();
}

void cGameLogic::SetScriptState(const std::string& state)
{
    m_scenarioManager.SetState(state);
}

bool cGameLogic::LoadScriptState()
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr && profile->LoadScriptState(m_location->GetName(), m_scenarioManager);
}

// True means that a saved script state was loaded. Without a profile, or when the profile has none
// to load, the level starts from the beginning and the result is false.
bool cGameLogic::ResumeOrStartLevel()
{
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr && profile->TryLoadScriptState(m_location->GetName(), m_scenarioManager))
        return true;
    StartLevel();
    return false;
}

// Resets the level in a fixed order: profile variables, journal records, sub-locations, the
// "start" animation and motion, pending delays, and last the script, which restarts in its
// "startup" state once the rest is in place.
void cGameLogic::StartLevel()
{
    const std::string& name = m_location->GetName();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr) {
        // The reference lets the assignments below write the variable itself. A name containing
        // "ispy" gets its track even over an earlier value; another top-level location gets
        // "track01" only when nothing is set and it is not "location_1_1"; a sub-location keeps
        // what it has.
        std::string& music = profile->GetVariable(name + ".music");
        if (name.find("ispy") != std::string::npos)
            music = "music_ispy_1";
        else if (m_location->GetParentLocation() == nullptr && music.empty() && name != "location_1_1")
            music = "track01";
        profile->GetVariable(name + ".ispy_started") = "false";
    }

    if (LocationFormProfile* journal = m_location->GetProfile()) {
        std::string path;
        // The loop runs over a copy, so a change to m_parentItems along the way cannot invalidate
        // the iteration. Deleted items and items without a path are skipped.
        for (const cObjectRef<cGameObject>& ref : std::vector<cObjectRef<cGameObject>>(m_parentItems)) {
            cGameObject* item = ref.Get();
            if (item == nullptr || !m_location->GetPath(item, path))
                continue;
            // The "tooltip" property decides both records: "true" enters the item as enabled and
            // visible, any other value enters "false" for both. The alpha record is 1 in either
            // case.
            const char* shown = GetPropertyValue(item->GetProperties(), "tooltip") == "true" ? "true" : "false";
            journal->Record(kJournalEnabled, path, shown, "");
            journal->Record(kJournalVisible, path, shown, "");
            journal->Record(kJournalAlpha, path, "1.000000", "");
        }
        for (const IspyItemQuery& item : m_location->GetIspyItems())
            if (m_location->GetPath(item.object.Get(), path))
                journal->Record(kJournalEnabled, path, "true", "");
        for (HcBase* puzzle : m_puzzles)
            if (m_location->GetPath(puzzle, path))
                journal->Record(kJournalEnabled, path, "true", "");
    }

    if (cSubLocationList* subLocations = m_location->GetSubLocations())
        subLocations->StartLevelAll();
    // A sub-location has a parent and so skips "start" here.
    if (m_location->GetParentLocation() == nullptr) {
        m_location->PlayAnimation("start");
        m_location->PlayMotion("start");
    }
    if (cDelayManager* delays = m_location->GetDelayManager())
        delays->FinishAll();
    m_scenarioManager.RestartToState("startup");
}

// ---- per frame --------------------------------------------------------------------------------



void cGameLogic::RunScripts()
{
    // A call made while the script is already running, or while the location makes scripts wait,
    // leaves without updating the script. The clicked path is not cleared on this way out.
    if (m_running || m_location->ScriptsMustWait()) {
        m_running = false;
        return;
    }
    m_running = true;
    // Lowered before the script's update and read after it, so it tells whether this update used
    // the click. The wrong-click line also needs a clicked path and an item in hand: an unused
    // click with empty hands stays silent.
    m_clickUsed = false;
    m_scenarioManager.Update();
    GameMainForm* game = GetGameMainForm();
    cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr;
    if (!m_clickUsed && !m_clickedPath.empty() && panel != nullptr && !panel->GetInventory().GetSelectedItemName().empty())
        SayWrongClick();
    // One press serves one script update; a path left here would be offered again the next time.
    m_clickedPath.clear();
    m_running = false;
}


void cGameLogic::OnShow()
{
    // Update requests no cursor until this has been counted down below zero.
    m_cursorDelay = 0.5f;
    m_lensShown = false;
    m_clickedPath.clear();
    m_clickedThisFrame = false;
    cSubLocationList* subLocations = m_location->GetSubLocations();
    // With a close-up open, the pointer state above is still reset, but the event and the script's
    // run are left out.
    if (subLocations != nullptr && subLocations->GetOpen() != nullptr)
        return;
    RaiseEvent("on_show");
    m_scenarioManager.RunOnRun();
    m_scenarioManager.Update();
}

// The list may be compared against any location: only puzzles owned by the one passed in are told.
void cGameLogic::OnLocationEnter(cLocationForm* location)
{
    for (HcBase* puzzle : m_puzzles)
        if (puzzle->GetOwningLocation() == location)
            puzzle->OnEnter();
}

void cGameLogic::OnLocationLeave(cLocationForm* location)
{
    for (HcBase* puzzle : m_puzzles) {
        if (puzzle->GetOwningLocation() != location)
            continue;
        // Storing comes after OnLeave, so the stored state includes whatever leaving changed.
        puzzle->OnLeave();
        puzzle->StoreState();
    }
}

// ---- hover and clicks -------------------------------------------------------------------------

namespace {

float Depth(cGameObject* object)
{
    // The z part of the world matrix's translation. In the picking below the smaller value wins.
    return object->GetTransform().m_worldMatrix.m[14];
}

bool IsHitByPointer(cGameObject* object)
{
    return object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay());
}

bool IsRegisteredPuzzle(const cPuzzleSet& puzzles, cGameObject* object)
{
    auto* puzzle = dynamic_cast<HcBase*>(object);
    return puzzle != nullptr && puzzles.Contains(puzzle);
}

// Parent before children, children in order; a strictly lower depth takes the place.
void PickObject(cGameObject* object, const cPuzzleSet& puzzles, const cDelayManager* delays,
                cGameObject*& candidate, float& depth)
{
    // A registered puzzle is left out with its whole subtree, because UpdateHover tests the
    // puzzles separately through their own HitTest.
    if (IsRegisteredPuzzle(puzzles, object))
        return;
    const float z = Depth(object);
    // The depth comparison comes first, so the hit test runs only for objects that could still
    // win. With hits at depths 5, 3 and 3 in visiting order, the second object is kept. Failing
    // this test rules out the object alone; its children are still visited.
    if ((candidate == nullptr || z < depth) && object->IsVisibleInTree() && IsClickEnabled(object) &&
        (delays == nullptr || !delays->IsFadingOut(object)) && IsHitByPointer(object)) {
        candidate = object;
        depth = z;
    }
    for (size_t i = 0; i < object->GetChildren().size(); ++i)
        PickObject(object->GetChildren()[i].get(), puzzles, delays, candidate, depth);
}

bool IsScriptable(cGameObject* object)
{
    return GetPropertyValue(object->GetProperties(), "scriptable") == "true";
}

}  // namespace

// Climbs to the nearest scriptable object and appends the names on the way back, topmost first. A
// "knob" in a "drawer" in a scriptable "table" gives "table.drawer.knob."; a scriptable object
// gives just its own name. The text is appended, so the caller passes an empty string and removes
// the last dot.
void cGameLogic::BuildObjectPath(cGameObject* object, std::string& out)
{
    // Without a scriptable ancestor the walk ends at the top with the names gathered so far.
    if (!IsScriptable(object) && object->GetParent() != nullptr)
        BuildObjectPath(object->GetParent(), out);
    out += object->GetName();
    out += '.';
}

// Picks the front object among the parent items first, then lets the puzzles compete with it on
// depth, and only then handles item finds, the tooltip and the click. The result is false on every
// path; what was found is left in the member fields.
bool cGameLogic::UpdateHover()
{
    m_clickedPath.clear();
    cSubLocationList* subLocations = m_location->GetSubLocations();
    // While a close-up is open, the hovered path and puzzle keep their last values. Update does
    // not read them in that time.
    if (subLocations != nullptr && subLocations->GetOpen() != nullptr)
        return false;
    m_hoveredPath.clear();
    const bool press = IsPrimaryButtonPressed();
    if (press)
        m_clickedThisFrame = true;

    cGameObject* candidate = nullptr;
    float depth = 0.0f;
    const cDelayManager* delays = m_location->GetDelayManager();
    for (size_t i = 0; i < m_parentItems.size(); ++i)
        if (cGameObject* item = m_parentItems[i].Get())
            PickObject(item, m_puzzles, delays, candidate, depth);

    // A speech's click button lies over the scene: the pointer on it is on no puzzle, so the
    // press that ends the line never reaches one (a collectible would take it as its own click).
    GameMainForm* game = GetGameMainForm();
    cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr;
    const bool overPanel = panel != nullptr && panel->IsMouseOverPanel();
    cInGameDialog* dialog = game != nullptr ? game->GetDialogManager() : nullptr;
    const bool overSpeech = dialog != nullptr && dialog->IsActive() && dialog->IsPointerOverClickObject();
    m_hoveredPuzzle = nullptr;
    for (HcBase* puzzle : m_puzzles) {
        if (overSpeech)
            break;
        if (!puzzle->IsClickEnabled() || !puzzle->IsVisibleInTree())
            continue;
        const float z = Depth(puzzle);
        // The depth carries over from the scenery search, so a puzzle has to be strictly nearer.
        // With scenery at 4 and hit puzzles at 4 and 2, the first puzzle loses and the second
        // takes over. The null test is needed because the depth means nothing before there is a
        // candidate.
        if ((candidate == nullptr || z < depth) && puzzle->HitTest()) {
            candidate = puzzle;
            depth = z;
            m_hoveredPuzzle = puzzle;
        }
    }
    if (HcBase* hovered = m_hoveredPuzzle.Get())
        hovered->OnHover();

    bool foundItem = false;
    if (panel != nullptr) {
        const bool handsEmpty = panel->GetInventory().GetSelectedItemName().empty();
        // The manager is asked even without a press or a candidate. Its answer counts as a find
        // only for a press with empty hands, so a held inventory item prevents one.
        const bool found = panel->GetIspyManager().OnObjectClicked(candidate, press && handsEmpty);
        foundItem = found && press && handsEmpty;
    }

    if (m_clickedThisFrame) {
        // The panel, a found item or any picked object empties the list, so earlier entries no
        // longer count toward the penalty.
        if (overPanel || foundItem || candidate != nullptr)
            m_missClicks.clear();
        if (panel != nullptr && panel->GetIspyManager().HasSearchControls())
            RegisterMissClick();
    }

    if (foundItem) {
        // The pointer is still over what lies behind the found item: a close-up's frame must not
        // take the find for a click beside its background.
        if (candidate != nullptr) {
            BuildObjectPath(candidate, m_hoveredPath);
            m_hoveredPath.pop_back();
        }
        return false;
    }
    // Leaving here keeps the hovered path empty, so Update requests no cursor, and the press does
    // not become a click for the script.
    if (panel != nullptr && panel->GetInventory().HandledClick()) {
        cGameProfile* profile = GetCurrentGameProfile();
        if (profile != nullptr && profile->FindVariable("global.__sys_panel") == "true")
            return false;
    }
    if (candidate == nullptr)
        return false;

    if (game != nullptr) {
        // Over the "inv_panel" child the tooltip is cleared, because the picked object belongs to
        // the scene and not to the strip under the pointer. Without a panel or that child, the
        // object's text is shown.
        cGameObject* strip = panel != nullptr && panel->GetForm() != nullptr ? panel->GetForm()->FindChild("inv_panel") : nullptr;
        if (strip != nullptr && strip->IsPointerOver())
            game->ClearCursorTooltip();
        else
            game->SetCursorTooltip(m_location->GetObjectText(candidate->GetName()));
    }

    std::string path;
    BuildObjectPath(candidate, path);
    path.pop_back();  // the trailing "."
    m_hoveredPath = path;

    // A press over the panel or a speech's click button still leaves the hovered path set but
    // gives the script no click.
    if (press && !overPanel && !overSpeech) {
        m_clickedPath = path;
        m_lastClickedPath = path;
        m_lastClickedObject = candidate;
        if (cCheatManager::IsCreated() && GetCheatManager()->IsEnabled())
            ENGINE_LOG(0, "last clicked object: %s", m_lastClickedPath.c_str());
    }
    return false;
}

// Keeps a sliding window of times and applies the penalty while five or more lie within the last
// 2.0. Entries at 10.0, 10.5, 11.0, 11.25 and 11.5 reach it with the fifth; one at 12.0 first
// drops 10.0, which is exactly 2.0 old, and again makes five. The window is not emptied by the
// penalty.
void cGameLogic::RegisterMissClick()
{
    m_missClicks.push_back(static_cast<float>(GetApplication()->GetTime()));
    while (!m_missClicks.empty() && !(m_missClicks.front() > static_cast<float>(GetApplication()->GetTime()) - 2.0f))
        m_missClicks.pop_front();
    if (m_missClicks.size() >= 5)
        if (GameMainForm* game = GetGameMainForm(); game != nullptr && game->GetGamePanel() != nullptr)
            game->GetGamePanel()->GetCursorManager().ApplyClickPenalty();
}

// ---- expectations, cursor, sparkles -------------------------------------------------------------

namespace {

// A unit: a plain expectation, or a group that has children; every other node is a container.
bool IsUnit(const cScriptAction& node)
{
    return node.m_kind == 0 || (node.m_kind == 1 && !node.m_children.empty());
}

// Depth first, the node before its children.
const cScriptAction* FindKind(const cScriptAction& node, int32_t kind)
{
    if (node.m_kind == kind)
        return &node;
    for (const cScriptAction& child : node.m_children)
        if (const cScriptAction* found = FindKind(child, kind))
            return found;
    return nullptr;
}

// Only the first match in depth-first order is returned, so a unit contributes at most one
// excluded name.
const cScriptAction* FindExclusion(const cScriptAction& node)
{
    if (node.m_kind == 15 || (node.m_kind == 2 && node.m_objectPath.find("ispy") != std::string::npos))
        return &node;
    for (const cScriptAction& child : node.m_children)
        if (const cScriptAction* found = FindExclusion(child))
            return found;
    return nullptr;
}

// The rules over one node; a container passes every child in order, so a later unit wins.
void ChooseCursorOver(const cScriptAction& node, const std::string& hoveredPath, const std::string& heldItem,
                      std::string& cursor, bool& lens)
{
    if (!IsUnit(node)) {
        for (const cScriptAction& child : node.m_children)
            ChooseCursorOver(child, hoveredPath, heldItem, cursor, lens);
        return;
    }
    const bool hovered = hoveredPath == node.m_objectPath;
    std::string chosen;
    // The order of these tests is the priority. A hovered unit holding both kind 2 and kind 5 gets
    // "lens", and once a kind is present the later branches are not tried, even when this one
    // chooses nothing.
    if (FindKind(node, 2) != nullptr) {
        if (hovered) {
            chosen = "lens";
            lens = true;
        }
    } else if (FindKind(node, 6) != nullptr || FindKind(node, 7) != nullptr) {
        // The held item stays the cursor over the object it came from.
        const cScriptAction* take = FindKind(node, 7);
        if (hovered && !(take != nullptr && take->m_objectPath == heldItem))
            chosen = "hand";
    } else if (FindKind(node, 5) != nullptr) {
        if (hovered)
            chosen = "down";
    } else if (hovered) {
        chosen = heldItem.empty() ? "finger" : "hand";
    }
    // Without a choice, the cursor from an earlier unit stays.
    if (chosen.empty())
        return;
    // For kind 16 the path field holds a cursor name. It replaces a choice already made but cannot
    // cause one, so a unit that is not hovered stays without effect.
    if (const cScriptAction* named = FindKind(node, 16))
        chosen = named->m_objectPath;
    cursor = chosen;
}

}  // namespace

// The cursor is left untouched when no unit applies, so the caller's initial value stands.
void cGameLogic::ChooseCursor(const cScriptAction& tree, const std::string& heldItem, std::string& cursor)
{
    m_lensShown = false;
    ChooseCursorOver(tree, m_hoveredPath, heldItem, cursor, m_lensShown);
}

// Works in two passes: every excluded name is gathered before the first star is placed, so an
// exclusion late in the tree also stops a unit that came before it. The collected pointers refer
// into the tree, which has to stay unchanged until the end.
void cGameLogic::SparkleExpected(const cScriptAction& tree)
{
    std::set<std::string> excluded;
    std::vector<const cScriptAction*> units;
    // Units are collected in order; kind-15 nodes outside units exclude their own names.
    std::vector<const cScriptAction*> pending{&tree};
    while (!pending.empty()) {
        const cScriptAction* node = pending.back();
        pending.pop_back();
        if (IsUnit(*node)) {
            units.push_back(node);
            // An exclusion without a path of its own stands for the unit it was found in.
            if (const cScriptAction* found = FindExclusion(*node))
                excluded.insert(found->m_objectPath.empty() ? node->m_objectPath : found->m_objectPath);
            continue;
        }
        if (node->m_kind == 15 && !node->m_objectPath.empty())
            excluded.insert(node->m_objectPath);
        // The last entry is taken first, so pushing the children in reverse visits them in their
        // original order.
        for (auto child = node->m_children.rbegin(); child != node->m_children.rend(); ++child)
            pending.push_back(&*child);
    }
    cActiveAreaStars* stars = m_location->GetActiveAreaStars();
    if (stars == nullptr)
        return;
    std::vector<cGameObject*> objects;
    for (const cScriptAction* unit : units) {
        // A unit with a kind 5 node anywhere inside gets no sparkle, whether or not its name is
        // excluded.
        if (FindKind(*unit, 5) != nullptr || excluded.count(unit->m_objectPath) != 0)
            continue;
        objects.clear();
        m_location->FindObjectsByName(unit->m_objectPath, objects);
        for (cGameObject* object : objects)
            stars->Sparkle(object);
    }
}

void cGameLogic::Update(float dt)
{
    GameMainForm* game = GetGameMainForm();
    cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr;
    cSubLocationList* subLocations = m_location->GetSubLocations();
    cGameForm* diary = game != nullptr && game->GetDiary() != nullptr ? game->GetDiary()->GetForm() : nullptr;
    // Any one of an open close-up, a running minigame, the open diary or the strategy guide is
    // enough. Cover suspends only the cursor and sparkle work; the scripts and idle animations
    // further down still get their turn.
    const bool covered = (subLocations != nullptr && subLocations->GetOpen() != nullptr) || g_currentMinigame != nullptr ||
                         (diary != nullptr && diary->IsOpen()) ||
                         (cScreenManager::IsCreated() && GetScreenManager()->IsStrategyGuideOpen());
    if (covered) {
        HideAll();
    } else {
        cScriptAction expected;
        // A kind other than 0 and 1 makes this root a container for IsUnit, so the cursor and
        // sparkle walks go on to its children.
        expected.m_kind = -1;
        ResetActionContext();
        ScenarioScript* script = m_scenarioManager.GetScript();
        if (script != nullptr && script->GetCurrentState() != nullptr)
            script->GetCurrentState()->CollectActions(expected);
        // Reset here as well, because a hovered puzzle bypasses ChooseCursor and its own reset.
        m_lensShown = false;
        cGameProfile* profile = GetCurrentGameProfile();
        if (profile != nullptr && !profile->m_helpDeclined)
            SparkleExpected(expected);

        const std::string heldItem = panel != nullptr ? panel->GetInventory().GetSelectedItemName() : std::string();
        std::string cursor;
        // A hovered puzzle names its own cursor; what the script expects is then not consulted.
        if (HcBase* hovered = m_hoveredPuzzle.Get())
            hovered->GetCursor(cursor);
        else
            ChooseCursor(expected, heldItem, cursor);
        // The delay runs down only while the location is uncovered. From 0.5 with steps of 0.25 it
        // passes 0.25 and 0, and the third step makes it negative and allows a request.
        m_cursorDelay -= dt;
        const bool overPanel = panel != nullptr && panel->IsMouseOverPanel();
        if (panel != nullptr && m_location->IsInputActive() && m_cursorDelay < 0.0f && !m_hoveredPath.empty() &&
            m_location->IsTopModal(m_location) && !overPanel) {
            // No null test is needed for the game form, since a panel that is not null was
            // obtained from it.
            cInGameDialog* dialog = game->GetDialogManager();
            cCloseUpFrame* frame = m_location->GetCloseUpFrame();
            // These cases override the choice above, the first that applies winning: a dialog of
            // several lines, then a movie, then the pointer outside a close-up's frame in ispy
            // mode. An empty cursor is still passed on to the cursor manager.
            if (dialog != nullptr && dialog->IsActive() && !dialog->IsSingleLine())
                cursor = dialog->IsPointerOverClickObject() ? "hand" : "";
            else if (game->IsMoviePlaying())
                cursor.clear();
            else if (frame != nullptr && !frame->IsPointerInside() && panel->IsIspyMode())
                cursor = "down";
            panel->GetCursorManager().RequestCursor(cursor);
        }
    }

    // An open modal of the panel holds back both the scripts and the idle countdown.
    if (panel != nullptr && panel->IsModalOpen())
        return;
    RunScripts();

    m_idleCountdown -= dt;
    if (!(m_idleCountdown < 0.0f) || m_idleAnimations.empty())
        return;
    // The next wait varies by a fifth around the period: a period of 10 gives between 8 and 12.
    m_idleCountdown = RandomFloat(0.8f * m_idlePeriod, 1.2f * m_idlePeriod);
    // The threshold is a random share of the average weight. Weights 1 and 3 average 2: a draw of
    // 0.75 gives 1.5 and leaves only the second, while 0.25 gives 0.5 and leaves both, with an
    // even choice between them.
    const float threshold = RandomUnit() * m_idleWeightSum / static_cast<float>(m_idleAnimations.size());
    std::vector<const cIdleAnimation*> candidates;
    for (const cIdleAnimation& idle : m_idleAnimations)
        if (idle.m_weight > threshold)
            candidates.push_back(&idle);
    // When no weight exceeds the threshold, as when all weights are zero, the choice falls on the
    // whole list, which was found not to be empty above.
    const std::string& name = candidates.empty() ? m_idleAnimations[Rand() % m_idleAnimations.size()].m_name
                                                 : candidates[Rand() % candidates.size()]->m_name;
    m_location->PlayAnimation(name);
    m_location->PlayMotion(name);
}

// The same phrase id goes to the ask phrase and to the spoken line, so the two match. Without the
// in-game form nothing is said and no click sound plays.
void cGameLogic::SayWrongClick()
{
    static const char* const kLines[] = {"wrong1", "wrong2", "wrong3", "wrong4", "wrong5", "wrong6", "wrong7"};
    // The divisor has to equal the number of lines above.
    const std::string id = kLines[Rand() % 7];
    GameMainForm* game = GetGameMainForm();
    if (game == nullptr)
        return;
    if (cInGameDialog* dialog = game->GetDialogManager())
        dialog->SetAskPhrase("special", "heroine", id);
    game->SayHeroine("special", id);
    game->ClearCursorTooltip();
    cResourceHandle sound;
    sound.AssignSound("button_click");
    PlaySoundOnce(sound);
}

// ---- selection --------------------------------------------------------------------------------

namespace {

void SetAlpha(cGameObject* object, float alpha)
{
    cTransformNode& transform = object->GetTransform();
    transform.m_color[3] = alpha;
    // The colour is written directly into the node, so the change has to be flagged here too.
    transform.m_colorDirty = true;
}

}  // namespace

// A name puts the item in the inventory's hand and makes its scene object fully transparent; an
// empty name undoes the selection and shows the object again, without itself telling the inventory
// to let go.
void cGameLogic::SelectObject(const std::string& name)
{
    GameMainForm* game = GetGameMainForm();
    if (!name.empty()) {
        cGameObject* object = m_location->FindObject(name);
        if (game != nullptr && game->GetGamePanel() != nullptr)
            game->GetGamePanel()->GetInventory().HoldItem(name);
        // The name is held and remembered even when the location has no such object; the reference
        // is then null.
        m_selectedObject = object;
        m_selectedName = name;
        if (object != nullptr)
            SetAlpha(object, 0.0f);
        return;
    }
    // Every open level below: the close-ups' own selections go too.
    for (cLocationForm* location = m_location; location != nullptr;) {
        cGameLogic* logic = location->GetLogic();
        if (cSelectionHighlighter* highlighter = location->GetHighlighter())
            highlighter->ClearSelection();
        if (logic != nullptr) {
            // A name that found nothing, or an object deleted since, has nothing to restore.
            if (cGameObject* selected = logic->m_selectedObject.Get())
                SetAlpha(selected, 1.0f);
            logic->m_selectedObject = nullptr;
            logic->m_selectedName.clear();
        }
        cSubLocationList* subLocations = location->GetSubLocations();
        // Moves on to the open close-up, also from a location without logic, and ends at the first
        // one that has none open.
        location = subLocations != nullptr ? subLocations->GetOpen() : nullptr;
    }
}

void cGameLogic::ClearSelection()
{
    if (cSelectionHighlighter* highlighter = m_location->GetHighlighter())
        highlighter->ClearSelection();
    SelectObject("");
}

bool cGameLogic::HasHintTarget() const
{
    for (HcBase* puzzle : m_puzzles)
        if (puzzle->IsVisibleInTree() && puzzle->IsClickEnabled() && puzzle->IsHintAvailable())
            return true;
    return false;
}

// ---- script services --------------------------------------------------------------------------

cCommand* cGameLogic::FindScript(const std::string& name) const
{
    if (!name.empty())
        return FindScriptCommand(m_scenarioManager, name);
    // An empty name means the script running now: the root of the top frame on the current thread,
    // or null without a thread or frame.
    const cScriptThread* thread = m_scenarioManager.GetCurrentThread();
    return thread != nullptr && !thread->GetStack().empty() ? thread->GetStack().back().m_root : nullptr;
}

// Puts the script on top of the current thread's stack, starting at its root, so the caller's
// frame stays beneath it. An unknown name or a missing thread changes nothing.
void cGameLogic::CallScript(const std::string& name)
{
    cCommand* handler = FindScript(name);
    cScriptThread* thread = m_scenarioManager.GetCurrentThread();
    if (handler != nullptr && thread != nullptr)
        thread->GetStack().push_back({handler, handler});
}

void cGameLogic::ReturnFromScript()
{
    cScriptThread* thread = m_scenarioManager.GetCurrentThread();
    // The last frame is never removed here, so a return outside a called script has no effect.
    if (thread != nullptr && thread->GetStack().size() > 1)
        thread->GetStack().pop_back();
}
