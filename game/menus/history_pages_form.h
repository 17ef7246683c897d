#pragma once
// The extras' paged history text: the scroll ("extracontent_history_scroll") with "next", "prev"
// and "scroll/page", over two page forms that swap on every turn, each with the text scene
// ("extracontent_history_text") whose "text1" and "text2" take the page's two phrases. A page
// exists while either phrase does; the first and the last are bounded that way.
//
// Built on any thread (the extras' loader); the rest on the main thread.

#include <cstdint>
#include <string>

#include "game/core/fading_form.h"

class HistoryPagesForm : public cFadingForm {
public:
    // The scroll, the two page forms "form", then page 1 unanimated.
    HistoryPagesForm(const std::string& name, cGameObject* parent);
    ~HistoryPagesForm() override;

    // The hide of a plain form: the pages stay as they are.
    void Hide() override;

    // Nothing when both phrases of the page are missing; otherwise the back page takes them and
    // comes in front of the other, which hides (unanimated: at once).
    void ShowPage(int32_t page, bool animated);

    int32_t GetPageNumber() const { return m_pageNumber; }
    cFadingForm* GetFrontPage() const { return m_front.Get(); }
    cFadingForm* GetBackPage() const { return m_back.Get(); }

private:
    void OnNext(cGameObject* sender);
    void OnPrev(cGameObject* sender);

    cObjectRef<cFadingForm> m_front;
    cObjectRef<cFadingForm> m_back;
    int32_t m_pageNumber = 0;
};
