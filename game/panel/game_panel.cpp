/*
 * Builds the game panel from its model, creates the parts that live on it and drives them in a
 * fixed order every frame. Two things change independently: the mode, which picks one of three
 * sub-panels and cross-fades between them by colour, and the slide of the whole panel in and out
 * by "show_panel". The wanted slide state is a profile variable, so without a profile the panel
 * counts as hidden. The profile's record is bound once, in the constructor or later from
 * RestoreFromProfile, which also puts back the slide, the items and the mascot's state; the
 * destructor unbinds it and saves that state.
 */
#include "game/panel/game_panel.h"

#include <algorithm>
#include <atomic>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"

namespace {

constexpr const char* kRecordName = "gpanel";
constexpr const char* kHintStateVariable = "__hint_state";
constexpr const char* kVisibleVariable = "gpanel.panel_visible";
constexpr const char* kShowPanel = "show_panel";
// The location whose panel never slides out.
constexpr const char* kPanelKeptIn = "location_1_1";
// Indexed by mode, so the order has to follow the mode numbers.
const char* const kSubPanelNames[cGamePanel::kModeCount] = {"inv_panel", "minigame_panel", "ispy_panel"};

// Panels alive; the old game screen's panel may still be deleted while the new one is built.
std::atomic<int> g_livePanels{0};

// Prefers the node "rt/target" under the parent and falls back to the parent itself.
cGameObject* AttachPoint(cGameObject* parent)
{
    if (parent == nullptr)
        return nullptr;
    cGameObject* target = parent->FindByPath("rt/target");
    return target != nullptr ? target : parent;
}

// Down now, up in the last input pass.
bool IsRightButtonPressed()
{
    const cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
    return mouse.m_current[1] != 0 && mouse.m_previous[1] == 0;
}

// Sets plain white with the given alpha, so a tint the object had is lost.
void SetColour(cGameObject* object, float alpha)
{
    float* colour = object->GetTransform().m_color;
    colour[0] = colour[1] = colour[2] = 1.0f;
    colour[3] = alpha;
    object->GetTransform().m_colorDirty = true;
}

// Modes are used as indices into the sub-panels, so a value out of range is refused before it gets
// that far.
bool IsValidMode(int mode, const char* operation)
{
    if (mode >= 0 && mode < cGamePanel::kModeCount)
        return true;
    ENGINE_LOG(LOG_ERROR, "%s: mode %i refused, the panel has modes 0 to 2", operation, mode);
    return false;
}

}  // namespace

// ---- life -------------------------------------------------------------------------------------

