/*
 * Keeps the position and the clip of the latest turn apart: Step changes only the number and Play
 * only the clip, while IsBusy just tests the stored name, so UpdateBusy must be called for a turn
 * to end.
 */
#include "game/puzzles/position_wheel.h"

#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"

int32_t cPositionWheel::NextPosition() const
{
    // With a count of 4, position 2 gives 3, while 3, 7 and -1 all give 0.
    if (m_position < 0 || m_position + 1 >= m_count)
        return 0;
    return m_position + 1;
}

int32_t cPositionWheel::Step()
{
    m_position = NextPosition();
    return m_position;
}

void cPositionWheel::Play(cGameObject* object, const std::string& clip)
{
    PlayObjectAnimation(object, clip);
    m_clipObject = object;
    m_runningClip = clip;
}

bool cPositionWheel::UpdateBusy()
{
    if (!m_runningClip.empty() && !IsObjectAnimationPlaying(m_clipObject.Get(), m_runningClip))
        m_runningClip.clear();
    return IsBusy();
}

void cPositionWheel::Show(cGameObject* object, int32_t position, const std::string& clip)
{
    m_position = position;
    m_runningClip.clear();
    JumpObjectAnimationToEnd(object, clip);
}
