// The animation queue on objects built from scenes in code: clips "hint" (2 s, once or looping)
// and "idle" (1 s) of the motion "anim.move", and a model animation "hint" of 2 s beside the
// motion; sparkles from an "active_area_star" whose "effect" lasts 0.8 s.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/object_manager.h"
#include "game/core/animation_queue.h"
#include "game/core/object_animation.h"
#include "tests/game/core/object_probes.h"
#include "tests/game/core/screen_test_support.h"

namespace {

// The loop text closes the length attribute left open in the lines below: "2" plus the text gives
// length="2" loop="true"/> or length="2"/>. The object takes the scene's name, which is the name
// the queue is later asked for.
std::string ClipScene(const std::string& name, bool looped)
{
    const std::string loop = looped ? "\" loop=\"true\"/>" : "\"/>";
    return "<m><clip name=\"" + name + "\" motion=\"anim.move\">"
           "<add_motion name=\"hint\" first=\"0\" last=\"3\" length=\"2" + loop +
           "<add_motion name=\"idle\" first=\"0\" last=\"3\" length=\"1" + loop + "</clip></m>";
}

// Keeps two clocks apart: the queue is advanced by its own Update, while Tick advances the objects
// and carries out scheduled deletions. Tests call them in that order, so a clip the queue starts
// is first advanced by the Tick after it.
class AnimationQueueTest : public cScreenStageTest {
protected:
    void SetUp() override
    {
        cScreenStageTest::SetUp();
        if (IsSkipped())
            return;
        // Has to come before the first scene with a "clip" element is built, as the manager makes
        // objects by their registered type name.
        GetObjectManager()->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        WriteScene("once", ClipScene("once", false));
        WriteScene("looped", ClipScene("looped", true));
        // Everything the tests queue hangs under this one object, so its child list shows whether
        // an ended entry took its object with it.
        m_holder = new cGameObject("holder", GetObjectManager()->GetRoot());
        // A fixed seed makes the sparkle intervals the same on each run.
        SeedRandom(11);
    }
    // Not part of SetUp, because one test needs the star model to be absent.
    void WriteStar()
    {
        WriteScene("active_area_star", "<m><object name=\"star\" motion=\"anim.move\">"
                                       "<add_motion name=\"effect\" first=\"0\" last=\"3\" length=\"0.8\"/></object></m>");
    }
    // The scene's object under the holder; null for an empty name.
    cGameObject* Make(const std::string& scene) { return scene.empty() ? nullptr : Build(scene, m_holder); }
    static void Tick(float dt) { GetObjectManager()->Update(dt); }

    cGameObject* m_holder = nullptr;
};

// One row of the table: how an entry is set up and the updates, counted from 1, in which it must
// start and end. A row with end 0 is measured against the clip named in watched instead.
struct cQueueCase {
    const char* label;
    const char* scene;       // "" for an entry without an object
    const char* playBefore;  // started on the object before the first update
    float delay;
    float life;
    const char* animation;
    const char* watched;  // the clip whose stop the end follows; "" when the end does not wait for one
    int start;            // update in which "hint" starts; 0: never
    int end;              // update in which the entry ends; 0: the one after the watched clip stops
};

}  // namespace

