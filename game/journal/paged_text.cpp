/*
 * Shows the profile's entries two pages at a time and turns between them. Show and a button press
 * in OnInput both go through ShowSpread, which sets the buttons, holds back while the current
 * pages fade, has BuildSpread fill the empty page slots, then swaps old pages for new and moves
 * m_current. Entries are read afresh from the current profile, so ShowSpread can widen m_spreads
 * when the journal has grown. Hide frees built pages that are not fully shown, and their emptied
 * slots are built again when that spread is next shown.
 */
#include "game/journal/paged_text.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "game/core/game_profile.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/journal/journal_support.h"

namespace {

// How much nearer each entry's page lies than the one before it.
constexpr float kEntryDepthStep = 0.01f;

// Points into the current profile itself, so it is fetched again for each use and not kept; null
// means no profile.
const std::vector<std::string>* Entries()
{
    const cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? &profile->m_diaryEntries : nullptr;
}

bool IsFading(const cFadingForm* page)
{
    return page != nullptr && (page->GetState() == cGameForm::kAppear || page->GetState() == cGameForm::kDisappear);
}

}  // namespace

cPagedText::cPagedText(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    LoadSceneModel(this, name);
    m_next = FindDescendant("next");
    m_prev = FindDescendant("prev");
    m_pageLeft = FindDescendant("page_left");
    m_pageRight = FindDescendant("page_right");
    m_pageNumber = FindByPath("scroll/page");
}

cPagedText::~cPagedText() = default;

// Rounds up so that an odd last entry still gets a spread: 5 entries give (5 + 1) / 2 = 3, the
// third with a left page only.
int32_t cPagedText::GetSpreadCount()
{
    const std::vector<std::string>* entries = Entries();
    return entries != nullptr ? static_cast<int32_t>((entries->size() + 1) / 2) : 0;
}

void cPagedText::EnableButtons(int32_t index)
{
    const int32_t count = GetSpreadCount();
    if (cGameObject* prev = m_prev.Get())
        prev->SetEnabled(index > 0);
    if (cGameObject* next = m_next.Get())
        next->SetEnabled(index + 1 < count);
}

bool cPagedText::IsTurning() const
{
    // Before the first ShowSpread m_spreads is empty although m_current is 0.
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_spreads.size()))
        return false;
    const cSpread& spread = m_spreads[static_cast<size_t>(m_current)];
    return IsFading(spread.pages[0].Get()) || IsFading(spread.pages[1].Get());
}

void cPagedText::ShowSpread(int32_t index, bool animate)
{
    // Done before the range check so that an empty journal, where index 0 is already out of range,
    // gets both buttons turned off.
    EnableButtons(index);
    const int32_t count = GetSpreadCount();
    if (index < 0 || index >= count)
        return;
    if (static_cast<int32_t>(m_spreads.size()) < count)
        m_spreads.resize(static_cast<size_t>(count), cSpread{2, this, {}});
    if (IsTurning()) {
        // The turn under way goes on: the buttons stay those of the spread it shows.
        EnableButtons(m_current);
        return;
    }
    if (cGameObject* number = m_pageNumber.Get())
        SetPropertyValue(number->GetProperties(), "text", std::to_string(index + 1));
    cSpread& shown = m_spreads[static_cast<size_t>(index)];
    BuildSpread(shown, 2 * index);

    // Stays null when the current spread is shown again, as from Show, so its pages are not hidden
    // and shown in one go.
    cSpread* old = index != m_current && m_current >= 0 && m_current < count ? &m_spreads[static_cast<size_t>(m_current)]
                                                                             : nullptr;
    for (int i = 0; i < 2; ++i) {
        if (cFadingForm* page = old != nullptr ? old->pages[i].Get() : nullptr) {
            page->Hide();
            if (!animate)
                page->SelectState(kHidden);
        }
        if (cFadingForm* page = shown.pages[i].Get()) {
            page->Show();
            if (!animate)
                page->SelectState(kWorking);
        }
    }
    m_current = index;
}

void cPagedText::BuildSpread(cSpread& spread, int32_t firstEntry)
{
    const std::vector<std::string>* entries = Entries();
    if (entries == nullptr)
        return;
    for (int32_t i = 0; i < 2; ++i) {
        const size_t entry = static_cast<size_t>(firstEntry + i);
        if (spread.pages[i].Get() != nullptr || entry >= entries->size())
            continue;
        const std::string& scene = (*entries)[entry];
        auto* page = new cFadingForm("page", this);
        if (!LoadSceneModel(page, scene) && m_warned.insert(scene).second)
            ENGINE_LOG(LOG_WARNING, "Journal: the entry \"%s\" names no scene; its page stays empty", scene.c_str());
        cGameObject* place = (i == 0 ? m_pageLeft : m_pageRight).Get();
        // Both pages of a spread share one depth, since the step is multiplied by firstEntry:
        // spread 3 starts at entry 6 and lies 0.06 nearer than its placeholder.
        cMatrix local = place != nullptr ? place->GetTransform().m_localMatrix : cMatrix();
        // Later spreads lie in front of the earlier ones.
        local.m[14] -= static_cast<float>(firstEntry) * kEntryDepthStep;
        page->GetTransform().m_localMatrix = local;
        page->GetTransform().m_worldDirty = true;
        spread.pages[i] = page;
    }
}

void cPagedText::Show()
{
    ShowSpread(m_current, false);
    cFadingForm::Show();
}

void cPagedText::Hide()
{
    if (m_state != kAppear && m_state != kWorking)
        return;
    cFadingForm::Hide();
    for (cSpread& spread : m_spreads) {
        for (cObjectRef<cFadingForm>& slot : spread.pages) {
            cFadingForm* page = slot.Get();
            // A page caught in mid-fade is freed too, so IsTurning finds an empty slot and does
            // not block the next Show.
            if (page == nullptr || page->GetState() == kWorking)
                continue;
            page->ScheduleDelete();
            slot.Reset();
        }
    }
}

bool cPagedText::OnInput()
{
    cGameObject* prev = m_prev.Get();
    cGameObject* next = m_next.Get();
    int32_t step = 0;
    cGameObject* button = nullptr;
    if (IsShownAndHit(prev)) {
        step = -1;
        button = prev;
    } else if (IsShownAndHit(next)) {
        step = 1;
        button = next;
    }
    // A disabled button under the pointer gets neither the cursor nor a turn.
    if (button != nullptr && button->IsEnabled()) {
        RequestGameCursor("finger");
        if (IsPrimaryButtonPressed()) {
            ShowSpread(m_current + step, true);
            if (m_onTurn)
                m_onTurn();
        }
    }
    return cFadingForm::OnInput();
}
