// The morphing collectible and its window: pictures cross-fade after a hold that starts at a
// random point, a press on either picture a cross-fade shows collects the object (click off,
// counter 3, "global.morphing_found", "new_location", a fade-out the journal keeps), and the
// window "morph_window" tells the count, also when found again while it shows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/xml.h"
#include "engine/profiles/profile_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/delay_manager.h"
#include "game/core/form_list.h"
#include "game/core/game_main_form.h"
#include "game/core/play_statistics.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/morph_window_form.h"
#include "game/puzzles/morphing_object.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// m1's pictures side by side (p1, p2, p3); m2 and m3 one rectangle each.
const std::vector<cHitRect> kRects = {{"p1", 0, 0, 100, 100},     {"p2", 100, 0, 200, 100}, {"p3", 200, 0, 300, 100},
                                      {"m2", 400, 0, 500, 100},   {"m3", 600, 0, 700, 100}};

std::string Morph(const std::string& name, const std::vector<std::string>& rects)
{
    std::string pictures;
    for (size_t i = 0; i < rects.size(); ++i)
        pictures += "<object name=\"" + name + "_" + std::to_string(i + 1) + "\" collision=\"hits." + rects[i] + "\"/>";
    return "<morphing_object name=\"" + name + "\" click_enable=\"true\" tooltip=\"true\">" + pictures +
           "</morphing_object>";
}

const std::string kThreeMorphs = Morph("m1", {"p1", "p2", "p3"}) + Morph("m2", {"m2", "m2"}) + Morph("m3", {"m3"});

// Its "appear" lasts 0.5 s; "working" has no clip of its own.
const char* const kWindowModel =
    "<m><object name=\"window\" motion=\"clips.still\"><add_motion name=\"appear\" first=\"0\" last=\"3\" "
    "length=\"0.5\"/><object name=\"text\"/></object></m>";

class MorphingObjectTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"new_location"});
        GetObjectManager()->RegisterType("morphing_object", &CreateObjectOfType<MorphingObject>);
        WriteScene("morph_window", kWindowModel);
        // Written before any is read: writing remounts the folder, which drops what was read.
        for (int count = 0; count <= 3; ++count) {
            std::vector<std::string> rects;
            for (int i = 0; i < count; ++i)
                rects.push_back(kRects[i].name);
            WriteScene("loose" + std::to_string(count), "<m>" + Morph("loose", rects) + "</m>");
        }
    }
    cLocationForm* Open()
    {
        m_location = OpenLocation("l8", kThreeMorphs);
        return m_location;
    }
    MorphingObject* Object(const std::string& name) { return FindPuzzle<MorphingObject>(m_location, name); }
    // A morphing object of `count` pictures outside any location, loaded as the model makes it.
    std::unique_ptr<MorphingObject> Loose(int count)
    {
        auto object = std::make_unique<MorphingObject>("loose", nullptr);
        object->LoadFromNode(Root("loose" + std::to_string(count))->GetChild(0));
        return object;
    }
    static float Alpha(const cGameObject* picture) { return const_cast<cGameObject*>(picture)->GetTransform().m_color[3]; }
    static const cGameObject* Picture(const MorphingObject& object, int index) { return object.GetChildren()[index].get(); }
    MorphWindowForm* Window() const
    {
        return dynamic_cast<MorphWindowForm*>(GetGameMainForm()->GetFormList()->Find("morph_window"));
    }
    std::string WindowText() const
    {
        return GetPropertyValue(Window()->FindByPath("window/text")->GetProperties(), "text");
    }

    cLocationForm* m_location = nullptr;
};

