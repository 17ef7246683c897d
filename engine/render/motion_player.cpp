/*
 * Turns a playback time into a pose: m_time becomes a key time, the pair of neighbouring keys
 * around it is found, and the blend of that pair is combined with the rest pose and written to the
 * target node. Play and SetTime place the key cursors from scratch, while Update steps them on
 * from where they stand, so it relies on an earlier placement. m_time grows towards the clip's
 * higher key times, for reversed clips too. The key pointers lead into the gscene resource, which
 * the player holds until it is destroyed.
 */
#include "engine/render/motion_player.h"

#include <algorithm>
#include <cmath>

#include "engine/render/gscene.h"
#include "engine/render/scene_node.h"
#include "engine/render/transform_node.h"
#include "engine/resources/resource_manager.h"

namespace {
cVector3 Lerp(const cVector3& a, const cVector3& b, float u)
{
    return a + (b - a) * u;
}

// Row 3 is used as the translation and rows 0 to 2 as the axes; the fourth float of a row is
// neither read here nor written by SetRow.
cVector3 Row(const cMatrix& m, int row)
{
    return {m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2]};
}

void SetRow(cMatrix& m, int row, const cVector3& v)
{
    m.m[row * 4] = v.x;
    m.m[row * 4 + 1] = v.y;
    m.m[row * 4 + 2] = v.z;
}
} // namespace

cMotionPlayer::cMotionPlayer(cTransformNode* target, const std::string& motionName)
    : m_target(target)
{
    // The first dot separates, so "a.b.c" asks scene "a" for track "b.c".
    const size_t dot = motionName.find('.');
    if (!motionName.empty() && dot != std::string::npos) {
        cGSceneResource* scene = FindGSceneResource(motionName.substr(0, dot));
        // Kept even when no track is found below, so that the destructor still gives the reference
        // back.
        m_scene = scene;
        const cGSceneData* data = scene != nullptr ? scene->GetData() : nullptr;
        const cGSceneMotionTrack* track = data != nullptr ? data->FindMotionTrack(motionName.substr(dot + 1)) : nullptr;
        // A track without key times has no key 0 to show.
        if (track != nullptr && !track->keyTimes.IsEmpty()) {
            m_track = track;
            // A loaded scene's ranges lie inside their sections.
            m_keyTimes = data->keyTimes.data() + track->keyTimes.first;
            m_keyCount = static_cast<int32_t>(track->keyTimes.Size());
            // A channel may hold fewer keys than there are key times, or none; Apply compares the
            // cursors with these counts before it reads a key.
            m_translationKeys = data->vectors3.data() + track->translationKeys.first;
            m_translationCount = static_cast<int32_t>(track->translationKeys.Size());
            m_rotationKeys = data->vectors4.data() + track->rotationKeys.first;
            m_rotationCount = static_cast<int32_t>(track->rotationKeys.Size());
            m_scaleKeys = data->vectors3.data() + track->scaleKeys.first;
            m_scaleCount = static_cast<int32_t>(track->scaleKeys.Size());
            m_colorKeys = data->vectors4.data() + track->colorKeys.first;
            m_colorCount = static_cast<int32_t>(track->colorKeys.Size());
        }
    }
    if (m_target != nullptr)
        CaptureBase(m_target->m_localMatrix);
}

cMotionPlayer::~cMotionPlayer()
{
    if (m_scene != nullptr)
        ReleaseResource(m_scene);
}

void cMotionPlayer::AddClips(const cSceneClip* first, const cSceneClip* end)
{
    for (const cSceneClip* record = first; record != end; ++record) {
        // A repeated name rewrites its entry in place, and std::map does not move entries, so
        // m_currentClip stays valid.
        cMotionClip& clip = m_clips[record->GetName()];
        clip.start = record->m_first;
        clip.end = record->m_last;
        clip.length = record->m_length;
        clip.loop = record->m_loop != 0;
    }
}

void cMotionPlayer::Play(const std::string& name)
{
    auto it = m_clips.find(name);
    if (it == m_clips.end() || m_track == nullptr)
        return;
    cMotionClip* clip = &it->second;
    // Only a running loop is left alone: a stopped clip, or one that does not loop, starts again.
    if (m_currentClip != nullptr && m_currentClip->loop && m_playing && clip == m_currentClip)
        return;
    m_currentClip = clip;
    m_playing = true;
    m_forward = true;
    m_currentName = name;
    // SetTime and PlaceCursors read this flag, so it must be set before the call below, which also
    // shows the first pose at once.
    m_reversed = clip->end < clip->start;
    SetTime(0.0f);
}

void cMotionPlayer::Resume()
{
    if (!m_currentName.empty())
        m_playing = true;
}

