/*
 * Turns a press of the hint button into something lit on screen, at once or some frames later. A
 * press tries one source after another: the running minigame, the search, the innermost location's
 * own target, that location's graph, and at last the heroine's line. What has to wait is kept in
 * the pending action with its target, in the list of delayed points and in the search effect's
 * flag, and Update works these off. Location effects all end in ShowEffectIn, which hangs them
 * under the location and hands them to its queue. The inventory strip is shared with the panel, so
 * a scroll lock set here has to be released here too.
 */
#include "game/panel/game_hint.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/animation_queue.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "game/panel/game_panel.h"
#include "game/panel/game_panel_mascot.h"
#include "game/panel/inventory_panel.h"
#include "game/panel/inventory_slot.h"
#include "platform/window/key_codes.h"

namespace {

constexpr const char* kHint = "hint";
constexpr const char* kEffectAll = "gamehint_effect_all";
constexpr const char* kArrowClip = "arrow";
constexpr const char* kHideArrow = "hide_arrow";
// The queue's tag for hint effects.
constexpr int32_t kHintEffectKind = 1;
// Counter 4 of the play statistics: hints asked.
constexpr int32_t kHintCounter = 4;
// The source of a missing item lights first, its place of use this much later.
constexpr float kUseDelay = 0.5f;

// Main thread: a player switch there may replace the profile at any time.
bool ProfileDeclinesHelp()
{
    const cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr && profile->m_helpDeclined;
}

bool IsCheatMode()
{
    return GetCheatManager()->IsEnabled();
}

// True only in the pass in which the key goes down: while it is held, the previous table has it
// set as well.
bool IsKeyPressed(uint8_t code)
{
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    return keys.m_current[code] != 0 && keys.m_previous[code] == 0;
}

// The dialogue's ask lookups: the bonus chapter's line exists when one of them gives a text.
bool HasAskText(const std::string& group, const std::string& name)
{
    const TextManager* texts = GetTextManager();
    return !texts->FindPhrase("ask", group, name).empty() || !texts->FindPhrase("ce", "ce_ask", name).empty() ||
           !texts->FindPhrase("ce_ask", group, name).empty();
}

// The object's world matrix becomes `world`.
void PlaceInWorld(cGameObject* object, const cMatrix& world)
{
    cTransformNode& node = object->GetTransform();
    cGameObject* parent = object->GetParent();
    // World is local times the parent's world, so local is the wanted world times the parent's
    // inverse. Under a parent moved by x = 100, a wanted x of 130 gives a local x of 30.
    node.m_localMatrix = parent != nullptr ? world * parent->GetTransform().GetInverseWorldMatrix() : world;
    // The matrix is written directly into the node, so the node has to be told that its world
    // matrix is out of date.
    node.m_worldDirty = true;
    object->UpdateEffectiveFlags(true, false);
}

// A child of the location of that name, not yet going, placed at `place`.
bool HasLiveEffectAt(cLocationForm* location, const std::string& name, const cVector3& place)
{
    for (const auto& child : location->GetChildren()) {
        if (child->GetName() != name || child->IsPendingDelete())
            continue;
        const cVector3 at = CurrentWorldMatrix(child.get()).GetTranslation();
        // Places are compared per axis with a tolerance, as the world position comes back through
        // matrix products: 0.005 apart is the same place, 0.02 is another.
        if (std::fabs(at.x - place.x) < 0.01f && std::fabs(at.y - place.y) < 0.01f && std::fabs(at.z - place.z) < 0.01f)
            return true;
    }
    return false;
}

// The handle belongs to the caller so that it stays in scope while the returned node is in use.
// Null when the name gives no scene.
const cSceneNode* ModelRoot(const std::string& name, cResourceHandle& handle)
{
    handle.AssignScene(name);
    const auto* model = dynamic_cast<const cSceneResource*>(handle.Get());
    return model != nullptr ? model->GetRootNode() : nullptr;
}

}  // namespace

