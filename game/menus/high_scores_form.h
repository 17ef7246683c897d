#pragma once
// The modal window "highscore_screen" that lists the high-score table: rows "high_scores_N" and
// "player_N" below "back", written once while the window is built, and "back/ok", which hides
// it. The main menu builds one with itself and shows it from its button. Main thread only.

#include <string>

#include "engine/objects/game_form.h"
#include "game/menus/high_scores.h"

class HighScoresForm : public cModalForm {
public:
    // Built from the model "high_scores", its rows filled from the high-score table, then
    // queued to enter the scene under `parent` at the next update. Hidden until shown.
    explicit HighScoresForm(cGameObject* parent);

    // Entry n of the table (highest first, ten at most) goes to row n: the score's text and the
    // name's. A row lacking either object is skipped. Nothing without the panel at `path`.
    void FillTable(const std::string& path, const tHighScoreTable& table);

    void OnOkClicked(cGameObject* sender);
};
