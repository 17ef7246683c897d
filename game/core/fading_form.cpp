/*
 * Turns a countdown into an alpha: SelectState loads m_fadeRemaining, the per-frame UpdateAppear
 * and UpdateDisappear run it down, and RemainingFraction scales it to 0..1. The alpha goes to the
 * target's tint in the whole-picture mode and to the form's own colour otherwise. Draw and
 * CollectDrawItems take the capture route only while IsFadingThroughTarget holds, so outside the
 * two fading states the form draws like a plain object.
 */
#include "game/core/fading_form.h"

#include <algorithm>

#include "engine/core/property_set.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"

cFadingForm::cFadingForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
    SetRenderObject(&m_target);
    m_target.SetModel("");
    // The capture starts from transparent black, so its colours come out premultiplied.
    m_target.SetPremultiplied(true);
}

cFadingForm::~cFadingForm()
{
    // The render target is a member and goes before the base's teardown.
    m_renderObject = nullptr;
}

bool cFadingForm::IsFadingThroughTarget() const
{
    return m_drawThroughTarget && (m_state == kAppear || m_state == kDisappear);
}

float cFadingForm::RemainingFraction() const
{
    // Written as a negated test so that a NaN fade time also ends here instead of reaching the
    // division.
    if (!(m_fadeTime > 0.0f))
        return 0.0f;
    // The last step of a fade usually takes the countdown below zero, and an owner may shorten
    // m_fadeTime during a fade; the clamp covers both. With 0.05 s left of 0.2 s the result is
    // 0.25.
    return std::clamp(m_fadeRemaining / m_fadeTime, 0.0f, 1.0f);
}

void cFadingForm::SetTint(float alpha)
{
    m_target.SetColor(1.0f, 1.0f, 1.0f, alpha);
}

void cFadingForm::SetOwnAlpha(float alpha)
{
    float* color = m_transform.m_color;
    color[0] = color[1] = color[2] = 1.0f;
    color[3] = alpha;
    m_transform.m_colorDirty = true;
}

void cFadingForm::SelectState(int32_t state)
{
    if (state == m_state)
        return;
    cGameForm::SelectState(state);
    switch (state) {
    case kHidden:
    case kDone:
        if (!m_drawThroughTarget)
            SetOwnAlpha(0.0f);
        break;
    case kAppear: {
        m_fadeRemaining = GetPropertyValue(m_properties, "skip_fade") == "true" ? 0.0f : m_fadeTime;
        // A skipped fade starts opaque, so no transparent frame is shown before the first update.
        const float alpha = m_fadeRemaining > 0.0f ? 0.0f : 1.0f;
        if (m_drawThroughTarget)
            SetTint(alpha);
        else
            SetOwnAlpha(alpha);
        break;
    }
    case kWorking:
        if (m_drawThroughTarget)
            SetTint(1.0f);
        else
            SetOwnAlpha(1.0f);
        PlayMotion("main");
        PlayAnimation("main");
        m_hasStateAnimation = false;
        break;
    case kDisappear:
        m_fadeRemaining = m_fadeTime;
        if (m_drawThroughTarget)
            SetTint(1.0f);
        else
            SetOwnAlpha(1.0f);
        break;
    default:
        break;
    }
}

bool cFadingForm::UpdateAppear(float dt)
{
    m_fadeRemaining -= dt;
    if (m_drawThroughTarget) {
        if (m_fadeRemaining <= 0.0f) {
            // Opaque once the fade has run out, also while a longer "appear" clip plays on.
            SetTint(1.0f);
            return cGameForm::UpdateAppear(dt);
        }
        // With a fade time of 0.2 and 0.15 s left the tint is 1 - 0.75 = 0.25.
        SetTint(1.0f - RemainingFraction());
        // The own colour stays opaque because the tint carries the fade; fading both would apply
        // it twice.
        SetOwnAlpha(1.0f);
        return false;
    }
    SetOwnAlpha(1.0f - RemainingFraction());
    // The base's update is not reached until the countdown is below zero; exactly zero waits one
    // more frame.
    return m_fadeRemaining < 0.0f && cGameForm::UpdateAppear(dt);
}

bool cFadingForm::UpdateDisappear(float dt)
{
    m_fadeRemaining -= dt;
    // Stays 0 after the fade has run out, so the form remains invisible while the base still holds
    // the state.
    const float alpha = RemainingFraction();
    if (m_drawThroughTarget) {
        SetTint(alpha);
        SetOwnAlpha(1.0f);
    } else {
        SetOwnAlpha(alpha);
    }
    return m_fadeRemaining < 0.0f && cGameForm::UpdateDisappear(dt);
}

void cFadingForm::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    if (IsFadingThroughTarget())
        m_capture.CollectDrawItems(items, camera);
    else
        cGameObject::CollectDrawItems(items, camera);
}

void cFadingForm::Draw()
{
    // DrawSubtree below can lead back here for this same form; without the test a second capture
    // would start inside the first.
    if (m_capture.IsCollecting())
        return;
    if (!IsFadingThroughTarget()) {
        cGameObject::Draw();
        return;
    }
    cGraphics* graphics = GetGraphics();
    // A scissor rectangle left from earlier drawing would cut the captured picture.
    graphics->SetScissorTest(false);
    // The target has to be bound before the subtree is drawn, and Finish closes the capture with
    // the same camera.
    m_target.BeginDrawPooled(0);
    cCamera* camera = graphics->GetCurrentCamera();
    m_capture.DrawSubtree(camera, false);
    m_capture.Finish(m_target, camera, nullptr);
}
