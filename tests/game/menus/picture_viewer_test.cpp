// The galleries' viewer and thumbnail strip: pages in name order, a thumbnail opening its page,
// the cross-fade and its depths, the textures only the shown page binds, the rebuild of the page
// left, replaced pictures, the highlight, the owner's gate, the wallpaper button, and a second
// layout or set of pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/render/model_instance.h"
#include "game/core/fading_form.h"
#include "game/menus/picture_viewer_form.h"
#include "game/menus/slide_show_object.h"
#include "platform/window/headless_window.h"
#include "tests/engine/frontend/frontend_test_support.h"
#include "tests/support/code_texture.h"
#include "tests/support/temp_dir.h"

namespace {

// The pictures listed out of name order; "b" placed off the origin by the scene.
constexpr const char* kBig = R"(<m>
  <geometry name="c" model="quad"/>
  <geometry name="a" model="quad"/>
  <geometry name="b" model="quad" local="1 0 0 0 1 0 0 0 1 5 6 0"/>
</m>)";
// Thumbnails at x = 0, 2, 4, 6; "d" has no big picture.
constexpr const char* kSmall = R"(<m>
  <geometry name="a" model="quad" local="1 0 0 0 1 0 0 0 1 0 0 0"/>
  <geometry name="b" model="quad" local="1 0 0 0 1 0 0 0 1 2 0 0"/>
  <geometry name="c" model="quad" local="1 0 0 0 1 0 0 0 1 4 0 0"/>
  <geometry name="d" model="quad" local="1 0 0 0 1 0 0 0 1 6 0 0"/>
</m>)";
// The viewer's controls are looked up by these names. They are plain objects without a model, so
// tests fire "on_click" on them directly instead of pressing at a place on the screen.
constexpr const char* kLayout = R"(<m>
  <object name="next"/><object name="prev"/><object name="close"/><object name="set"/><object name="page"/>
</m>)";

using cPicture = cCodeTexture<8, 8>;

// Binds at once unless the calling thread's switch is off, as the game's object manager does.
class cThreadSwitchHost : public cTestObjectManagerHost {
public:
    // Without an object manager the answer is false, and the manager is not asked for.
    bool IsImmediateBinding() override { return cObjectManager::IsCreated() && GetObjectManager()->IsImmediateBinding(); }
};

// The fixture puts a gallery on an owner form and works with the viewer the gallery made. Pages
// are addressed by index in name order, so "a", "b" and "c" are 0, 1 and 2, while thumbnails are
// reached by name or by pressing at their x. Time moves only through Pass, Frame and the helpers
// built on them.
class PictureViewerTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        if (IsSkipped())
            return;
        // The host is replaced before the scenes and the gallery are made, so their binding
        // already follows the thread's switch.
        SetObjectManagerHost(&m_bindingHost);
        AddXmlScene("gal_big", kBig);
        AddXmlScene("gal_small", kSmall);
        AddXmlScene("preview", kLayout);
        m_owner = new cFadingForm("owner", Root());
        // The owner has to be in "working", because thumbnails ignore presses while it fades.
        m_owner->SelectState(cGameForm::kWorking);
        m_show = new SlideShowObject("gallery", m_owner, m_owner);
        // The property holds a common stem: "gal" leads to "gal_big" for the pages and "gal_small"
        // for the thumbnails, so both scenes are added first.
        SetPropertyValue(m_show->GetProperties(), "pictures", "gal");
        m_viewer = m_show->GetViewer();
        m_viewer->LoadLayout("preview");
        Pass();
    }
    // The page's alpha, "a", "b" or "c" as the pages are named.
    std::vector<std::string> Names() const
    {
        // The names are read by index, so the list shows the order of the pages and not the order
        // in the scene.
        std::vector<std::string> names;
        for (int32_t i = 0; i < m_viewer->GetPageCount(); ++i)
            names.push_back(m_viewer->GetPage(i)->GetName());
        return names;
    }
    float Alpha(int32_t index) const { return m_viewer->GetPage(index)->GetTransform().m_color[3]; }
    // Element 14 of the matrix is the place along z, which decides which of two overlapping pages
    // lies in front.
    float Depth(int32_t index) const { return m_viewer->GetPage(index)->GetTransform().m_localMatrix.m[14]; }
    bool Bound(int32_t index) const
    {
        return m_viewer->GetPage(index)->GetRenderObject()->GetMesh()->AreMaterialsBound();
    }
    // The red channel alone stands for the shade: 0.7 for a dimmed thumbnail, 1.0 for the
    // highlighted one.
    float Shade(const std::string& thumbnail) const
    {
        return m_show->GetThumbnails()->FindChild(thumbnail)->GetTransform().m_color[0];
    }
    void Click(const std::string& button) { m_viewer->GetLayout()->FindChild(button)->FireEvent("on_click"); }
    std::string PageText() { return GetPropertyValue(m_viewer->GetLayout()->FindChild("page")->GetProperties(), "text"); }
    // A press and release over the thumbnail at x.
    void PressAt(float x)
    {
        // The pointer first arrives with the button up, so the second frame is a fresh press and
        // the third its release. Half a unit past a thumbnail's place lands on it: x = 2.5 hits
        // "b", placed at 2.
        Frame(false, x, 0.5f);
        Frame(true, x, 0.5f);
        Frame(false, x, 0.5f);
    }
    void RunFade()
    {
        // Four steps of 0.1 s outlast the 0.3 s fade, so afterwards a form or page fade started
        // before the call has finished.
        for (int i = 0; i < 4; ++i)
            Pass(0.1f);
    }

    // Registered until the test ends.
    template <class T = cPicture>
    cResourceHandle AddPicture(const std::string& name)
    {
        auto* picture = new T(name, cResourceLocation());
        // The handle is given only a name, so the picture is registered under that name before the
        // handle is assigned.
        picture->Register();
        m_resources.emplace_back(picture);
        cResourceHandle handle;
        handle.AssignTexture(name);
        return handle;
    }

    cThreadSwitchHost m_bindingHost;
    cFadingForm* m_owner = nullptr;
    SlideShowObject* m_show = nullptr;
    // The viewer is taken from the gallery and not made by the fixture.
    PictureViewerForm* m_viewer = nullptr;
};