TEST_F(MorphingObjectTest, TheFirstCrossFadeComesAfterTheHoldLessTheRandomStartAndLastsOneSecond)
{
    std::vector<float> starts;
    for (uint32_t seed : {1u, 7u, 99u, 12345u}) {
        SeedRandom(seed);
        std::unique_ptr<MorphingObject> object = Loose(3);
        const float start = object->GetClock();
        starts.push_back(start);
        EXPECT_GE(start, -1.75f);
        EXPECT_LE(start, 1.75f);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 0)), 1.0f);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 1)), 0.0f);

        const float dt = 1.0f / 64.0f;  // sums without rounding
        float elapsed = 0.0f;
        while (!object->GetFadeIn().playing && elapsed < 10.0f) {
            object->Update(dt);
            elapsed += dt;
        }
        EXPECT_NEAR(elapsed, 3.5f - start, dt) << seed;
        EXPECT_GE(elapsed, 1.75f);
        EXPECT_LE(elapsed, 5.25f + dt);
        EXPECT_EQ(object->GetCurrent(), 1);
        EXPECT_FLOAT_EQ(object->GetClock(), 0.0f);
        for (int i = 0; i < 33; ++i)  // halfway
            object->Update(dt);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 0)), 0.5f);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 1)), 0.5f);
        for (int i = 0; i < 31; ++i)
            object->Update(dt);
        EXPECT_TRUE(object->GetFadeIn().playing);
        object->Update(dt);  // 1.0 s
        EXPECT_FALSE(object->GetFadeIn().playing);
        EXPECT_FALSE(object->GetFadeOut().playing);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 0)), 0.0f);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 1)), 1.0f);
        EXPECT_FLOAT_EQ(Alpha(Picture(*object, 2)), 0.0f);
    }
    EXPECT_NE(starts[0], starts[1]);

    // Later changes come 3.5 s apart, the last picture followed by the first.
    std::unique_ptr<MorphingObject> object = Loose(2);
    for (int change = 1; change <= 3; ++change) {
        while (!object->GetFadeIn().playing)
            object->Update(0.1f);
        EXPECT_EQ(object->GetCurrent(), change % 2);
        for (int i = 0; i < 11; ++i)
            object->Update(0.1f);
    }
}

TEST_F(MorphingObjectTest, ThePointerTakesTheTwoPicturesACrossFadeShows)
{
    std::unique_ptr<MorphingObject> object = Loose(3);
    GetObjectManager()->RefreshFlags(object.get());
    struct cRow {
        float x;
        bool hit;
    };
    // Current 0: itself and the last picture.
    for (const cRow& row : {cRow{50, true}, cRow{150, false}, cRow{250, true}}) {
        Point(row.x, 50.0f);
        EXPECT_EQ(object->HitTest(), row.hit) << row.x;
    }
    while (object->GetCurrent() == 0)
        object->Update(0.1f);
    for (const cRow& row : {cRow{50, true}, cRow{150, true}, cRow{250, false}}) {
        Point(row.x, 50.0f);
        EXPECT_EQ(object->HitTest(), row.hit) << row.x;
    }
    std::string cursor;
    object->GetCursor(cursor);
    EXPECT_EQ(cursor, "finger");
}

TEST_F(MorphingObjectTest, WithoutPicturesNothingChangesAndWithoutAProfileNothingIsWritten)
{
    std::unique_ptr<MorphingObject> empty = Loose(0);
    for (int i = 0; i < 100; ++i)
        empty->Update(0.1f);
    EXPECT_EQ(empty->GetCurrent(), 0);
    EXPECT_FALSE(empty->GetFadeIn().playing);
    EXPECT_FALSE(empty->HitTest());

    Variable("global.morphing_found") = "5";
    Loose(1);
    EXPECT_EQ(Variable("global.morphing_found"), "0");  // every new object resets it
    Variable("global.morphing_found") = "5";
    ASSERT_TRUE(GetProfileManager()->DeleteProfile(L"Anna"));
    ASSERT_EQ(GetCurrentGameProfile(), nullptr);
    std::unique_ptr<MorphingObject> alone = Loose(2);
    for (int i = 0; i < 60; ++i)
        alone->Update(0.1f);
    EXPECT_EQ(alone->GetCurrent(), 1);  // it morphs on
    // Collected without a profile: heard and no longer clickable, and no profile comes to be.
    Point(50.0f, 50.0f);
    Button(true);
    Frame();
    alone->OnHover();
    EXPECT_EQ(Plays("new_location"), 1u);
    EXPECT_FALSE(IsClickEnabled(alone.get()));
    EXPECT_EQ(GetCurrentGameProfile(), nullptr);

    // A single picture is both old and new: it ends opaque.
    std::unique_ptr<MorphingObject> single = Loose(1);
    for (int i = 0; i < 60; ++i)
        single->Update(0.1f);
    EXPECT_FLOAT_EQ(Alpha(Picture(*single, 0)), 1.0f);
}

