#pragma once
// The journal: the book the player opens over the game, from the scene "diary" (its name), with
// three tabbed pages: the journal's pictures ("journal", cPagedText), the locations map
// ("locations_map", cLevelMap; its tab "map" works once "global.map_enabled" is "true") and the
// goals ("goals", cTextForm), the tab buttons "journal", "map" and "goal", the edges "left",
// "right", "up", "down" and the "close" control, any of which closes it. It owns a help manager
// that points at the map tab once the map is there. While open it is modal, the panel stays out
// and the profile's journal-open flag is set. Every third opening plays "bug_action".
//
// The game form builds it on the game screen's loader thread as its child; Show, Hide and the
// passes are the main thread's.

#include <cstdint>
#include <string>

#include "game/core/fading_form.h"
#include "game/core/neighbour_seams.h"

class ActivatableObject;
class cHelpManager;
class cLevelMap;
class cPagedText;
class cTextForm;

class cDiaryForm : public cFadingForm, public cInGameDiary {
public:
    // Tab indexes.
    enum eTab : int32_t { kTabJournal = 0, kTabMap = 1, kTabGoals = 2 };

    // The scene, scale (1, 1, 0.01) at z -1600, the tab control with the three pages (each at
    // z -500 inside the journal), the map tab disabled, the whole-picture fade, the help manager.
    // Each control may be missing from the scene; a page whose button is missing has no tab.
    cDiaryForm(const std::string& name, cGameObject* parent);
    ~cDiaryForm() override;

    // ---- cInGameDiary ---------------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    bool IsShowRequested() const override { return m_showRequested; }
    void SetShowRequested(bool requested) override { m_showRequested = requested; }
    cGameObject* GetLevelMap() override;

    // ---- The form -------------------------------------------------------------------------------
    // Nothing while open. Otherwise modal and fading in, at spread 0 on the first opening of a
    // game and at the last spread after it, on the journal tab; the panel's journal and house
    // buttons hidden and the panel out; the map tab enabled by "global.map_enabled" (then the help
    // points at it, once per profile); "paper"; every third opening "bug_action"; the tab buttons
    // hidden in the bonus chapter.
    void Show() override;
    // The reverse: not modal, fading out, the journal and map pages hidden, the panel's buttons
    // back, "paper", "dollhouse.__diary_was_visible" "0", "bug_action" finished.
    void Hide() override;
    // Nothing over the panel. A press on an edge or "close" closes the journal ("close" with the
    // "button" sound); the cursor names the edge under the pointer, "finger" over a tab button,
    // "cursor" elsewhere. A press on the map tab while it is shown but disabled makes the heroine
    // say "no_map".
    bool OnInput() override;

    // "bug_action" at its end and stopped (motion and animation); on every tab change, page turn
    // and close.
    void FinishBugAction();

    // Openings counted since the process started.
    static int32_t GetOpeningCount() { return s_openings; }

    ActivatableObject* GetTabControl() const { return m_tabs; }
    cPagedText* GetJournalPage() const { return m_journal; }
    cLevelMap* GetMapPage() const { return m_map; }
    cTextForm* GetGoalsPage() const { return m_goals; }
    cHelpManager* GetHelp() const { return m_help; }
    cGameObject* GetMapButton() const { return m_mapButton.Get(); }

private:
    void OnTabChanged(int32_t index);

    cObjectRef<cGameObject> m_left;
    cObjectRef<cGameObject> m_up;
    cObjectRef<cGameObject> m_right;
    cObjectRef<cGameObject> m_down;
    cObjectRef<cGameObject> m_close;
    ActivatableObject* m_tabs = nullptr;  // children, all of them
    cPagedText* m_journal = nullptr;
    cLevelMap* m_map = nullptr;
    cTextForm* m_goals = nullptr;
    cObjectRef<cGameObject> m_tabButtons[3];
    cObjectRef<cGameObject> m_mapButton;
    cHelpManager* m_help = nullptr;
    bool m_showRequested = false;

    static inline int32_t s_openings = 0;  // main thread
};
