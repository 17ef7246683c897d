/*
 * Flies a found item to its line in the search list and strikes the line out on the way.
 * FlyFoundItem saves the local matrices, has BuildKeys turn the two positions into timed keys and
 * stores a flight, which UpdateFlights then steps until Finish puts the item back. The matrices
 * must be saved before the animator first moves the flier, because RestoreItem writes them back.
 * strikeTime doubles as a flag: kStruck, a time no flight reaches, means the line is already
 * struck.
 */
#include "game/search/found_item_flight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "game/core/delay_manager.h"
#include "game/core/location_form.h"
#include "game/search/ispy_text_list.h"
#include "game/search/spline.h"

namespace {

constexpr int kPathKeys = 19;
constexpr float kPulseTime = 0.25f;
constexpr float kTurn = 0.5235988f;  // 30 degrees
constexpr float kSpeed = 600.0f;

bool IsUsable(const cSplinePoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= cFoundItemFlight::kMaxCoordinate &&
           std::fabs(p.y) <= cFoundItemFlight::kMaxCoordinate;
}

void SetLocal(cGameObject* object, const cMatrix& local)
{
    if (object == nullptr)
        return;
    object->GetTransform().m_localMatrix = local;
    object->GetTransform().m_worldDirty = true;
}

}  // namespace

// Puts each inner control point 0.15 of the distance along the line and as far out to the side.
// From (812, 300) to (512, 700) the distance is 500, dir is (-0.6, 0.8) and side (0.8, 0.6), so
// with l = 150 the points are (827, 405) and (617, 685).
bool cFoundItemFlight::MakePath(const cSplinePoint& from, const cSplinePoint& to, cSpline& path, float& turn)
{
    cVector3 dir{to.x - from.x, to.y - from.y, 0.0f};
    const float l = 0.3f * dir.Length();
    dir.Normalize();
    cSplinePoint side{dir.y, -dir.x};
    turn = kTurn;
    if (from.x < 512.0f) {
        side = {-side.x, -side.y};
        turn = -kTurn;
    }
    path.points = {from,
                   {from.x + 0.5f * l * (side.x + dir.x), from.y + 0.5f * l * (side.y + dir.y)},
                   {to.x + 0.5f * l * (side.x - dir.x), to.y + 0.5f * l * (side.y - dir.y)},
                   to};
    if (!std::all_of(path.points.begin(), path.points.end(), IsUsable))
        return false;
    path.BuildLengthTable();
    return true;
}