// Runs inside the panel's constructor, after the mascot and the cursor manager are made but before
// the inventory strip is, so nothing here may touch the strip.
cGameHint::cGameHint(cGamePanel* panel)
    : m_panel(panel)
{
    m_arrow = panel->FindDescendant("hint_arrow");
    m_button = panel->FindDescendant(kHint);
    if (cGameObject* button = m_button.Get())
        button->SetEventHandler("on_click", MakeCallback(this, &cGameHint::OnClick));
    cResourceHandle model;
    if (const cSceneNode* root = ModelRoot("ispy_hint_effect", model)) {
        cGameObject* effect = CreateNamedObjectFromNode(root, "ispy_hint_effect", panel);
        if (effect != nullptr) {
            // Made once and kept disabled under the panel; PointAt places it and Update switches
            // it on.
            effect->SetEnabled(false);
            m_ispyEffect = effect;
        }
    }
    m_sound.AssignSound(kHint);
    // Maybe on the game screen's loader: the help choice is what the main thread took of the
    // profile for the game form's build.
    const GameMainForm* game = GetGameMainFormForBuild();
    ApplyRechargeTime(game != nullptr ? game->IsHelpDeclinedAtBuild() : ProfileDeclinesHelp());
    if (GamePanelMascot* mascot = panel->GetMascot())
        mascot->SetReady();
}

cGameHint::~cGameHint() = default;

void cGameHint::SetRechargeTime()
{
    ApplyRechargeTime(ProfileDeclinesHelp());
}

void cGameHint::ApplyRechargeTime(bool helpDeclined)
{
    GamePanelMascot* mascot = m_panel->GetMascot();
    if (mascot == nullptr)
        return;
    mascot->SetRechargeTime(helpDeclined ? 120.0f : 60.0f);
    // Comes second so that cheat mode overrides the profile's length.
    if (IsCheatMode())
        mascot->SetRechargeTime(5.0f);
}

void cGameHint::PlaySound()
{
    if (m_sound)
        GetSoundPlayer()->PlaySound(m_sound, false, 0.0f, 1.0f);
}

cLocationForm* cGameHint::InnermostLocation()
{
    // Follows the chain of open sub-locations down to its end: with close-up A open and B open
    // inside A, the result is B.
    GameMainForm* main = GetGameMainForm();
    cLocationForm* location = main != nullptr ? main->GetLocation() : nullptr;
    while (location != nullptr && location->GetSubLocations() != nullptr &&
           location->GetSubLocations()->GetOpen() != nullptr)
        location = location->GetSubLocations()->GetOpen();
    return location;
}

// ---- the press ----------------------------------------------------------------------------------

void cGameHint::OnClick(cGameObject*)
{
    // A skip ends the press here: no recharge starts and the hint counter stays as it is.
    if (g_currentMinigame != nullptr) {
        g_currentMinigame->Skip();
        return;
    }
    GamePanelMascot* mascot = m_panel->GetMascot();
    // The recharge length is read again with each hint, so a change of the help choice or of cheat
    // mode counts from the next hint on.
    auto activate = [this, mascot] {
        if (mascot != nullptr)
            mascot->Activate();
        SetRechargeTime();
    };
    // Mode 2 is the search. When it has nothing to show, the press falls through to the location
    // below.
    if (m_panel->GetMode() == 2 && m_panel->GetIspyManager().ShowHint()) {
        activate();
        return;
    }
    cLocationForm* location = InnermostLocation();
    if (location != nullptr && location->GetLogic() != nullptr && location->GetLogic()->HasHintTarget()) {
        activate();
        PlaySound();
        return;
    }
    GameMainForm* main = GetGameMainForm();
    cInGameHelp* help = main != nullptr ? main->GetHelpManager() : nullptr;
    // While the help is busy the press is dropped before the counter, so it isn't counted as a
    // hint asked.
    if (help != nullptr && help->IsBusy())
        return;
    // Counts only presses that get this far; minigame skips, search hints and hints of the
    // location's own logic have returned above.
    GetPlayStatistics()->Increment(kHintCounter);

    bool found = false;
    std::vector<cHintTarget> targets;
    if (location != nullptr && location->GetGraph() != nullptr && location->GetGraph()->FindPath(targets)) {
        for (const cHintTarget& target : targets) {
            // A running command waits: its step has no object, counts as found and shows nothing.
            if (target.m_kind == 11) {
                found = true;
                continue;
            }
            if (target.m_name.empty())
                continue;
            found = true;
            ApplyResult(target);
            if (target.m_kind == 10) {
                activate();
                PlaySound();
            }
        }
    }
    // Anything found, a waiting command included, keeps the heroine from saying that there is
    // nothing to do.
    if (found || main == nullptr)
        return;
    cGameProfile* profile = GetCurrentGameProfile();
    // The bonus chapter's key is used only if the profile is in that mode and the texts have the
    // line; otherwise the common key serves both.
    const std::string key = profile != nullptr && profile->IsCeMode() && HasAskText(kHint, "exitkpce") ? "exitkpce" : "exitkp";
    // The dialogue and the spoken line get the same key, so the two have to be changed together.
    if (cInGameDialog* dialog = main->GetDialogManager())
        dialog->SetAskPhrase(kHint, "heroine", key);
    main->SayHeroine(kHint, key);
    m_panel->GetCursorManager().SetTooltipText(L"");
}

