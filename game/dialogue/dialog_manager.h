#pragma once
// The form that plays dialogues: it brings the speakers' windows in, shows one line at a time in
// the speaking character's window, waits for the player's press on the window's "click" objects
// between lines, switches poses and the speaker highlight, and sends the windows out at the end.
// One per game screen, a child of the game form named "dialog_manager"; scripts, the location
// logic and puzzles reach it through GameMainForm::GetDialogManager.
//
// A speaker's window is a form named by its window name (the speaker's, or the alias
// "changedialog" gave it), built once from the scene "dialog_window_<name>" under the manager.
// It plays the clips "move_in", "move_out", "dialogue_start", "dialogue_stop" and
// "<pose>_show" / "<pose>_hide", keeps the pose it shows in its property "anim", and shows the
// line in "cloud/text" (or a "text" below it).
//
// Built on the game screen's loader thread (it reads its tables there); main thread otherwise.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_form.h"
#include "game/core/neighbour_seams.h"
#include "game/dialogue/dialogue_table.h"

class cDialogManager : public cGameForm, public cInGameDialog {
public:
    // Seconds after a line appears in which presses are ignored.
    static constexpr float kInputDelay = 0.2f;

    // Hidden under `parent`; reads "strings", then "dialogs". The sparkles come from the
    // installed companions.
    explicit cDialogManager(cGameObject* parent);
    ~cDialogManager() override;

    // The press step (see the .cpp) runs once an input pass: from here while the dialogue shadow
    // is the modal top (which holds OnInput back from everything else), from OnInput otherwise.
    void OnInputBegin() override;
    // Never takes the input.
    bool OnInput() override;
    // The driver: transitions, the next line on a press, the ending, sparkles and the cursor.
    void Update(float dt) override;
    // Placed at z -1500 with nothing running; a dialogue asked for while hidden starts now.
    void Show() override;
    // Also ends the running dialogue at once.
    void Hide() override;

    // ---- cInGameDialog ------------------------------------------------------------------------
    cGameForm* GetForm() override { return this; }
    // Lines are queued or a window brought in is still visible.
    bool IsActive() const override;
    bool GetDialogueFlag() const override { return m_currentIsDialogue != 0; }
    bool IsSingleLine() const override { return m_lineCount == 1; }
    // Clear and Stop end the running dialogue at once: every window it brought in hidden, the
    // queue, the speaker and his click objects forgotten, no name, no lines.
    void Clear() override;
    void Stop() override;
    // While the form is not visible the dialogue waits for Show. Otherwise the held item is
    // dropped and the windows of every speaker come in, showing the first line's text; the
    // first line follows once their clips have ended. An unknown or empty dialogue leaves no
    // name and brings nothing in.
    void Start(const std::string& group, const std::string& name) override;
    void SetAskPhrase(const std::string& group, const std::string& speaker, const std::string& name) override;
    void SkipLines() override { Skip(); }
    void SetSkipKeep(int keep) override { m_skipKeep = keep; }
    const std::string& GetCurrentName() const override { return m_currentName; }
    bool IsIdleWithCharacters() const override;
    void SetSpeakerAlias(const std::string& speaker, const std::string& window) override;
    bool IsPointerOverClickObject() override;

    // With a keep below 1 every queued line goes; otherwise the last `keep` lines stay (nothing
    // happens when no more are queued) and the keep is spent. Either change ends the line shown.
    void Skip();
    // The speaker's alias, else the speaker.
    std::string GetWindowName(const std::string& speaker) const;
    // The window of that name, built on first use (hidden, preloaded); one warning per name
    // whose scene is missing, which leaves an empty window. Owned by the manager.
    cGameForm* EnsureWindow(const std::string& name);
    // Null for a name never used.
    cGameForm* FindWindow(const std::string& name) const;

    cDialogueTable& GetTable() { return m_definitions; }
    const std::vector<DialogueLine>& GetQueue() const { return m_queue; }
    const std::vector<cGameForm*>& GetShownWindows() const { return m_shownWindows; }
    cGameForm* GetSpeakerWindow() const { return m_speakerWindow; }
    const std::vector<cGameObject*>& GetClickObjects() const { return m_clickObjects; }
    int GetSkipKeep() const { return m_skipKeep; }
    int GetLineCount() const { return m_lineCount; }
    bool IsAdvanceRequested() const { return m_advance; }

private:
    void LoadStrings();
    void LoadDialogs();
    // Start's step for one window: listed, the first queued line's text, shown, "move_in", the
    // pose it still holds dropped at once.
    void BringIn(cGameForm* window);
    void ShowNextLine();
    // True once every window has left.
    bool SendWindowsOut();
    void EndNow();
    void PressStep();
    bool IsShadowOnTop() const;
    // A visible click object whose alpha is above 0.0001 is under the pointer.
    bool IsPointerOverVisibleClickObject();

    std::unique_ptr<cActiveAreaStars> m_sparkles;
    std::string m_pendingGroup;
    std::string m_pendingName;
    std::string m_currentName;
    int m_lineCount = 0;
    uint8_t m_currentIsDialogue = 0;
    cDialogueTable m_definitions;
    // Children of the manager, alive as long as it is.
    std::map<std::string, cGameForm*> m_windows;
    std::map<std::string, std::string> m_aliases;
    // The first is the next line.
    std::vector<DialogueLine> m_queue;
    std::vector<cGameForm*> m_shownWindows;
    cGameForm* m_speakerWindow = nullptr;
    // The descendants "click" of the speaker's window.
    std::vector<cGameObject*> m_clickObjects;
    int m_skipKeep = 0;
    bool m_advance = false;
    bool m_waitTransitions = false;
    float m_inputDelay = 0.0f;
    bool m_pressStepDone = false;
};
