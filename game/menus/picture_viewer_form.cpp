/*
 * Shows a set of pictures one page at a time, with a cross-fade between pages. A layout scene
 * supplies the buttons and the page number, a second scene supplies the pages, and either can be
 * loaded without the other. ShowPage makes every page change; Update then moves the two fades
 * along and, once the old page is gone, replaces it with a fresh copy from the scene. Only pages
 * that SetPicture has not altered may be replaced, and one altered page stops this for the whole
 * set.
 */
#include "game/menus/picture_viewer_form.h"

#include <algorithm>

#include "engine/core/property_set.h"
#include "engine/frontend/wallpaper_manager.h"
#include "engine/objects/object_manager.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/scene_resource.h"

namespace {

constexpr float kCrossFade = 0.3f;
constexpr float kLeftDepth = -10.0f;
constexpr float kShownDepth = -11.0f;

void SetAlpha(cGameObject* object, float alpha)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetColor(1.0f, 1.0f, 1.0f, alpha);
}

void SetDepth(cGameObject* object, float z)
{
    if (object == nullptr)
        return;
    cTransformNode& transform = object->GetTransform();
    // Element 14 is the z translation. The matrix is written directly, so both flags must be
    // raised by hand or the old world matrix and bounds would stay in use.
    transform.m_localMatrix.m[14] = z;
    transform.m_worldDirty = true;
    transform.m_boundsDirty = true;
}

// Colour keys from `from` to `to` alpha; the matrix is left alone, so the depths ShowPage gives
// and a place the scene gave hold through the fade.
void SetFadeKeys(cKeyAnimator& animator, float from, float to)
{
    animator.Clear();
    animator.matrixMode = 0;
    animator.colourMode = 1;
    animator.keys.emplace_back(0.0f, cMatrix(), cColor{1.0f, 1.0f, 1.0f, from});
    animator.keys.emplace_back(kCrossFade, cMatrix(), cColor{1.0f, 1.0f, 1.0f, to});
}

// The value at the new time is written: the animator itself writes before it advances.
void Advance(cKeyAnimator& animator, float dt)
{
    if (!animator.playing)
        return;
    animator.time += dt;
    animator.Update(0.0f);
}

// Rewinds and starts the fade, or leaves it stopped when there are no keys. It writes no colour
// itself: the first value comes with the next Advance.
void Restart(cKeyAnimator& animator, cGameObject* target)
{
    animator.target = target;
    animator.time = 0.0f;
    animator.playing = !animator.keys.empty();
}

// Null for an empty handle as well as for a resource that is not a scene, so callers need only one
// test.
const cSceneNode* RootOf(const cResourceHandle& handle)
{
    const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
    return scene != nullptr ? scene->GetRootNode() : nullptr;
}

} // namespace

PictureViewerForm::PictureViewerForm(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    SetFadeKeys(m_fadeIn, 0.0f, 1.0f);
    SetFadeKeys(m_fadeOut, 1.0f, 0.0f);
    BindStringProperty("menu", [this](const std::string& layout) { LoadLayout(layout); });
    BindStringProperty("pictures", [this](const std::string& pictures) { LoadPictures(pictures); });
}

PictureViewerForm::~PictureViewerForm() = default;

cGameObject* PictureViewerForm::GetPage(int32_t index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].Get();
}

cGameObject* PictureViewerForm::FindLayoutPart(const std::string& name) const
{
    cGameObject* layout = m_layout.Get();
    return layout != nullptr ? layout->FindDescendant(name) : nullptr;
}

void PictureViewerForm::LoadLayout(const std::string& name)
{
    if (cGameObject* old = m_layout.Get())
        old->ScheduleDelete();
    // Emptied before the new scene is tried: if that fails, FindLayoutPart finds nothing instead
    // of the parts of the old layout.
    m_layout = nullptr;
    cResourceHandle scene;
    scene.AssignScene(name);
    if (const cSceneNode* root = RootOf(scene))
        m_layout = CreateObjectFromNode(root, this);
    cGameObject* layout = m_layout.Get();
    if (layout == nullptr)
        return;
    layout->SetChildEventHandler("next", "on_click", MakeCallback(this, &PictureViewerForm::OnNext));
    layout->SetChildEventHandler("prev", "on_click", MakeCallback(this, &PictureViewerForm::OnPrev));
    layout->SetChildEventHandler("close", "on_click", MakeCallback(this, &PictureViewerForm::OnClose));
    layout->SetChildEventHandler("set", "on_click", MakeCallback(this, &PictureViewerForm::SetAsWallpaper));
    // Fresh keys for every layout: a second one would otherwise append a second fade.
    SetFadeKeys(m_fadeIn, 0.0f, 1.0f);
    SetFadeKeys(m_fadeOut, 1.0f, 0.0f);
}

void PictureViewerForm::LoadPictures(const std::string& name)
{
    m_picturesName = name;
    m_pages.clear();
    if (cGameObject* old = m_picturesRoot.Get())
        old->ScheduleDelete();
    m_picturesRoot = nullptr;
    // Both fades may still aim at pages of the old set, which is about to be deleted.
    m_fadeIn.Stop();
    m_fadeOut.Stop();
    // The new pictures start at the first page, with nothing left to rebuild of the old ones.
    m_current = 0;
    m_pending = -1;
    m_picturesChanged = false;
    m_picturesScene.AssignScene(name);
    const cSceneNode* root = RootOf(m_picturesScene);
    if (root == nullptr)
        return;
    // The pages are created without binding their resources at once; ShowPage preloads the one it
    // is about to show.
    cImmediateBindingScope lazily(false);
    cGameObject* pictures = CreateObjectFromNode(root, this);
    m_picturesRoot = pictures;
    if (pictures == nullptr)
        return;
    std::vector<cGameObject*> pages;
    for (const auto& child : pictures->GetChildren()) {
        // Every page starts fully transparent, and ShowPage later raises just one.
        SetAlpha(child.get(), 0.0f);
        pages.push_back(child.get());
    }
    // Page order is the plain text order of the names, so "page_10" comes before "page_2". Pages
    // of equal name keep the order of the scene.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const cGameObject* a, const cGameObject* b) { return a->GetName() < b->GetName(); });
    m_pages.assign(pages.begin(), pages.end());
}