// Splits on whether the step needs an item. With one, only the pending action is set here and
// Update does the lighting; without one, the effect is tried at once and the sound follows only if
// that succeeded.
void cGameHint::ApplyResult(const cHintTarget& target)
{
    m_target = target;
    const std::string& item = target.m_second;
    if (!item.empty()) {
        cInventoryPanel& strip = m_panel->GetInventory();
        if (strip.FindSlot(item) != nullptr) {
            // Action 4: the item is in the strip. The panel starts to slide now, but the arrow has
            // to wait until the slot has come to rest.
            m_pendingAction = 4;
            m_panel->ShowPanel(true);
            strip.SetHintedItem(item);
        } else {
            // Action 5: the item isn't held yet, so the next Update asks the graph where it comes
            // from.
            m_pendingAction = 5;
        }
        PlaySound();
        return;
    }
    // A step of kind 5 with a cursor gets an effect named after that cursor: "take" would give
    // "gamehint_effect_take". The rest share the common effect.
    const bool shown = target.m_kind == 5 && !target.m_cursor.empty()
                           ? ShowHintEffect(target.m_name, "gamehint_effect_", target.m_cursor)
                           : ShowHintEffect(target.m_name, kEffectAll, "");
    if (shown)
        PlaySound();
}

// ---- per frame ----------------------------------------------------------------------------------

void cGameHint::InputStep()
{
    if (IsCheatMode() && IsKeyPressed(KEY_H))
        if (GamePanelMascot* mascot = m_panel->GetMascot())
            mascot->SetReady();
}

void cGameHint::HoverStep()
{
    cGameObject* button = m_button.Get();
    if (button != nullptr && button->GetTransform().m_collisionShape.HitTest(button->GetPointerRay()))
        m_panel->GetInventory().SetHovered();
}

