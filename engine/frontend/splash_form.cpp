/*
 * Plays the logos and then a progress display while a worker thread loads. The logos form a chain
 * through their owners: each shows its owner when it starts to disappear, and the last owner is
 * the splash form. The worker repeats RunThread and shares only atomics with the forms for
 * progress, completion and logo visibility. Update moves the progress clip towards the loaded
 * fraction and hides the form once loading has ended and the clip is full. The done state then
 * stops the worker and schedules the deletions.
 */
#include "engine/frontend/splash_form.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/property_set.h"
#include "engine/core/win32_application.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/render/model_instance.h"
#include "engine/resources/resource_manager.h"

namespace {

constexpr const char* kLogoEnd = "logo_end";
constexpr const char* kFadeIn = "fadein";
constexpr const char* kDisappearClip = "disappear";
constexpr auto kFrameYield = std::chrono::milliseconds(10);
constexpr auto kIdleStep = std::chrono::milliseconds(5);

bool TextureExists(const std::string& name)
{
    cResource* texture = FindTextureResource(name);
    if (texture == nullptr)
        return false;
    // Gives back the reference the lookup returned, since only the existence matters.
    GetResourceManager()->Release(texture);
    return true;
}

} // namespace

// ---- cLogoForm --------------------------------------------------------------------------------

cLogoForm::cLogoForm(const LogoEntry& entry, cGameForm* owner)
    : cGameForm(entry.m_scene, nullptr)
    , m_owner(owner)
{
    LoadSceneModel(this, entry.m_scene);
    // Marks the owner as still waiting for this logo; the done state below turns it to "true".
    if (owner != nullptr)
        SetPropertyValue(owner->GetProperties(), kLogoEnd, "false");
    m_transform.m_localMatrix.MakeTranslation({0.0f, 0.0f, -1000.0f});
    m_transform.m_worldDirty = true;
    GetObjectManager()->AttachLater(this, GetObjectManager()->GetDefaultCamera(), tEventHandler());
}

cLogoForm::~cLogoForm()
{
    // A logo deleted while visible must still clear its flag, or RunThread would go on waiting for
    // it.
    if (m_visibleMirror)
        m_visibleMirror->store(false, std::memory_order_release);
}

void cLogoForm::SetLogoTexture(cResource* texture)
{
    if (texture == nullptr)
        return;
    // Any link from the "logo" object to its mesh parts may be missing; the layout then keeps its
    // own picture.
    cGameObject* logo = FindDescendant("logo");
    cRenderObject* render = logo != nullptr ? logo->GetRenderObject() : nullptr;
    cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetParts().empty())
        return;
    cResourceHandle handle;
    handle.AssignResource(texture);
    mesh->GetParts().front().SetStageTextureResource(0, handle);
}

bool cLogoForm::OnInput()
{
    // m_minimumTime counts down in Update, so presses have no effect until it falls below zero.
    // The state tests keep a second press from restarting the disappearance.
    if (m_minimumTime >= 0.0f || !IsPrimaryButtonPressed() || m_state == kDisappear || m_state == kDone)
        return false;
    // Position and length are read before Hide, which can change the clip they refer to.
    const float position = std::max(GetPlayingAnimationTime(), GetCurrentMotionTime());
    const float length = std::max(GetPlayingAnimationLength(), GetCurrentMotionLength());
    Hide();
    // The disappearance starts at the mirror point of where the interrupted clip stood; a clip
    // without length has none, and "disappear" starts at its beginning.
    const float fraction = length > 0.0f ? std::clamp(1.0f - position / length, 0.0f, 1.0f) : 0.0f;
    // A clip of length 2 stopped at 0.5 gives 1 - 0.25 = 0.75, so a logo a quarter of the way in
    // has only the last quarter of its disappearance left.
    SetPlayingAnimationProgress(fraction);
    // The lengths are read again because they must now be those of the clip playing after Hide.
    SetMotionTime(kDisappearClip, fraction * std::max(GetPlayingAnimationLength(), GetCurrentMotionLength()));
    return false;
}

void cLogoForm::Update(float dt)
{
    cGameForm::Update(dt);
    m_minimumTime -= dt;
}

