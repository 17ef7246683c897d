/*
 * Scrolls a content object by pointer drag or arrow keys, settles it on a page, and builds such
 * pages for lists too long for one window. OnInput turns a press into a drag once the pointer has
 * moved far enough, ApplyDrag moves the content, and Release picks a page and sets up a glide that
 * Update carries out. m_dragging and m_snapping keep the two phases apart: a press during a glide
 * stops it and remembers the distance left. BuildPages supplies m_pages and m_content; without
 * content, input and updates go straight to the base classes.
 */
#include "engine/frontend/drag_scroll_form.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "engine/objects/control_support.h"
#include "engine/objects/object_manager.h"

namespace {

constexpr uint32_t kKeyRight = 205;
constexpr uint32_t kKeyLeft = 203;
// The release speed is measured over the last 0.2 s of samples.
constexpr double kReleaseWindow = 0.2;
// A glide back never runs slower than this share of real time.
constexpr float kSlowestGlide = 0.05f;

cVector3 PointerPosition()
{
    return GetObjectManager()->m_pointerOrigin;
}

} // namespace

// ---- drag scroll --------------------------------------------------------------------------------

cDragScrollForm::cDragScrollForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
    , m_clock([] { return GetApplication()->GetTime(); })
{
}

// Elements 12 to 14 of the local matrix hold the position relative to the parent. The const_cast
// only gets at the transform; nothing is changed through it.
cVector3 cDragScrollForm::PageTranslation(const cGameObject* page)
{
    const cMatrix& local = const_cast<cGameObject*>(page)->GetTransform().m_localMatrix;
    return {local.m[12], local.m[13], local.m[14]};
}

cVector3 cDragScrollForm::ContentTranslation() const
{
    return PageTranslation(m_content);
}

void cDragScrollForm::SetContentTranslation(const cVector3& at)
{
    cTransformNode& transform = m_content->GetTransform();
    transform.m_localMatrix.m[12] = at.x;
    transform.m_localMatrix.m[13] = at.y;
    transform.m_localMatrix.m[14] = at.z;
    transform.m_worldDirty = true;
}

// Measures from m_lastApplied, so it must run before ApplyDrag, which moves that point up to the
// pointer and would leave a movement of zero.
void cDragScrollForm::RecordSample()
{
    m_samples.push_back({Weighted(PointerPosition() - m_lastApplied), m_clock()});
    while (m_samples.size() > kMaxSamples)
        m_samples.pop_front();
}

void cDragScrollForm::ApplyDrag()
{
    if (!m_dragging || !m_dragStarted)
        return;
    // Adds only the movement not yet applied, so a second call with the same pointer changes
    // nothing.
    SetContentTranslation(ContentTranslation() + Weighted(m_pointer - m_lastApplied));
    m_lastApplied = m_pointer;
}

