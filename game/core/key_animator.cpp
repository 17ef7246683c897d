/*
 * Plays a list of timed keys onto a target object. Each Update finds the two keys around the
 * current time, blends matrix and colour into the animator's own fields, lets WriteTarget copy
 * them out, and only then advances the time, so the first call shows the starting moment. Reaching
 * the last key ends playback and notifies the listener.
 */
#include "game/core/key_animator.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/objects/game_object.h"
#include "engine/render/render_globals.h"

namespace {

float RowLength(const cMatrix& m, int row)
{
    // Row 1 starts at element 4; the fourth element of the row is left out of the length.
    const float* r = &m.m[row * 4];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

} // namespace

uint32_t cColor::GetArgb() const
{
    return PackColorARGB(a, r, g, b);
}

void cKeyAnimator::Update(float dt)
{
    if (!playing)
        return;
    // This check also guarantees that the search below passes at least one key, so keys[next - 1]
    // exists.
    if (keys.empty() || keys.front().time > time) {
        // Outside what the keys describe: nothing sensible to write.
        ENGINE_LOG(1, "Key animator stopped: %s", keys.empty() ? "no keys" : "its first key lies after its time");
        playing = false;
        return;
    }
    size_t next = 0;
    // Because of <=, keys with equal times are passed together. The pair chosen therefore has
    // k.time <= time < n.time, and the division for f cannot be by zero.
    while (next < keys.size() && keys[next].time <= time)
        ++next;
    if (next == keys.size()) {
        const cTransformKey& last = keys.back();
        time = last.time;
        playing = false;
        matrix = last.matrix;
        colour = last.colour;
        WriteTarget();
        time += dt;
        // Last: the listener may delete the target, the animator or its owner.
        if (listener != nullptr)
            listener->OnKeysFinished(this);
        return;
    }
    const cTransformKey& k = keys[next - 1];
    const cTransformKey& n = keys[next];
    const float f = (time - k.time) / (n.time - k.time);
    float scale[3];
    for (int row = 0; row < 3; ++row) {
        const float s0 = RowLength(k.matrix, row);
        scale[row] = s0 + f * (RowLength(n.matrix, row) - s0);
    }
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = k.matrix.m[i] + f * (n.matrix.m[i] - k.matrix.m[i]);
    // A linear blend shortens rotated rows: halfway between (1,0,0) and (0,1,0) lies (0.5,0.5,0),
    // of length about 0.71. Rescaling brings it back to the blended length of 1. A row that blends
    // to zero has no direction and stays zero.
    for (int row = 0; row < 3; ++row) {
        const float length = RowLength(matrix, row);
        if (length > 0.0f)
            for (int c = 0; c < 3; ++c)
                matrix.m[row * 4 + c] *= scale[row] / length;
    }
    colour.r = k.colour.r + f * (n.colour.r - k.colour.r);
    colour.g = k.colour.g + f * (n.colour.g - k.colour.g);
    colour.b = k.colour.b + f * (n.colour.b - k.colour.b);
    colour.a = k.colour.a + f * (n.colour.a - k.colour.a);
    WriteTarget();
    time += dt;
}

void cKeyAnimator::WriteTarget()
{
    if (target == nullptr)
        return;
    cTransformNode& node = target->GetTransform();
    if (matrixMode == 1) {
        if (worldSpace) {
            node.SetObjectWorldMatrix(matrix);
        } else {
            node.m_localMatrix = matrix;
            // The world matrix is derived from the local one, so it must be marked stale after a
            // direct write.
            node.m_worldDirty = true;
        }
    }
    if (colourMode == 1) {
        node.m_color[0] = colour.r;
        node.m_color[1] = colour.g;
        node.m_color[2] = colour.b;
        node.m_color[3] = colour.a;
        node.m_colorDirty = true;
    }
}

void cKeyAnimator::Stop()
{
    time = 0.0f;
    playing = false;
}

void cKeyAnimator::Clear()
{
    Stop();
    keys.clear();
}

void cKeyAnimator::Finish()
{
    if (!playing || keys.empty())
        return;
    // At the last key's time Update takes its ending branch: the final key is written and the
    // listener called. The listener may delete the animator, so nothing may follow this call.
    time = keys.back().time;
    Update(0.0f);
}