TEST_F(MorphingObjectTest, APressCollectsTheObjectAndTheWindowTellsTheCount)
{
    cXmlDocument texts;
    ASSERT_TRUE(ParseXml(texts, "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                                "<group name=\"default\"><phrase name=\"morph_text_1\" text=\"Found \"/>"
                                "<phrase name=\"morph_text_2\" text=\"of\"/><phrase name=\"morph_text_3\" text=\"curios\"/>"
                                "</group></group></group></group></group></s>"));
    ASSERT_TRUE(GetTextManager()->LoadDocument(texts.m_root, "pc"));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Variable("global.morphing_found"), "0");
    MorphingObject* m1 = Object("m1");
    ASSERT_NE(m1, nullptr);

    ClickAt(50.0f, 50.0f);
    EXPECT_FALSE(IsClickEnabled(m1));
    EXPECT_EQ(GetPlayStatistics()->GetRecord().counters[3], 1);
    EXPECT_EQ(Variable("global.morphing_found"), "1");
    EXPECT_EQ(Plays("new_location"), 1u);
    EXPECT_TRUE(m_location->GetDelayManager()->IsFadingOut(m1));
    MorphWindowForm* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), m_location);
    EXPECT_EQ(window->GetState(), cGameForm::kAppear);
    EXPECT_EQ(WindowText(), "Found 1 of 36 curios");

    // Found again while it appears: the text changes at once.
    ClickAt(450.0f, 50.0f);
    EXPECT_EQ(Variable("global.morphing_found"), "2");
    EXPECT_EQ(window->GetState(), cGameForm::kAppear);
    EXPECT_EQ(WindowText(), "Found 2 of 36 curios");
    ClickAt(50.0f, 50.0f);  // m1 is no longer clickable
    EXPECT_EQ(GetPlayStatistics()->GetRecord().counters[3], 2);

    // It works 4 s, then goes; the next find opens it again.
    ASSERT_TRUE(FramesUntil([&] { return window->GetState() == cGameForm::kWorking; }));
    Run(3.9f);
    EXPECT_EQ(window->GetState(), cGameForm::kWorking);
    Run(0.3f);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(m1->IsVisible());
    ClickAt(650.0f, 50.0f);
    EXPECT_EQ(Window(), window);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(WindowText(), "Found 3 of 36 curios");
    EXPECT_EQ(Plays("new_location"), 3u);
}

// A speech's click button over the object takes the press: only a press on the object itself
// collects it.
TEST_F(MorphingObjectTest, APressOnASpeechsButtonAboveItCollectsNothing)
{
    ASSERT_NE(Open(), nullptr);
    MorphingObject* m1 = Object("m1");
    ASSERT_NE(m1, nullptr);
    cTestDialog& speech = *m_puzzleCompanions.m_dialog;
    speech.m_active = true;
    speech.m_single = true;
    speech.m_overClickObject = true;
    ClickAt(50.0f, 50.0f);
    EXPECT_TRUE(IsClickEnabled(m1));
    EXPECT_EQ(GetPlayStatistics()->GetRecord().counters[3], 0);
    EXPECT_EQ(Plays("new_location"), 0u);
    speech.m_overClickObject = false;
    ClickAt(50.0f, 50.0f);
    EXPECT_FALSE(IsClickEnabled(m1)) << "the speech still shows, the pointer beside its button";
    EXPECT_EQ(GetPlayStatistics()->GetRecord().counters[3], 1);
}

TEST_F(MorphingObjectTest, APressWhileTheWindowWorksClosesIt)
{
    ASSERT_NE(Open(), nullptr);
    ClickAt(450.0f, 50.0f);
    MorphWindowForm* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(), "1  36 ");  // no texts in this test's tables
    ASSERT_TRUE(FramesUntil([&] { return window->GetState() == cGameForm::kWorking; }));
    Run(1.0f);
    EXPECT_GT(window->GetWorkingTime(), 0.5f);
    ClickAt(900.0f, 500.0f);
    EXPECT_FALSE(window->IsOpen());
}

TEST_F(MorphingObjectTest, ACollectedObjectStaysHiddenWhenTheLocationIsBuiltAgain)
{
    ASSERT_NE(Open(), nullptr);
    ClickAt(50.0f, 50.0f);
    Run(0.2f);  // well into its fade-out of 0.5 s
    EXPECT_TRUE(m_location->GetDelayManager()->IsFadingOut(Object("m1")));
    EXPECT_TRUE(Object("m1")->IsVisible());
    Run(0.4f);
    EXPECT_FALSE(Object("m1")->IsVisible());
    m_location = ReopenLocation("l8");
    ASSERT_NE(Object("m1"), nullptr);
    EXPECT_FALSE(Object("m1")->IsVisible());
    EXPECT_TRUE(Object("m2")->IsVisible());
    EXPECT_EQ(Variable("global.morphing_found"), "0");  // reset by every object made, as before
    EXPECT_EQ(GetPlayStatistics()->GetRecord().counters[3], 1);
    EXPECT_EQ(GetGameMainForm()->GetFormList()->Find("morph_window"), nullptr);
}

}  // namespace
