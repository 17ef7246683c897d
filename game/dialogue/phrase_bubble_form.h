#pragma once
// The speech bubble: one short phrase of a speaker with the speaker's portrait, modal while up
// and closed by its "close" button. Built from the model "bubble_window": "text" (its
// "text_id" selects the phrase), "close", and "circle" whose direct children "portrait_<speaker>"
// are the portraits. The game form makes one, "phrase_bubble_form", and shows it through
// GameMainForm::ShowPhraseBubble; the script command "dialog" waits while it is up.
//
// Built on the game screen's loader thread; main thread otherwise.

#include <map>
#include <string>

#include "engine/objects/game_form.h"
#include "game/core/neighbour_seams.h"

class PhraseBubbleForm : public cModalForm, public cInGamePhraseBubble {
public:
    // Under `parent`. A missing model, "text" or portraits is logged once here; without a model
    // the bubble never shows, without "close" any press closes it.
    PhraseBubbleForm(const std::string& name, cGameObject* parent);
    ~PhraseBubbleForm() override;

    // Modal and the engine cursor "cursor"; nothing without a model.
    void Show() override;
    // Without a "close" button a press closes the bubble that is up. Never takes the input.
    bool OnInput() override;

    // ---- cInGamePhraseBubble ------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    // Only the speaker's portrait shows (none for a speaker without one); the text object's
    // "text_id" becomes the key.
    void SetPhrase(const std::string& speaker, const std::string& textKey) override;
    // Neither hidden (0) nor done (4).
    bool IsUp() const override { return m_state != kHidden && m_state != kDone; }

    // Hides the bubble that is up, unless it is disappearing already.
    void OnClose();

    // Speaker name to portrait; the portraits belong to the form's tree.
    const std::map<std::string, cGameObject*>& GetPortraits() const { return m_portraits; }
    cGameObject* GetTextObject() const { return m_text; }
    cGameObject* GetCloseButton() const { return m_close; }
    bool HasModel() const { return m_hasModel; }

private:
    void OnClosePressed(cGameObject* sender);

    std::map<std::string, cGameObject*> m_portraits;
    cGameObject* m_text = nullptr;
    cGameObject* m_close = nullptr;
    bool m_hasModel = false;
};