cGamePanel::cGamePanel(cGameObject* parent)
    : cGameForm("game_panel", AttachPoint(parent))
{
    cResourceHandle model;
    model.AssignScene("gamepanel");
    auto* scene = dynamic_cast<cSceneResource*>(model.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    cGameObject* invPanel = nullptr;
    cGameObject* bird = nullptr;
    if (root != nullptr) {
        LoadFromNode(*root);
        // Depth is squeezed to a tenth: a child at local z = 100 lies at -1490 in the parent's
        // space, 10 behind the panel's origin instead of 100.
        m_transform.m_localMatrix.MakeScaleTranslation({0.0f, 0.0f, -1500.0f}, {1.0f, 1.0f, 0.1f});
        m_transform.m_worldDirty = true;

        cGameObject* hidePanelParent = FindChild("hide_panel_parent");
        if (hidePanelParent == nullptr)
            ENGINE_LOG(LOG_ERROR, "hide_panel_parent not found");
        // The game screen's loader builds the panel while the main thread may switch players (a
        // switch deletes the profile): there the record is bound when the game screen shows.
        m_recordPending = true;
        // Without graphics there is no loader thread to tell apart, so the record is bound at
        // once.
        if (!cGraphics::IsCreated() || GetGraphics()->IsMainThread())
            BindRecord();
        invPanel = FindDescendant("inv_panel");
        if (invPanel != nullptr)
            m_mouseOver = invPanel->FindDescendant("mouse_over");
        bird = FindDescendant("bird");
        m_smallbox = FindDescendant("smallbox");
        m_bookBack = FindDescendant("book_back");
        m_menu = FindDescendant("menu");
    }

    // Every part exists without the model too: the game core calls the cursor manager and the
    // strip every frame.
    m_mascot = new GamePanelMascot("mascot", invPanel != nullptr ? invPanel : this, bird);
    m_cursorManager = new cCursorManager(this);
    m_hint = std::make_unique<cGameHint>(this);
    m_inventory = std::make_unique<cInventoryPanel>(this, m_cursorManager);
    m_ispyManager = GetPanelPartMaker().MakeIspyManager(this);
    // An empty search stands in when the maker has none, so the other methods can call it without
    // a check.
    if (m_ispyManager == nullptr)
        m_ispyManager = std::make_unique<cInGameIspy>();
    m_effects = std::make_unique<cPanelEffects>();
    SetDrawFlag(kDrawForce, true);

    SetChildEventHandler("menu", "on_click", MakeCallback(this, &cGamePanel::OnMenuClick));
    SetEventHandlerByPath("panel_menu/exit", "on_click", MakeCallback(this, &cGamePanel::OnExitClick));
    if (cPanelOptionsForm* options = GetPanelPartMaker().MakeOptionsForm(this))
        m_optionsForm = options->GetForm();

    if (root != nullptr)
        PlayObjectAnimation(this, "reset");
    // Has to come before SetModeInstant, which works on these references. A name missing in the
    // model leaves a null that the mode code steps over.
    for (int mode = 0; mode < kModeCount; ++mode)
        m_subPanels[mode] = FindDescendant(kSubPanelNames[mode]);
    SetModeInstant(kModeInventory);
    m_score.Bind(this);
    CreateConsole();
    // Raised at the very end, so the panel counts as alive only once it is complete. With an old
    // panel still waiting to be deleted the count is 2 for a while.
    ++g_livePanels;
}

cGamePanel::~cGamePanel()
{
    // A maker's options form may live outside the panel (under the default camera); it would
    // outlive the game screen, one more every session. Under the panel it goes with it.
    if (cGameForm* options = m_optionsForm.Get(); options != nullptr && !options->IsInSubtreeOf(this)) {
        m_optionsForm.Reset();
        if (options->GetParent() != nullptr)
            options->ScheduleDelete();
        else
            delete options;  // still waiting to be attached: its destructor leaves the queue
    }
    EndLife();
    // Looked up by name: a profile load since the panel was built has replaced the record, and
    // a newer panel may have bound it to its own root.
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        // Uses the lookup that may return null: a profile without the record has nothing to
        // unbind.
        LocationFormProfile* record = profile->FindLocationProfile(kRecordName);
        if (record != nullptr && m_journalBound && record->GetRoot() == m_journalRoot)
            record->Unbind();
    }
    // Has to come before the count goes down, because SaveHintState does nothing once no panel
    // counts as alive.
    SaveHintState();
    --g_livePanels;
    m_modeFades.clear();
    m_effects.reset();
    m_ispyManager.reset();
    m_inventory.reset();
    m_hint.reset();
}

// ---- per frame --------------------------------------------------------------------------------

bool cGamePanel::OnInput()
{
    HandlePanelInput();
    m_hint->InputStep();
    m_cursorManager->OnInput();
    m_inventory->HandleMouse();
    // After the strip's own pass, which clears the hovered flag it sets.
    m_hint->HoverStep();
    const bool taken = cGameForm::OnInput();
    // Comes after the children's input, so they handle the pass with the item still held.
    if (IsRightButtonPressed())
        m_inventory->ReleaseSelectedItem();
    // Written last in the pass, so over the panel it replaces any cursor that the parts or
    // children asked for above.
    if (IsMouseOverObjectTree(this))
        m_cursorManager->m_requestedCursor = "cursor";
    return taken;
}

void cGamePanel::HandlePanelInput()
{
    // Without an open location none of the steps below run, so neither keys nor the pointer move
    // the panel.
    if (GetPanelLocation() == nullptr)
        return;
    HandleDeveloperKeys();
    BookInput();
    AutoShowAndHide();
    EscapeInput();
    DollhouseInput();
}

void cGamePanel::AutoShowAndHide()
{
    cGameObject* mouseOver = m_mouseOver.Get();
    if (!IsPanelVisible()) {
        cGameObject* invPanel = m_subPanels[kModeInventory].Get();
        // Only the inventory sub-panel brings the panel out. In the other modes it is disabled, so
        // the pointer has no effect here.
        if (invPanel != nullptr && invPanel->IsEnabled() && IsPointerOnShape(mouseOver))
            ShowPanel(true);
        return;
    }
    // Without "mouse_over" nothing ever takes the panel out.
    if (mouseOver == nullptr || IsPointerOnShape(mouseOver))
        m_hideCountdown = kAutoHideTime;
    else if (m_hideCountdown < 0.0f)
        ShowPanel(false);
}

void cGamePanel::Draw()
{
    cGameForm::Draw();
    m_effects->Draw();
}

