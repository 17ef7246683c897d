#pragma once
// The short-lived effects of a location, a minigame or the dialogue form, and the sparkles on the
// objects a script waits for, under one clock:
//   - queued entries wait their delay, start their animation on their object, and end when it
//     has played or their life time has run out; the queue then schedules the object's deletion;
//   - every object named to Sparkle gets, once, a child made from the model "active_area_star",
//     whose "effect" plays again at random intervals.
// Objects are held weakly: one the scene has deleted ends its entry, and a sparkle that died
// with its object is made again under the next object of that name. Main thread only, except
// the constructor (a location's loader thread).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/neighbour_seams.h"

class cAnimationQueue : public cActiveAreaStars {
public:
    // Takes the model "active_area_star"; without it the sparkles do nothing, silently.
    cAnimationQueue();
    // Releases the model only: entries' objects and sparkles stay with their parents.
    ~cAnimationQueue() override;

    // Appends a copy; a life time of 0 or less becomes the longer of the object's model
    // animation and motion of that name (0 without an object or a name) plus 0.1 s.
    void Add(const cAnimationQueueEntry& entry) override;
    bool Contains(const std::string& objectName, const std::string& animation, int32_t kind) const override;
    // Each entry in order: while its delay lasts it counts down, and starts its animation in the
    // step the delay falls below 0; afterwards its life time counts down and it ends once its
    // object is gone, nothing of its name plays on it, or the life time is 0 or less. Then the
    // clock advances.
    void Update(float dt) override;
    // The object's sparkle, made on the first call for its name (at local scale 1.1, 1.1, 1),
    // plays "effect" once the clock has passed the record's next play time: first within 2.5 s
    // of its making, then 1.5 to 2.2 s after the end of the previous play.
    void Sparkle(cGameObject* object) override;
    void RemoveKind(int32_t kind) override;
    void Clear() override;

    float GetClock() const { return m_clock; }
    size_t GetEntryCount() const { return m_entries.size(); }
    // The live sparkle kept for that object name; null when none was made or it is gone.
    cGameObject* GetSparkle(const std::string& objectName) const;
    // Queue clock of the name's next "effect"; 0 without a record.
    float GetNextSparkleTime(const std::string& objectName) const;

private:
    struct cEntry {
        cObjectRef<cGameObject> m_object;
        int32_t m_kind = -1;
        float m_delay = 0.0f;
        float m_lifeTime = 0.0f;
        std::string m_animation;
    };
    struct cSparkleRecord {
        float m_nextPlay = 0.0f;
        cObjectRef<cGameObject> m_sparkle;
    };

    // Schedules the entry's object for deletion when it still lives.
    static void EndEntry(const cEntry& entry);

    cResourceHandle m_sparkleModel;
    std::map<std::string, cSparkleRecord> m_sparkles;
    float m_clock = 0.0f;
    std::vector<cEntry> m_entries;
};