void cGameHint::Update(float dt)
{
    GamePanelMascot* mascot = m_panel->GetMascot();
    if (cGameObject* button = m_button.Get()) {
        // Set only on a change: each setting looks the text up and lays it out again.
        const char* caption = g_currentMinigame != nullptr ? "skip_movie" : kHint;
        if (cGameObject* text = button->FindByPath("text"); text != nullptr && GetPropertyValue(text->GetProperties(), "text_id") != caption)
            SetPropertyValue(text->GetProperties(), "text_id", caption);
        // The button is off while the mascot recharges; without a mascot it doesn't wait.
        button->SetEnabled(mascot == nullptr || mascot->IsReady());
    }

    // The test is strict and the countdown falls after it, so the effect starts in the second
    // Update after PointAt: the first sees 0 and leaves, say, -0.016, the next sees that and
    // plays.
    if (m_effectPending && m_effectCountdown < 0.0f) {
        if (cGameObject* effect = m_ispyEffect.Get()) {
            effect->SetEnabled(true);
            effect->SetVisible(true);
            PlayObjectAnimation(effect, kHint);
        }
        m_effectPending = false;
        m_effectCountdown = 0.0f;
    }
    // Runs on below zero with nothing pending; PointAt sets it to 0 again before it matters.
    m_effectCountdown -= dt;

    cInventoryPanel& strip = m_panel->GetInventory();
    // The slot chosen by PointAt is held while the strip is busy and let go once it rests. The
    // action itself stays at 1 or 2 until another hint or Reset replaces it.
    if ((m_pendingAction == 1 || m_pendingAction == 2) && m_pointedSlot.Get() != nullptr && !strip.IsBusy())
        m_pointedSlot = nullptr;

    if (m_pendingAction == 4) {
        // Asked again in each frame of the wait, which also renews the auto-hide time, so the
        // panel can't slide away before the arrow is placed.
        m_panel->ShowPanel(true);
        // The arrow is placed once from the slot's world position, so both the panel's slide and
        // the strip's own movement must be over.
        if (!m_panel->IsShowPanelMoving() && !strip.IsBusy()) {
            ShowHintEffect(m_target.m_name, kEffectAll, "");
            // Keeps the slot under the arrow. The lock lasts as long as the arrow's clip plays;
            // the check further down releases it.
            strip.SetScrollLocked(true);
            cInventorySlot* slot = strip.FindSlot(m_target.m_second);
            cGameObject* arrow = m_arrow.Get();
            if (slot != nullptr && arrow != nullptr) {
                cMatrix world;
                // Takes only the slot's position, so its scale doesn't carry over to the arrow.
                world.MakeTranslation(slot->GetTransform().m_worldMatrix.GetTranslation());
                PlaceInWorld(arrow, world);
                arrow->ApplyMotion(true);
                PlayObjectAnimation(arrow, kArrowClip);
                arrow->SetVisible(true);
            }
            m_pendingAction = 0;
        }
    }

    if (m_pendingAction == 5) {
        cLocationForm* location = InnermostLocation();
        cHintTarget source;
        if (location != nullptr && location->GetGraph() != nullptr &&
            location->GetGraph()->FindItemSource(m_target.m_second, source)) {
            ShowHintEffect(source.m_name, kEffectAll, "");
            // Goes into the list walked at the end of this same Update, so the first step is taken
            // off at once. With dt 0.2 the delay runs 0.3, 0.1, -0.1 and the place of use lights
            // in the third Update, this one included.
            AddHintPointForObject(m_target.m_name, kEffectAll, kUseDelay, "");
        }
        // Cleared even when no source was found, so the graph is asked once per hint.
        m_pendingAction = 0;
    }

    // Runs in every Update, so a scroll lock set elsewhere also ends here unless the arrow's clip
    // is playing.
    if (!IsObjectAnimationPlaying(m_arrow.Get(), kArrowClip))
        strip.SetScrollLocked(false);

    // The index moves on only past points that stay. After an erase the next point sits at the
    // same index, so each loses dt exactly once per Update.
    for (size_t i = 0; i < m_points.size();) {
        cHintPoint& point = m_points[i];
        point.delay -= dt;
        if (point.delay >= 0.0f) {
            ++i;
            continue;
        }
        // A copy, because the erase below invalidates the reference to the point.
        const cHintPoint due = point;
        m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
        // An empty path marks a point given by its position.
        if (!due.path.empty())
            ShowHintEffect(due.path, due.prefix, due.suffix);
        else
            ShowHintEffectAt(due.position, kEffectAll, "");
    }
}

// ---- pointing -----------------------------------------------------------------------------------

void cGameHint::PointAt(int32_t kind, const cVector3& position, const std::string& item)
{
    if (kind == 3)
        return;
    // The kind shares this field with ApplyResult's actions: a 4 or 5 passed in here would start
    // the item steps in Update with whatever target was kept last.
    m_pendingAction = kind;
    if (cGameObject* effect = m_ispyEffect.Get()) {
        cMatrix world;
        // Only x and y come from the caller; the depth is fixed and the effect is flattened to a
        // tenth along z.
        world.MakeScaleTranslation({position.x, position.y, -800.0f}, {1.0f, 1.0f, 0.1f});
        PlaceInWorld(effect, world);
        effect->SetSortRecursive(0);
    }
    PlaySound();
    if (!item.empty()) {
        cInventoryPanel& strip = m_panel->GetInventory();
        if (cInventorySlot* slot = strip.FindSlot(item)) {
            if (!slot->IsVisibleInFrame())
                strip.ScrollBack();
            m_pointedSlot = slot;
        }
    }
    // With a slot held the effect stays off; it is the pointer for places outside the strip.
    if (m_pointedSlot.Get() == nullptr) {
        m_effectPending = true;
        m_effectCountdown = 0.0f;
    }
}

void cGameHint::AddHintPoint(const cVector3& position, float delay)
{
    cHintPoint point;
    point.position = position;
    point.delay = delay;
    m_points.push_back(point);
}

