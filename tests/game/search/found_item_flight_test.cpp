// Found items flying on a close-up: the strike after the strike time, the shadow that flies while
// its object fades, the trail that follows and ends with the flight, the items put back hidden
// at the end or when the location is left, and items out of reach.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/core/delay_manager.h"
#include "tests/game/search/search_test_support.h"

namespace {

// Opens a close-up whose search lists k1 and cup, then follows a found item on its way to its line
// in the list. SetUp writes the phrases and the scene first, because Start opens the close-up from
// them and returns with a running record. The tests then press an item or hand it to the list,
// advance the flight by frames or directly, and read the result from the flight's animator, the
// sounds, the journal and the items' own placement. Placements and journal sizes are taken before
// the step under test, so that only what that step changed is compared.
class FoundItemFlightTest : public cSearchTest {
protected:
    void SetUp() override
    {
        cSearchTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before more is set up.
        if (IsSkipped())
            return;
        LoadPhrases({{"default", "hog", "k1", "Key"}, {"default", "hog", "cup", "Cup"}});
        // Only cup has a shadow, so its flight is flown by cup_sh, while k1 has none and flies
        // itself. The two cases need different expectations below.
        WriteCloseUp(Square("k1", 100, 100, -100, true) + Square("cup", 500, 100, -100, true) +
                     Square("cup_sh", 500, 100, -90, false, false));
    }
    cLocationForm* Start()
    {
        // The record is started before the close-up opens, so the list already stands when Start
        // returns; the tests use List() without a find of their own.
        StartRecord({"k1", "cup"});
        cLocationForm* hog = OpenCloseUp();
        if (hog != nullptr)
            GetObjectManager()->RefreshFlags(hog);
        return hog;
    }
    // The journal's entries after the first `from`, as "kind path value".
    std::vector<std::string> JournalSince(size_t from)
    {
        // Take the size of m_commands before a step and pass it as `from`. A hidden item then
        // reads as "4 k1 0.000000" (alpha) and "6 k1 false" (visibility); an entry without
        // parameters ends after the path and a space.
        std::vector<std::string> lines;
        const std::vector<cJournalCommand>& commands = Record("hog").m_commands;
        for (size_t i = from; i < commands.size(); ++i)
            lines.push_back(std::to_string(commands[i].kind) + " " + commands[i].path + " " +
                            (commands[i].params.empty() ? "" : commands[i].params[0]));
        return lines;
    }
    static bool SameMatrix(const cMatrix& a, const cMatrix& b)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m[i] - b.m[i]) > 1e-4f)
                return false;
        return true;
    }
};

}  // namespace

TEST_F(FoundItemFlightTest, TheLineIsStruckOnceOnTheFirstUpdatePastTheStrikeTime)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    ASSERT_TRUE(Press(hog->FindObject("k1")));
    cIspyTextList* list = List();
    ASSERT_EQ(list->GetFlights().size(), 1u);
    const cFoundItemFlight& flight = list->GetFlights()[0];
    ASSERT_EQ(flight.animator.keys.size(), 24u);
    // Copied out, because the loop below runs until the flight has left the list, and `flight`
    // must not be read after that.
    const float strike = flight.strikeTime;
    // The strike belongs to the last key but one: index 22 of 0 to 23. The item is still on its
    // final stretch when the line is struck.
    EXPECT_EQ(strike, flight.animator.keys[22].time);
    EXPECT_EQ(flight.flier.Get(), hog->FindObject("k1"));
    // The last key lies on the line.
    const cVector3 line = Line(2)->GetTransform().m_worldMatrix.GetTranslation();
    EXPECT_NEAR(flight.animator.keys.back().matrix.m[12], line.x, 1e-3f);
    EXPECT_NEAR(flight.animator.keys.back().matrix.m[13], line.y, 1e-3f);

    int strikes = 0;
    while (!list->GetFlights().empty()) {
        const float before = list->GetFlights()[0].animator.time;
        const size_t sounds = SoundCount("i_spy_strike_out");
        list->UpdateFlights(0.05f);
        // The sound marks the strike. The update compares the time it starts with: with a strike
        // time of 1.02, the update from 1.00 to 1.05 stays silent and the next one, starting at
        // 1.05, strikes.
        if (SoundCount("i_spy_strike_out") != sounds) {
            ++strikes;
            EXPECT_GT(before, strike);
            EXPECT_LE(before - 0.05f, strike);
        }
        // Ends the test if the flight's clock runs on to 60 without the flight leaving the list.
        ASSERT_LT(before, 60.0f);
    }
    EXPECT_EQ(strikes, 1);
    // k1 is the only item with this text. Its entry stays in the counts after the strike and reads
    // -1, so at() still finds it.
    EXPECT_EQ(list->GetTextCounts().at(L"Key"), -1);
}

