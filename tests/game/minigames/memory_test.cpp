// The background search: objects found by clicks, the counter, the next background announced once
// the last object's clip has ended, the win after the last background, an empty background, and
// the hint's effect, sound and rest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_l5_memory.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// Things stand 200 apart and reach 30 to each side, so a click at one's centre finds that one
// alone.
const std::vector<cHitRect> kRects = {{"thing", -30, -30, 30, 30}, {"hint", -40, -20, 40, 20}};

std::string Thing(int number, float x, float y)
{
    return "<object name=\"obj_" + std::to_string(number) + "\" collision=\"hits.thing\" motion=\"clips.still\"" +
           At(x, y, -5.0f) + ">" + Clip("hide_objects", 0.3f) + "</object>";
}

// Backgrounds of the given object counts, things 200 apart; the counter, the hint button (its
// "progress" lasts 1 s) and the form's clips.
std::string Backgrounds(const std::vector<int>& counts)
{
    std::string xml;
    for (size_t b = 0; b < counts.size(); ++b) {
        xml += "<object name=\"back_" + std::to_string(b + 1) + "\">";
        for (int n = 1; n <= counts[b]; ++n)
            xml += Thing(n, 100.0f + 200.0f * static_cast<float>(n - 1), 100.0f + 200.0f * static_cast<float>(b));
        xml += "</object>";
    }
    xml += "<object name=\"moves_left\"/><button name=\"hint\" collision=\"hits.hint\" motion=\"clips.still\"" +
           At(900.0f, 650.0f) + ">" + Clip("progress", 1.0f) + "</button><object name=\"fx\" motion=\"clips.still\">";
    // Starts at 2 because the first background is there from the opening and has no clip to
    // announce it.
    for (size_t b = 2; b <= counts.size(); ++b)
        xml += Clip("show_back_" + std::to_string(b), 0.2f);
    return xml + Clip("end", 0.3f) + "</object>";
}

class MemoryTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"click", "hint"});
        // The hint's effect is an object made from this model, so the model has to be written
        // before a hint is used.
        WriteModel("gamehint_effect_all", "<object name=\"sparkle\"/>");
    }
    MinigameL5Memory* OpenMemory(const std::vector<int>& counts)
    {
        WriteModel("l5_3_minigame", Backgrounds(counts));
        // Returns without waiting for the working state, so a test can look at the hint's rest
        // from its very start.
        m_memory = Open<MinigameL5Memory>("l5_3_minigame");
        return m_memory;
    }
    // Searches inside the background first, as the same object name occurs in several; a search
    // from the form could give the wrong one. Null if the background is missing.
    cGameObject* Thing(int background, int number) const
    {
        cGameObject* back = m_memory->FindDescendant("back_" + std::to_string(background));
        return back != nullptr ? back->FindChild("obj_" + std::to_string(number)) : nullptr;
    }
    std::string Counter() const { return GetPropertyValue(m_memory->FindDescendant("moves_left")->GetProperties(), "text"); }
    cGameObject* Hint() const { return m_memory->FindDescendant("hint"); }
    // The cast is not checked at run time: it relies on the stage giving the form a recording
    // queue.
    cRecordingQueue& Effects() const { return *static_cast<cRecordingQueue*>(m_memory->GetEffects()); }

    MinigameL5Memory* m_memory = nullptr;
};

}  // namespace

TEST_F(MemoryTest, ClickedObjectsHideTheCounterFollowsAndTheLastBackgroundWins)
{
    ASSERT_NE(OpenMemory({2, 1}), nullptr);
    ASSERT_EQ(m_memory->GetBackgroundCount(), 2u);
    EXPECT_EQ(Counter(), "2");
    Click(Thing(1, 1));
    EXPECT_EQ(Counter(), "1");
    EXPECT_TRUE(IsObjectAnimationPlaying(Thing(1, 1), "hide_objects"));
    EXPECT_EQ(Plays("click"), 1u);
    // Found already: a second click finds nothing.
    Click(Thing(1, 1));
    EXPECT_EQ(Counter(), "1");
    EXPECT_EQ(Plays("click"), 1u);
    // The short step leaves the 0.3 s "hide_objects" running, so the counter can be seen at 0
    // while the background has not changed yet.
    Click(Thing(1, 2), 0.05f);
    EXPECT_EQ(Counter(), "0");

    // The next background waits for the last "hide_objects".
    EXPECT_EQ(m_memory->GetCurrent(), 0u);
    EXPECT_FALSE(IsObjectAnimationPlaying(m_memory, "show_back_2"));
    ASSERT_TRUE(FramesUntil([this] { return m_memory->GetCurrent() == 1u; }, 0.05f));
    EXPECT_FALSE(IsObjectAnimationPlaying(Thing(1, 2), "hide_objects"));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_memory, "show_back_2"));
    EXPECT_EQ(Counter(), "1");
    // Moving to the next background clears the effects once, so no hint stays over objects that
    // are gone.
    EXPECT_EQ(Effects().m_clears, 1);

    Click(Thing(2, 1));
    EXPECT_EQ(Counter(), "0");
    // The last background waits for its object's clip too, so the win does not come with the click
    // itself.
    EXPECT_FALSE(m_memory->IsWon());
    ASSERT_TRUE(FramesUntil([this] { return m_memory->IsWon(); }));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l5_3_minigame"}));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_memory, "end"));
    // After the win the index is one past the last background and must not be used to reach one.
    EXPECT_EQ(m_memory->GetCurrent(), 2u);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    EXPECT_GT(Effects().m_updates, 0);
}