TEST_F(AnimationQueueTest, EntriesStartAfterTheirDelayAndEndWhenTheirClipOrLifeIsOver)
{
    // Worked with steps of 0.25 s: a delay of 0.5 is spent by updates 1 and 2, so the clip starts
    // in update 3. A life of 2.1 started in update 1 has run 2.0 by update 9 and 2.25 by update
    // 10, where it ends. A life of 3 takes twelve steps after update 1 and ends in update 13.
    const cQueueCase cases[] = {
        {"delay 0", "once", "", 0.0f, 0.0f, "hint", "hint", 1, 0},
        {"delay 0.5", "once", "", 0.5f, 0.0f, "hint", "hint", 3, 0},
        {"a clip the object lacks", "once", "", 0.0f, 0.0f, "nothing", "", 0, 2},
        {"looping hint, life 0 = 2.1", "looped", "", 0.0f, 0.0f, "hint", "", 1, 10},
        {"no object", "", "", 0.5f, 0.0f, "hint", "", 0, 4},
        {"no name, life 0 = 0.1, over a looping idle", "looped", "idle", 0.0f, 0.0f, "", "", 0, 2},
        {"no name, life 3, over a 1 s idle", "once", "idle", 0.0f, 3.0f, "", "idle", 0, 0},
        {"no name, life 3, over a looping idle", "looped", "idle", 0.0f, 3.0f, "", "", 0, 13},
    };
    // Each case gets a queue of its own, so one entry's end can be read as an empty queue and no
    // case disturbs another. The object is held by a reference that reads null once the object is
    // deleted, which the loops below rely on.
    struct cRun {
        std::unique_ptr<cAnimationQueue> queue = std::make_unique<cAnimationQueue>();
        cObjectRef<cGameObject> object;
        int start = 0, stop = 0, end = 0;
        bool watchedPlayed = false;
    };
    std::vector<cRun> runs(std::size(cases));
    for (size_t i = 0; i < runs.size(); ++i) {
        cGameObject* object = Make(cases[i].scene);
        runs[i].object = object;
        PlayObjectAnimation(object, cases[i].playBefore);
        cAnimationQueueEntry entry;
        entry.m_object = object;
        entry.m_kind = 1;
        entry.m_delay = cases[i].delay;
        entry.m_lifeTime = cases[i].life;
        entry.m_animation = cases[i].animation;
        runs[i].queue->Add(entry);
    }
    // A quarter second is exact in binary, so sums such as 0.25 + 0.25 meet 0.5 without rounding
    // and the update numbers in the table hold exactly.
    constexpr float dt = 0.25f;
    // The latest fixed end is update 13, so 16 updates leave room for each row to finish and for
    // its object to be deleted.
    for (int update = 1; update <= 16; ++update) {
        for (size_t i = 0; i < runs.size(); ++i) {
            cRun& run = runs[i];
            if (run.end != 0)
                continue;
            // Runs before Tick, so a clip that runs out in this round's Tick is noticed by the
            // queue in the next round. That is why a row with end 0 expects the stop plus one.
            run.queue->Update(dt);
            cGameObject* object = run.object.Get();
            if (run.queue->GetEntryCount() == 0) {
                run.end = update;
                // Ended: scheduled, deleted by its parent's next update.
                if (object != nullptr) {
                    EXPECT_TRUE(object->IsPendingDelete()) << cases[i].label;
                }
            } else if (object != nullptr && run.start == 0 && object->IsMotionPlaying("hint")) {
                // Looked at while the entry is still queued. Rows whose "hint" does not start keep
                // 0, which is what their start column says.
                run.start = update;
                EXPECT_TRUE(object->IsAnimationPlaying("hint")) << cases[i].label;  // the model animation too
            }
        }
        Tick(dt);
        for (size_t i = 0; i < runs.size(); ++i) {
            cGameObject* object = runs[i].object.Get();
            if (object == nullptr || *cases[i].watched == '\0' || runs[i].stop != 0)
                continue;
            // Read after Tick, when the clips have moved on. The stop is the change from playing
            // to not playing; without watchedPlayed, the row with a delay would count its wait as
            // a stop in update 1.
            const bool playing = IsObjectAnimationPlaying(object, cases[i].watched);
            if (runs[i].watchedPlayed && !playing)
                runs[i].stop = update;
            runs[i].watchedPlayed |= playing;
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(runs[i].start, cases[i].start);
        if (cases[i].end != 0) {
            EXPECT_EQ(runs[i].end, cases[i].end);
        } else {
            // Without a stop seen, the next line would compare the end with 0 + 1 and blame the
            // wrong thing.
            ASSERT_NE(runs[i].stop, 0);
            EXPECT_EQ(runs[i].end, runs[i].stop + 1);
        }
        EXPECT_EQ(runs[i].object.Get(), nullptr);
    }
}

TEST_F(AnimationQueueTest, ContainsMatchesNameClipAndKindAndRemovalEndsOnlyWhatItNames)
{
    cAnimationQueue queue;
    // Fills just the fields the test varies; the life time keeps the entry's default.
    auto add = [&](cGameObject* object, int32_t kind, const std::string& animation, float delay = 0.0f) {
        cAnimationQueueEntry entry;
        entry.m_object = object;
        entry.m_kind = kind;
        entry.m_animation = animation;
        entry.m_delay = delay;
        queue.Add(entry);
    };
    cGameObject* a = new cGameObject("a", m_holder);
    cGameObject* b = new cGameObject("b", m_holder);
    cGameObject* c = new cGameObject("c", m_holder);
    // The three entries differ in name, kind and clip, so each false answer below has exactly one
    // part of the question that does not fit, except the last, where no object has the name.
    add(a, 1, "hint");
    add(b, 2, "hint");
    add(c, 1, "other");
    EXPECT_TRUE(queue.Contains("a", "hint", 1));
    EXPECT_FALSE(queue.Contains("a", "hint", 2));
    EXPECT_FALSE(queue.Contains("a", "other", 1));
    EXPECT_FALSE(queue.Contains("b", "hint", 1));
    EXPECT_TRUE(queue.Contains("c", "other", 1));
    EXPECT_FALSE(queue.Contains("d", "hint", 1));

    // Takes a and c, both of kind 1 though their clips differ, and leaves b of kind 2.
    queue.RemoveKind(1);
    EXPECT_EQ(queue.GetEntryCount(), 1u);
    EXPECT_TRUE(a->IsPendingDelete());
    EXPECT_TRUE(c->IsPendingDelete());
    EXPECT_FALSE(b->IsPendingDelete());
    queue.Clear();
    EXPECT_EQ(queue.GetEntryCount(), 0u);
    EXPECT_TRUE(b->IsPendingDelete());
    // A step of zero carries out the scheduled deletions without moving any clip.
    Tick(0.0f);
    EXPECT_TRUE(m_holder->GetChildren().empty());

    // Objects the scene deletes behind the queue's back: one waiting, one playing. Their entries
    // end without touching them (AddressSanitizer would see a second delete or a stale read).
    cGameObject* waiting = Make("once");
    cGameObject* playing = Make("once");
    // Both objects are named "once" after their scene, so Contains cannot tell these entries
    // apart. It turns false further down only because both objects are gone, while the waiting
    // entry still counts as one.
    add(waiting, 1, "hint", 1.0f);
    add(playing, 1, "hint");
    queue.Update(0.25f);
    ASSERT_TRUE(playing->IsMotionPlaying("hint"));
    EXPECT_TRUE(queue.Contains("once", "hint", 1));
    delete waiting;
    delete playing;
    EXPECT_FALSE(queue.Contains("once", "hint", 1));
    queue.Update(0.25f);
    EXPECT_EQ(queue.GetEntryCount(), 1u);  // the waiting one still waits out its delay
    // With the two updates above this makes six. The delay of 1.0 s is spent by the first four,
    // which leaves two for the entry to find its object gone and end.
    for (int i = 0; i < 4; ++i)
        queue.Update(0.25f);
    EXPECT_EQ(queue.GetEntryCount(), 0u);
    Tick(0.0f);
}

TEST_F(AnimationQueueTest, SparklesPlayAtRandomIntervalsAndComeBackOnANewObjectOfTheName)
{
    WriteStar();
    cAnimationQueue queue;
    cGameObject* object = new cGameObject("obj", m_holder);
    constexpr float dt = 0.1f;
    std::vector<float> plays;
    std::vector<float> scheduled;  // next play times the record held when each play started
    float next = 0.0f;
    // 200 frames of 0.1 s are 20 s. The first play comes by 2.6 s and later ones at most 3.1 s
    // apart, so even the slowest draws give six plays, above the five asked for below.
    for (int frame = 0; frame < 200; ++frame) {
        // Called on each frame, as the record decides whether anything happens. Repeated calls
        // must not add more stars, which the child count after the loop checks.
        queue.Sparkle(object);
        cGameObject* sparkle = queue.GetSparkle("obj");
        ASSERT_NE(sparkle, nullptr);
        if (frame == 0) {
            EXPECT_EQ(sparkle->GetParent(), object);
            EXPECT_EQ(sparkle->GetName(), "active_area_star");
            // Elements 0, 5, 10 and 15 are the diagonal of the matrix: the star is enlarged by 1.1
            // in x and y and left as it is in z.
            const cMatrix& local = sparkle->GetTransform().m_localMatrix;
            EXPECT_FLOAT_EQ(local.m[0], 1.1f);
            EXPECT_FLOAT_EQ(local.m[5], 1.1f);
            EXPECT_FLOAT_EQ(local.m[10], 1.0f);
            EXPECT_FLOAT_EQ(local.m[15], 1.0f);
            next = queue.GetNextSparkleTime("obj");
            EXPECT_LE(next, 2.5f);
        }
        // A play that starts now has not been advanced yet.
        const bool started = sparkle->IsMotionPlaying("effect") && sparkle->GetMotionTime("effect") == 0.0f;
        if (started) {
            plays.push_back(queue.GetClock());
            // By now the record already holds the time of the following play, so the time that
            // triggered this one comes from the copy kept in next.
            scheduled.push_back(next);
            next = queue.GetNextSparkleTime("obj");
        } else {
            EXPECT_EQ(queue.GetNextSparkleTime("obj"), next) << "a call between plays changed the record";
        }
        queue.Update(dt);
        Tick(dt);
    }
    EXPECT_EQ(object->GetChildren().size(), 1u);
    ASSERT_GE(plays.size(), 5u);
    EXPECT_LE(plays[0], 2.5f + dt);
    for (size_t i = 0; i < plays.size(); ++i) {
        // The first call past the record's time plays.
        EXPECT_GT(plays[i], scheduled[i]);
        // The clock moves in steps of 0.1 s, so a play can come up to one step late. The extra
        // 1e-4 takes up the rounding of the summed steps.
        EXPECT_LE(plays[i], scheduled[i] + dt + 1e-4f);
        if (i > 0) {
            // The next play is set to the clip's 0.8 s plus a pause of 1.5 to 2.2 s, hence 2.3 to
            // 3.0 s after the start of the last one.
            EXPECT_GE(scheduled[i] - plays[i - 1], 0.8f + 1.5f - 1e-4f);
            EXPECT_LE(scheduled[i] - plays[i - 1], 0.8f + 2.2f + 1e-4f);
        }
    }

    // The object dies with its sparkle; the next object of that name gets a new one.
    object->ScheduleDelete();
    Tick(0.0f);
    EXPECT_EQ(queue.GetSparkle("obj"), nullptr);
    cGameObject* again = new cGameObject("obj", m_holder);
    queue.Sparkle(again);
    ASSERT_NE(queue.GetSparkle("obj"), nullptr);
    EXPECT_EQ(queue.GetSparkle("obj")->GetParent(), again);
    EXPECT_EQ(again->GetChildren().size(), 1u);
    // The new record counts from the queue's present clock, about 20 s by now, and not from zero;
    // otherwise it would already be long overdue.
    EXPECT_GT(queue.GetNextSparkleTime("obj"), queue.GetClock() - 1e-4f);
    EXPECT_LE(queue.GetNextSparkleTime("obj"), queue.GetClock() + 2.5f);
}

TEST_F(AnimationQueueTest, WithoutTheStarModelSparkleDoesNothingAndSaysNothing)
{
    cAnimationQueue queue;
    cGameObject* object = new cGameObject("obj", m_holder);
    m_log.clear();
    // 40 steps of 0.1 s make 4 s, longer than the 2.5 s a first play may take, so a star would
    // have come due if there were a model for it.
    for (int i = 0; i < 40; ++i) {
        queue.Sparkle(object);
        queue.Update(0.1f);
    }
    queue.Sparkle(nullptr);
    EXPECT_TRUE(object->GetChildren().empty());
    EXPECT_EQ(queue.GetSparkle("obj"), nullptr);
    EXPECT_EQ(m_log, std::vector<std::string>());
}
