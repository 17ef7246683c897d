/*
 * Runs a modal popup that plays its scene's "show" clip, fades in a prompt and closes on a click.
 * Show resets the state and leaves the start to Update, which launches the clip once the form is
 * working and begins the fade on a frame where nothing plays any more. OnInput goes by the same
 * m_fading flag: before the fade a click skips to the clip's next part, from then on it asks the
 * form to close.
 */
#include "game/core/press_key_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "game/core/scene_helpers.h"
#include "game/core/score_card.h"

namespace {

constexpr const char* kShowClip = "show";
constexpr float kTextFadeTime = 0.8f;
constexpr float kDepth = -1100.0f;

}  // namespace

cPressKeyForm::cPressKeyForm(const std::string& name, cGameObject* parent)
    : cModalPopupForm(name, parent)
{
    // Without its scene the form still takes the click that closes it, so the script goes on.
    if (!LoadSceneModel(this, name))
        ENGINE_LOG(LOG_ERROR, "press-key form: no scene \"%s\"", name.c_str());
    // Without a root the clip counts as one part, so a click skips to its end.
    int32_t parts = 1;
    if (cGameObject* root = FindDescendant("root")) {
        auto* text = new cGameText("press_key", root);
        cPropertySet& properties = text->GetProperties();
        SetPropertyValue(properties, "alignment", "cb");
        SetPropertyValue(properties, "font_id", "22");
        SetPropertyValue(properties, "text_id", "press_any_key");
        text->GetTransform().m_localMatrix.MakeTranslation({0.0f, 10.0f, -500.0f});
        // The local matrix is written directly, so the world matrix has to be marked as out of
        // date by hand.
        text->GetTransform().m_worldDirty = true;
        m_text = text;
        // Read as a number the way the data always was; zero, negative or no parts would make
        // every jump infinite or backwards.
        parts = std::max(1, std::atoi(GetPropertyValue(root->GetProperties(), "parts").c_str()));
    }
    const float length = GetMotionLength(kShowClip);
    // A length of 0 stands for "no skipping": OnInput tests it before dividing by it.
    m_partLength = std::isfinite(length) && length > 0.0f ? length / static_cast<float>(parts) : 0.0f;
}

cPressKeyForm::~cPressKeyForm() = default;

void cPressKeyForm::Show()
{
    // A chapter's end card says the score the chapter ends with.
    ShowFinishingScore(this);
    HideMessageBoxes();
    cModalPopupForm::Show();
    // Hides the prompt before the first frame; a form shown again would otherwise still have it
    // visible from last time.
    SetTextAlpha(0.0f);
    m_startPending = true;
    m_fading = false;
    PlaceAtDepth(kDepth);
}

void cPressKeyForm::Update(float dt)
{
    cModalPopupForm::Update(dt);
    // A form that is no longer open is hidden only from the working state; in any other state this
    // waits for a later frame.
    if (!m_open && m_state == kWorking)
        Hide();
    if (m_startPending && m_state == kWorking) {
        m_startPending = false;
        PlayMotion(kShowClip);
        PlayAnimation(kShowClip);
        // Leaves the test for ended clips to the next frame, after the clips have been started.
        return;
    }
    if (m_fading) {
        m_fadeLeft -= dt;
        // With 0.8 seconds left alpha is 0, with 0.2 left it is 0.75, and from 0 on it stays 1.
        // m_fading is not cleared when the fade ends, so clicks go on closing the form.
        SetTextAlpha(1.0f - std::clamp(m_fadeLeft / kTextFadeTime, 0.0f, 1.0f));
    } else if (!IsAnyAnimationPlaying() && !IsAnyMotionPlaying()) {
        m_fading = true;
        m_fadeLeft = kTextFadeTime;
    }
}

bool cPressKeyForm::OnInput()
{
    if (IsPrimaryButtonPressed()) {
        if (m_fading) {
            RequestClose();
        } else if (m_partLength > 0.0f) {
            const float time = GetMotionTime(kShowClip);
            // With a clip of 9 seconds in 3 parts, a click at 4 goes to 6 and one at 7 goes to 9.
            // The cap keeps a click at the very end from aiming past the clip, and the test below
            // then makes it do nothing.
            const float next = std::min((std::floor(time / m_partLength) + 1.0f) * m_partLength, GetMotionLength(kShowClip));
            if (next > time)
                SetMotionTime(kShowClip, next);
        }
    }
    return cModalPopupForm::OnInput();
}

void cPressKeyForm::SetTextAlpha(float alpha)
{
    // Null when the scene had no root to hang the text on; the form then works without a prompt.
    cGameText* text = m_text.Get();
    if (text == nullptr)
        return;
    float* color = text->GetTransform().m_color;
    color[0] = color[1] = color[2] = 1.0f;
    color[3] = alpha;
    text->GetTransform().m_colorDirty = true;
}
