#pragma once
// The full-size viewer of a gallery: one picture at a time with "next", "prev" and "close", the
// page number in "page", a 0.3 s cross-fade between pictures and, in the wallpaper gallery, "set",
// which makes the shown picture the desktop wallpaper. Only the shown picture holds its texture:
// the pages are made without binding theirs, the one about to show is preloaded, and a page just
// left is rebuilt from its scene node, which drops its texture.
//
// Built on any thread (the extras' loader); the rest on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/resource.h"
#include "game/core/fading_form.h"
#include "game/core/key_animator.h"

class PictureViewerForm : public cFadingForm {
public:
    // Hidden, no layout, no pages; "menu" loads a layout, "pictures" the pictures.
    PictureViewerForm(const std::string& name, cGameObject* parent);
    ~PictureViewerForm() override;

    // The cross-fade, the form, then the rebuild of the page left once the fade-out has ended.
    void Update(float dt) override;
    // Modal, the current page unanimated, then the appear fade.
    void Show() override;
    // No longer modal, then the disappear.
    void Hide() override;

    // Buttons and decoration from that scene, replacing an earlier layout; a missing scene leaves
    // none.
    void LoadLayout(const std::string& name);
    // The pages from that scene, invisible and sorted by name (byte-wise), made without binding
    // their textures; current 0, nothing pending. A missing scene leaves no pages.
    void LoadPictures(const std::string& name);
    // Ignored while a fade runs and for an index outside the pages. Animated: the cross-fade, the
    // page left rebuilt at its end; otherwise at once. The new page lies in front (z -11, the old
    // one -10); "page" reads index + 1.
    void ShowPage(int32_t index, bool animated);
    // The page of exactly that name; -1 when none.
    int32_t IndexOf(const std::string& name) const;
    // Stage 0 of page index's first material shows the texture, and no page is rebuilt from then
    // on; ignored for an index outside the pages or a page without a material.
    void SetPicture(int32_t index, const cResourceHandle& texture);
    void SetWallpaperButtonVisible(bool visible);
    // The texture named as the current page becomes the wallpaper; nothing without pages or
    // without such a texture.
    void SetAsWallpaper(cGameObject* sender);

    int32_t GetCurrent() const { return m_current; }
    int32_t GetPageCount() const { return static_cast<int32_t>(m_pages.size()); }
    // Null for an index outside the pages.
    cGameObject* GetPage(int32_t index) const;
    cGameObject* GetLayout() const { return m_layout.Get(); }
    bool IsFading() const { return m_fadeIn.playing || m_fadeOut.playing; }

private:
    void RebuildPage(int32_t index);
    // Below the current layout only: one replaced is still in the tree until its deletion.
    cGameObject* FindLayoutPart(const std::string& name) const;
    void OnNext(cGameObject* sender);
    void OnPrev(cGameObject* sender);
    void OnClose(cGameObject* sender);

    cObjectRef<cGameObject> m_layout;
    cObjectRef<cGameObject> m_picturesRoot;
    std::vector<cObjectRef<cGameObject>> m_pages;
    std::string m_picturesName;
    cResourceHandle m_picturesScene;
    cKeyAnimator m_fadeIn;
    cKeyAnimator m_fadeOut;
    int32_t m_current = 0;
    int32_t m_pending = -1;
    bool m_picturesChanged = false;
};