void cMotionPlayer::SetTime(float t)
{
    if (m_currentClip == nullptr) {
        m_time = t;
        return;
    }
    const float length = m_currentClip->length;
    // A reversed clip's time is mirrored: with length 2, t = 0.5 gives 1.5. A t beyond the length
    // then gives a negative time, which the Update call below wraps or stops at 0.
    m_time = m_reversed ? length - t : t;
    if (m_time > length)
        // fmod by a length of 0 has no value: such a clip sits at its end.
        m_time = m_currentClip->loop && length > 0.0f ? std::fmod(m_time, length) : length;
    PlaceCursors();

    // Apply the pose without starting a stopped clip; reaching the end of one that does not loop
    // stops it.
    const bool wasPlaying = m_playing;
    // Update returns at once for a stopped clip, so the flag is raised for this call. Update can
    // clear it but never sets it, hence the && afterwards keeps a stop at the end.
    m_playing = true;
    Update(0.0f);
    m_playing = wasPlaying && m_playing;
}

void cMotionPlayer::ApplyPose()
{
    if (m_currentClip == nullptr || m_track == nullptr)
        return;
    // Update is not used here, since it could wrap the time or stop the clip.
    PlaceCursors();
    Apply(PoseKey());
}

float cMotionPlayer::PoseKey() const
{
    const float length = m_currentClip->length;
    // A length of 0 counts as fully played, which avoids dividing by 0 and picks the last key.
    // Otherwise, with end keys at 10 and 20, m_time 0.5 of length 2 gives 10 + 10 * 0.25 = 12.5.
    const float f = length == 0.0f ? 1.0f : m_time / length;
    return KeyTime(m_firstIndex) + (KeyTime(m_lastIndex) - KeyTime(m_firstIndex)) * f;
}

void cMotionPlayer::PlaceCursors()
{
    const float length = m_currentClip->length;
    float lo = m_currentClip->start;
    float hi = m_currentClip->end;
    if (m_reversed)
        std::swap(lo, hi);
    const float f = length == 0.0f ? 1.0f : m_time / length;
    const float k = lo + (hi - lo) * f;

    // The keys the clip covers, and the pair around k.
    m_firstIndex = 0;
    m_lastIndex = m_keyCount > 0 ? m_keyCount - 1 : 0;
    if (m_track != nullptr) {
        // Narrows the range to the keys within lo..hi, but stops when both ends meet, so one key
        // remains at least. Key times 0, 10, 20, 30 and a clip from 10 to 20 leave keys 1 and 2.
        while (m_firstIndex < m_lastIndex && KeyTime(m_firstIndex) < lo)
            ++m_firstIndex;
        while (m_lastIndex > m_firstIndex && KeyTime(m_lastIndex) > hi)
            --m_lastIndex;
    }
    m_previousIndex = m_nextIndex = m_firstIndex;
    if (m_track != nullptr) {
        // Within that range, k = 15 gives the pair 1 and 2. When k is at the first key, both
        // cursors stay on it.
        while (m_nextIndex < m_lastIndex && KeyTime(m_nextIndex) < k) {
            m_previousIndex = m_nextIndex;
            ++m_nextIndex;
        }
    }
}

void cMotionPlayer::Update(float dt)
{
    if (!m_playing || m_currentClip == nullptr || m_track == nullptr)
        return;
    const float length = m_currentClip->length;
    // Playing a reversed clip backwards raises the time again: the two flags cancel out.
    const bool up = m_forward != m_reversed;
    if (up) {
        m_time += dt;
        if (length == 0.0f) {
            m_playing = false;
        } else if (m_time >= length) {
            if (m_currentClip->loop) {
                // fmod keeps the overshoot: 2.5 in a clip of 2 seconds goes on at 0.5. The cursors
                // return to the first key because the search below moves them only upwards.
                m_time = std::fmod(m_time, length);
                m_previousIndex = m_nextIndex = m_firstIndex;
            } else {
                m_playing = false;
                m_time = length;
            }
        }
    } else {
        m_time -= dt;
        if (length == 0.0f) {
            m_playing = false;
        } else if (m_time <= 0.0f) {
            if (m_currentClip->loop) {
                // Time -0.5 in a clip of 2 seconds goes on at 1.5, with the cursors at the last
                // key for the downward search.
                m_time = length - std::fmod(-m_time, length);
                m_previousIndex = m_nextIndex = m_lastIndex;
            } else {
                m_playing = false;
                m_time = 0.0f;
            }
        }
    }
    const float k = PoseKey();
    if (up) {
        while (m_nextIndex < m_lastIndex && KeyTime(m_nextIndex) < k) {
            m_previousIndex = m_nextIndex;
            ++m_nextIndex;
        }
    } else {
        while (m_previousIndex > m_firstIndex && KeyTime(m_previousIndex) > k) {
            m_nextIndex = m_previousIndex;
            --m_previousIndex;
        }
        m_previousIndex = std::max(m_previousIndex, m_firstIndex);
    }
    Apply(k);
}

