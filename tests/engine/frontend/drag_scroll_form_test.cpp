/*
 * Drives a drag-scroll form of three pages with a simulated pointer, arrow keys and clock, and
 * checks where the content comes to rest. At() feeds one input frame and moves the form's clock
 * but updates the objects with zero time, while Pass() lets glides run. The content moves opposite
 * to the page number, so page 1 at x 400 is shown when the content is at -400. Expected positions
 * count from the point where a drag began, not from the press.
 */
#include "engine/frontend/drag_scroll_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/control_support.h"
#include "tests/engine/frontend/frontend_test_support.h"

namespace {

constexpr uint32_t kRight = 205;
constexpr uint32_t kLeft = 203;

// A form with a content object and three pages at x 0, 400 and 800, on the test's clock.
class DragScrollTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // again before the stage is used.
        if (IsSkipped())
            return;
        m_form = new cDragScrollForm("scroll", Root());
        auto* content = new cGameObject("content", m_form);
        for (int i = 0; i < 3; ++i) {
            auto* page = new cGameObject("page_" + std::to_string(i), content);
            // Element 12 of the matrix is the x translation, the same element X() reads from the
            // content.
            page->GetTransform().m_localMatrix.m[12] = 400.0f * static_cast<float>(i);
            m_form->m_pages.push_back(page);
        }
        m_form->SetContent(content);
        // The form takes its time from m_now, which makes the speed of a drag exact and
        // independent of the machine.
        m_form->SetClock([this] { return m_now; });
        m_form->Show();
        Pass();
    }
    // One frame `dt` after the last, the button and the pointer as given.
    void At(bool down, float x, double dt = 0.01)
    {
        m_now += dt;
        NextInput();
        SetButton(down);
        Point(x, 0.0f);
        GetObjectManager()->DispatchInput();
        GetObjectManager()->Update(0.0f);
    }
    void Key(uint32_t code)
    {
        Tap(code);
    }
    float X() const { return m_form->GetContent()->GetTransform().m_localMatrix.m[12]; }

    cDragScrollForm* m_form = nullptr;
    double m_now = 100.0;
};

} // namespace

TEST_F(DragScrollTest, AShortPressMovesNothingAndASlowReleaseGlidesLinearlyToTheNearestPage)
{
    At(true, 500.0f);
    // 15 units stay below the drag threshold, so the release starts no glide.
    At(true, 485.0f);
    At(false, 485.0f);
    EXPECT_EQ(X(), 0.0f);
    EXPECT_FALSE(m_form->IsGliding());

    At(true, 500.0f);
    At(true, 480.0f);  // 20 units: the drag starts here
    EXPECT_EQ(X(), 0.0f);
    // The offset counts from 480, where the drag began: 230 - 480 = -250.
    At(true, 230.0f);
    EXPECT_EQ(X(), -250.0f);
    // Holding still for 0.3 s before letting go makes this a slow release, so the nearest page is
    // chosen: -400 is 150 away, 0 is 250 away.
    At(true, 230.0f, 0.3);
    At(false, 230.0f);
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    ASSERT_TRUE(m_form->IsGliding());
    EXPECT_EQ(m_form->GetGlideMode(), cDragScrollForm::kGlideToPage);
    EXPECT_FLOAT_EQ(m_form->GetGlideTarget().x, -400.0f);
    // The time is in proportion to the distance: a whole page of 400 takes 0.3 s, so 150 units
    // take 0.3 * 150 / 400 = 0.1125 s.
    EXPECT_FLOAT_EQ(m_form->GetGlideDuration(), 0.1125f);
    Pass(0.05f);
    EXPECT_NEAR(X(), -250.0f - 150.0f * 0.05f / 0.1125f, 0.01f);
    Pass(0.07f);
    EXPECT_EQ(X(), -400.0f);
    EXPECT_FALSE(m_form->IsGliding());
}