void cLogoForm::SelectState(int32_t state)
{
    cGameForm::SelectState(state);
    // Follows the base call, so that the flag gets the visibility of the new state.
    MirrorVisibility();
    switch (state) {
    case kWorking:
        // A logo whose scene gave it no children hides at once, which lets the chain move on.
        if (GetChildren().empty())
            Hide();
        break;
    case kDisappear:
        // The owner appears as this logo starts to go, so the two overlap.
        if (cGameForm* owner = m_owner.Get())
            owner->Show();
        break;
    case kDone:
        if (cGameForm* owner = m_owner.Get())
            SetPropertyValue(owner->GetProperties(), kLogoEnd, "true");
        HideMessageBoxes();
        break;
    default:
        break;
    }
}

void cLogoForm::SetVisibilityMirror(std::shared_ptr<std::atomic<bool>> mirror)
{
    m_visibleMirror = std::move(mirror);
    MirrorVisibility();
}

void cLogoForm::MirrorVisibility()
{
    // The release store pairs with the acquire load in RunThread. The worker looks at this shared
    // flag and not at the form, which may already be deleted.
    if (m_visibleMirror)
        m_visibleMirror->store(IsVisible(), std::memory_order_release);
}

// ---- cSplashForm ------------------------------------------------------------------------------

cSplashForm::cSplashForm(bool showLogos, bool useLoadingScene)
    : cGameForm("loading", GetObjectManager()->GetDefaultCamera())
    , m_completion(GetEventEntry("on_complete"))
{
    std::vector<LogoEntry> entries;
    if (showLogos) {
        // Listed in reverse order of showing: of three entries the third plays first, then the
        // second, then the first, then this form.
        entries.push_back({"brindles_logo", ""});
        if (TextureExists("splash")) {
            entries.push_back({"Corvane_logo_splash", ""});
            entries.push_back({"portal_logo", ""});
        } else {
            entries.push_back({"Corvane_logo", ""});
        }
    }
    if (useLoadingScene)
        LoadSceneModel(this, "game_loading");

    if (entries.empty()) {
        // Both objects are null, so the queue serves only to call ShowQueued later.
        GetObjectManager()->AttachLater(nullptr, nullptr, MakeCallback(this, &cSplashForm::ShowQueued));
    } else {
        cGameForm* owner = this;
        for (const LogoEntry& entry : entries) {
            auto* logo = new cLogoForm(entry, owner);
            if (!entry.m_texture.empty()) {
                if (cResource* texture = FindTextureResource(entry.m_texture)) {
                    logo->SetLogoTexture(texture);
                    GetResourceManager()->Release(texture);
                }
            }
            // RunThread walks this vector without a lock, so it has to be complete before Start
            // and must not grow afterwards.
            m_logoVisible.push_back(std::make_shared<std::atomic<bool>>(false));
            logo->SetVisibilityMirror(m_logoVisible.back());
            m_logos.emplace_back(logo);
            owner = logo;
        }
        cLogoForm* first = m_logos.back().Get();
        first->Show();
        first->PlayMotion(kFadeIn);
        first->PlayAnimation(kFadeIn);
    }
    InstallCloseHandler();
}

cSplashForm::~cSplashForm()
{
    // The worker uses this object's members, so it has to stop before they are destroyed.
    StopWorker();
}

void cSplashForm::Start()
{
    m_worker.Start();
}

void cSplashForm::StopWorker()
{
    m_worker.Stop();
}

void cSplashForm::InstallCloseHandler()
{
    GetApplication()->SetCloseHandler(MakeCallback(this, &cSplashForm::OnCloseRequest));
}

void cSplashForm::ShowQueued(cGameObject*)
{
    Show();
}

void cSplashForm::SetLoadedFraction(float fraction)
{
    // Written as it is read: the NaN test first (clamp keeps a NaN).
    m_loadedFraction.store(std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f), std::memory_order_release);
}

