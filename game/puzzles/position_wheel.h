#pragma once
// One turning part of a lock or dial with a fixed number of positions 0..count-1: it steps to the
// next position (the first after the last), stays busy while the clip of its last turn plays,
// and shows a stored position at once by jumping to the end of that position's clip.
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"

class cGameObject;

class cPositionWheel {
public:
    explicit cPositionWheel(int32_t count) : m_count(count) {}

    int32_t GetCount() const { return m_count; }
    int32_t GetPosition() const { return m_position; }
    // Any value is kept; one outside 0..count-1 stands for "nothing shown".
    void SetPosition(int32_t position) { m_position = position; }
    // The position after the current one; the first after the last, and after one out of range.
    int32_t NextPosition() const;
    // Moves to NextPosition; returns it.
    int32_t Step();

    // Plays the clip (motion and model animation) on the object; the wheel is busy until it ends.
    void Play(cGameObject* object, const std::string& clip);
    // Forgets the clip once it no longer plays (or its object is gone); true while it still does.
    bool UpdateBusy();
    bool IsBusy() const { return !m_runningClip.empty(); }
    const std::string& GetRunningClip() const { return m_runningClip; }
    // Shows the clip's last pose on the object, still; the position is set and nothing runs.
    void Show(cGameObject* object, int32_t position, const std::string& clip);

private:
    int32_t m_count;
    int32_t m_position = 0;
    std::string m_runningClip;
    cObjectRef<cGameObject> m_clipObject;
};