void cGamePanel::Update(float dt)
{
    // Falls in every frame, hidden or not; ShowPanel sets it anew on each call, so an old negative
    // value can't hide a panel just shown.
    m_hideCountdown -= dt;
    UpdateBook();
    cGameForm::Update(dt);
    // After the form's own Update, which moves the slide: the hint asks whether the panel still
    // moves and reads a slot's world position to place its arrow.
    m_hint->Update(dt);
    m_ispyManager->UpdateControls(dt);
    m_inventory->Update(dt);
    for (const std::unique_ptr<cKeyAnimator>& fade : m_modeFades)
        fade->Update(dt);
    // Finished fades go only after their last Update, so the end colour has been applied by then.
    std::erase_if(m_modeFades, [](const std::unique_ptr<cKeyAnimator>& fade) { return !fade->playing; });
    UpdateEffects();
    m_effects->Update(dt);
    m_score.Update();
}

void cGamePanel::Show()
{
    if (cGameObject* strip = m_subPanels[kModeInventory].Get())
        strip->SetEnabled(true);
    PlayObjectAnimation(this, "start");
    m_cursorManager->SetTooltipText(std::wstring());
    m_inventory->ResetScroll();
    cGameForm::Show();
    m_inventory->UpdateArrows();
    PlayObjectAnimation(this, "main");
}

void cGamePanel::Hide()
{
    cGameForm::Hide();
    // The options form may hang outside the panel and then wouldn't vanish with it.
    if (cGameForm* options = m_optionsForm.Get(); options != nullptr && options->IsVisible())
        options->Hide();
}

void cGamePanel::OnStateSelected(int32_t state)
{
    cGameForm::OnStateSelected(state);
    // After the base call, so that this setting has the last word: the panel is enabled only in
    // the working state.
    SetEnabled(state == kWorking);
}

// ---- modes ------------------------------------------------------------------------------------

cGameObject* cGamePanel::GetSubPanel(int mode) const
{
    // Null both for a mode out of range and for a sub-panel that the model lacks.
    return mode >= 0 && mode < kModeCount ? m_subPanels[mode].Get() : nullptr;
}

void cGamePanel::SetModeInstant(int mode)
{
    if (!IsValidMode(mode, "SetModeInstant"))
        return;
    // A fade still running would carry the sub-panels away from the mode set now.
    m_modeFades.clear();
    for (int i = 0; i < kModeCount; ++i) {
        if (cGameObject* subPanel = m_subPanels[i].Get()) {
            SetColour(subPanel, i == mode ? 1.0f : 0.0f);
            subPanel->SetEnabled(i == mode);
        }
    }
    // The mode changes even if its sub-panel is missing, so later calls agree on it.
    m_mode = mode;
}

void cGamePanel::StartModeFade(cGameObject* subPanel, float from, float to, float fade, float delay)
{
    auto animator = std::make_unique<cKeyAnimator>();
    animator->target = subPanel;
    // Colour alone: the sub-panels slide with "show_panel", which may run during the fade.
    animator->matrixMode = 0;
    animator->colourMode = 1;
    // Only fills the keys' matrix field; with the matrix mode at 0 it doesn't move the sub-panel.
    const cMatrix& local = subPanel->GetTransform().m_localMatrix;
    animator->keys = {{0.0f, local, {1.0f, 1.0f, 1.0f, from}},
                      {delay, local, {1.0f, 1.0f, 1.0f, from}},
                      {delay + fade, local, {1.0f, 1.0f, 1.0f, to}}};
    animator->playing = true;
    // Evaluates the keys at time 0, so the start colour is there before the first frame of the
    // fade.
    animator->Update(0.0f);
    m_modeFades.push_back(std::move(animator));
}

void cGamePanel::SwitchMode(int mode, float fade, float delay)
{
    if (!IsValidMode(mode, "SwitchMode"))
        return;
    if (mode == m_mode) {
        // With fades running the call leaves them alone, as they already lead to this mode.
        // Otherwise it makes sure that the sub-panel is enabled and opaque.
        if (cGameObject* subPanel = m_subPanels[mode].Get(); subPanel != nullptr && m_modeFades.empty()) {
            subPanel->SetEnabled(true);
            SetColour(subPanel, 1.0f);
        }
    } else {
        m_modeFades.clear();
        if (cGameObject* old = m_subPanels[m_mode].Get()) {
            // Disabled at once, not at the end of the fade, so the old sub-panel no longer counts
            // as under the pointer while it fades.
            old->SetEnabled(false);
            StartModeFade(old, 1.0f, 0.0f, fade, delay);
        }
        // Leaving the inventory renews the time, so a countdown nearly run out doesn't pull the
        // panel away in the middle of the fade.
        if (m_mode == kModeInventory && IsPanelVisible())
            m_hideCountdown = kAutoHideTime;
        if (cGameObject* next = m_subPanels[mode].Get()) {
            // Made transparent before it is enabled, so a full alpha left from earlier doesn't
            // flash up.
            SetColour(next, 0.0f);
            next->SetEnabled(true);
            next->SetVisible(true);
            StartModeFade(next, 0.0f, 1.0f, fade, delay);
        }
        m_mode = mode;
    }
    // Needs the mode stored above: ShowPanel reads it to force the panel out.
    if (mode == kModeMinigame)
        ShowPanel(true);
}

