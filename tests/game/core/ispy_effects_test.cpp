// The i-spy effects manager: which scene objects it tracks, the eyes opening and closing under
// the pointer, and the looped emitters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/ispy_effects_manager.h"
#include "game/core/location_form.h"
#include "tests/game/core/location_extras_test_support.h"

namespace {

// Runs the effects manager on a small scene and checks which objects it tracks and what it plays
// on them. Objects made by Eye put what is played on them into m_notes; a test moves the pointer
// with PointAt and then reads the list with TakeNotes, which also empties it, so a check sees only
// what happened since the last one. Collect has to run before the pointer moves, because the
// manager reacts only to objects it has collected.
class IspyEffectsTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base setup only returns from that function, so this one has to stop by
        // itself before it builds a scene.
        if (IsSkipped())
            return;
        AddXmlScene("hog", "<m><object name=\"hog\"/></m>");
        m_location = new cLocationForm("hog", Root());
        m_location->SetVisible(true);
        m_scene = new cGameObject("scene", m_location);
        m_effects = new cIspyEffectsManager(m_location);
    }

    // The square covers x to x + 100, and PointAt's fixed y of 50 runs through its middle.
    cNotedObject* Eye(const std::string& name, float x, cGameObject* parent = nullptr)
    {
        auto* eye = new cNotedObject(name, parent != nullptr ? parent : m_scene, &m_notes);
        SetSquareShape(eye, x, 0.0f, 100.0f);
        return eye;
    }
    // The manager's input step with the pointer at (x, 50).
    void PointAt(float x)
    {
        Root()->UpdateEffectiveFlags(false, false);
        Point(x, 50.0f);
        m_effects->OnInput();
    }
    std::vector<std::string> TakeNotes() { return std::exchange(m_notes, {}); }

    cLocationForm* m_location = nullptr;
    cGameObject* m_scene = nullptr;
    cIspyEffectsManager* m_effects = nullptr;
    std::vector<std::string> m_notes;
};

TEST_F(IspyEffectsTest, TracksTheNumberedEffectsUpToAGapThenTheNamedOneWithHogEffectsInTheirPlace)
{
    // The numbers are 0, 1 and 3: the missing 2 ends the run, so 3 is not taken. The "hog_effect"
    // below number 1 is tracked instead of its parent, and the unnumbered object is found although
    // it is nested in a group.
    new cGameObject("ispyeffect_0", m_scene);
    cGameObject* second = new cGameObject("ispyeffect_1", m_scene);
    cGameObject* inner = new cGameObject("hog_effect", second);
    new cGameObject("ispyeffect_3", m_scene);
    cGameObject* group = new cGameObject("group", m_scene);
    cGameObject* named = new cGameObject("ispyeffect", group);

    m_effects->Reset();
    m_effects->Collect(m_scene);
    EXPECT_EQ(NamesOf(m_effects->GetEffects()), (std::vector<std::string>{"ispyeffect_0", "hog_effect", "ispyeffect"}));
    EXPECT_EQ(m_effects->GetEffects()[1], inner);
    EXPECT_EQ(m_effects->GetEffects()[2], named);

    // Without a reset the list grows; the named one is not taken twice.
    m_effects->Collect(m_scene);
    // 3 + 2 = 5: the two numbered entries are added again.
    EXPECT_EQ(m_effects->GetEffects().size(), 5u);
    m_effects->Reset();
    EXPECT_TRUE(m_effects->GetEffects().empty());
}

TEST_F(IspyEffectsTest, TheFirstEyeUnderThePointerOpensAndStaysOpenOverALaterOne)
{
    Eye("ispyeffect_0", 0.0f);
    Eye("ispyeffect_1", 50.0f);  // overlaps the first over x 50 .. 100
    Eye("ispyeffect_2", 300.0f)->SetVisible(false);
    m_effects->Reset();
    m_effects->Collect(m_scene);

    PointAt(25.0f);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_0 hog_eye_appear"}));
    // 75 lies in both squares, and the eye already open keeps the pointer.
    PointAt(75.0f);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(m_effects->GetHovered()->GetName(), "ispyeffect_0");

    // The first square ends at 100 and the second at 150, so the eyes change over, closing before
    // opening.
    PointAt(125.0f);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_0 hog_eye_disappear", "ispyeffect_1 hog_eye_appear"}));
    PointAt(75.0f);  // back over both: the first in the list wins
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_1 hog_eye_disappear", "ispyeffect_0 hog_eye_appear"}));

    PointAt(200.0f);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_0 hog_eye_disappear"}));
    // No eye is open any more, so a second step at the same place plays nothing.
    PointAt(200.0f);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(m_effects->GetHovered(), nullptr);

    PointAt(350.0f);  // invisible
    EXPECT_TRUE(TakeNotes().empty());

    PointAt(25.0f);
    TakeNotes();
    // Reset closes the open eye before forgetting it.
    m_effects->Reset();
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_0 hog_eye_disappear"}));
}

TEST_F(IspyEffectsTest, AnEffectDeletedWhileTrackedIsForgotten)
{
    cNotedObject* eye = Eye("ispyeffect_0", 0.0f);
    Eye("ispyeffect_1", 200.0f);
    m_effects->Reset();
    m_effects->Collect(m_scene);
    PointAt(25.0f);
    // This eye is the hovered one. If the manager kept its pointer, the next step would play the
    // closing animation on a destroyed object.
    delete eye;
    // Throws away anything noted so far, leaving only the next step to be checked.
    TakeNotes();
    PointAt(250.0f);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_1 hog_eye_appear"}));
    EXPECT_EQ(NamesOf(m_effects->GetEffects()), (std::vector<std::string>{"ispyeffect_1"}));
}

TEST_F(IspyEffectsTest, EmittersStartLoopedOnEffectsWithAnEmitterChild)
{
    cNotedObject* sparkle = Eye("ispyeffect_0", 0.0f);
    new cGameObject("emitter", sparkle);
    Eye("ispyeffect_1", 200.0f);
    m_effects->Reset();
    m_effects->Collect(m_scene);
    // The second eye has no child called "emitter" and must stay silent.
    m_effects->StartEmitters();
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"ispyeffect_0 main loop"}));
}

} // namespace
