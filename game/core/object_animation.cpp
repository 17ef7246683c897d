/*
 * Treats a motion and a model animation of the same name as one clip of an object. The play and
 * set helpers pass the request to both halves and do nothing for a null object; the queries
 * combine the halves, so a clip plays while either half does and its progress is the larger of the
 * two. SwitchObjectAnimation uses this to go from one clip to its opposite midway. FormatString256
 * is a separate helper that formats text into a fixed-size buffer.
 */
#include "game/core/object_animation.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/objects/game_object.h"

void PlayObjectAnimation(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return;
    object->PlayMotion(name);
    object->PlayAnimation(name);
}

void PlayObjectAnimationFlagged(cGameObject* object, const std::string& name, bool flag)
{
    if (object == nullptr)
        return;
    // The clip only takes the loop switch: a clip the player is on follows it, as the model
    // animation's toggle starts the animation.
    object->SetMotionLoop(name, flag);
    object->PlayAnimationToggle(name, flag);
}

bool IsObjectAnimationPlaying(cGameObject* object, const std::string& name)
{
    return object != nullptr && (object->IsMotionPlaying(name) || object->IsAnimationPlaying(name));
}

void PauseObjectAnimation(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return;
    object->StopNamedMotion(name);
    object->StopNamedAnimation(name);
}

void ResumeObjectAnimation(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return;
    object->ResumeMotion(name);
    object->PauseNamedAnimation(name);
}

// The motion receives `speed` as its length, so a larger value makes it run slower, not faster.
void SetObjectAnimationSpeed(cGameObject* object, const std::string& name, float speed)
{
    if (object == nullptr)
        return;
    object->SetMotionLength(name, speed);
    object->SetAnimationSpeed(name, speed);
}

void SetObjectAnimationDuration(cGameObject* object, const std::string& name, float seconds)
{
    // Both setters take the clip's length in seconds.
    SetObjectAnimationSpeed(object, name, seconds);
}

void SetObjectAnimationProgress(cGameObject* object, const std::string& name, float fraction)
{
    if (object == nullptr)
        return;
    object->SetMotionProgress(name, fraction);
    object->SetAnimationProgress(name, fraction);
}

void FinishObjectAnimation(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return;
    // The halves can differ in length, so each is moved to its own end.
    object->SetMotionTime(name, object->GetMotionLength(name));
    object->SetAnimationTime(name, object->GetAnimationLength(name));
}

float GetObjectAnimationProgress(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return 0.0f;
    return std::max(object->GetMotionProgress(name), object->GetAnimationProgress(name));
}

void SwitchObjectAnimation(cGameObject* object, const std::string& to, const std::string& from, bool finish)
{
    if (object == nullptr)
        return;
    // Counts `from` as complete when it is not playing, so `to` then starts from its beginning.
    float progress = 1.0f;
    if (object->IsMotionPlaying(from) || object->IsAnimationPlaying(from))
        progress = std::max(object->GetAnimationProgress(from), object->GetMotionProgress(from));
    // A `to` that already runs is not restarted, so repeating the call does not throw it back;
    // with `finish` it jumps to its end.
    if (object->IsMotionPlaying(to) || object->IsAnimationPlaying(to)) {
        if (finish)
            FinishObjectAnimation(object, to);
        return;
    }
    object->PlayMotion(to);
    object->PlayAnimation(to);
    if (finish) {
        FinishObjectAnimation(object, to);
        return;
    }
    // Mirrors the progress, which suits clips that are the reverse of each other: `from` left at
    // 0.3 starts `to` at 0.7, and a completed `from` starts it at 0.
    object->SetMotionProgress(to, 1.0f - progress);
    object->SetAnimationProgress(to, 1.0f - progress);
}

// `out` must have room for 256 bytes; the size is assumed, not passed in.
int FormatString256(char* out, const char* format, ...)
{
    constexpr size_t kSize = 256;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(out, kSize, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its terminator, so 255 characters
    // just fit and 256 do not. Text that is too long is emptied rather than left cut short, and
    // the caller gets -1.
    if (written < 0 || static_cast<size_t>(written) >= kSize) {
        out[0] = '\0';
        ENGINE_LOG(1, "Formatted text longer than %zu bytes dropped", kSize - 1);
        return -1;
    }
    return written;
}
