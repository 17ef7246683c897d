/*
 * Runs timed effects and repeated sparkles under one clock. A queued entry passes through two
 * stages told apart by the sign of its delay: from 0 up it waits, below 0 its life time counts
 * down. Whether Update, RemoveKind or Clear ends an entry, EndEntry schedules its object for
 * deletion, so handing an object to Add also gives up its life. Sparkles share only the clock:
 * they are made and replayed by calls to Sparkle, not by Update.
 */
#include "game/core/animation_queue.h"

#include <algorithm>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/object_animation.h"

namespace {

// An entry without a clip still lives this long past the clip's length.
constexpr float kLifeMargin = 0.1f;
constexpr float kFirstSparkleWindow = 2.5f;
constexpr float kSparklePause = 1.5f;
constexpr float kSparklePauseSpread = 0.7f;
constexpr float kSparkleScale = 1.1f;

// The longer of the object's model animation and motion of that name; an empty name has none.
float ClipLength(const cGameObject* object, const std::string& name)
{
    if (object == nullptr || name.empty())
        return 0.0f;
    return std::max(object->GetAnimationLength(name), object->GetMotionLength(name));
}

// With a name: its motion or model animation plays on the object or a visible descendant;
// without: anything plays there.
bool IsPlaying(cGameObject* object, const std::string& name)
{
    if (name.empty())
        return object->IsAnyMotionPlaying() || object->IsAnyAnimationPlaying();
    return IsObjectAnimationPlaying(object, name);
}

}  // namespace

cAnimationQueue::cAnimationQueue()
{
    m_sparkleModel.AssignScene("active_area_star");
}

cAnimationQueue::~cAnimationQueue() = default;

void cAnimationQueue::Add(const cAnimationQueueEntry& entry)
{
    cEntry& added = m_entries.emplace_back();
    added.m_object = entry.m_object;
    added.m_kind = entry.m_kind;
    added.m_delay = entry.m_delay;
    added.m_lifeTime = entry.m_lifeTime;
    added.m_animation = entry.m_animation;
    // A clip of 2 s gets 2.1 s here; an entry without a name gets 0.1 s, counted only once its
    // delay is over.
    if (added.m_lifeTime <= 0.0f)
        added.m_lifeTime = ClipLength(entry.m_object, entry.m_animation) + kLifeMargin;
}

bool cAnimationQueue::Contains(const std::string& objectName, const std::string& animation, int32_t kind) const
{
    for (const cEntry& entry : m_entries) {
        const cGameObject* object = entry.m_object.Get();
        if (entry.m_kind == kind && entry.m_animation == animation && object != nullptr &&
            object->GetName() == objectName)
            return true;
    }
    return false;
}

void cAnimationQueue::Update(float dt)
{
    for (size_t i = 0; i < m_entries.size();) {
        cEntry& entry = m_entries[i];
        cGameObject* object = entry.m_object.Get();
        // A delay of 0 still passes through here, so its clip starts in the first update with a
        // positive step. An entry added with a negative delay skips this branch, and nothing here
        // starts its clip.
        if (entry.m_delay >= 0.0f) {
            entry.m_delay -= dt;
            if (entry.m_delay < 0.0f && object != nullptr && !entry.m_animation.empty())
                PlayObjectAnimation(object, entry.m_animation);
            ++i;
            continue;
        }
        entry.m_lifeTime -= dt;
        // The null test must stay ahead of IsPlaying, which uses the object unchecked.
        if (object != nullptr && entry.m_lifeTime > 0.0f && IsPlaying(object, entry.m_animation)) {
            ++i;
            continue;
        }
        EndEntry(entry);
        // The next entry moves into index i, so i is not advanced.
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    m_clock += dt;
}

void cAnimationQueue::Sparkle(cGameObject* object)
{
    const auto* scene = dynamic_cast<const cSceneResource*>(m_sparkleModel.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    if (object == nullptr || root == nullptr)
        return;
    // Keyed by name, so two objects of one name share a record and a sparkle.
    cSparkleRecord& record = m_sparkles[object->GetName()];
    cGameObject* sparkle = record.m_sparkle.Get();
    if (sparkle == nullptr) {
        sparkle = CreateObjectFromNode(root, object);
        record.m_sparkle = sparkle;
        if (sparkle == nullptr)
            return;
        cTransformNode& transform = sparkle->GetTransform();
        transform.m_localMatrix = cMatrix();
        transform.m_localMatrix.m[0] = kSparkleScale;
        transform.m_localMatrix.m[5] = kSparkleScale;
        transform.m_worldDirty = true;
        record.m_nextPlay = m_clock + RandomUnit() * kFirstSparkleWindow;
    }
    if (m_clock > record.m_nextPlay) {
        PlayObjectAnimation(sparkle, "effect");
        // At clock 10, with a random 0.5 and an effect of 1 s: 10 + 0.35 + 1.5 + 1 = 12.85. Only a
        // call made after that time replays it.
        record.m_nextPlay = m_clock + RandomUnit() * kSparklePauseSpread + kSparklePause + ClipLength(sparkle, "effect");
    }
}

void cAnimationQueue::RemoveKind(int32_t kind)
{
    // erase_if applies the predicate exactly once to each entry, so EndEntry can run inside it
    // without ending an entry twice.
    std::erase_if(m_entries, [kind](const cEntry& entry) {
        if (entry.m_kind != kind)
            return false;
        EndEntry(entry);
        return true;
    });
}

// Sparkles, their records and the clock are kept.
void cAnimationQueue::Clear()
{
    for (const cEntry& entry : m_entries)
        EndEntry(entry);
    m_entries.clear();
}

cGameObject* cAnimationQueue::GetSparkle(const std::string& objectName) const
{
    auto found = m_sparkles.find(objectName);
    return found != m_sparkles.end() ? found->second.m_sparkle.Get() : nullptr;
}

float cAnimationQueue::GetNextSparkleTime(const std::string& objectName) const
{
    auto found = m_sparkles.find(objectName);
    return found != m_sparkles.end() ? found->second.m_nextPlay : 0.0f;
}

void cAnimationQueue::EndEntry(const cEntry& entry)
{
    if (cGameObject* object = entry.m_object.Get())
        object->ScheduleDelete();
}