TEST_F(PictureViewerTest, AThumbnailOpensItsPageAndNextCrossFadesColourOnly)
{
    // The scene lists "c", "a", "b"; the pages come out sorted.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m_viewer->GetState(), cGameForm::kHidden);
    EXPECT_EQ(m_viewer->GetTransform().m_localMatrix.m[14], -200.0f);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(Bound(i)) << "no texture binds with the pictures";
        EXPECT_EQ(Alpha(i), 0.0f);
    }
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_FLOAT_EQ(Shade(name), 0.7f);

    // The press falls on "b", which is page 1. The strip and the pages are matched by name, so the
    // thumbnail's highlight and the page opened belong together.
    PressAt(2.5f);
    EXPECT_FLOAT_EQ(Shade("b"), 1.0f);
    EXPECT_FLOAT_EQ(Shade("a"), 0.7f);
    EXPECT_EQ(m_viewer->GetCurrent(), 1);
    EXPECT_EQ(m_viewer->GetState(), cGameForm::kAppear);
    EXPECT_FALSE(m_viewer->IsFading()) << "opened unanimated";
    EXPECT_EQ(Alpha(1), 1.0f);
    // The page text counts from one: index 1 shows "2".
    EXPECT_EQ(PageText(), "2");
    EXPECT_TRUE(Bound(1));
    EXPECT_FALSE(Bound(0));
    EXPECT_FALSE(Bound(2));
    EXPECT_EQ(Depth(1), -11.0f);
    RunFade();
    ASSERT_EQ(m_viewer->GetState(), cGameForm::kWorking);

    // The reference empties when its object is deleted, which is how the test later tells a
    // rebuilt page from the same one kept.
    cObjectRef<cGameObject> left = m_viewer->GetPage(1);
    Click("next");
    EXPECT_TRUE(Bound(2)) << "the page about to show is preloaded";
    // Half of the 0.3 s fade gives both pages an alpha of 0.5. The incoming page takes depth -11
    // and the one leaving moves to -10.
    Pass(0.15f);
    EXPECT_FLOAT_EQ(Alpha(1), 0.5f);
    EXPECT_FLOAT_EQ(Alpha(2), 0.5f);
    EXPECT_EQ(Depth(2), -11.0f);
    EXPECT_EQ(Depth(1), -10.0f);
    // The scene's place of "b" holds through the fade.
    EXPECT_EQ(m_viewer->GetPage(1)->GetTransform().m_localMatrix.m[12], 5.0f);
    // Page 2 is the last, so "next" could not move on anyway; "prev" is the press that would show
    // a change if the fade did not block it.
    Click("next");
    Click("prev");
    EXPECT_EQ(m_viewer->GetCurrent(), 2) << "presses during the fade are dropped";
    EXPECT_EQ(PageText(), "3");
    // With the 0.15 s already run, these two steps bring the total to 0.35 s, just past the end of
    // the fade.
    Pass(0.1f);
    Pass(0.1f);
    EXPECT_FALSE(m_viewer->IsFading());
    EXPECT_EQ(Alpha(2), 1.0f);
    EXPECT_EQ(Depth(2), -11.0f);
    // The page left is made anew from its scene node, without its texture.
    Pass();
    // The old object is gone, yet index 1 still answers with a page named "b", so the new page
    // took the same slot.
    EXPECT_EQ(left.Get(), nullptr);
    EXPECT_EQ(m_viewer->GetPage(1)->GetName(), "b");
    EXPECT_FALSE(Bound(1));
    EXPECT_EQ(Alpha(1), 0.0f);

    Click("next");
    EXPECT_EQ(m_viewer->GetCurrent(), 2) << "no page after the last";
    Click("close");
    EXPECT_EQ(m_viewer->GetState(), cGameForm::kDisappear);
    RunFade();
    // Show is called without a thumbnail, so the viewer has only its own current page to go by.
    m_viewer->Show();
    EXPECT_EQ(m_viewer->GetCurrent(), 2) << "reopening shows the page left";
    EXPECT_EQ(Alpha(2), 1.0f);
}