void cSplashForm::Show()
{
    InstallCloseHandler();
    // Each clip is started and stopped at once, because Update sets its time from the loading
    // progress instead of letting it run.
    PlayMotion(kProgressClip);
    StopNamedMotion(kProgressClip);
    PlayAnimation(kProgressClip);
    StopNamedAnimation(kProgressClip);
    cGameForm::Show();
    // The longer of the two clips sets the time scale, so neither is cut short.
    m_duration = std::max(GetAnimationLength(kProgressClip), GetMotionLength(kProgressClip));
    // Loading that ended below a fraction of 1 counts as complete too, or the form would stay.
    if (GetLoadedFraction() >= 1.0f || IsLoadingDone()) {
        m_progress = m_duration;
        SetMotionTime(kProgressClip, m_duration);
        SetAnimationProgress(kProgressClip, 1.0f);
        Hide();
    }
}

void cSplashForm::Update(float dt)
{
    cGameForm::Update(dt);
    // Gives up at least 10 ms per frame, leaving processor time to the worker.
    std::this_thread::sleep_for(kFrameYield);
    // Read once, so the limit and the steps below agree even if the worker finishes during this
    // call.
    const bool done = IsLoadingDone();
    const float limit = done ? m_duration : GetLoadedFraction() * m_duration;
    // With a duration of 4 and a fraction of 0.5 the limit is 2: from 1.9, a dt of 0.2 stops at
    // 2.0. Once loading is done the limit is the full duration, and the clip still runs out at
    // normal speed.
    m_progress = std::clamp(m_progress + dt, 0.0f, limit);
    SetMotionTime(kProgressClip, m_progress);
    SetAnimationProgress(kProgressClip, m_duration > 0.0f ? m_progress / m_duration : 0.0f);
    if (!done)
        return;
    if (!m_doneNotified) {
        GetApplication()->SetCloseHandler(tCloseHandler());
        OnLoadingDone();
        m_doneNotified = true;
    }
    // The state test keeps Hide from being repeated while the form is already disappearing.
    if (std::fabs(m_progress - m_duration) < 0.001f && m_state == kWorking)
        Hide();
}

void cSplashForm::SelectState(int32_t state)
{
    cGameForm::SelectState(state);
    if (state == kDisappear) {
        // Fires when the disappearance starts, not when it ends, so listeners run while this form
        // still exists.
        m_completion.Invoke(this);
    } else if (state == kDone) {
        ScheduleLogoDeletion();
        StopWorker();
        ScheduleDelete();
    }
}

void cSplashForm::ScheduleLogoDeletion()
{
    for (const cObjectRef<cLogoForm>& logo : m_logos)
        if (cLogoForm* form = logo.Get())
            form->ScheduleDelete();
}

void cSplashForm::OnCloseRequest(bool)
{
    cWin32Application* application = GetApplication();
    // Stopped first, because the logos and this form are about to go.
    StopWorker();
    // The handler goes with the form; a later close falls back to the application's default.
    application->SetCloseHandler(tCloseHandler());
    ScheduleLogoDeletion();
    // No member may be touched after this, so Quit goes through the local pointer.
    delete this;
    application->Quit();
}

// One call does one step; true asks for another call. The message boxes come first, then one
// LoadStep per call, and false is returned only when loading is done and no logo is visible.
bool cSplashForm::RunThread()
{
    // What a step builds enters the scene only after the step has returned.
    cAttachSlotScope slot;
    if (!m_messageBoxesCreated) {
        CreateMessageBoxes();
        m_messageBoxesCreated = true;
        return true;
    }
    bool logoVisible = false;
    for (const std::shared_ptr<std::atomic<bool>>& visible : m_logoVisible)
        logoVisible = logoVisible || visible->load(std::memory_order_acquire);
    if (!IsLoadingDone()) {
        // A false from LoadStep means nothing is left to load. The release store makes what was
        // written before it visible to a thread that sees the flag with an acquire load.
        if (!LoadStep())
            m_loadingDone.store(true, std::memory_order_release);
    } else if (logoVisible) {
        // Loaded while the logos still play: wait for them without spinning a core.
        std::this_thread::sleep_for(kIdleStep);
    }
    return !(IsLoadingDone() && !logoVisible);
}