// ---- sliding in and out -----------------------------------------------------------------------

bool cGamePanel::IsPanelVisible() const
{
    // The state last asked for, not the position: already true while the panel is still sliding
    // in. Use IsShowPanelMoving for the movement.
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr && StringToBool(profile->FindVariable(kVisibleVariable));
}

void cGamePanel::SetPanelVisibleVariable(bool visible)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->GetVariable(kVisibleVariable) = BoolToString(visible);
}

bool cGamePanel::IsShowPanelMoving() const
{
    return IsMotionPlaying(kShowPanel);
}

// The wish can be overruled, and the order of the tests is the order of rank: an open diary hides
// the panel even in a minigame, a minigame keeps it out, and so does the one kept location. There
// ShowPanel(false) turns into true and, with the panel already out, only renews the hide time.
void cGamePanel::ShowPanel(bool show)
{
    cGameProfile* profile = GetCurrentGameProfile();
    cLocationForm* location = GetPanelLocation();
    if (profile != nullptr && profile->m_diaryOpen)
        show = false;
    else if (m_mode == kModeMinigame)
        show = true;
    else if (location != nullptr && location->GetName() == kPanelKeptIn)
        show = true;
    if (show == IsPanelVisible()) {
        m_hideCountdown = kAutoHideTime;
        return;
    }
    float motionStart = 0.0f;
    float animationStart = 0.0f;
    // Hiding plays the same motion and animation backwards, so it begins at their ends; showing
    // begins at 0.
    if (!show) {
        motionStart = GetMotionLength(kShowPanel);
        animationStart = GetAnimationLength(kShowPanel);
    }
    if (IsMotionPlaying(kShowPanel)) {
        // A reversal goes on from where the panel is.
        motionStart = GetMotionTime(kShowPanel);
        animationStart = GetAnimationTime(kShowPanel);
    }
    SetPanelVisibleVariable(show);
    PlayMotion(kShowPanel);
    PlayAnimation(kShowPanel);
    SetNamedMotionRunning(kShowPanel, show);
    SetNamedAnimationRunning(kShowPanel, show);
    SetMotionTime(kShowPanel, motionStart);
    SetAnimationTime(kShowPanel, animationStart);
    m_hideCountdown = kAutoHideTime;
}

// ---- the profile ------------------------------------------------------------------------------

void cGamePanel::BindRecord()
{
    cGameProfile* profile = GetCurrentGameProfile();
    // Without a profile the binding stays pending, so a later call can still make it; once made,
    // further calls do nothing.
    if (!m_recordPending || profile == nullptr)
        return;
    m_recordPending = false;
    cGameObject* hidePanelParent = FindChild("hide_panel_parent");
    LocationFormProfile& record = profile->GetLocationProfile(kRecordName);
    record.SetLocation(this, hidePanelParent);
    // Follows SetLocation, so the record already knows its panel and root when it replays.
    record.Replay(hidePanelParent);
    m_journalRoot = hidePanelParent;
    // A flag of its own, because the root may be null when "hide_panel_parent" is missing. The
    // destructor needs both to tell whether the record is still bound to this panel.
    m_journalBound = true;
}