TEST_F(PictureViewerTest, PrevOnTheFirstPageAndAThumbnailWithoutAPictureKeepThePage)
{
    PressAt(0.5f);
    ASSERT_EQ(m_viewer->GetCurrent(), 0);
    RunFade();
    Click("prev");
    EXPECT_FALSE(m_viewer->IsFading());
    EXPECT_EQ(m_viewer->GetCurrent(), 0);
    Click("close");
    RunFade();
    ASSERT_FALSE(m_viewer->IsOpen());
    // The viewer was closed on page 0. Pressing "d" still opens it, but with no page of that name
    // the current one stays.
    PressAt(6.5f);
    EXPECT_EQ(m_viewer->GetCurrent(), 0) << "\"d\" has no big picture";
    EXPECT_EQ(m_viewer->GetState(), cGameForm::kAppear);
}

TEST_F(PictureViewerTest, ClicksWhileTheOwnerFadesAreIgnored)
{
    // Both fading states are tried on the same viewer. It has to stay hidden after the first press
    // for the second round to pass.
    for (int32_t state : {cGameForm::kAppear, cGameForm::kDisappear}) {
        m_owner->SelectState(state);
        PressAt(2.5f);
        EXPECT_EQ(m_viewer->GetState(), cGameForm::kHidden) << state;
        EXPECT_FLOAT_EQ(Shade("b"), 0.7f) << "no highlight either";
    }
}

TEST_F(PictureViewerTest, AReplacedPictureStopsEveryRebuild)
{
    const cResourceHandle texture = AddPicture<cWhiteTextureResource>("art");
    // One index reaches both places: 0 changes the thumbnail "a" and the page "a".
    m_show->SetPicture(0, texture);
    m_show->SetPicture(7, texture);  // beyond the pages: nothing
    cGameObject* thumbnail = m_show->GetThumbnails()->FindChild("a");
    EXPECT_EQ(thumbnail->GetRenderObject()->GetMesh()->GetParts().front().GetStageTextureName(0), "art");
    EXPECT_EQ(m_viewer->GetPage(0)->GetRenderObject()->GetMesh()->GetParts().front().GetStageTextureName(0), "art");
    m_viewer->Show();
    RunFade();
    // The pointer is kept to compare after the steps that made the left page anew in the first
    // test. A rebuild from the scene node would give another object and lose the "art" texture.
    cGameObject* first = m_viewer->GetPage(0);
    Click("next");
    RunFade();
    Pass();
    EXPECT_EQ(m_viewer->GetPage(0), first);
    EXPECT_EQ(m_viewer->GetPage(0)->GetRenderObject()->GetMesh()->GetParts().front().GetStageTextureName(0), "art");
}

TEST_F(PictureViewerTest, NewPicturesStartAtTheFirstPageAndASecondLayoutKeepsOneFade)
{
    m_viewer->Show();
    // The click comes while the viewer is still appearing and already moves the page, so the
    // second layout is loaded with a fade under way.
    Click("next");
    ASSERT_EQ(m_viewer->GetCurrent(), 1);
    m_viewer->LoadLayout("preview");
    // The old layout waits for its deletion; its parts are no longer the viewer's.
    m_viewer->SetWallpaperButtonVisible(false);
    EXPECT_FALSE(m_viewer->GetLayout()->FindChild("set")->IsVisible());
    Pass();
    // Loading the pictures anew drops the running fade and goes back from page 1 to page 0, even
    // though the scene is the same.
    m_viewer->LoadPictures("gal_big");
    EXPECT_EQ(m_viewer->GetCurrent(), 0);
    EXPECT_FALSE(m_viewer->IsFading());
    RunFade();
    Pass();
    ASSERT_EQ(m_viewer->GetState(), cGameForm::kWorking);
    ASSERT_NE(m_viewer->GetLayout(), nullptr);
    Click("next");
    Pass(0.15f);
    EXPECT_FLOAT_EQ(Alpha(1), 0.5f) << "one 0.3 s fade, not two laid end to end";
    // The total is now 0.35 s, past one fade of 0.3 s but well short of the 0.6 s that two in a
    // row would need.
    Pass(0.2f);
    EXPECT_FALSE(m_viewer->IsFading());
}

