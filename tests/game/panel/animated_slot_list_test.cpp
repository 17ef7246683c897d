// The strip's layout: objects taken from a pool onto fixed positions, gliding up when one leaves,
// flying onto another and vanishing there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/panel/animated_slot_list.h"
#include "tests/game/panel/panel_test_support.h"

namespace {

class AnimatedSlotListTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        if (IsSkipped())
            return;
        // Pool objects a..d, laid out 100 apart along x at y 10.
        std::vector<cGameObject*> objects;
        for (int i = 0; i < 4; ++i) {
            auto* object = new cGameObject(std::string(1, static_cast<char>('a' + i)), Root());
            object->GetTransform().m_localMatrix.MakeTranslation({100.0f * i, 10.0f, 0.0f});
            objects.push_back(object);
        }
        m_objects = objects;
        m_list.SetSlots(objects);
        m_list.SetCountChangedCallback(MakeCallback(this, &AnimatedSlotListTest::OnCount));
        m_list.SetSettledCallback(MakeCallback(this, &AnimatedSlotListTest::OnSettled));
        m_list.SetRemovedCallback(MakeCallback(this, &AnimatedSlotListTest::OnRemoved));
    }
    void OnCount(int value) { m_lines.push_back("count " + std::to_string(value)); }
    void OnSettled(int value) { m_lines.push_back("settled " + std::to_string(value)); }
    void OnRemoved(cGameObject* object) { m_lines.push_back("removed " + object->GetName()); }

    static float X(const cGameObject* object) { return const_cast<cGameObject*>(object)->GetTransform().m_localMatrix.m[12]; }
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

    cAnimatedSlotList m_list;
    std::vector<cGameObject*> m_objects;
    std::vector<std::string> m_lines;
};

}  // namespace

TEST_F(AnimatedSlotListTest, TakenObjectsSitAtOnceAndTheRestGlideUpWhenOneLeaves)
{
    // The pool gives its last object first: d, c, b on positions 0, 1, 2.
    cGameObject* first = m_list.Take("");
    cGameObject* second = m_list.Take("");
    cGameObject* third = m_list.Take("");
    ASSERT_EQ(NamesOf({first, second, third}), (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_FLOAT_EQ(X(first), 0.0f);
    EXPECT_FLOAT_EQ(X(second), 100.0f);
    EXPECT_FLOAT_EQ(X(third), 200.0f);
    EXPECT_FLOAT_EQ(first->GetTransform().m_localMatrix.m[13], 10.0f);
    EXPECT_TRUE(third->IsVisible());

    m_list.Remove(first, "");
    m_list.Update(0.1f);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(m_list.GetEntries().size(), 3u);
    EXPECT_TRUE(Take().empty());
    // The next update drops it, hands it back and says the count changed; the others have not
    // moved yet.
    m_list.Update(0.1f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed d", "count 1"}));
    EXPECT_EQ(m_list.GetEntries().size(), 2u);
    EXPECT_EQ(m_list.GetPoolSize(), 2u);
    EXPECT_FLOAT_EQ(X(second), 100.0f);
    // Then they glide left at 250 units a second, no faster, until they sit at 0 and 100.
    m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(second), 50.0f);
    EXPECT_FLOAT_EQ(X(third), 150.0f);
    for (int i = 0; i < 10; ++i)
        m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(second), 0.0f);
    EXPECT_FLOAT_EQ(X(third), 100.0f);
    EXPECT_TRUE(Take().empty()) << "no settled call without a flight";
}

TEST_F(AnimatedSlotListTest, RemovingTheMiddleMovesOnlyTheLastAndAnEmptyPoolGivesNothing)
{
    cGameObject* first = m_list.Take("");
    cGameObject* middle = m_list.Take("");
    cGameObject* last = m_list.Take("");
    m_list.Remove(middle, "");
    m_list.Update(0.1f);
    m_list.Update(0.1f);
    m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(first), 0.0f);
    EXPECT_FLOAT_EQ(X(last), 150.0f);
    for (int i = 0; i < 5; ++i)
        m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(first), 0.0f);
    EXPECT_FLOAT_EQ(X(last), 100.0f);
    // An object without an entry is no one's to remove or send flying.
    m_list.Remove(middle, "");
    m_list.Follow(middle, first);
    m_list.Update(0.1f);
    EXPECT_EQ(m_list.GetEntries().size(), 2u);
    EXPECT_FALSE(middle->IsVisible());

    // Four objects fill the pool's four places; a fifth take gives nothing.
    m_list.Take("");
    m_list.Take("");
    EXPECT_EQ(m_list.GetEntries().size(), 4u);
    EXPECT_EQ(m_list.Take(""), nullptr);
}

TEST_F(AnimatedSlotListTest, AFollowerFliesOntoItsTargetVanishesAndTheListSettlesOnce)
{
    cGameObject* target = m_list.Take("");
    cGameObject* follower = m_list.Take("");
    m_list.Follow(follower, target);
    m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(follower), 50.0f);
    EXPECT_TRUE(follower->IsVisible());
    EXPECT_TRUE(Take().empty());
    m_list.Update(0.2f);
    EXPECT_FLOAT_EQ(X(follower), 0.0f);
    EXPECT_TRUE(Take().empty()) << "arrived, dropped only when found closer than 0.00001";
    m_list.Update(0.2f);
    EXPECT_FALSE(follower->IsVisible());
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed c", "count 1", "settled 1"}));
    m_list.Update(0.2f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_list.GetEntries().size(), 1u);
}

TEST_F(AnimatedSlotListTest, AFollowerWhoseTargetIsDeletedMidFlightIsReturnedAndTheListSettles)
{
    cGameObject* target = m_list.Take("");
    cGameObject* follower = m_list.Take("");
    m_list.Follow(follower, target);
    m_list.Update(0.1f);
    delete target;
    m_list.Update(0.1f);
    EXPECT_FALSE(follower->IsVisible());
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed c", "count 1", "settled 1"}));
    EXPECT_TRUE(m_list.GetEntries().empty());
    // The follower is back in the pool and taken first; the deleted target is gone from it.
    EXPECT_EQ(m_list.Take(""), follower);
    m_list.Update(0.1f);
    EXPECT_TRUE(Take().empty());
}
