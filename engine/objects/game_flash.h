#pragma once
// "flash": a model that shows itself briefly at random intervals (a glint), or on demand. A new
// flash hides on its first update, then shows for "visible_time" seconds every "random_min" to
// "random_max" seconds; with "manual" it stays hidden after each show.

#include <string>

#include "engine/objects/game_object.h"
#include "engine/render/model_render_object.h"

class cGameFlash : public cGameObject {
public:
    // Properties: "manual" (bool), "visible_time" (0.3), "random_min" (5), "random_max" (10),
    // and "show_model" (any value: shows the model now).
    cGameFlash(const std::string& name, cGameObject* parent);
    ~cGameFlash() override;

    const char* GetType() const override;
    // The timer runs down; when it passes 0 the model hides or shows (own alpha 0 or 1) and the
    // timer starts again: "visible_time" when shown, else "random_min" plus a random share of
    // the span up to "random_max" (none when the span is empty). Then the base's update.
    void Update(float dt) override;

    // The value is ignored: visible now for "visible_time".
    void ShowModel(bool);
    bool IsShown() const { return m_shown; }
    float GetTimer() const { return m_timer; }

    cModelRenderObject& GetModelRenderObject() { return m_model; }

private:
    void SetAlpha(float alpha);

    cModelRenderObject m_model{false};
    float m_timer = 0.0f;
    float m_visibleTime = 0.3f;
    float m_randomMin = 5.0f;
    float m_randomMax = 10.0f;
    bool m_shown = true;
    bool m_manual = false;
};
