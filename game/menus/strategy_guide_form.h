#pragma once
// The strategy guide, screen 4 (from the main menu, or over the game from the pause menu): an open
// book from the model "extracontent_strategy". Book page 1 lists up to 29 chapter links; every
// further book page p shows text page 2p - 3 on the left and 2p - 2 on the right, each a localised
// text with up to four thumbnails. Which pictures belong to which text page is read once from the
// XML resource "strategy_guide"; the pictures are the textures named by its "picprefix" and the
// picture id. A page turn cross-fades two page forms; at most the shown one and the one fading
// out are kept.
//
// Built on a screen loader thread; the rest on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/core/closable_form.h"

class cFadingForm;

// The guide's "picprefix" when the description gives none.
inline constexpr const char* kGuidePicturePrefix = "guide_picture_";

class StrategyGuideForm : public cClosableForm {
public:
    // Text pages read, book page 1 shown at once; scaled (1, 1, 0.01) at depth -1400.
    StrategyGuideForm(const std::string& name, cGameObject* parent);
    ~StrategyGuideForm() override;

    // The guide has no input of its own.
    bool OnInput() override { return false; }

    // Book page p: 1 always, p > 1 when its left text page exists; anything else is refused.
    // Unanimated, the old page is gone and the new one working at once.
    void ShowPage(int32_t page, bool animated);
    // The object "page<n>" under `pageForm`, filled when text page n exists; returned in every case.
    cGameObject* FillTextPage(int32_t textPage, cFadingForm* pageForm, const cVector3& position);
    // A contents link: disabled, then its "page" is turned to when it is a book page past 1.
    void OnChapterClick(cGameObject* button);

    int32_t GetCurrentPage() const { return m_currentPage; }
    const std::vector<std::vector<std::string>>& GetTextPages() const { return m_textPages; }
    const std::string& GetPicturePrefix() const { return m_picturePrefix; }
    cFadingForm* GetShownPage() const { return m_shownPage.Get(); }
    cFadingForm* GetPreviousPage() const { return m_previousPage.Get(); }

private:
    void ReadDescription();
    // Book page p's left text page exists (p = 1 always); in 64 bits, so no "page" overflows.
    bool IsBookPage(int64_t page) const;
    void OnNext(cGameObject*) { ShowPage(m_currentPage + 1, true); }
    void OnPrev(cGameObject*) { ShowPage(m_currentPage - 1, true); }
    void OnHome(cGameObject*) { ShowPage(1, true); }

    std::vector<std::vector<std::string>> m_textPages;
    int32_t m_currentPage = 0;
    cObjectRef<cFadingForm> m_previousPage;
    cObjectRef<cFadingForm> m_shownPage;
    std::string m_picturePrefix = kGuidePicturePrefix;
};

// A new guide named `name` with no parent, for the screen forms (the main menu's "strategy" and
// the pause menu's guide both open screen 4). Any thread.
cGameForm* MakeStrategyGuideForm(const std::string& name);
