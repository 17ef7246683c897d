#pragma once
// "morph_window": the small window that tells how many of the 36 morphing collectibles the
// player has found. It is made from the model "morph_window" under the location of the find and
// listed in the game's form list; its text ("window/text") reads the texts "morph_text_1", the
// count, "morph_text_2", 36 and "morph_text_3". A press while it works closes it, and so do 4 s
// of working. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"
#include "engine/objects/game_form.h"

class MorphWindowForm : public cGameForm {
public:
    static constexpr int32_t kCollectibleCount = 36;

    MorphWindowForm(const std::string& name, cGameObject* parent, int32_t count);

    // Finds "window/text".
    void OnLoaded() override;
    // A press while working sends the form to "disappear"; then the base hook.
    bool OnInput() override;
    // Counts the working time and hides the form past 4 s of it; then the form's update.
    void Update(float dt) override;
    // Writes the text, then shows.
    void Show() override;
    // Entering "working" starts its time at 0.
    void SelectState(int32_t state) override;

    // The count to show, written into the text at once (the window may be showing already).
    void SetCount(int32_t count);
    int32_t GetCount() const { return m_count; }
    float GetWorkingTime() const { return m_workingTime; }
    // The text as shown; nothing without the text object.
    void WriteText();

private:
    float m_workingTime = 0.0f;
    cObjectRef<cGameObject> m_text;
    int32_t m_count;
};