// Adds each step's duration to a running time, the pulses first and then the path. MakePath runs
// before keys is cleared, so a refused path leaves the caller's keys untouched.
bool cFoundItemFlight::BuildKeys(const cMatrix& start, float lineX, float lineY, std::vector<cTransformKey>& keys,
                                 float& strikeTime)
{
    cMatrix s = start;
    s.m[14] = kDepth;
    const cSplinePoint target{lineX, lineY};
    cSpline path;
    float turn = 0.0f;
    if (!MakePath({s.m[12], s.m[13]}, target, path, turn))
        return false;

    keys.clear();
    cMatrix pulse = s;
    pulse.ScaleRows({1.5f, 1.5f, 0.0f});
    // Keys at 0, 0.25, 0.5, 0.75 and 1 second; the odd ones hold the enlarged matrix, so the item
    // swells at 0.25 and 0.75.
    for (int i = 0; i < 5; ++i)
        keys.emplace_back(kPulseTime * static_cast<float>(i), i % 2 == 0 ? s : pulse);

    float time = 4.0f * kPulseTime;
    strikeTime = time;
    const float d = path.table.back().length;
    // Negated so that a NaN length stops here too, ahead of the division by d.
    if (!(d >= 0.001f))
        return true;
    // The table now runs in fractions of the whole, which lets PointAtLength take u; d keeps the
    // length in units.
    for (cSpline::cEntry& entry : path.table)
        entry.length /= d;

    int i100 = -1;
    int i150 = -1;
    // Below 300 units the easing in gives way to the braking: d = 250 leaves it 50 units, and at
    // 200 or less easeIn is not positive, so the test below never divides by it.
    const float easeIn = std::min(100.0f, d - 200.0f);
    for (int i = 1; i <= kPathKeys; ++i) {
        const float u = static_cast<float>(i) / kPathKeys;
        const cSplinePoint p = path.PointAtLength(u);
        const float r = std::hypot(target.x - p.x, target.y - p.y);
        // Clamped to 18 because the fade divides by 19 - i100. With i100 = 15, alpha is 1 at key
        // 15, 0.75 at key 16 and 0 at key 19.
        if (i100 < 0 && r < 100.0f)
            i100 = std::min(i, kPathKeys - 1);
        if (i150 < 0 && r < 150.0f)
            i150 = std::min(i, kPathKeys - 1);

        cMatrix matrix;
        matrix.MakeRotationZ(u * turn);
        if (i150 >= 0) {
            // Here time still belongs to the previous key, so the last pass leaves the time of key
            // 18.
            strikeTime = time;
            const float shrink = 1.0f - 0.9f * static_cast<float>(i - i150) / static_cast<float>(kPathKeys - i150);
            matrix.ScaleRows({shrink, shrink, 1.0f});
        }
        const float alpha =
            i100 >= 0 ? 1.0f - static_cast<float>(i - i100) / static_cast<float>(kPathKeys - i100) : 1.0f;
        matrix.m[12] = p.x;
        matrix.m[13] = p.y;
        matrix.m[14] = kDepth;

        // For d = 600 the factor is 0.5 at 50 units, 1 midway and 0.2 at the end, so a step takes
        // 0.1, 0.05 or 0.25 seconds. The floor of 0.2 keeps the last step from dividing by zero.
        const float travelled = u * d;
        float speed = 1.0f;
        if (travelled < easeIn)
            speed = travelled / easeIn;
        if (travelled > d - 200.0f)
            speed = std::max(0.2f, 1.0f - (travelled - (d - 200.0f)) / 200.0f);
        time += d / (kSpeed * speed) / 20.0f;
        keys.emplace_back(time, matrix, cColor{1.0f, 1.0f, 1.0f, alpha});
    }
    return true;
}

void cFoundItemFlight::RestoreItem()
{
    SetLocal(item.shadow.Get(), shadowMatrix);
    SetLocal(item.object.Get(), objectMatrix);
    RecordItemShown(item, item.object.Get(), 0.0f, false);
    RecordItemShown(item, item.shadow.Get(), 0.0f, false);
}

void cFoundItemFlight::EndTrail()
{
    cGameObject* emitter = trail.Get();
    if (emitter == nullptr)
        return;
    if (cRenderObject* render = emitter->GetRenderObject())
        render->SetAnimationLoop(kTrail, false);
    emitter->ScheduleDelete();
    trail.Reset();
}

// Polled by UpdateFlights once the keys have run out; until the emitter stops playing, the flight
// stays listed and the item is not restored.
bool cFoundItemFlight::Finish()
{
    if (cGameObject* emitter = trail.Get()) {
        if (cRenderObject* render = emitter->GetRenderObject(); render != nullptr && emitter->IsAnimationPlaying(kTrail))
            render->SetAnimationLoop(kTrail, false);
        if (emitter->IsAnyAnimationPlaying())
            return false;
    }
    RestoreItem();
    EndTrail();
    return true;
}

// ---- the list's flights -------------------------------------------------------------------------