bool cDragScrollForm::OnInput()
{
    if (m_content == nullptr)
        return cGameObject::OnInput();

    if (!m_dragging && IsPrimaryButtonPressed()) {
        m_samples.clear();
        m_grabOffset = {};
        if (m_snapping) {
            // Caught mid-glide: the distance still to go is kept for the release.
            m_snapping = false;
            // With the content at 40 on its way to 100 this keeps 60. Dragged on by 10 and
            // released on the same page, disp is 10 - 60 = -50, and the glide again ends at 50 +
            // 50 = 100.
            m_grabOffset = Weighted(m_glideTo - ContentTranslation());
            m_grabbedDuringGlide = true;
        }
        m_pointer = m_dragStart = m_lastApplied = PointerPosition();
        m_dragging = true;
        m_dragStarted = false;
        m_releaseMovement = {};
    }

    if (!m_snapping) {
        if (m_dragging) {
            const cVector3 p = PointerPosition();
            if (!m_dragStarted) {
                const float dx = m_weights.x * (p.x - m_dragStart.x);
                const float dy = m_weights.y * (p.y - m_dragStart.y);
                // The second condition matters for a threshold of zero, where a press without
                // movement would otherwise start a drag.
                if (dx * dx + dy * dy >= m_dragThreshold * m_dragThreshold &&
                    (p.x != m_dragStart.x || p.y != m_dragStart.y)) {
                    m_dragStarted = true;
                    // Recorded before the points are reset, so the way to the threshold counts
                    // towards the release speed. The reset then keeps the content from jumping:
                    // with a threshold of 10, a pointer at 12 starts the drag, and at 15 the
                    // content has moved 3.
                    RecordSample();
                    m_pointer = m_dragStart = m_lastApplied = p;
                }
            }
            if (IsPrimaryButtonDown()) {
                if (m_dragStarted)
                    m_pointer = p;
                RecordSample();
                ApplyDrag();
            }
            if (IsPrimaryButtonReleased()) {
                // A plain click changes nothing, but a glide that was caught must be sent on its
                // way even if the pointer never moved.
                if (m_grabbedDuringGlide || m_dragStarted)
                    Release();
                m_dragging = false;
                m_grabbedDuringGlide = false;
            }
        } else {
            if (IsKeyCodePressed(kKeyRight))
                GoToPage(m_currentPage + 1, m_snapTime);
            if (IsKeyCodePressed(kKeyLeft))
                GoToPage(m_currentPage - 1, m_snapTime);
        }
    }
    return cGameObject::OnInput();
}

void cDragScrollForm::Release()
{
    // Also makes sure there is a newest sample to read below.
    RecordSample();
    m_releaseMovement = {};
    const double newest = m_samples.back().time;
    // Walks back from the newest sample: with samples at 1.00, 1.15 and 1.30 s, the last two count
    // and the first is too old.
    for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
        if (newest - it->time > kReleaseWindow)
            break;
        m_releaseMovement += it->movement;
    }
    const float half = m_dragThreshold * 0.5f;
    const bool slow = m_releaseMovement.LengthSquared() < half * half;

    const cVector3 disp = Weighted(m_pointer - m_dragStart) - m_grabOffset;
    if (disp.LengthSquared() < 0.0001f || m_pages.empty())
        return;
    const int32_t last = static_cast<int32_t>(m_pages.size()) - 1;
    const int32_t current = std::clamp(m_currentPage, 0, last);

    // Picks the page nearest to where the drag points. With pages at 0, 100 and 200, page 0
    // current and disp -60, the aim is 60 and the page at 100 wins. A tie goes to the lower index.
    const cVector3 aim = PageTranslation(m_pages[current]) - disp;
    int32_t target = 0;
    float best = 0.0f;
    for (int32_t i = 0; i <= last; ++i) {
        const float distance = (PageTranslation(m_pages[i]) - aim).LengthSquared();
        if (i == 0 || distance < best) {
            best = distance;
            target = i;
        }
    }
    if (!slow) {
        // With the default weights a flick to the right goes back a page, any other forward.
        const int32_t dir = m_weights.y * m_releaseMovement.y - m_weights.x * m_releaseMovement.x < 0.0f ? -1 : 1;
        // A flick overrides the nearest page and moves one page at most. Flicked outward at either
        // end, the target stays the current page and the content glides back.
        target = std::clamp(current + dir, 0, last);
    }

    const cVector3 content = ContentTranslation();
    if (target == current) {
        m_glideMode = kGlideBack;
        m_glideTo = content - disp;
        m_glideDuration = m_snapTime * 0.5f;
    } else {
        m_glideMode = kGlideToPage;
        const cVector3 delta = Weighted(PageTranslation(m_pages[current]) - PageTranslation(m_pages[target]));
        m_glideTo = content + delta - disp;
        // The page counts as current from the release on, while the indicators wait until the
        // glide arrives.
        SetCurrentPage(target);
        const float length = delta.Length();
        if (length == 0.0f) {
            // Two pages at one place: there is no distance to share the time by.
            SetContentTranslation(m_glideTo);
            UpdatePageIndicators();
            return;
        }
        // Only the share of the way still to go takes time: 60 of 100 dragged leaves 0.4 of
        // m_snapTime. The absolute value covers a drag longer than the page distance.
        m_glideDuration = std::fabs((length - disp.Length()) * m_snapTime / length);
    }
    m_glideFrom = content;
    m_remaining = m_glideDuration;
    m_snapping = true;
}

