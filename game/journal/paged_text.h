#pragma once
// The journal's book page: the profile's journal entries, each the name of a scene that becomes
// one page, two facing pages a spread (entries 2s and 2s + 1 on spread s) between the buttons
// "prev" and "next", the spread's number in "scroll/page". Pages are built when their spread is
// first shown, placed like "page_left" and "page_right" (each later spread slightly in front),
// and freed when the book page hides, but for those on display. The scene is the one named like
// the form. Main thread only, but for the construction.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/core/fading_form.h"

class cPagedText : public cFadingForm {
public:
    struct cSpread {
        int32_t pageCount = 2;
        cPagedText* owner = nullptr;
        // Null until built (or once freed).
        cObjectRef<cFadingForm> pages[2];
    };

    // Loads the scene of its name and finds its controls (each may be missing).
    cPagedText(const std::string& name, cGameObject* parent);
    ~cPagedText() override;

    // Buttons for `index` ("prev" off at the first, "next" at the last); then nothing for an
    // index outside the spreads, and nothing but the buttons for the current spread while a page
    // of it still fades. Otherwise the page number, the spread built, the current spread's pages
    // hidden when it is another, the new ones shown (without `animate` at once) and current.
    void ShowSpread(int32_t index, bool animate);
    // The pages of the spread not built yet whose entries exist (from `firstEntry`); an entry
    // naming no scene makes an empty page, with one warning per entry name.
    void BuildSpread(cSpread& spread, int32_t firstEntry);

    // The current spread at once, then the fade in.
    void Show() override;
    // While appearing or working: the fade out, then every built page not working is freed.
    void Hide() override;
    // "prev" (or else "next") under the pointer: the cursor "finger" when enabled, and a press
    // turns the page that way and tells the owner (the journal finishes its "bug_action").
    bool OnInput() override;

    // (entries + 1) / 2 of the current profile's entries; 0 without a profile.
    static int32_t GetSpreadCount();
    int32_t GetCurrentSpread() const { return m_current; }
    const std::vector<cSpread>& GetSpreads() const { return m_spreads; }
    cGameObject* GetNext() const { return m_next.Get(); }
    cGameObject* GetPrev() const { return m_prev.Get(); }
    // Called after each page turn by a press; empty for none.
    void SetTurnCallback(std::function<void()> onTurn) { m_onTurn = std::move(onTurn); }

private:
    // "prev" enabled but at the first spread, "next" but at the last.
    void EnableButtons(int32_t index);
    bool IsTurning() const;

    int32_t m_current = 0;
    std::vector<cSpread> m_spreads;
    cObjectRef<cGameObject> m_next;
    cObjectRef<cGameObject> m_prev;
    cObjectRef<cGameObject> m_pageLeft;
    cObjectRef<cGameObject> m_pageRight;
    cObjectRef<cGameObject> m_pageNumber;
    std::function<void()> m_onTurn;
    // Entries whose missing scene has been reported.
    std::set<std::string> m_warned;
};
