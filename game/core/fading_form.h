#pragma once
// A form that fades in while it appears and out while it disappears, over m_fadeTime seconds:
// by default through its own colour, whose alpha reaches the children through the draw list's
// colour inheritance; with the whole-picture fade (SetDrawThroughTarget) by drawing its whole
// subtree into a render target while it fades and showing that as one quad whose alpha is the
// fade, so that overlapping children fade as one image without seeing through each other.
// Working, the subtree draws directly: only the fades cost a capture. Once working, the form
// plays "main" on its subtree and stays working until it is hidden.
//
// The base of the minigames, the movie, picture and page forms and the journal's forms; derived
// forms change the fade time, the switch, and the alpha law through the virtual operations.
// Main thread only, as cGameForm.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/game_capture_object.h"
#include "engine/objects/game_form.h"
#include "engine/render/render_target_render_object.h"

class cFadingForm : public cGameForm {
public:
    // Hidden, own-colour fade, 0.2 s fades; the render target is the form's render object (it
    // draws nothing outside a capture) and binds the form's "filter".
    cFadingForm(const std::string& name, cGameObject* parent);
    ~cFadingForm() override;

    // Whole-picture fade in states 1 and 3: the form's own record in the outer list, or, while it
    // draws its own subtree, its visible children in its own list. Otherwise as the base.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;
    // Whole-picture fade in states 1 and 3: the subtree into a pooled target (scissor off), then
    // shown with depth off as one design-sized quad in the tint. Nothing while the form draws its
    // own subtree. Otherwise as the base.
    void Draw() override;
    // Nothing when the state is the current one (a running fade goes on). Otherwise the base,
    // then: 0 and 4 make the own colour transparent white (the tint of the whole-picture fade is
    // kept); 1 starts the fade (at once, alpha 1, when "skip_fade" is exactly "true" or the fade
    // time is not positive); 2 makes the form opaque, plays "main" on the subtree and keeps the
    // form working until Hide; 3 starts the fade out from opaque ("skip_fade" never applies).
    void SelectState(int32_t state) override;
    // The fade in; true once it has run out and the base's "appear" clips allow.
    bool UpdateAppear(float dt) override;
    // The fade out; true once it has run out and the base's "disappear" clips allow.
    bool UpdateDisappear(float dt) override;

    // Switches the whole-picture fade on or off; derived forms call it when they are built.
    void SetDrawThroughTarget(bool on) { m_drawThroughTarget = on; }
    bool IsDrawnThroughTarget() const { return m_drawThroughTarget; }
    // True only while the form draws its subtree into its target.
    bool IsCapturing() const { return m_capture.IsCollecting(); }
    float GetFadeRemaining() const { return m_fadeRemaining; }
    // The colour the captured quad is shown in.
    const float* GetTint() const { return m_target.GetColor(); }
    // The own draw list of the whole-picture fade, reserved once for 30000 records.
    const std::vector<cRenderItem>& GetDrawRecords() const { return m_capture.GetItems(); }
    cRenderTargetRenderObject& GetTargetRenderObject() { return m_target; }

    // Seconds of one fade, 0.2 at construction; derived forms and owners read and write it. Zero
    // or less makes every fade instant.
    float m_fadeTime = 0.2f;

protected:
    // The share of the fade still to run, 0..1: 0 once it has run out or without a fade time.
    float RemainingFraction() const;
    // The quad's colour (1, 1, 1, alpha).
    void SetTint(float alpha);
    // The form's own colour (1, 1, 1, alpha), flagged changed.
    void SetOwnAlpha(float alpha);
    // In states 1 and 3 with the whole-picture fade.
    bool IsFadingThroughTarget() const;

    cRenderTargetRenderObject m_target;
    cSubtreeCapture m_capture{*this};
    bool m_drawThroughTarget = false;
    // Seconds, counting down during a fade.
    float m_fadeRemaining = 0.0f;
};
