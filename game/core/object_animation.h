#pragma once
// An object's model animation and its motion clip of one name, driven as one thing over the
// object's subtree, and two small shared routines of the game code. Every control takes a null
// object and then does nothing (queries answer false or 0). The motion side always goes first.
// Main thread only.

#include <cstdarg>
#include <string>

class cGameObject;

void PlayObjectAnimation(cGameObject* object, const std::string& name);
// Sets the clip's loop switch to `flag`, then plays the model animation looping for `flag`, once
// otherwise.
void PlayObjectAnimationFlagged(cGameObject* object, const std::string& name, bool flag);
// The motion is asked first; true when either plays.
bool IsObjectAnimationPlaying(cGameObject* object, const std::string& name);
// Stops both where they are (the motion keeps its position for a resume).
void PauseObjectAnimation(cGameObject* object, const std::string& name);
void ResumeObjectAnimation(cGameObject* object, const std::string& name);
void SetObjectAnimationSpeed(cGameObject* object, const std::string& name, float speed);
// The clip lasts `seconds` when played, its motion and its model animation alike.
void SetObjectAnimationDuration(cGameObject* object, const std::string& name, float seconds);
// Fraction 0..1 of each one's length.
void SetObjectAnimationProgress(cGameObject* object, const std::string& name, float fraction);
// Seeks both to their ends, started or not.
void FinishObjectAnimation(cGameObject* object, const std::string& name);
// The larger of the two fractions.
float GetObjectAnimationProgress(cGameObject* object, const std::string& name);

// Turns a running animation into its counterpart (open into close): `to` starts as far from its
// end as `from` had come from its start, or at its end with `finish`. A `to` that already plays
// is left alone (finished only with `finish`).
void SwitchObjectAnimation(cGameObject* object, const std::string& to, const std::string& from, bool finish);

// printf into a buffer of 256 bytes (which `out` must hold). A result that does not fit leaves
// "" in the buffer, logs a warning and returns -1; otherwise the formatter's count.
int FormatString256(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