int32_t PictureViewerForm::IndexOf(const std::string& name) const
{
    for (int32_t i = 0; i < GetPageCount(); ++i)
        if (cGameObject* page = GetPage(i); page != nullptr && page->GetName() == name)
            return i;
    return -1;
}

void PictureViewerForm::ShowPage(int32_t index, bool animated)
{
    // A change asked for during a fade is dropped, not queued: m_pending can remember only one
    // page to rebuild.
    if (IsFading() || index < 0 || index >= GetPageCount())
        return;
    cGameObject* target = GetPage(index);
    if (target != nullptr)
        target->Preload();
    if (animated) {
        // Example: on page 0, a click on "next" sets m_pending to 0, fades page 0 out and page 1
        // in, and m_current becomes 1 at once. After 0.3 s Update rebuilds page 0.
        m_pending = m_current;
        Restart(m_fadeOut, GetPage(m_current));
        Restart(m_fadeIn, target);
    } else {
        // Old page first, then the target: when both are the same page, as on Show, it must end up
        // visible.
        SetAlpha(GetPage(m_current), 0.0f);
        // Showing the current page again must not replace the very page that is about to be shown.
        if (index != m_current)
            RebuildPage(m_current);
        SetAlpha(target, 1.0f);
    }
    // Again the old page first, so that a page shown anew ends at the shown depth. The page is
    // looked up again because RebuildPage may just have replaced it.
    SetDepth(GetPage(m_current), kLeftDepth);
    SetDepth(target, kShownDepth);
    // Pages count from 0 in the code and from 1 on screen.
    if (cGameObject* page = FindLayoutPart("page"))
        SetPropertyValue(page->GetProperties(), "text", std::to_string(index + 1));
    m_current = index;
}

void PictureViewerForm::RebuildPage(int32_t index)
{
    cGameObject* pictures = m_picturesRoot.Get();
    cGameObject* page = GetPage(index);
    const auto* scene = dynamic_cast<const cSceneResource*>(m_picturesScene.Get());
    // A copy from the scene would lose the textures given by SetPicture, so after such a change
    // the pages are kept as they are.
    if (m_picturesChanged || pictures == nullptr || page == nullptr || scene == nullptr)
        return;
    // The node is found by the path of the root's name and the page's name, so renaming either
    // object would end the rebuilding.
    const cSceneNode* node = scene->FindNode(pictures->GetName() + "/" + page->GetName(), nullptr);
    if (node == nullptr)
        return;
    page->ScheduleDelete();
    cImmediateBindingScope lazily(false);
    cGameObject* fresh = CreateObjectFromNode(node, pictures);
    SetAlpha(fresh, 0.0f);
    // The new page takes the same index, which keeps the sorted order without another sort.
    m_pages[static_cast<size_t>(index)] = fresh;
}

void PictureViewerForm::Update(float dt)
{
    Advance(m_fadeOut, dt);
    Advance(m_fadeIn, dt);
    cFadingForm::Update(dt);
    // Waits for the fade out to stop, since rebuilding earlier would make the leaving page vanish
    // in mid-fade. Setting -1 makes it happen once per change.
    if (!m_fadeOut.playing && m_pending >= 0) {
        RebuildPage(m_pending);
        m_pending = -1;
    }
}

void PictureViewerForm::Show()
{
    SetModal(true);
    // Sets alpha, depth and page number before the form fades in. With no pages loaded it does
    // nothing, and the form still shows.
    ShowPage(m_current, false);
    cFadingForm::Show();
}

void PictureViewerForm::Hide()
{
    SetModal(false);
    cGameForm::Hide();
}

void PictureViewerForm::SetPicture(int32_t index, const cResourceHandle& texture)
{
    cGameObject* page = GetPage(index);
    cRenderObject* render = page != nullptr ? page->GetRenderObject() : nullptr;
    cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetParts().empty())
        return;
    // Only the first part's stage 0 is changed, so a page is expected to carry its picture there.
    mesh->GetParts().front().SetStageTextureResource(0, texture);
    m_picturesChanged = true;
}

void PictureViewerForm::SetWallpaperButtonVisible(bool visible)
{
    if (cGameObject* set = FindLayoutPart("set"))
        set->SetVisible(visible);
}

void PictureViewerForm::SetAsWallpaper(cGameObject*)
{
    cGameObject* page = GetPage(m_current);
    if (page == nullptr)
        return;
    cResourceHandle texture;
    // The page's name doubles as the name of its texture, so a picture set through SetPicture is
    // not what gets used here.
    texture.AssignTexture(page->GetName());
    if (texture.Get() != nullptr)
        GetWallpaperManager()->SetWallpaper(texture);
}

void PictureViewerForm::OnNext(cGameObject*)
{
    // No wrap at the end: with 5 pages, index 4 asks for 5, which ShowPage rejects.
    ShowPage(m_current + 1, true);
}

void PictureViewerForm::OnPrev(cGameObject*)
{
    // On the first page this asks for -1, which is rejected in the same way.
    ShowPage(m_current - 1, true);
}

void PictureViewerForm::OnClose(cGameObject*)
{
    Hide();
}
