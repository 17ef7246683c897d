/*
 * Gives minigames shared pointer handling, ring and grid arithmetic, timed moves, fades and XML
 * reading. The timed moves work by filling a key animator: SetRingPathKeys only writes the keys,
 * while the Start methods of the arc mover and the rotation tween also set it playing. The fade
 * list holds its own running fades and looks them up by object pointer. The description reader
 * needs a successful Open before it has a root to search, and its later refusals go through Error
 * and hand back the caller's fallback or false.
 */
#include "game/minigames/minigame_kit.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/objects/game_form.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/xml_resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_main_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"

namespace {

constexpr float kWheelDeadZone = 0.0001f;
constexpr float kDragDistance = 10.0f;
constexpr float kPi = 3.14159265358979f;

// The leading decimal number of the trimmed text, as atoi reads it; false when it does not fit
// 32 bits.
bool ReadLeadingInt(std::string text, int32_t& value)
{
    TrimString(text);
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    // Text without leading digits reads as 0 and still succeeds: "12px" gives 12, "abc" gives 0.
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// The whole trimmed text is one decimal integer that fits 32 bits.
bool ReadWholeInt(std::string text, int32_t& value)
{
    TrimString(text);
    // Empty text has to be refused here: strtoll would return 0 with `end` at the terminator,
    // which passes the test below.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // `end` stops at the first character that is not part of the number, so "12px" is refused. A
    // value such as 3000000000 fits long long and fails only the 32-bit range.
    if (*end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

}  // namespace

// ---- Input ----------------------------------------------------------------------------------------

int32_t GetWheelStep()
{
    const float delta = GetInputManager()->m_axes[cInputManager::SLOT_MOUSE][2];
    if (delta > kWheelDeadZone)
        return 1;
    if (delta < -kWheelDeadZone)
        return -1;
    return 0;
}

// ---- The pointer and carried objects --------------------------------------------------------------

cVector3 GetPointerIn(cGameObject* space)
{
    return space != nullptr ? space->GetPointerRay().m_origin : GetPointerPosition();
}

// Meant to be handed back to CarryAtPointer: an object at x 120 taken by a pointer at 100 gives
// 20, and with the pointer at 150 it is then carried to 170.
cVector3 GetGrabOffset(cGameObject* object)
{
    if (object == nullptr)
        return {};
    const cVector3 at = GetWorldPosition(object);
    const cVector3 pointer = GetPointerPosition();
    return {at.x - pointer.x, at.y - pointer.y, 0.0f};
}

void CarryAtPointer(cGameObject* object, const cVector3& offset, float z)
{
    if (object == nullptr)
        return;
    const cVector3 pointer = GetPointerPosition();
    cMatrix world = object->GetTransform().m_worldMatrix;
    world.m[12] = pointer.x + offset.x;
    world.m[13] = pointer.y + offset.y;
    world.m[14] = z;
    object->GetTransform().SetObjectWorldMatrix(world);
}

void cPressDrag::Begin()
{
    m_pressAt = GetPointerPosition();
    m_carrying = true;
}

bool cPressDrag::EndsDrag()
{
    // A release without a carrying press, or a second release after one press, does not end a
    // drag.
    if (!m_carrying)
        return false;
    m_carrying = false;
    const cVector3 pointer = GetPointerPosition();
    const float dx = pointer.x - m_pressAt.x, dy = pointer.y - m_pressAt.y;
    // The straight distance from press to release counts, not the path: 6 across and 8 up is
    // exactly 10 and a drag, while going far out and coming back is a click.
    return std::sqrt(dx * dx + dy * dy) >= kDragDistance;
}

bool IsPointOverObject(cGameObject* object, const cVector3& point)
{
    if (object == nullptr)
        return false;
    const cRay world = GetObjectManager()->GetPointerRay();
    const cVector3 origin{point.x, point.y, world.m_origin.z};
    const cMatrix& inverse = object->GetTransform().GetInverseWorldMatrix();
    cVector3 from, to;
    // Both ends of the ray are transformed as points; subtracting them cancels the matrix's
    // translation and leaves the direction in the object's space.
    TransformCoord(from, origin, inverse);
    TransformCoord(to, origin + world.m_direction, inverse);
    return object->GetTransform().m_collisionShape.HitTest({from, to - from});
}

cVector3 GetBoxCorrection(const cBoundingBox& bounds, const cBoundingBox& box)
{
    cVector3 shift;
    if (bounds.m_min.x < box.m_min.x)
        shift.x += box.m_min.x - bounds.m_min.x;
    if (bounds.m_min.y < box.m_min.y)
        shift.y += box.m_min.y - bounds.m_min.y;
    // The maximum edge is tested with the shift already found. Bounds 0..120 in a box 10..100
    // first shift by 10, then back by 30, and end at -20..100.
    if (bounds.m_max.x + shift.x > box.m_max.x)
        shift.x -= bounds.m_max.x + shift.x - box.m_max.x;
    if (bounds.m_max.y + shift.y > box.m_max.y)
        shift.y -= bounds.m_max.y + shift.y - box.m_max.y;
    return shift;
}

// ---- Clips, sounds and the game around --------------------------------------------------------------

bool IsObjectBusy(const cGameObject* object)
{
    return object != nullptr && (object->IsAnyMotionPlaying() || object->IsAnyAnimationPlaying());
}

bool PlayObjectAnimationUnlessPlaying(cGameObject* object, const std::string& clip)
{
    // False covers both a null object and a clip already running, so it does not tell the caller
    // which it was.
    if (object == nullptr || IsObjectAnimationPlaying(object, clip))
        return false;
    PlayObjectAnimation(object, clip);
    return true;
}

void PlaySoundUnlessPlaying(const cResourceHandle& sound)
{
    if (!sound)
        return;
    cSoundPlayer* player = GetSoundPlayer();
    if (!player->IsSoundPlaying(sound))
        player->PlaySound(sound, false, 0.0f, 1.0f);
}

void SetLocalMatrix(cGameObject* object, const cMatrix& matrix)
{
    if (object == nullptr)
        return;
    cTransformNode& node = object->GetTransform();
    node.m_localMatrix = matrix;
    // Writing the local matrix alone would leave the world matrix and bounds derived from the old
    // one, so both are marked.
    node.m_worldDirty = true;
    node.m_boundsDirty = true;
}

void SetObjectColour(cGameObject* object, float r, float g, float b, float a)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetColor(r, g, b, a);
}

bool IsJournalOpen()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDiary* diary = game != nullptr ? game->GetDiary() : nullptr;
    cGameForm* form = diary != nullptr ? diary->GetForm() : nullptr;
    return form != nullptr && form->IsOpen();
}

// ---- Rings and grids ----------------------------------------------------------------------------------

int32_t RingIndex(int32_t index, int32_t step, int32_t count)
{
    if (count < 1)
        return 0;
    // The sum is made in 64 bits so that it cannot overflow. The remainder keeps the sign of the
    // sum, hence the correction: index 0, step -1, count 8 gives -1, then 7.
    const int64_t wrapped = (static_cast<int64_t>(index) + step) % count;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + count : wrapped);
}