TEST_F(MemoryTest, AnEmptyBackgroundIsSkippedAtTheNextUpdate)
{
    ASSERT_NE(OpenMemory({1, 0, 1}), nullptr);
    Click(Thing(1, 1));
    // Background 2 has nothing to click, so the index must move from 1 to 2 without input;
    // otherwise the game would stop there.
    ASSERT_TRUE(FramesUntil([this] { return m_memory->GetCurrent() == 2u; }));
    EXPECT_EQ(Counter(), "1");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_memory, "show_back_3"));
    EXPECT_FALSE(m_memory->IsWon());
}

TEST_F(MemoryTest, TheHintRestsWhileProgressPlaysAndPutsItsEffectNearerTheFirstObjectLeft)
{
    ASSERT_NE(OpenMemory({2}), nullptr);
    // Resting from the start: a click on it does nothing.
    EXPECT_FALSE(Hint()->IsEnabled());
    EXPECT_TRUE(IsObjectAnimationPlaying(Hint(), "progress"));
    Click(Hint());
    EXPECT_TRUE(Effects().m_entries.empty());
    ASSERT_TRUE(FramesUntil([this] { return Hint()->IsEnabled(); }));
    EXPECT_FALSE(IsObjectAnimationPlaying(m_memory, "progress"));

    // Finding object 1 leaves object 2 as the first one left, so the effect has to land on that
    // and not simply on the first child.
    Click(Thing(1, 1));
    Click(Hint());
    ASSERT_EQ(Effects().m_entries.size(), 1u);
    const cAnimationQueueEntry& entry = Effects().m_entries[0];
    ASSERT_NE(entry.m_object, nullptr);
    EXPECT_EQ(entry.m_object->GetName(), "gamehint_effect_all");
    EXPECT_EQ(entry.m_object->GetParent(), m_memory);
    EXPECT_EQ(entry.m_kind, 0);
    EXPECT_EQ(entry.m_animation, "hint");
    const cVector3 target = GetWorldPosition(Thing(1, 2));
    const cVector3 at = GetWorldPosition(entry.m_object);
    EXPECT_NEAR(at.x, target.x, 1e-3f);
    EXPECT_NEAR(at.y, target.y, 1e-3f);
    // A smaller z is nearer the viewer, so the effect is drawn in front of the object it points
    // at.
    EXPECT_NEAR(at.z, target.z - 10.0f, 1e-3f);
    EXPECT_EQ(Plays("hint"), 1u);
    EXPECT_FALSE(Hint()->IsEnabled());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_memory, "progress"));
    // The accepted hint started a new rest, so this second click adds no entry.
    Click(Hint());
    EXPECT_EQ(Effects().m_entries.size(), 1u);

    // Nothing left: the hint does nothing; the background's end clears the effects.
    ASSERT_TRUE(FramesUntil([this] { return Hint()->IsEnabled(); }));
    Click(Thing(1, 2));
    // Calls the handler directly while the last object is still hiding, the moment when the
    // background is current but has nothing left to find. The button stays enabled, so a hint
    // without a target costs no rest.
    m_memory->OnHintClick(Hint());
    EXPECT_EQ(Plays("hint"), 1u);
    EXPECT_TRUE(Hint()->IsEnabled());
    ASSERT_TRUE(FramesUntil([this] { return m_memory->IsWon(); }));
    EXPECT_TRUE(Effects().m_entries.empty());
}
