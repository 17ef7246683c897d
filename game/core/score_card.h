#pragma once
// A chapter's end card: the texts that show the score the high scores are about to get and what
// it is made of, filled from the current record as the chapter will count once finished. Main
// thread only.

#include <string>

class cGameObject;

// Fills those of the card's texts that are there: "score" (the total), "points_play" (the
// counters' points), "points_main" and "points_bonus" (each chapter's time bonus), "time_main"
// and "time_bonus" (each chapter's play time). A card with a "score" also stops the play-time
// clock, so that its figures hold until the chapter is finished; true then.
bool ShowFinishingScore(cGameObject* card);

// h:mm:ss, the fraction of a second dropped; a negative time is 0:00:00.
std::string FormatPlayTime(float seconds);