int32_t RingShorterSteps(int32_t from, int32_t to, int32_t count)
{
    if (count < 1)
        return 0;
    // `from` is brought into the ring before it is negated, so the negation cannot overflow. On 8
    // places, 6 to 1 gives 3 forward; 1 to 6 gives 5, more than half, and becomes -3.
    const int32_t forward = RingIndex(to, -RingIndex(from, 0, count), count);
    return forward * 2 > count ? forward - count : forward;
}

int32_t RingPathSteps(int32_t from, int32_t to, int32_t count)
{
    if (count < 1)
        return 0;
    // Takes both places as already inside the ring and does not wrap them; SetRingPathKeys checks
    // that before it calls.
    int32_t steps = to - from;
    const int32_t length = steps < 0 ? -steps : steps;
    // On 8 places, 1 to 7 is 6 steps, over 4, and becomes -2; 7 to 1 becomes 2. On 7 places the
    // half is 3, so a difference of 4 turns into -3.
    if (length > count / 2)
        steps = steps > 0 ? length - count : count - length;
    return steps;
}

void SetRingPathKeys(cKeyAnimator& animator, const std::vector<cMatrix>& places, int32_t from, int32_t to, float lift)
{
    // Cleared before the range check, so that a refused call does not leave the keys of an earlier
    // path behind.
    animator.Clear();
    animator.matrixMode = 1;
    const int32_t count = static_cast<int32_t>(places.size());
    if (from < 0 || to < 0 || from >= count || to >= count)
        return;
    const int32_t steps = RingPathSteps(from, to, count);
    const int32_t n = steps < 0 ? -steps : steps;
    // Longer paths go faster per step: 4 steps take 0.08 s each, and from 9 steps on the floor of
    // 0.03 s holds.
    const float step = std::max(0.12f - 0.01f * static_cast<float>(n), 0.03f);
    const cColor white{1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t k = 0; k <= n; ++k) {
        // RingIndex wraps the path across the end of `places`, in either direction.
        cMatrix lifted = places[static_cast<size_t>(RingIndex(from, steps < 0 ? -k : k, count))];
        lifted.m[14] -= lift;
        animator.keys.emplace_back(step * static_cast<float>(k), lifted, white);
    }
    // The lowering takes one more step: a path of 4 steps has lifted keys from 0 to 0.32 s and
    // lands at 0.40 s. With `from` equal to `to` the piece is only lifted and set down, in 0.12 s.
    animator.keys.emplace_back(step * static_cast<float>(n + 1), places[static_cast<size_t>(to)], white);
}