// The path must not be empty, or Update would take the point for one given by position. The object
// is looked up only when the delay has run out, in the location that is innermost then.
void cGameHint::AddHintPointForObject(const std::string& path, const std::string& prefix, float delay,
                                      const std::string& suffix)
{
    cHintPoint point;
    point.path = path;
    point.prefix = prefix;
    point.suffix = suffix;
    point.delay = delay;
    m_points.push_back(point);
}

// Sets no item: it plays the arrow's way out when the given item is the one the last hint was
// about. A way out already playing isn't started again.
void cGameHint::SetHintItem(const std::string& item)
{
    cGameObject* arrow = m_arrow.Get();
    if (arrow == nullptr || arrow->IsMotionPlaying(kHideArrow) || item != m_target.m_second)
        return;
    PlayObjectAnimation(arrow, kHideArrow);
}

// Drops what is shown on the panel and what still waits. Effects already handed to a location's
// queue stay there, and the last target is kept.
void cGameHint::Reset()
{
    if (cGameObject* arrow = m_arrow.Get())
        arrow->SetVisible(false);
    m_panel->GetInventory().SetScrollLocked(false);
    if (cGameObject* effect = m_ispyEffect.Get())
        effect->SetVisible(false);
    m_effectPending = false;
    // A hint of the location left behind would show over a slot or at stale places.
    m_pendingAction = 0;
    m_points.clear();
}

// ---- effects ------------------------------------------------------------------------------------

bool cGameHint::ShowHintEffect(const std::string& path, const std::string& prefix, const std::string& suffix)
{
    cLocationForm* location = InnermostLocation();
    if (location == nullptr)
        return false;
    cGameObject* object = location->FindObject(path);
    if (object == nullptr) {
        // Counts as found: the graph's item uses span every reachable location.
        ENGINE_LOG(LOG_INFO, "Hint: no object \"%s\" in location \"%s\"", path.c_str(), location->GetName().c_str());
        return true;
    }
    return ShowEffectIn(location, GetHintPlace(object), prefix + suffix);
}

bool cGameHint::ShowHintEffectAt(const cVector3& position, const std::string& prefix, const std::string& suffix)
{
    cLocationForm* location = InnermostLocation();
    if (location == nullptr)
        return false;
    return ShowEffectIn(location, position, prefix + suffix);
}

bool cGameHint::ShowEffectIn(cLocationForm* location, const cVector3& position, const std::string& name)
{
    cResourceHandle model;
    const cSceneNode* root = ModelRoot(name, model);
    if (root == nullptr)
        return false;
    // Never nearer than the open close-ups' depth.
    int depth = 0;
    // Counts the steps from the open location down to the given one: 0 for the location itself, 1
    // for its close-up, 2 for a close-up inside that.
    GameMainForm* main = GetGameMainForm();
    for (cLocationForm* at = main != nullptr ? main->GetLocation() : nullptr; at != nullptr && at != location;
         at = at->GetSubLocations() != nullptr ? at->GetSubLocations()->GetOpen() : nullptr)
        ++depth;
    const float limit = depth == 0 ? -35.0f : depth == 1 ? -59.0f : -200.0f;
    cVector3 place = position;
    // Smaller z is nearer, so the effect goes 0.1 in front of the object but not past the limit.
    // At depth 0 an object at z = -20 gives -20.1, one at -100 gives -35.
    place.z = std::max(place.z - 0.1f, limit);
    cActiveAreaStars* queue = location->GetActiveAreaStars();
    // Checked before the effect is made, as without a queue there would be nothing to play it.
    if (queue == nullptr)
        return false;
    // Only the same effect at the same place is refused: an item's source and its place of use
    // light with effects of one name, the second while the first still plays.
    if (queue->Contains(name, kHint, kHintEffectKind) && HasLiveEffectAt(location, name, place))
        return false;
    cGameObject* effect = CreateNamedObjectFromNode(root, name, location);
    if (effect == nullptr)
        return false;
    cMatrix world;
    world.MakeTranslation(place);
    PlaceInWorld(effect, world);
    cAnimationQueueEntry entry;
    entry.m_object = effect;
    // Has to be the tag that the Contains test above asks for, or repeated hints wouldn't be
    // recognised.
    entry.m_kind = kHintEffectKind;
    entry.m_delay = 0.0f;
    entry.m_lifeTime = 0.0f;
    entry.m_animation = kHint;
    queue->Add(entry);
    return true;
}
