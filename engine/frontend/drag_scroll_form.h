#pragma once
// Windows whose content is a row of pages swiped sideways: cDragScrollForm moves one content
// object with the pointer while the primary button is held and then glides it to a page (the
// nearest for a slow release, the neighbour for a flick, back for a short or blocked drag); the
// arrow keys step a page. cPagedListForm carries the name-list editor on top; cModalPagedListForm
// is modal while shown and builds the pages, cloning the window's layout behind a clip rectangle
// when the list holds more names than the window has name buttons.
//
// Main thread, except construction and page building, which a loader may run (page building
// holds the scene lock while it moves objects).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/frontend/name_list_editor.h"
#include "engine/objects/game_form.h"

struct cSceneNode;

class cDragScrollForm : public cGameForm {
public:
    enum eGlideMode : int32_t { kGlideToPage = 0, kGlideBack = 1 };

    struct cSample {
        cVector3 movement;  // weighted, since the position last applied
        double time = 0.0;  // application clock
    };

    static constexpr size_t kMaxSamples = 30;

    cDragScrollForm(const std::string& name, cGameObject* parent);

    // Drags, releases and the arrow keys; the result is the base's.
    bool OnInput() override;
    // The base's update, then the running glide.
    void Update(float dt) override;
    // cGameForm::Show, then the indicators.
    void Show() override;
    // Each indicator visible exactly when its index is the current page.
    virtual void UpdatePageIndicators();
    // After the current page changed. Empty here.
    virtual void OnPageChanged();

    // Refused for the current page, while dragging or gliding, and for an index outside the
    // pages. `time` > 0 glides linearly over that many seconds; otherwise the content jumps.
    bool GoToPage(int32_t index, float time);
    void SetCurrentPage(int32_t index);

    // The clock the samples are stamped with; the application's by default.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

    int32_t GetCurrentPage() const { return m_currentPage; }
    bool IsDragging() const { return m_dragging; }
    bool IsGliding() const { return m_snapping; }
    int32_t GetGlideMode() const { return m_glideMode; }
    float GetGlideDuration() const { return m_glideDuration; }
    const cVector3& GetGlideTarget() const { return m_glideTo; }
    const std::deque<cSample>& GetSamples() const { return m_samples; }
    cGameObject* GetContent() const { return m_content; }
    // The object dragging and gliding move; not owned. None: nothing scrolls.
    void SetContent(cGameObject* content) { m_content = content; }

    // In the order of the design's record.
    std::vector<cGameObject*> m_pages;
    std::vector<cGameObject*> m_pageIndicators;

protected:
    void RecordSample();
    void ApplyDrag();
    void Release();
    cVector3 ContentTranslation() const;
    void SetContentTranslation(const cVector3& at);
    static cVector3 PageTranslation(const cGameObject* page);
    cVector3 Weighted(const cVector3& v) const { return {v.x * m_weights.x, v.y * m_weights.y, v.z * m_weights.z}; }

    std::deque<cSample> m_samples;
    cGameObject* m_content = nullptr;  // not owned
    bool m_snapping = false;
    bool m_dragging = false;
    bool m_grabbedDuringGlide = false;
    bool m_dragStarted = false;
    float m_snapTime = 0.3f;
    float m_remaining = 0.0f;
    float m_glideDuration = 0.0f;
    float m_dragThreshold = 20.0f;
    int32_t m_glideMode = kGlideToPage;
    cVector3 m_releaseMovement;
    cVector3 m_pointer;
    cVector3 m_weights{1.0f, 0.0f, 0.0f};
    int32_t m_currentPage = 0;
    cVector3 m_dragStart;
    cVector3 m_lastApplied;
    cVector3 m_glideFrom;
    cVector3 m_glideTo;
    cVector3 m_grabOffset;
    std::function<double()> m_clock;
};

class cPagedListForm : public cDragScrollForm, public cNameListOwner {
public:
    cPagedListForm(const std::string& name, cGameObject* parent);

    cNameListEditor& GetEditor() { return m_nameEditor; }
    void Setup(cGameObject* window, const std::vector<std::wstring>& names, const std::wstring& selected,
               bool createAllowed)
    {
        m_nameEditor.Setup(window, names, selected, createAllowed);
    }
    void SetNames(const std::vector<std::wstring>& names, const std::wstring& selected)
    {
        m_nameEditor.SetNames(names, selected);
    }

protected:
    cNameListEditor m_nameEditor{*this};
};

class cModalPagedListForm : public cPagedListForm {
public:
    cModalPagedListForm(const std::string& name, cGameObject* parent);

    // cDragScrollForm::Show, then on top of the modal stack.
    void Show() override;
    // cGameForm::Hide, then off the modal stack.
    void Hide() override;
    // BuildPages.
    void CollectButtons(int32_t count) override;

    // The window's name buttons; with a template, more names than buttons and no pages yet, the
    // pages: "pages_clip" (the window's bounds) queued under the window, "pages_parent" in it
    // as the scrolled content, and "page_0", "page_1", ... side by side, one window width apart.
    // A window without name buttons or without bounds gets no pages and an error line.
    void BuildPages(int32_t count);

    // Set by the owner before the setup; its scene must stay loaded while the setup runs.
    const cSceneNode* m_templateNode = nullptr;
    cGameObject* GetPagesParent() const { return m_pagesParent; }
    const std::vector<cGameObject*>& GetBuiltPages() const { return m_builtPages; }
    int32_t GetButtonsPerPage() const { return m_buttonsPerPage; }

private:
    void AddPage();

    cGameObject* m_pagesParent = nullptr;
    std::vector<cGameObject*> m_builtPages;
    int32_t m_buttonsPerPage = 0;
    cBoundingBox m_layoutBounds;
};