float ShorterAngle(float from, float to)
{
    // fmod leaves a value strictly between minus and plus one full turn, so a single correction is
    // enough. From 0.1 to 6.2 the difference 6.1 becomes about -0.18; exactly -pi becomes pi.
    float turn = std::fmod(to - from, 2.0f * kPi);
    if (turn > kPi)
        turn -= 2.0f * kPi;
    else if (turn <= -kPi)
        turn += 2.0f * kPi;
    return turn;
}

int32_t GridIndex(int32_t column, int32_t row, int32_t width, int32_t height)
{
    // The column needs its own check: in a grid 4 wide, column 4 of row 0 would otherwise give
    // index 4, the first cell of row 1.
    if (column < 0 || row < 0 || column >= width || row >= height)
        return -1;
    return row * width + column;
}

// ---- One object turned about its local z ------------------------------------------------------------

void cFadeList::Set(cGameObject* object, bool fadeIn, float duration)
{
    if (object == nullptr)
        return;
    for (cObjectFade& fade : m_fades) {
        if (fade.m_object != object)
            continue;
        if (fade.m_fadeIn != fadeIn) {
            // Back from the alpha reached, at the pace of a whole fade.
            fade.Reverse(duration);
            fade.Step(0.0f);
        }
        // Returning for either direction keeps one entry per object. Repeating the same request
        // every frame is harmless, and its new duration is ignored.
        return;
    }
    m_fades.emplace_back();
    m_fades.back().Start(object, fadeIn, duration);
}