void cDragScrollForm::Update(float dt)
{
    cGameForm::Update(dt);
    if (m_content == nullptr || !m_snapping)
        return;
    float step = dt;
    // The step shrinks with the time left, so a glide back slows towards its end. Without the
    // lower limit it would creep ever closer and not arrive.
    if (m_glideMode == kGlideBack)
        step = dt * std::max(m_glideDuration > 0.0f ? m_remaining / m_glideDuration : 0.0f, kSlowestGlide);
    m_remaining -= step;
    if (m_remaining > 0.0f) {
        const float t = 1.0f - m_remaining / m_glideDuration;
        SetContentTranslation(m_glideFrom + (m_glideTo - m_glideFrom) * t);
        return;
    }
    // Sets the exact end point, so no rounding error is carried into the next glide.
    SetContentTranslation(m_glideTo);
    m_snapping = false;
    UpdatePageIndicators();
}

void cDragScrollForm::Show()
{
    cGameForm::Show();
    UpdatePageIndicators();
}

void cDragScrollForm::UpdatePageIndicators()
{
    for (size_t i = 0; i < m_pageIndicators.size(); ++i)
        if (m_pageIndicators[i] != nullptr)
            m_pageIndicators[i]->SetVisible(static_cast<int32_t>(i) == m_currentPage);
}

// Does nothing here. SetCurrentPage calls it after the new index is stored, and only when the
// index really changed.
void cDragScrollForm::OnPageChanged() {}

// Refuses the current page, an index out of range and any call during a drag or glide, so OnInput
// can pass the neighbouring index unchecked. A time of zero or less moves the content at once.
bool cDragScrollForm::GoToPage(int32_t index, float time)
{
    if (index == m_currentPage || m_dragging || m_snapping || index < 0 ||
        index >= static_cast<int32_t>(m_pages.size()) || m_content == nullptr)
        return false;
    cGameObject* current = m_currentPage >= 0 && m_currentPage < static_cast<int32_t>(m_pages.size())
                               ? m_pages[m_currentPage]
                               : nullptr;
    if (m_pages[index] == nullptr || current == nullptr)
        return false;
    const cVector3 delta = Weighted(PageTranslation(current) - PageTranslation(m_pages[index]));
    const cVector3 content = ContentTranslation();
    if (time > 0.0f) {
        m_glideMode = kGlideToPage;
        m_glideFrom = content;
        m_glideTo = content + delta;
        m_glideDuration = m_remaining = time;
        m_snapping = true;
    } else {
        SetContentTranslation(content + delta);
    }
    SetCurrentPage(index);
    return true;
}

void cDragScrollForm::SetCurrentPage(int32_t index)
{
    if (index == m_currentPage)
        return;
    m_currentPage = index;
    OnPageChanged();
}

// ---- paged lists --------------------------------------------------------------------------------

cPagedListForm::cPagedListForm(const std::string& name, cGameObject* parent)
    : cDragScrollForm(name, parent)
{
}

cModalPagedListForm::cModalPagedListForm(const std::string& name, cGameObject* parent)
    : cPagedListForm(name, parent)
{
}

void cModalPagedListForm::Show()
{
    cDragScrollForm::Show();
    SetModal(true);
}

void cModalPagedListForm::Hide()
{
    cGameForm::Hide();
    SetModal(false);
}

void cModalPagedListForm::CollectButtons(int32_t count)
{
    BuildPages(count);
}