TEST_F(PictureViewerTest, SetMakesTheShownPictureTheWallpaperAndDoesNothingWithoutPages)
{
    cHeadlessWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    window->SetScreenSize(16, 12);
    cTempDir home;
    // The engine directory is pointed at a temporary one, where the test then looks for
    // wallpaper.bmp.
    GetSettings()->SetValue("engine_directory", home.EnginePath());

    auto* empty = new PictureViewerForm("empty", Root());
    // This viewer gets a layout but no pictures, so it has a "set" button to press and no page to
    // take a picture from.
    empty->LoadLayout("preview");
    empty->GetLayout()->FindChild("set")->FireEvent("on_click");
    EXPECT_FALSE(home.Exists("wallpaper.bmp")) << "no pages, no wallpaper";

    m_viewer->Show();
    Click("set");
    EXPECT_FALSE(home.Exists("wallpaper.bmp")) << "no texture named \"a\"";
    // The texture is looked up by the name of the shown page, here "a". The same click that wrote
    // nothing before works once a texture of that name is registered.
    AddPicture("a");
    Click("set");
    EXPECT_TRUE(home.Exists("wallpaper.bmp"));

    m_viewer->SetWallpaperButtonVisible(false);
    EXPECT_FALSE(m_viewer->GetLayout()->FindChild("set")->IsVisible());
    m_viewer->SetWallpaperButtonVisible(true);
    EXPECT_TRUE(m_viewer->GetLayout()->FindChild("set")->IsVisible());
}

}  // namespace

namespace {

// A movie viewer that notes the movies it is given.
class cMovieProbe : public cFadingForm {
public:
    cMovieProbe(const std::string& name, cGameObject* parent)
        : cFadingForm(name, parent)
    {
        // Each assignment adds to the list, so a test sees how often a movie was set as well as
        // which one.
        BindStringProperty("movie", [this](const std::string& movie) { movies.push_back(movie); });
    }
    std::vector<std::string> movies;
};

TEST_F(PictureViewerTest, AVideoThumbnailPlaysItsMovieInTheInstalledViewer)
{
    // The maker is installed only while the gallery is constructed, since that is when the viewer
    // is made. It is cleared right after so that later tests do not get the probe; this gallery
    // keeps the viewer it has.
    SetGalleryMovieFormMaker([](const std::string& name, cGameObject* parent) { return new cMovieProbe(name, parent); });
    auto* videos = new VideoGalleryObject("videos", m_owner, m_owner);
    SetGalleryMovieFormMaker(nullptr);
    SetPropertyValue(videos->GetProperties(), "pictures", "gal");
    auto* viewer = dynamic_cast<cMovieProbe*>(videos->GetViewer());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetName(), "movie_form");
    EXPECT_EQ(viewer->GetTransform().m_localMatrix.m[14], -200.0f);
    // Both strips come from "gal_small" and lie in the same places, so a press could otherwise
    // reach the picture gallery's thumbnail.
    m_show->SetVisible(false);  // only the video strip under the pointer
    Pass();
    m_owner->SelectState(cGameForm::kAppear);
    PressAt(4.5f);
    EXPECT_TRUE(viewer->movies.empty()) << "the owner still fades";
    m_owner->SelectState(cGameForm::kWorking);
    PressAt(4.5f);
    // The list holds exactly one movie, named after the thumbnail at x = 4, so the press during
    // the owner's fade was dropped and not kept for later.
    EXPECT_EQ(viewer->movies, std::vector<std::string>{"c"});
    EXPECT_EQ(viewer->GetState(), cGameForm::kAppear);
    EXPECT_FLOAT_EQ(videos->GetThumbnails()->FindChild("c")->GetTransform().m_color[0], 1.0f);
    EXPECT_FLOAT_EQ(videos->GetThumbnails()->FindChild("a")->GetTransform().m_color[0], 0.7f);
}

}  // namespace