void cFadeList::Step(float dt)
{
    // Erasing by index: a step never adds fades.
    for (size_t i = 0; i < m_fades.size();) {
        // After an erase the next fade has moved into slot i, so i advances only when nothing was
        // removed.
        if (m_fades[i].Step(dt))
            m_fades.erase(m_fades.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool cFadeList::IsFading(const cGameObject* object) const
{
    for (const cObjectFade& fade : m_fades)
        if (fade.m_object == object)
            return true;
    return false;
}

namespace {

cMatrix TranslationTo(float x, float y, float z)
{
    cMatrix matrix;
    matrix.m[12] = x;
    matrix.m[13] = y;
    matrix.m[14] = z;
    return matrix;
}

}  // namespace

// Works in polar coordinates about the centre: both endpoints become an angle and a radius, and a
// loop walks from one to the other in fixed angle steps. Target, centre, endpoints and duration
// are read here once, so they must be set before the call, and changing them later does not alter
// the keys already made.
void cArcMover::Start()
{
    constexpr float kStep = 0.09817477f;  // pi / 32
    constexpr float kFullTurn = 6.2831855f;
    animator.Clear();
    animator.target = target;
    animator.matrixMode = 1;
    std::vector<cTransformKey>& keys = animator.keys;
    const float dsx = start.x - centre.x, dsy = start.y - centre.y;
    const float dex = end.x - centre.x, dey = end.y - centre.y;
    const float r1 = std::sqrt(dsx * dsx + dsy * dsy);
    const float r2 = std::sqrt(dex * dex + dey * dey);
    // The negated comparisons also catch NaN, for which `> 0` is false; isfinite catches infinity.
    if (!(r1 > 0.0f) || !(r2 > 0.0f) || !std::isfinite(r1) || !std::isfinite(r2)) {
        // No angle about the centre: straight from start to end.
        keys.emplace_back(0.0f, TranslationTo(start.x, start.y, start.z), cColor());
        keys.emplace_back(duration, TranslationTo(end.x, end.y, start.z), cColor());
    } else {
        // Rounding can push a normalised dot just past 1; acos would then give NaN.
        const auto angleOf = [](float x, float y, float r) {
            // acos covers only 0 to pi; the sign of y puts points of the lower half at negative
            // angles.
            const float a = std::acos(std::clamp(x / r, -1.0f, 1.0f));
            return y < 0.0f ? -a : a;
        };
        float a1 = angleOf(dsx, dsy, r1);
        float a2 = angleOf(dex, dey, r2);
        // The angle between the two directions from their dot product is the shorter way round,
        // wherever the angles themselves wrap.
        const float between = std::acos(std::clamp((dsx * dex + dsy * dey) / (r1 * r2), -1.0f, 1.0f));
        // A larger difference means the short way crosses the seam at pi, so negative angles get a
        // full turn. For 170 and -170 degrees the difference is 340 against 20; the end becomes
        // 190 and the turn 20.
        if (std::fabs(a1 - a2) - between > 0.0001f) {
            if (dsy < 0.0f)
                a1 += kFullTurn;
            if (dey < 0.0f)
                a2 += kFullTurn;
        }
        const float step = a2 - a1 >= 0.0f ? kStep : -kStep;
        const float turn = a1 - a2;
        // A quarter turn is 16 steps, so 0.8 s gives 0.05 s per key. Without a turn the divisions
        // here and below would be by zero.
        const float timeStep = turn != 0.0f ? std::fabs(duration * step / turn) : 0.0f;
        // `step` and `turn` have opposite signs, which makes the radius run from r1 towards r2:
        // from 10 to 26 over 16 steps it grows by 1 each.
        const float radiusStep = turn != 0.0f ? step * (r1 - r2) / turn : 0.0f;
        float angle = a1, time = 0.0f, radius = r1;
        for (;;) {
            keys.emplace_back(time, TranslationTo(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), start.z),
                              cColor());
            angle += step;
            time += timeStep;
            radius += radiusStep;
            // Leaves before a key past the end angle is written. Without a turn this happens after
            // the first key, and the move becomes a straight one along the radius.
            if (step > 0.0f ? angle > a2 : angle < a2)
                break;
        }
        // The end is computed from a2 and r2 and not from the running sums, so rounding gathered
        // in the loop does not shift the landing place or time.
        keys.emplace_back(duration, TranslationTo(centre.x + r2 * std::cos(a2), centre.y + r2 * std::sin(a2), start.z), cColor());
    }
    animator.playing = true;
    animator.Update(0.0f);
}

void cRotationTween::SetTarget(cGameObject* object)
{
    // Binding null leaves the base matrix of the previous object in place.
    target = object;
    if (object != nullptr)
        m_baseMatrix = object->GetTransform().m_localMatrix;
}

void cRotationTween::SetAngles(float from, float to)
{
    // Only stored: keys already built keep the old angles until the next Start.
    m_startAngle = from;
    m_endAngle = to;
}

void cRotationTween::SetDuration(float seconds)
{
    m_duration = seconds;
}

void cRotationTween::Start()
{
    matrixMode = 1;
    Clear();
    const cVector3 translation = m_baseMatrix.GetTranslation();
    cMatrix from, to;
    from.MakeRotationZ(m_startAngle);
    to.MakeRotationZ(m_endAngle);
    // The keys replace the whole local matrix, so each needs the bound translation; without it the
    // object would jump to its parent's origin.
    for (cMatrix* key : {&from, &to}) {
        key->m[12] = translation.x;
        key->m[13] = translation.y;
        key->m[14] = translation.z;
    }
    keys.emplace_back(0.0f, from, cColor());
    keys.emplace_back(m_duration, to, cColor());
    playing = true;
    Update(0.0f);
}

void cRotationTween::FinishNow()
{
    // A tween that was not started has no last key to read.
    if (keys.empty())
        return;
    // The clock is moved to the last key and a zero step applies it, so the final pose comes from
    // the same code as a normal run.
    time = keys.back().time;
    playing = true;
    Update(0.0f);
}

// ---- XML descriptions -------------------------------------------------------------------------------

bool SplitIntPair(const std::string& text, char separator, int32_t& first, int32_t& second)
{
    first = second = 0;
    const size_t cut = text.find(separator);
    if (cut == std::string::npos)
        return false;
    // The parts are read into locals so that a bad second part cannot leave the first one set.
    // With ',' the text "4,5,6" gives 4 and 5, because the second part is read only up to its next
    // non-digit.
    int32_t a = 0, b = 0;
    if (!ReadLeadingInt(text.substr(0, cut), a) || !ReadLeadingInt(text.substr(cut + 1), b))
        return false;
    first = a;
    second = b;
    return true;
}

bool cMinigameDescription::Open(const std::string& resource, const std::string& rootName, const std::string& type)
{
    // Set first, because Error puts this name in its lines.
    m_name = resource;
    // Dropped before the resource is replaced, since it points into the previous document.
    m_root = nullptr;
    m_resource.AssignXml(resource);
    // The cast gives null both for a missing resource and for one that is not XML, so both end in
    // the same refusal.
    const auto* xml = dynamic_cast<const cXmlResource*>(m_resource.Get());
    if (xml == nullptr) {
        Error(nullptr, "no description");
        return false;
    }
    const cXmlNode& root = xml->GetDocument().m_root;
    if (!rootName.empty() && root.m_name != rootName) {
        Error(&root, "the document element is <%s>, not <%s>", root.m_name.c_str(), rootName.c_str());
        return false;
    }
    if (!type.empty() && GetXmlAttribute(&root, "type") != type) {
        Error(&root, "its \"type\" is \"%s\", not \"%s\"", GetXmlAttribute(&root, "type").c_str(), type.c_str());
        return false;
    }
    m_root = &root;
    return true;
}

const cXmlNode* cMinigameDescription::FindChild(const std::string& name, bool required) const
{
    // Silent even when `required`: an Open that failed has already logged why.
    if (m_root == nullptr)
        return nullptr;
    for (const cXmlNode* child = m_root->m_firstChild; child != nullptr; child = child->m_next)
        if (child->m_name == name)
            return child;
    if (required)
        Error(m_root, "no <%s>", name.c_str());
    return nullptr;
}

std::string cMinigameDescription::GetText(const cXmlNode& node, const char* attribute, const std::string& fallback) const
{
    return GetXmlAttribute(&node, attribute, fallback);
}

int32_t cMinigameDescription::GetInt(const cXmlNode& node, const char* attribute, int32_t fallback, int32_t minimum,
                                     int32_t maximum) const
{
    // Looked up directly to tell an absent attribute, which is silent, from an empty one, which
    // ReadWholeInt refuses with an error line.
    const cXmlNode* found = node.FindAttribute(attribute);
    if (found == nullptr)
        return fallback;
    int32_t value = 0;
    // Out-of-range values are refused, not clamped: 12 in a range of 1 to 10 gives the fallback.
    // The fallback itself is not checked, so a caller may pass one outside the range to mark a
    // missing value.
    if (!ReadWholeInt(found->m_value, value) || value < minimum || value > maximum) {
        Error(&node, "<%s> %s=\"%s\" is not a whole number from %d to %d", node.m_name.c_str(), attribute,
              found->m_value.c_str(), minimum, maximum);
        return fallback;
    }
    return value;
}

bool cMinigameDescription::GetIntPair(const cXmlNode& node, const char* attribute, char separator, int32_t& first,
                                      int32_t& second, int32_t minimum, int32_t maximum) const
{
    first = second = 0;
    const std::string text = GetXmlAttribute(&node, attribute);
    if (text.empty())
        return false;
    int32_t a = 0, b = 0;
    // Both parts share one range, and the outputs stay 0 until both have passed.
    if (!SplitIntPair(text, separator, a, b) || a < minimum || a > maximum || b < minimum || b > maximum) {
        Error(&node, "<%s> %s=\"%s\" is not two numbers from %d to %d joined by '%c'", node.m_name.c_str(), attribute,
              text.c_str(), minimum, maximum, separator);
        return false;
    }
    first = a;
    second = b;
    return true;
}

void cMinigameDescription::Error(const cXmlNode* node, const char* format, ...) const
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer: text beyond 511 characters is cut, which shortens the log line but
    // does not overrun.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A line number of 0 counts as unknown and is left out.
    if (node != nullptr && node->m_line > 0)
        ENGINE_LOG(LOG_ERROR, "minigame description \"%s\", line %u: %s", m_name.c_str(), node->m_line, text);
    else
        ENGINE_LOG(LOG_ERROR, "minigame description \"%s\": %s", m_name.c_str(), text);
}