TEST_F(DragScrollTest, AFlickGoesToTheNextPageAndOnTheLastPageGlidesBackEased)
{
    At(true, 500.0f);
    for (const float x : {490.0f, 480.0f, 470.0f})
        At(true, x);
    // The drag begins at 480 and ends at 470, so the content is only at -10. Page 0 is far nearer,
    // and it is the speed that picks page 1.
    At(false, 470.0f);
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    EXPECT_EQ(m_form->GetGlideMode(), cDragScrollForm::kGlideToPage);
    for (int i = 0; i < 30; ++i)
        Pass(0.03f);
    EXPECT_EQ(X(), -400.0f);

    // A duration of 0 places the content at once, without a glide.
    ASSERT_TRUE(m_form->GoToPage(2, 0.0f));
    EXPECT_EQ(X(), -800.0f);
    At(true, 500.0f);
    for (const float x : {490.0f, 480.0f, 470.0f})
        At(true, x);
    At(false, 470.0f);
    EXPECT_EQ(m_form->GetCurrentPage(), 2);
    ASSERT_EQ(m_form->GetGlideMode(), cDragScrollForm::kGlideBack);
    // There is no page after the last, so the content returns from -810 to -800. These 10 units
    // take a fixed-looking 0.15 s rather than a share of 0.3 s, and a 0.03 s frame covers 0.2 of
    // the way.
    EXPECT_FLOAT_EQ(m_form->GetGlideDuration(), 0.15f);
    EXPECT_FLOAT_EQ(m_form->GetGlideTarget().x, -800.0f);
    // The first step at full speed, later ones slower, never below 5 % of the frame.
    Pass(0.03f);
    EXPECT_NEAR(X(), -810.0f + 10.0f * 0.2f, 0.001f);
    int frames = 1;
    while (m_form->IsGliding() && frames < 1000) {
        Pass(0.03f);
        ++frames;
    }
    EXPECT_EQ(X(), -800.0f);
    EXPECT_GT(frames, 5);               // slower than linear
    EXPECT_LE(frames, 5 + 0.15 / (0.03 * 0.05) + 1);  // bounded by the 5 % floor
}

TEST_F(DragScrollTest, APressPastTheMidpointCatchesTheGlideAndAnUnmovedReleaseGoesOnToItsTarget)
{
    At(true, 500.0f);
    At(true, 480.0f);
    At(true, 230.0f);
    At(true, 230.0f, 0.3);
    At(false, 230.0f);
    // After 0.07 s of 0.1125 s the content is near -343, past -325, the middle of the way from
    // -250 to -400.
    Pass(0.07f);
    const float caught = X();
    ASSERT_LT(caught, -325.0f);
    At(true, 300.0f);
    EXPECT_FALSE(m_form->IsGliding());
    EXPECT_EQ(X(), caught);
    // Released where it was pressed, so there is no drag to judge and the glide resumes to its
    // earlier target, now in the eased mode.
    At(false, 300.0f);
    ASSERT_TRUE(m_form->IsGliding());
    EXPECT_EQ(m_form->GetGlideMode(), cDragScrollForm::kGlideBack);
    EXPECT_FLOAT_EQ(m_form->GetGlideTarget().x, -400.0f);
    for (int i = 0; i < 200 && m_form->IsGliding(); ++i)
        Pass(0.03f);
    EXPECT_EQ(X(), -400.0f);
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
}

TEST_F(DragScrollTest, ArrowsStepAPageButNotPastTheEndsNorWhileDraggingOrGliding)
{
    Key(kLeft);
    EXPECT_EQ(m_form->GetCurrentPage(), 0);
    EXPECT_FALSE(m_form->IsGliding());
    Key(kRight);
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    EXPECT_TRUE(m_form->IsGliding());
    EXPECT_FLOAT_EQ(m_form->GetGlideDuration(), 0.3f);
    Key(kRight);  // gliding
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    // 0.4 s outlasts the 0.3 s glide, so the form is at rest before the next input.
    Pass(0.4f);
    EXPECT_EQ(X(), -400.0f);
    At(true, 500.0f);
    Key(kRight);  // the button is still down: dragging
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    // The content already rests on page 1, so this release leaves nothing to glide and the next
    // key is taken at once.
    At(false, 500.0f);
    Key(kRight);
    Pass(0.4f);
    // Page 2 is the last, so this key changes nothing.
    Key(kRight);
    EXPECT_EQ(m_form->GetCurrentPage(), 2);
    EXPECT_EQ(X(), -800.0f);
}

TEST_F(DragScrollTest, OnlyTheNewestThirtySamplesAreKept)
{
    At(true, 500.0f);
    // The press and 40 moves make 41 input frames, more than kMaxSamples. The last sample must
    // carry the current time, so the oldest ones are dropped.
    for (int i = 1; i <= 40; ++i)
        At(true, 500.0f - 5.0f * static_cast<float>(i));
    EXPECT_EQ(m_form->GetSamples().size(), cDragScrollForm::kMaxSamples);
    EXPECT_NEAR(m_form->GetSamples().back().time, m_now, 1e-9);
}

TEST_F(DragScrollTest, PagesAtOnePlaceAreReachedByAJumpNotAGlide)
{
    // Pages 0 and 1 now share a place. The flick still changes the current page, and the content
    // goes from -10 straight to 0.
    m_form->m_pages[1]->GetTransform().m_localMatrix.m[12] = 0.0f;
    At(true, 500.0f);
    for (const float x : {490.0f, 480.0f, 470.0f})
        At(true, x);
    At(false, 470.0f);
    EXPECT_EQ(m_form->GetCurrentPage(), 1);
    EXPECT_FALSE(m_form->IsGliding());
    EXPECT_EQ(X(), 0.0f);
}