void cIspyTextList::FlyFoundItem(const IspyItemQuery& item)
{
    cGameObject* line = FindLine(item);
    cGameObject* object = item.object.Get();
    cGameObject* shadow = item.shadow.Get();
    // The shadow flies when there is one, set to full colour and opacity; otherwise the object
    // itself does.
    cGameObject* flier = object;
    if (shadow != nullptr) {
        shadow->SetVisible(true);
        cTransformNode& node = shadow->GetTransform();
        node.m_color[0] = node.m_color[1] = node.m_color[2] = node.m_color[3] = 1.0f;
        node.m_colorDirty = true;
        cLocationForm* location = item.location.Get();
        if (object != nullptr && location != nullptr && location->GetDelayManager() != nullptr)
            location->GetDelayManager()->StartFade(object, false, false, -1.0f);
        flier = shadow;
    }
    if (line == nullptr || flier == nullptr)
        return;
    SetPropertyValue(flier->GetProperties(), "filter", "true");

    cFoundItemFlight flight;
    flight.owner = this;
    flight.item = item;
    if (shadow != nullptr)
        flight.shadowMatrix = shadow->GetTransform().m_localMatrix;
    if (object != nullptr)
        flight.objectMatrix = object->GetTransform().m_localMatrix;
    const cVector3 to = line->GetTransform().m_worldMatrix.GetTranslation();
    if (!cFoundItemFlight::BuildKeys(flier->GetTransform().m_worldMatrix, to.x, to.y, flight.animator.keys,
                                     flight.strikeTime)) {
        ENGINE_LOG(LOG_WARNING, "Ispy \"%s\": \"%s\" lies out of reach of its line; it is put away at once",
                   GetName().c_str(), flier->GetName().c_str());
        // No flight is stored in this case, so the restoring and striking that UpdateFlights would
        // do happen here.
        flight.RestoreItem();
        StrikeOut(item.text);
        return;
    }

    cObjectManager* objects = GetObjectManager();
    // The trail becomes a sibling of the flier, not its child, so UpdateFlights has to place it on
    // each step. Without a parent or an emitter the flight goes on with no trail.
    if (cGameObject* parent = flier->GetParent()) {
        cGameObject* trail = objects->CreateByTypeIndex(objects->FindTypeIndex("emitter"), "emitter", nullptr);
        if (trail != nullptr) {
            SetPropertyValue(trail->GetProperties(), "emitter", cFoundItemFlight::kTrail);
            trail->PlayAnimation(cFoundItemFlight::kTrail);
            flight.trail = trail;
            objects->AttachLater(trail, parent, tEventHandler());
        }
    }

    flight.flier = flier;
    cKeyAnimator& animator = flight.animator;
    animator.target = flier;
    animator.worldSpace = true;
    animator.matrixMode = 1;
    animator.colourMode = 1;
    animator.playing = true;
    animator.Update(0.0f);
    m_flights.push_back(std::move(flight));
}

void cIspyTextList::UpdateFlights(float dt)
{
    for (size_t i = 0; i < m_flights.size();) {
        cFoundItemFlight& flight = m_flights[i];
        cKeyAnimator& animator = flight.animator;
        animator.target = flight.flier.Get();
        // Tests the time reached by the previous step, so the strike comes on the update after the
        // strike time is passed; the kStruck mark keeps it from repeating.
        if (animator.time > flight.strikeTime) {
            flight.strikeTime = cFoundItemFlight::kStruck;
            StrikeOut(flight.item.text);
        }
        animator.Update(dt);
        if (cGameObject* trail = flight.trail.Get()) {
            cMatrix place = animator.matrix;
            // A smaller z is nearer in the click tests, so adding 0.1 keeps the trail just behind
            // the item.
            place.m[14] += 0.1f;
            trail->GetTransform().SetObjectWorldMatrix(place);
        }
        if (!animator.playing) {
            // A flight whose keys end at its strike time would otherwise never strike.
            if (flight.strikeTime < cFoundItemFlight::kStruck) {
                flight.strikeTime = cFoundItemFlight::kStruck;
                StrikeOut(flight.item.text);
            }
            if (flight.Finish()) {
                m_flights.erase(m_flights.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
}

// Ends the flights without waiting for their trails to stop playing, as Finish would, and strikes
// no line out.
void cIspyTextList::FinishFlights()
{
    // Moved out first: restoring journals, and the animators must not move the items again.
    std::vector<cFoundItemFlight> flights = std::move(m_flights);
    m_flights.clear();
    for (cFoundItemFlight& flight : flights) {
        flight.RestoreItem();
        flight.EndTrail();
    }
}
