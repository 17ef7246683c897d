/*
 * Runs the journal book as a modal form whose pages are children switched by a tab control. The
 * constructor finds the scene's controls, builds the pages and pairs each with its button. Show
 * and Hide mirror each other on the modal state, the game panel and the profile's open flag, while
 * OnInput turns presses on the edges into Hide. Tab changes, page turns and closing all pass
 * through FinishBugAction, so the occasional animation does not run on over a changed picture.
 */
#include "game/journal/diary_form.h"

#include <algorithm>

#include "engine/objects/control_support.h"
#include "engine/resources/resource.h"
#include "game/core/activatable_object.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/journal/help_manager.h"
#include "game/journal/journal_support.h"
#include "game/journal/level_map.h"
#include "game/journal/paged_text.h"
#include "game/journal/text_form.h"

namespace {

constexpr float kDiaryDepth = -1600.0f;
constexpr float kPageDepth = -500.0f;
constexpr const char* kBugAction = "bug_action";
// Each this many openings plays "bug_action".
constexpr int32_t kBugActionEvery = 3;

// Null without a game form as well as without a panel, so callers test the result.
cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

void PlaceAtPageDepth(cGameObject* page)
{
    // Element 14 is the z translation. The matrix is written directly, so the dirty flag has to be
    // set by hand for the world matrix to follow.
    page->GetTransform().m_localMatrix.m[14] = kPageDepth;
    page->GetTransform().m_worldDirty = true;
}

}  // namespace

cDiaryForm::cDiaryForm(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    LoadSceneModel(this, name);
    // The small z scale flattens the book: a page at local z -500 lands at -1600 - 500 * 0.01 =
    // -1605 in the parent's space.
    m_transform.m_localMatrix.MakeScaleTranslation({0.0f, 0.0f, kDiaryDepth}, {1.0f, 1.0f, 0.01f});
    m_transform.m_worldDirty = true;
    // Looked up before the pages come: they bring names of their own ("journal" among them).
    m_left = FindDescendant("left");
    m_up = FindDescendant("up");
    m_right = FindDescendant("right");
    m_down = FindDescendant("down");
    m_close = FindDescendant("close");
    // These names, the pages array below and eTab share one order, since button i is paired with
    // page i and SelectTab takes the same index. Reorder them together.
    const char* const buttonNames[] = {"journal", "map", "goal"};
    for (int i = 0; i < 3; ++i)
        m_tabButtons[i] = FindDescendant(buttonNames[i]);
    m_mapButton = m_tabButtons[kTabMap];

    m_tabs = new ActivatableObject("tab_control", this);
    m_journal = new cPagedText("journal", this);
    m_map = new cLevelMap("locations_map", this);
    m_goals = new cTextForm("goals", this);
    cFadingForm* const pages[] = {m_journal, m_map, m_goals};
    for (int i = 0; i < 3; ++i) {
        PlaceAtPageDepth(pages[i]);
        m_tabs->AddTab(m_tabButtons[i].Get(), pages[i]);
    }
    // Turning a page inside the journal changes no tab, so it needs this hook besides the tab
    // callback below.
    m_journal->SetTurnCallback([this] { FinishBugAction(); });
    if (cGameObject* map = m_mapButton.Get())
        map->SetEnabled(false);
    m_tabs->SetChangeCallback(MakeCallback(this, &cDiaryForm::OnTabChanged));
    m_tabs->SetSwitchSound("paper");
    SetDrawThroughTarget(true);
    m_help = new cHelpManager(this);
}

cDiaryForm::~cDiaryForm() = default;

cGameObject* cDiaryForm::GetLevelMap()
{
    return m_map;
}