TEST_F(FoundItemFlightTest, AShadowFliesWhileItsObjectFadesAndBothAreJournalledHiddenAfterTheTrail)
{
    AddTrail();
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    cGameObject* cup = hog->FindObject("cup");
    cGameObject* shadow = hog->FindObject("cup_sh");
    // Copies, since the flight moves the objects and the end is compared with where they stood.
    const cMatrix cupPlace = cup->GetTransform().m_localMatrix;
    const cMatrix shadowPlace = shadow->GetTransform().m_localMatrix;
    ASSERT_TRUE(Press(cup));
    ASSERT_EQ(List()->GetFlights().size(), 1u);
    // The flier is the shadow at full alpha, while cup itself stays behind and fades through the
    // delay manager.
    EXPECT_EQ(List()->GetFlights()[0].flier.Get(), shadow);
    EXPECT_TRUE(hog->GetDelayManager()->IsFadingOut(cup));
    EXPECT_TRUE(shadow->IsVisible());
    EXPECT_EQ(shadow->GetTransform().m_color[3], 1.0f);

    // The trail joins the shadow's parent at the next update, just behind the flier.
    cGameObject* trail = List()->GetFlights()[0].trail.Get();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->GetParent(), nullptr);
    Frame(0.05f);
    EXPECT_EQ(trail->GetParent(), shadow->GetParent());
    EXPECT_EQ(trail->GetName(), "emitter");
    EXPECT_TRUE(trail->IsAnimationPlaying(cFoundItemFlight::kTrail));
    Frame(0.05f);
    EXPECT_NEAR(trail->GetTransform().m_worldMatrix.m[14], List()->GetFlights()[0].animator.matrix.m[14] + 0.1f, 1e-3f);

    // Past the last key the flight waits for the trail, which stops looping.
    ASSERT_TRUE(FramesUntil([&] { return !List()->GetFlights()[0].animator.playing; }, 0.05f));
    // Taken after the last key but before the trail has ended. The four entries expected below
    // therefore prove that hiding waits for the trail and isn't done on landing.
    const size_t journalled = Record("hog").m_commands.size();
    EXPECT_EQ(List()->GetFlights().size(), 1u);
    EXPECT_FALSE(trail->IsAnimationLooping(cFoundItemFlight::kTrail));
    // The raw pointer can't be tested once the object is deleted; the reference reads null then.
    cObjectRef<cGameObject> trailRef(trail);
    ASSERT_TRUE(FramesUntil([&] { return List() == nullptr || List()->GetFlights().empty(); }, 0.05f));
    EXPECT_EQ(JournalSince(journalled),
              (std::vector<std::string>{"4 cup 0.000000", "6 cup false", "4 cup_sh 0.000000", "6 cup_sh false"}));
    EXPECT_TRUE(SameMatrix(cup->GetTransform().m_localMatrix, cupPlace));
    EXPECT_TRUE(SameMatrix(shadow->GetTransform().m_localMatrix, shadowPlace));
    EXPECT_FALSE(shadow->IsVisible());
    // The trail object goes with the next update, not in the one that ends the flight.
    Frame(0.05f);
    EXPECT_EQ(trailRef.Get(), nullptr);
}

TEST_F(FoundItemFlightTest, LeavingMidFlightPutsTheItemsBackHiddenOnceAndEndsTheTrails)
{
    AddTrail();
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    cGameObject* k1 = hog->FindObject("k1");
    const cMatrix place = k1->GetTransform().m_localMatrix;
    ASSERT_TRUE(Press(k1));
    Frames(1.3f);
    // This and the matrix check below make sure the item really is under way; otherwise finding it
    // in its place afterwards would prove nothing.
    ASSERT_EQ(List()->GetFlights().size(), 1u);
    cObjectRef<cGameObject> trail(List()->GetFlights()[0].trail.Get());
    ASSERT_FALSE(SameMatrix(k1->GetTransform().m_localMatrix, place));

    const size_t journalled = Record("hog").m_commands.size();
    // Stands for leaving the location: the flight ends at once, without waiting for its last key
    // or its trail.
    Manager().RefreshControls();
    EXPECT_TRUE(List()->GetFlights().empty());
    EXPECT_EQ(JournalSince(journalled), (std::vector<std::string>{"4 k1 0.000000", "6 k1 false"}));
    EXPECT_TRUE(SameMatrix(k1->GetTransform().m_localMatrix, place));
    // A second call finds no flight left, so the journal stays at the two entries of the first.
    Manager().RefreshControls();
    EXPECT_EQ(Record("hog").m_commands.size(), journalled + 2);
    Frames(0.3f);
    // Nothing moves the item any more; the trail is gone.
    EXPECT_TRUE(SameMatrix(k1->GetTransform().m_localMatrix, place));
    EXPECT_EQ(trail.Get(), nullptr);
}

TEST_F(FoundItemFlightTest, AnItemOutOfReachIsPutAwayAndStruckAtOnce)
{
    cLocationForm* hog = Start();
    ASSERT_NE(hog, nullptr);
    cGameObject* k1 = hog->FindObject("k1");
    // NaN is tried beside a huge value because every ordered comparison with it is false, so a
    // plain "greater than the limit" check would let it through.
    for (const float x : {1e7f, std::numeric_limits<float>::quiet_NaN()}) {
        // Each round starts afresh: the old control goes, the entry becomes unfound, the item is
        // shown, and only then does OnFind list it again.
        Manager().RefreshControls();
        GetCurrentGameProfile()->FindIspyRecord("hog")->items["k1"] = IspyItemState();
        k1->SetVisible(true);
        Manager().OnFind(hog, false);
        IspyItemQuery item;
        ASSERT_TRUE(hog->FindIspyItem("k1", item));
        GetObjectManager()->RefreshFlags(hog);
        // Set directly in the world matrix, with no frame between here and Found, so the list
        // reads exactly this value.
        k1->GetTransform().m_worldMatrix.m[12] = x;
        const size_t strikes = SoundCount("i_spy_strike_out");
        List()->Found(item);
        EXPECT_TRUE(List()->GetFlights().empty()) << x;
        EXPECT_FALSE(k1->IsVisible()) << x;
        EXPECT_EQ(SoundCount("i_spy_strike_out"), strikes + 1) << x;
        EXPECT_TRUE(Line(2)->HasMotionClip("complete")) << x;
    }
    // One message for each of the two positions.
    EXPECT_EQ(LogCount("lies out of reach of its line"), 2u);
}
