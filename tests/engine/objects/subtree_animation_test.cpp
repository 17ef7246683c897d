/*
 * Tests how a game object hands animation and motion calls down its subtree and joins the answers
 * of the parts into one. The first half hangs fake clip players on two children of a form without
 * a render object, so what the form answers must come from them, and one player's journal shows
 * which calls got through. The second half builds a form and its part from a written scene in
 * which both follow the same track. Those tests play a clip, step the tree with Update, then read
 * back times and the x that the pose wrote.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gscene.h"
#include "engine/render/motion_player.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/gscene_test_support.h"

namespace {

// A render object with named animations of fixed lengths: one current animation whose time runs
// while it plays and is not held, stopping at its end unless it loops. Notes its controls.
class cClipRenderObject : public cNeutralRenderObject {
public:
    cClipRenderObject(std::map<std::string, float> lengths, std::vector<std::string>* journal)
        : m_lengths(std::move(lengths))
        , m_journal(journal)
    {
    }

    // The lookup with at() cannot miss, because m_current is set in PlayAnimation alone, after a
    // check that the name has a length.
    float GetAnimationLength() const override { return m_current.empty() ? 0.0f : m_lengths.at(m_current); }
    float GetAnimationTime() const override { return m_time; }
    void PlayAnimation(const std::string& name) override
    {
        Note("play " + name);
        // An unknown name is noted in the journal but leaves the current clip, its time and its
        // playing state as they were.
        if (m_lengths.count(name) == 0)
            return;
        m_current = name;
        m_time = 0.0f;
        m_playing = true;
        // The loop setting is taken over at the moment of playing, so SetAnimationLoop has to come
        // before PlayAnimation to have an effect. A name that was never set gets false from the
        // map.
        m_loop = m_loops[name];
    }
    void ResumeAnimation() override
    {
        Note("resume");
        // Playing goes on from the kept m_time. With no clip played yet there is nothing to
        // resume, so the object stays stopped.
        m_playing = !m_current.empty();
    }
    void SetAnimationLoop(const std::string& name, bool loop) override
    {
        Note("loop " + name + (loop ? " on" : " off"));
        m_loops[name] = loop;
    }
    void SetAnimationRunning(bool running) override { m_running = running; }
    void SetAnimationProgress(float fraction) override
    {
        // Cuts the six decimals of to_string to two, so 0.5 is noted as "0.50".
        Note("progress " + std::to_string(fraction).substr(0, 4));
        m_time = fraction * GetAnimationLength();
    }
    void StopAnimation() override
    {
        Note("stop");
        // Keeps m_current and m_time, so a stopped clip is still the current one and can be
        // resumed where it stood.
        m_playing = false;
    }
    bool IsAnyAnimationPlaying() const override { return m_playing; }
    bool IsAnimationPlaying(const std::string& name) const override { return m_playing && m_current == name; }
    bool IsCurrentAnimation(const std::string& name) const override { return m_current == name; }
    const std::string& GetAnimationName() const override
    {
        return m_current.empty() ? EmptyAnimationName() : m_current;
    }
    bool IsAnimationRunning() const override { return m_running; }
    void Update(float dt) override
    {
        if (!m_playing || !m_running)
            return;
        m_time += dt;
        const float length = GetAnimationLength();
        if (m_time >= length) {
            // A looping clip carries the rest over: at 3.5 s of 4 s, a step of 1 s gives 4.5 s and
            // then 0.5 s. Other clips are held exactly at their length.
            if (m_loop)
                m_time -= length;
            else
                m_playing = false, m_time = length;
        }
    }
    void SetAnimationLength(const std::string& name, float seconds) override
    {
        Note("length " + name + " " + std::to_string(seconds).substr(0, 3));
        m_lengths[name] = seconds;
    }

private:
    void Note(const std::string& line)
    {
        if (m_journal != nullptr)
            m_journal->push_back(line);
    }

    std::map<std::string, float> m_lengths;
    std::map<std::string, bool> m_loops;
    std::string m_current;
    // Not owned, and may be null when the calls are not to be noted.
    std::vector<std::string>* m_journal;
    float m_time = 0.0f;
    bool m_playing = false;
    bool m_running = true;
    bool m_loop = false;
};

class ModelAnimationTest : public cObjectTest {
protected:
    // form > {short (appear 1 s), long (appear 2 s, working 4 s)}, form without a render object.
    void SetUp() override
    {
        cObjectTest::SetUp();
        m_short = new cGameObject("short", &m_form);
        m_long = new cGameObject("long", &m_form);
        m_shortClips = std::make_unique<cClipRenderObject>(std::map<std::string, float>{{"appear", 1.0f}}, nullptr);
        // Only this player gets the journal, so its lines show what reached the long part and
        // nothing of the short one.
        m_longClips = std::make_unique<cClipRenderObject>(
            std::map<std::string, float>{{"appear", 2.0f}, {"working", 4.0f}}, &m_journal);
        m_short->SetRenderObject(m_shortClips.get());
        m_long->SetRenderObject(m_longClips.get());
    }
    void TearDown() override
    {
        // The fixture owns the players and members are destroyed in reverse order, so the players
        // go before m_form. Without this step the parts would still point at freed players by
        // then.
        m_short->SetRenderObject(nullptr);
        m_long->SetRenderObject(nullptr);
        cObjectTest::TearDown();
    }

    cGameObject m_form{"form", nullptr};
    cGameObject* m_short = nullptr;
    cGameObject* m_long = nullptr;
    std::unique_ptr<cClipRenderObject> m_shortClips;
    std::unique_ptr<cClipRenderObject> m_longClips;
};

TEST_F(ModelAnimationTest, ThePlayingQuestionsLookAtVisiblePartsOnlyLengthsAtAll)
{
    m_form.PlayAnimation("appear");
    // The longest part decides: the clip lasts 1 s on one part and 2 s on the other.
    EXPECT_EQ(m_form.GetAnimationLength("appear"), 2.0f);
    EXPECT_EQ(m_form.GetAnimationName(), "");  // the object only, which has no render object
    EXPECT_EQ(m_long->GetAnimationName(), "appear");
    m_form.Update(1.5f);
    // At 1.5 s the short clip has already ended, so the long one alone keeps this true.
    EXPECT_TRUE(m_form.IsAnimationPlaying("appear"));
    EXPECT_TRUE(m_form.IsAnyAnimationPlaying());
    EXPECT_EQ(m_form.GetAnimationTime("appear"), 1.5f);
    EXPECT_EQ(m_form.GetAnimationProgress("appear"), 0.75f);

    m_long->SetVisible(false);
    m_form.PlayAnimation("appear");
    m_form.Update(1.0f);
    // The short clip has reached its end after 1 s, so a clip still playing could only be on the
    // hidden part, which does not count here. The length below still takes that part's 2 s.
    EXPECT_FALSE(m_form.IsAnimationPlaying("appear"));
    EXPECT_FALSE(m_form.IsAnyAnimationPlaying());
    EXPECT_EQ(m_form.GetAnimationLength("appear"), 2.0f);
    EXPECT_EQ(m_form.GetAnimationLength("working"), 0.0f);  // not the current one
    EXPECT_EQ(m_form.GetAnimationProgress("gone"), 0.0f);
}

TEST_F(ModelAnimationTest, NamedControlsActWhereTheNamedAnimationIsCurrent)
{
    m_short->PlayAnimation("appear");
    m_long->PlayAnimation("working");
    // Drops the line of the direct play above, leaving the journal to the calls made through the
    // form.
    m_journal.clear();
    // Reaches the short part alone, since the long one has "working" as its current clip. That is
    // why the journal has no "stop" before the last line.
    m_form.StopNamedAnimation("appear");
    EXPECT_FALSE(m_short->IsAnyAnimationPlaying());
    EXPECT_TRUE(m_long->IsAnimationPlaying("working"));
    m_form.PauseNamedAnimation("appear");  // resumes it
    EXPECT_TRUE(m_short->IsAnimationPlaying("appear"));
    m_form.SetNamedAnimationRunning("working", false);
    EXPECT_FALSE(m_form.IsAnimationRunning("working"));
    EXPECT_TRUE(m_form.IsAnimationRunning("appear"));
    // The fake does not note running changes, so neither this call nor the named one appears in
    // the journal.
    m_form.SetAnimationRunning(true);
    m_form.SetAnimationProgress("working", 0.5f);
    EXPECT_EQ(m_long->GetAnimationTime("working"), 2.0f);
    EXPECT_EQ(m_short->GetAnimationTime("appear"), 0.0f);
    // Seconds over the subtree's length of that name; nothing for a length of 0.
    m_form.SetAnimationTime("working", 1.0f);
    // 1 s over the length of 4 s arrives at the player as progress 0.25, the second entry of the
    // journal.
    EXPECT_EQ(m_long->GetAnimationTime("working"), 1.0f);
    m_form.SetAnimationTime("nothing", 1.0f);
    m_form.SetPlayingAnimationProgress(0.25f);
    EXPECT_EQ(m_form.GetPlayingAnimationTime(), 1.0f);
    EXPECT_EQ(m_form.GetPlayingAnimationLength(), 4.0f);
    // Arrives at the player as a new length for the name, noted as "length appear 3.0", even
    // though "working" is the current clip there.
    m_form.SetAnimationSpeed("appear", 3.0f);
    // The loop setting must reach the player before the play, because the player reads it when it
    // starts. The journal fixes that order.
    m_form.PlayAnimationToggle("working", true);
    m_form.StopAnimation();
    EXPECT_FALSE(m_form.IsAnyAnimationPlaying());
    EXPECT_EQ(m_journal,
              (std::vector<std::string>{"progress 0.50", "progress 0.25", "progress 0.25", "length appear 3.0",
                                        "loop working on", "play working", "stop"}));
}

// ---- motions --------------------------------------------------------------------------------

// Track "move" of gscene "anim": key i at (10 i, 0, 0), keys 0 to 3.
class MotionTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here. TearDown runs even after a skip, hence its check of m_motion.
        if (IsSkipped())
            return;
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({10.0f * i, 0, 0});
        m_motion = std::make_unique<cGSceneResource>("anim", MemoryLocation(MotionTrackBytes({move})));
        // Registered before the scene is built, so that the name "anim" is known when the objects
        // ask for "anim.move".
        m_motion->Register();
        WriteScene("form",
                   "<m><object name=\"form\" motion=\"anim.move\">"
                   "<add_motion name=\"appear\" first=\"0\" last=\"3\" length=\"3\"/>"
                   "<add_motion name=\"cycle\" first=\"0\" last=\"3\" length=\"3\" loop=\"1\"/>"
                   "<object name=\"part\" motion=\"anim.move\">"
                   "<add_motion name=\"appear\" first=\"0\" last=\"1\" length=\"1\"/></object>"
                   "<object name=\"still\"/></object></m>");
        m_formObject = Build("form");
        ASSERT_NE(m_formObject, nullptr);
        m_part = m_formObject->FindChild("part");
    }
    void TearDown() override
    {
        if (m_motion)
            m_motion->Unregister();
        cSceneTest::TearDown();
    }
    static float X(const cGameObject* object)
    {
        // Element 12 holds the x of the translation, the one coordinate in which the track's keys
        // differ.
        return const_cast<cGameObject*>(object)->GetTransform().m_localMatrix.m[12];
    }

    std::unique_ptr<cGSceneResource> m_motion;
    cGameObject* m_formObject = nullptr;
    cGameObject* m_part = nullptr;
};

TEST_F(MotionTest, PlayingKeepsACurrentLoopingClipAndRestartsAnyOther)
{
    cGameObject* form = m_formObject;
    form->PlayMotion("cycle");
    form->Update(1.0f);
    EXPECT_EQ(form->GetMotionTime("cycle"), 1.0f);
    EXPECT_FALSE(m_part->HasMotionClip("cycle"));  // the part lacks it
    form->PlayMotion("cycle");
    EXPECT_EQ(form->GetMotionTime("cycle"), 1.0f);
    EXPECT_TRUE(form->IsMotionLooping("cycle"));

    form->PlayMotion("appear");
    form->Update(0.5f);
    // Both clips run through one key per second, 3 keys in 3 s and 1 key in 1 s, so 0.5 s stands
    // halfway between x 0 and x 10 on both.
    EXPECT_FLOAT_EQ(X(form), 5.0f);
    EXPECT_FLOAT_EQ(X(m_part), 5.0f);
    form->PlayMotion("appear");
    EXPECT_EQ(form->GetMotionTime("appear"), 0.0f);
    // The restart writes the first pose at once, with no Update in between.
    EXPECT_FLOAT_EQ(X(form), 0.0f);
}

TEST_F(MotionTest, SubtreeAnswersCombineOverThePlayers)
{
    cGameObject* form = m_formObject;
    EXPECT_EQ(form->GetMotionLength("appear"), 3.0f);
    EXPECT_EQ(m_part->GetMotionLength("cycle"), 0.0f);
    EXPECT_EQ(form->GetMotionProgress("missing"), 0.0f);
    form->SetMotionLength("appear", 4.0f);
    EXPECT_EQ(form->GetMotionLength("appear"), 4.0f);
    EXPECT_EQ(m_part->GetMotionLength("appear"), 4.0f);

    form->PlayMotion("appear");
    form->Update(1.5f);  // the part's clip (now 4 s) and the form's both at 1.5 s
    EXPECT_TRUE(form->IsMotionPlaying("appear"));
    EXPECT_EQ(form->GetCurrentMotionLength(), 4.0f);
    EXPECT_EQ(form->GetCurrentMotionTime(), 1.5f);
    EXPECT_EQ(form->GetMotionProgress("appear"), 1.5f / 4.0f);
    form->SetMotionProgress("appear", 0.5f);
    EXPECT_EQ(form->GetMotionTime("appear"), 2.0f);
    // Half of the way from key 0 to key 3 is key 1.5, which gives x 15.
    EXPECT_FLOAT_EQ(X(form), 15.0f);

    // Not running: the clip plays back.
    form->SetMotionRunning(false);
    form->Update(1.0f);
    EXPECT_EQ(form->GetMotionTime("appear"), 1.0f);
    form->SetNamedMotionRunning("appear", true);
    // "cycle" is not the current clip, so this stops nothing and "appear" plays on.
    form->StopNamedMotion("cycle");
    EXPECT_TRUE(form->IsAnyMotionPlaying());
    form->StopNamedMotion("appear");
    EXPECT_FALSE(form->IsAnyMotionPlaying());
    EXPECT_TRUE(form->HasMotionClip("appear"));
    form->ResumeMotion("appear");
    EXPECT_TRUE(form->IsMotionPlaying("appear"));

    // The playing question skips hidden parts.
    form->StopMotion();
    m_part->SetVisible(false);
    m_part->ResumeMotion("appear");
    // Seen from the form, the hidden part is left out. Asked directly, the same part says that it
    // plays.
    EXPECT_FALSE(form->IsAnyMotionPlaying());
    EXPECT_TRUE(m_part->IsAnyMotionPlaying());
    form->SetMotionLoop("appear", true);
    EXPECT_TRUE(form->IsMotionLooping("appear"));
    // Still the 1 s left by the step backwards: stopping, resuming and setting the loop do not
    // move the time.
    EXPECT_EQ(form->GetMotionTime("appear"), 1.0f);
}

TEST_F(MotionTest, ApplyingWritesThePoseAtTheCurrentTimeAgain)
{
    cGameObject* form = m_formObject;
    form->PlayMotion("appear");
    form->Update(2.0f);
    form->StopMotion();
    // 99 is an x that no key gives, as the track runs from 0 to 30, so a value still at 99 proves
    // that the pose was not written.
    for (cGameObject* o : {form, m_part})
        o->GetTransform().m_localMatrix.m[12] = 99.0f;
    // With false just the object itself is posed, with true its children as well. The time of 2 s
    // stands at key 2, so x is 20.
    form->ApplyMotion(false);
    EXPECT_FLOAT_EQ(X(form), 20.0f);
    EXPECT_EQ(X(m_part), 99.0f);
    form->ApplyMotion(true);
    EXPECT_FLOAT_EQ(X(m_part), 10.0f);  // its one-second clip at its end
    EXPECT_FALSE(form->IsAnyMotionPlaying());
}

}  // namespace