void cDiaryForm::Show()
{
    // A repeated call would otherwise advance the opening count and move the journal back to the
    // last spread.
    if (IsOpen())
        return;
    SetModal(true);
    cFadingForm::Show();

    cGameProfile* profile = GetCurrentGameProfile();
    int32_t spread = 0;
    if (profile != nullptr) {
        std::string& opened = profile->GetVariable("global.diary_was_opened");
        // Spread indexes start at 0: with five spreads a later opening begins at 4, and with none
        // the resulting -1 is raised to 0. The variable is held by reference, so the assignment is
        // stored in the profile.
        if (opened != "true")
            opened = "true";
        else
            spread = std::max(0, cPagedText::GetSpreadCount() - 1);
    }
    m_journal->ShowSpread(spread, false);
    m_tabs->SelectTab(kTabJournal, false);

    if (cInGamePanel* panel = Panel())
        panel->ShowDiaryAndHouse(false);
    if (profile != nullptr)
        profile->m_diaryOpen = true;
    if (cInGamePanel* panel = Panel())
        panel->ShowPanel(false);

    // The form reads this variable only while opening, so a change made with the book open reaches
    // the tab at the next Show. Without a profile the tab stays disabled.
    const bool mapEnabled = profile != nullptr && profile->FindVariable("global.map_enabled") == "true";
    if (cGameObject* map = m_mapButton.Get()) {
        map->SetEnabled(mapEnabled);
        if (mapEnabled) {
            m_help->SetVisible(true);
            m_help->SetEnabled(true);
            // Requested on each opening with the map enabled; ShowHelp itself drops the request
            // once "14" has been dismissed or tutorials are off. With a null anchor the help is
            // not moved to any object, and the map button is the target that pulses.
            m_help->ShowHelp("dr", "14", nullptr, map, false);
        }
    }

    PlaySoundNamed("paper");
    // The count goes up before the test, so openings 3, 6 and 9 play it. It is static, so it
    // carries on across profiles.
    if (++s_openings % kBugActionEvery == 0)
        PlayObjectAnimation(this, kBugAction);

    const bool bonusChapter = profile != nullptr && profile->IsCeMode();
    // Set both ways on each opening, so buttons hidden under one profile come back under another.
    for (const cObjectRef<cGameObject>& button : m_tabButtons)
        if (cGameObject* object = button.Get())
            object->SetVisible(!bonusChapter);
}

void cDiaryForm::Hide()
{
    // Once is enough: a journal already closing plays no second "paper".
    if (m_state != kAppear && m_state != kWorking)
        return;
    SetModal(false);
    cFadingForm::Hide();
    m_journal->Hide();
    m_map->Hide();
    cGameProfile* profile = GetCurrentGameProfile();
    if (cInGamePanel* panel = Panel())
        panel->ShowDiaryAndHouse(true);
    if (profile != nullptr)
        profile->m_diaryOpen = false;
    if (cInGamePanel* panel = Panel())
        panel->ShowPanel(false);
    PlaySoundNamed("paper");
    if (profile != nullptr)
        profile->GetVariable("dollhouse.__diary_was_visible") = "0";
    FinishBugAction();
}

void cDiaryForm::FinishBugAction()
{
    // The jump to the end comes before the stop, so an interrupted clip is left at its last pose
    // and not midway.
    SetMotionTime(kBugAction, GetMotionLength(kBugAction));
    SetAnimationTime(kBugAction, GetAnimationLength(kBugAction));
    StopNamedMotion(kBugAction);
    StopNamedAnimation(kBugAction);
}

void cDiaryForm::OnTabChanged(int32_t)
{
    FinishBugAction();
}

bool cDiaryForm::OnInput()
{
    // Leaving here also skips the cursor request, so the panel's own choice of cursor is not
    // overridden.
    cInGamePanel* panel = Panel();
    if (panel != nullptr && panel->IsMouseOverPanel())
        return false;

    struct cEdge {
        cGameObject* object;
        const char* cursor;
    };
    // The loop below does not stop at the first match, so the last one wins: where "close"
    // overlaps an edge, "close" decides the cursor and the sound.
    const cEdge edges[] = {{m_left.Get(), "ul"}, {m_right.Get(), "ur"}, {m_up.Get(), "up"}, {m_down.Get(), "down"},
                           {m_close.Get(), "finger"}};
    const cEdge* hit = nullptr;
    for (const cEdge& edge : edges)
        if (IsShownAndHit(edge.object))
            hit = &edge;

    const bool pressed = IsPrimaryButtonPressed();
    if (hit != nullptr) {
        RequestGameCursor(hit->cursor);
        if (pressed) {
            if (hit->object == m_close.Get())
                PlaySoundNamed("button");
            Hide();
        }
    } else {
        bool overTab = false;
        // This only chooses the cursor; switching pages is the tab control's work.
        for (const cObjectRef<cGameObject>& button : m_tabButtons)
            overTab = overTab || IsShownAndHit(button.Get());
        RequestGameCursor(overTab ? "finger" : "cursor");
    }

    cGameObject* map = m_mapButton.Get();
    // The visibility test matters in the bonus chapter, where Show hides the tab buttons: a press
    // at the hidden map tab must not make the heroine speak.
    if (pressed && map != nullptr && map->IsVisibleInTree() && !map->IsEnabled() && IsObjectHit(map)) {
        if (GameMainForm* game = GetGameMainForm()) {
            if (cInGameDialog* dialog = game->GetDialogManager())
                dialog->SetAskPhrase("special", "heroine", "no_map");
            game->SayHeroine("special", "no_map");
            game->ClearCursorTooltip();
        }
    }
    return cFadingForm::OnInput();
}