void cModalPagedListForm::BuildPages(int32_t count)
{
    m_nameEditor.CollectNameButtons();
    m_buttonsPerPage = static_cast<int32_t>(m_nameEditor.GetButtons().size());
    cGameObject* window = m_nameEditor.GetWindow();
    // Pages are built once, and only when the names do not fit on the window's own buttons.
    if (m_templateNode == nullptr || m_buttonsPerPage >= count || m_pagesParent != nullptr || window == nullptr)
        return;
    // With no buttons per page, the loop below would subtract zero for ever.
    if (m_buttonsPerPage == 0) {
        ENGINE_LOG(LOG_ERROR, "cModalPagedListForm : \"%s\" has no name buttons to page", window->GetName().c_str());
        return;
    }
    const cBoundingBox& bounds = window->GetTransform().m_localBounds;
    const float width = bounds.m_max.x - bounds.m_min.x;
    // Written as a negated test so that NaN bounds fail it too, as does an empty box.
    if (!(bounds.m_min.x <= bounds.m_max.x && bounds.m_min.y <= bounds.m_max.y) || !std::isfinite(width)) {
        ENGINE_LOG(LOG_ERROR, "cModalPagedListForm : \"%s\" has no bounds to lay pages out by",
                   window->GetName().c_str());
        return;
    }
    m_layoutBounds = bounds;

    cObjectManager* manager = GetObjectManager();
    cGameObject* clip = manager->CreateByTypeIndex(manager->FindTypeIndex("clip_rect"), "pages_clip", nullptr);
    // Without a registered "clip_rect" type a plain object takes its place, so the pages still
    // have a parent.
    if (clip == nullptr)
        clip = new cGameObject("pages_clip", nullptr);
    clip->GetTransform().m_localBounds = m_layoutBounds;
    clip->GetTransform().m_boundsDirty = true;
    clip->GetTransform().m_worldDirty = true;
    m_pagesParent = new cGameObject("pages_parent", clip);

    // Ten names with four buttons per page leave 10, 6, then 2, which makes three pages; eight
    // names make exactly two.
    int32_t remaining = count;
    AddPage();
    while (m_buttonsPerPage < remaining) {
        remaining -= m_buttonsPerPage;
        AddPage();
    }
    m_pages = m_builtPages;
    m_content = m_pagesParent;
    manager->AttachLater(clip, window, tEventHandler());
}

void cModalPagedListForm::AddPage()
{
    std::lock_guard<std::recursive_mutex> lock(GetObjectManager()->GetSceneLock());
    const int32_t n = static_cast<int32_t>(m_builtPages.size());
    auto* page = new cGameObject("page_" + std::to_string(n), m_pagesParent);
    cTransformNode& transform = page->GetTransform();
    // Pages stand side by side, one window width apart: at a width of 300, page 2 sits at x = 600.
    transform.m_localMatrix.m[12] = static_cast<float>(n) * (m_layoutBounds.m_max.x - m_layoutBounds.m_min.x);
    transform.m_worldDirty = true;

    cGameObject* source = m_nameEditor.GetWindow();
    std::vector<cGameObject*> nameButtons;
    // The first page takes over the window's own children; each later page takes them from a fresh
    // copy of the template.
    if (n > 0) {
        source = CreateObjectFromNode(m_templateNode, nullptr);
        if (source == nullptr) {
            // An empty page is still listed, so the page numbers and positions of those after it
            // stay right.
            m_builtPages.push_back(page);
            return;
        }
        source->CollectNumberedChildren(nameButtons, "user_text_", 0);
        for (cGameObject* button : nameButtons)
            m_nameEditor.Buttons().push_back(button);
    } else {
        nameButtons = m_nameEditor.GetButtons();
    }
    // The window's own action buttons stay where they are; name buttons move with their page
    // whatever their type, or a later page's would die with its source while still listed.
    std::vector<cGameObject*> moving;
    // Gathered first and moved afterwards, because SetParent changes the list of children this
    // loop walks.
    for (const auto& child : source->GetChildren()) {
        const bool nameButton = std::find(nameButtons.begin(), nameButtons.end(), child.get()) != nameButtons.end();
        if ((nameButton || std::string(child->GetType()) != "button") && child->GetName() != "pages_clip")
            moving.push_back(child.get());
    }
    for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
        (*it)->SetParent(page, false);
        (*it)->ApplyMotion(true);
    }
    // The copy goes with whatever was not moved out of it. On the first page the source is the
    // window itself, which must stay.
    if (n > 0)
        delete source;
    m_builtPages.push_back(page);
}