// Brings the panel in line with the current profile. The record comes first, so the mode, slide
// and items below are applied on top of what it replayed.
void cGamePanel::RestoreFromProfile()
{
    BindRecord();
    SetModeInstant(m_mode);
    // Started, set to the right end and stopped again at once: the panel stands in or out as
    // saved, with no slide to be seen.
    PlayMotion(kShowPanel);
    PlayAnimation(kShowPanel);
    if (IsPanelVisible()) {
        SetMotionTime(kShowPanel, GetMotionLength(kShowPanel));
        SetAnimationTime(kShowPanel, GetAnimationLength(kShowPanel));
    }
    StopNamedMotion(kShowPanel);
    StopNamedAnimation(kShowPanel);

    m_inventory->Clear();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr) {
        // The saved list is taken out and the profile's emptied before the loop. The items then go
        // back through AddItem into an empty strip, and the loop walks a list of its own that
        // adding can't change.
        const std::vector<InventoryEntry> saved = std::move(profile->m_inventory);
        profile->m_inventory.clear();
        for (const InventoryEntry& entry : saved) {
            cInventoryItemDesc desc;
            desc.m_name = entry.name;
            desc.m_count = entry.count;
            m_inventory->AddItem(desc);
        }
    }
    m_hint->EnableButton();
    if (profile != nullptr)
        if (GamePanelMascot* mascot = m_mascot.Get())
            mascot->LoadState(std::string(profile->GetLocationProfile(kRecordName).GetVariable(kHintStateVariable)));
}

void cGamePanel::SaveHintState()
{
    cGameProfile* profile = GetCurrentGameProfile();
    GamePanelMascot* mascot = m_mascot.Get();
    // Skips the save once the last panel is gone, and without a profile or a mascot, so the stored
    // state isn't overwritten with an empty one.
    if (!IsGamePanelAlive() || profile == nullptr || mascot == nullptr)
        return;
    std::string state;
    mascot->SaveState(state);
    profile->GetLocationProfile(kRecordName).GetVariable(kHintStateVariable) = state;
}

void cGamePanel::RewindMascotRecharge()
{
    if (GamePanelMascot* mascot = m_mascot.Get())
        mascot->RewindRecharge();
}

// ---- buttons and queries ----------------------------------------------------------------------

cPanelOptionsForm* cGamePanel::GetOptionsForm() const
{
    // The reference is kept as a plain form, so the options interface is recovered by a cast; null
    // without a form or with one of another kind.
    return dynamic_cast<cPanelOptionsForm*>(m_optionsForm.Get());
}

bool cGamePanel::IsModalOpen() const
{
    const cPanelOptionsForm* options = GetOptionsForm();
    return (options != nullptr && options->IsOpen()) || AnyMessageBoxVisible();
}

bool cGamePanel::IsOptionsMenuVisible() const
{
    const cPanelOptionsForm* options = GetOptionsForm();
    return options != nullptr && options->IsOpen();
}

bool cGamePanel::IsItemFlying() const
{
    return m_inventory->IsItemFlying();
}

bool cGamePanel::IsMouseOverPanel() const
{
    // The cast is there only because the tree walk takes a non-const object.
    return IsMouseOverObjectTree(const_cast<cGamePanel*>(this));
}

bool cGamePanel::IsPointerOverInventory() const
{
    return IsPointerOnShape(m_subPanels[kModeInventory].Get());
}

// Depth first, ending at the first hit. The object passed in is tested whatever its own state; the
// checks on alpha, visibility and "transparent" apply to children, and a child that fails them
// takes its whole subtree out.
bool IsMouseOverObjectTree(cGameObject* object)
{
    if (object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay()))
        return true;
    for (const auto& child : object->GetChildren()) {
        if (child->GetTransform().m_color[3] <= 0.0001f || !child->IsVisible() || !child->IsEnabled() ||
            GetPropertyValue(child->GetProperties(), "transparent") == "true")
            continue;
        if (IsMouseOverObjectTree(child.get()))
            return true;
    }
    return false;
}

bool AnyMessageBoxVisible()
{
    const cMessageBox* boxes[] = {GetOkBox(), GetYesNoBox(), GetEditBox()};
    // The three boxes are asked only when all of them exist; until then the answer is no.
    if (std::any_of(std::begin(boxes), std::end(boxes), [](const cMessageBox* box) { return box == nullptr; }))
        return false;
    return std::any_of(std::begin(boxes), std::end(boxes), [](const cMessageBox* box) { return box->IsVisible(); });
}

// Tests this one shape only, without children and without regard to visibility or alpha, unlike
// IsMouseOverObjectTree. Null counts as a miss.
bool IsPointerOnShape(cGameObject* object)
{
    return object != nullptr && object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay());
}

// Gives the game form's own location, not a close-up open inside it.
cLocationForm* GetPanelLocation()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetLocation() : nullptr;
}

bool IsGamePanelAlive()
{
    return g_livePanels.load() > 0;
}

cGamePanel* GetCurrentGamePanel()
{
    GameMainForm* game = GetGameMainForm();
    // Null without a game form, and also when its panel is of another class.
    return game != nullptr ? dynamic_cast<cGamePanel*>(game->GetGamePanel()) : nullptr;
}
