/*
 * Fills a modal window's rows once from the display table and queues the window for the scene. The
 * constructor loads the model first, because the button and the rows are looked up in it, and the
 * high-score singleton has to exist by then.
 */
#include "game/menus/high_scores_form.h"

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/object_manager.h"

HighScoresForm::HighScoresForm(cGameObject* parent)
    : cModalForm("highscore_screen", nullptr)
{
    LoadSceneModel(this, "high_scores");
    SetEventHandlerByPath("back/ok", "on_click", MakeCallback(this, &HighScoresForm::OnOkClicked));
    FillTable("back", GetHighScores()->GetDisplayTable());
    GetObjectManager()->AttachLater(this, parent, tEventHandler());
}

void HighScoresForm::FillTable(const std::string& path, const tHighScoreTable& table)
{
    cGameObject* panel = FindByPath(path);
    if (panel == nullptr)
        return;
    int32_t row = 1;
    // The row advances past a skipped one too, so entry 4 stays on row 4 when row 3 lacks an
    // object.
    for (auto it = table.begin(); it != table.end() && row <= 10; ++it, ++row) {
        cGameObject* score = panel->FindChild("high_scores_" + IntToString(row));
        cGameObject* name = panel->FindChild("player_" + IntToString(row));
        if (score == nullptr || name == nullptr)
            continue;
        SetPropertyValue(score->GetProperties(), "text", IntToString(it->first));
        SetPropertyValue(name->GetProperties(), "text", WideToUtf8String(it->second));
    }
}

void HighScoresForm::OnOkClicked(cGameObject*)
{
    Hide();
}