void cMotionPlayer::Apply(float k)
{
    if (m_target == nullptr)
        return;
    const int32_t previous = m_previousIndex;
    const int32_t next = m_nextIndex;
    const float span = KeyTime(next) - KeyTime(previous);
    // Two keys at one time: the earlier one's pose, never a division by 0.
    const float u = previous == next || span == 0.0f ? 0.0f : (k - KeyTime(previous)) / span;
    // A channel acts while the key pair lies inside it.
    auto acts = [next, previous](int32_t count) { return next < count && previous < count; };

    cMatrix m;
    bool moved = false;
    if (acts(m_rotationCount)) {
        cQuaternion q;
        m_rotationKeys[previous].Slerp(q, m_rotationKeys[next], u);
        m.FromQuaternion(q);
        moved = true;
    }
    cVector3 scale = m_baseScale;
    if (acts(m_scaleCount)) {
        // Scale keys are added to the rest scale, not multiplied: a rest scale of 1 and a key
        // value of 0.5 give 1.5.
        scale += Lerp(m_scaleKeys[previous], m_scaleKeys[next], u);
        moved = true;
    }
    m.ScaleRows(scale);
    if (acts(m_translationCount)) {
        // Set after ScaleRows, so that the scale does not stretch the offset.
        SetRow(m, 3, Lerp(m_translationKeys[previous], m_translationKeys[next], u));
        moved = true;
    }
    if (moved) {
        // Starts from the rest pose, not from the previous local matrix, so poses do not pile up
        // from frame to frame. A track with colour keys alone leaves the matrix untouched.
        m.Multiply(m_target->m_localMatrix, m_baseMatrix);
        m_target->m_worldDirty = true;
    }
    if (acts(m_colorCount)) {
        const cQuaternion& a = m_colorKeys[previous];
        const cQuaternion& b = m_colorKeys[next];
        m_target->m_color[0] = a.x + (b.x - a.x) * u;
        m_target->m_color[1] = a.y + (b.y - a.y) * u;
        m_target->m_color[2] = a.z + (b.z - a.z) * u;
        m_target->m_color[3] = a.w + (b.w - a.w) * u;
        m_target->m_colorDirty = true;
    }
}

float cMotionPlayer::GetTime(const std::string& name) const
{
    if (name != m_currentName)
        return 0.0f;
    if (m_reversed && m_currentClip != nullptr)
        return m_currentClip->length - m_time;
    return m_time;
}

float cMotionPlayer::GetCurrentKeyTime() const
{
    if (m_track == nullptr || m_currentClip == nullptr || m_previousIndex < m_firstIndex ||
        m_previousIndex > m_lastIndex || m_previousIndex >= m_keyCount)
        return 0.0f;
    return KeyTime(m_previousIndex);
}

void cMotionPlayer::SetLoop(const std::string& name, bool loop)
{
    auto it = m_clips.find(name);
    if (it != m_clips.end())
        it->second.loop = loop;
}

void cMotionPlayer::SetLength(const std::string& name, float seconds)
{
    auto it = m_clips.find(name);
    if (it != m_clips.end())
        it->second.length = seconds;
}

float cMotionPlayer::GetLength(const std::string& name) const
{
    auto it = m_clips.find(name);
    return it != m_clips.end() ? it->second.length : 0.0f;
}

void cMotionPlayer::CaptureBase(const cMatrix& local)
{
    m_baseScale = {Row(local, 0).Length(), Row(local, 1).Length(), Row(local, 2).Length()};
    cMatrix rotation = local;
    // A row of length 0 has no direction to normalise, so one collapsed axis replaces all three
    // rows by the identity's.
    if (m_baseScale.x == 0.0f || m_baseScale.y == 0.0f || m_baseScale.z == 0.0f) {
        for (int row = 0; row < 3; ++row)
            SetRow(rotation, row, Row(kIdentityMatrix, row));
    } else {
        for (int row = 0; row < 3; ++row)
            SetRow(rotation, row, Row(rotation, row).Normalize());
    }
    cQuaternion q;
    // The detour through a unit quaternion leaves a pure rotation in m_baseMatrix; the scale is
    // put back by Apply.
    q.FromMatrix(rotation);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f) {
        q.x /= length;
        q.y /= length;
        q.z /= length;
        q.w /= length;
    }
    m_baseMatrix.FromQuaternion(q);
    SetRow(m_baseMatrix, 3, Row(local, 3));
}
