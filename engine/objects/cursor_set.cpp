/*
 * Turns a requested cursor name into what the player sees: a handle set on the window, the arrow,
 * or a hidden system pointer with a model at the mouse. A request only stores a name; Update
 * passes it to ApplyCursor, which on a change picks the handle, model, hot spot and scene object.
 * These are looked up only at that moment, so models, hot spots and the cursor scene have to be in
 * place first. The mode flags and m_shown meet in WindowCursor, and each mode setter runs Show
 * again to bring the window and the scene object into step.
 */
#include "engine/objects/cursor_set.h"

#include <algorithm>
#include <set>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/model_animators.h"
#include "engine/render/scene_resource.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_resources.h"

namespace {

constexpr const char* kHardwareKey = "hardware_cursor";
constexpr const char* kSystemKey = "system_cursor";
// The prefix of the models of game_config's cursors, left out of their object names.
constexpr size_t kModelPrefixLength = 10;  // "cursors.g_"
constexpr int32_t kCursorSort = 100000;
// The square a cursor's picture is drawn in, the pointer in its middle.
constexpr int kPictureSide = 256;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

cWin32Application* Application() { return cWin32Application::IsCreated() ? GetApplication() : nullptr; }

void SetWindowCursor(tCursorHandle cursor)
{
    if (cWin32Application* application = Application())
        application->SetCursor(cursor);
}

tCursorHandle Arrow()
{
    cWin32Application* application = Application();
    return application != nullptr ? application->GetArrowCursor() : nullptr;
}

bool ReadTarget(cGpuDevice* device, cDirectXTexture& target, std::vector<uint32_t>& pixels)
{
    // The surface is released before the result is judged, so a failed read gives its reference
    // back too.
    cGpuSurface* surface = nullptr;
    if (!GpuSucceeded(target.GetTexture()->GetSurfaceLevel(0, &surface)) || surface == nullptr)
        return false;
    uint32_t width = 0, height = 0;
    const bool read = device->ReadPixels(surface, &pixels, &width, &height);
    surface->Release();
    // DrawPicture indexes the pixels with kPictureSide as the row length, so a read of another
    // size counts as failed.
    return read && width == static_cast<uint32_t>(kPictureSide) && height == static_cast<uint32_t>(kPictureSide);
}

// A pixel drawn over black and over white gives its colour and its coverage back: over black
// the colour times alpha, over white that plus what alpha leaves of the white.
uint32_t Unblend(uint32_t onBlack, uint32_t onWhite)
{
    // With 100 over black and 227 over white in each channel, the difference of 127 is what alpha
    // lets through, so alpha is 255 - 127 = 128. The colour comes back as (100 * 255 + 64) / 128 =
    // 199.
    int alphaSum = 0;
    int black[3];
    for (int channel = 0; channel < 3; ++channel) {
        black[channel] = static_cast<int>((onBlack >> (channel * 8)) & 0xFF);
        const int white = static_cast<int>((onWhite >> (channel * 8)) & 0xFF);
        // The clamp keeps a channel that read darker over white than over black from giving an
        // alpha above 255.
        alphaSum += 255 - std::clamp(white - black[channel], 0, 255);
    }
    // Adding 1 rounds the mean of the three channels to the nearest whole: a sum of 382 gives 127,
    // a sum of 383 gives 128.
    const int alpha = (alphaSum + 1) / 3;
    // Avoids dividing by zero below. DrawPicture also relies on 0 meaning that nothing was drawn
    // here, which holds because any other alpha leaves the top byte set.
    if (alpha == 0)
        return 0;
    uint32_t pixel = static_cast<uint32_t>(alpha) << 24;
    for (int channel = 0; channel < 3; ++channel)
        pixel |= static_cast<uint32_t>(std::min(255, (black[channel] * 255 + alpha / 2) / alpha)) << (channel * 8);
    return pixel;
}

} // namespace

cCursorSet::cCursorSet()
{
    cSettings* settings = GetSettings();
    settings->BindValue(kHardwareKey, cPropertyHandle(new cAccessorBinder<cCursorSet, bool>(
                                          this, &cCursorSet::IsHardwareCursor, &cCursorSet::SetHardwareCursor)));
    settings->BindValue(kSystemKey, cPropertyHandle(new cAccessorBinder<cCursorSet, bool>(
                                        this, &cCursorSet::IsSystemCursor, &cCursorSet::SetSystemCursor)));
    if (cWin32Application* application = Application())
        application->AddActivationListener(MakeCallback(this, &cCursorSet::OnActivate));
}

cCursorSet::~cCursorSet()
{
    if (cSettings::IsCreated()) {
        // The settings outlive the set: their binders must not reach it any more.
        cSettings* settings = GetSettings();
        // Text made from the current flag replaces the accessor, so the setting keeps its value
        // without needing this object.
        settings->BindValue(kHardwareKey, cPropertyHandle(new cTextBinder(PropertyBoolToText(m_hardware))));
        settings->BindValue(kSystemKey, cPropertyHandle(new cTextBinder(PropertyBoolToText(m_system))));
    }
    if (cWin32Application* application = Application()) {
        // Names the same object and method as the constructor did, which identifies the listener
        // to remove.
        application->RemoveActivationListener(MakeCallback(this, &cCursorSet::OnActivate));
        for (auto& [name, handle] : m_hardwareCursors)
            application->DestroyCursor(handle);
    }
    m_hardwareCursors.clear();
}

tCursorHandle cCursorSet::GetHardwareCursor(const std::string& name) const
{
    const auto found = m_hardwareCursors.find(name);
    return found != m_hardwareCursors.end() ? found->second : nullptr;
}

const std::string* cCursorSet::GetObjectName(const std::string& name) const
{
    const auto found = m_objectNames.find(name);
    return found != m_objectNames.end() ? &found->second : nullptr;
}

tCursorHandle cCursorSet::WindowCursor(bool shown) const
{
    // A null handle hides the system pointer. In software mode it stays hidden even when shown,
    // because the model takes its place.
    if (!shown || IsSoftware())
        return nullptr;
    // Hardware is asked before system, so with both flags on a name with its own handle shows that
    // handle, and the arrow is only the fallback.
    if (m_hardware) {
        if (tCursorHandle handle = GetHardwareCursor(m_currentName))
            return handle;
    }
    return Arrow();
}

void cCursorSet::Show(bool shown)
{
    // Remembered so that the mode setters can repeat the call with the same wish.
    m_shown = shown;
    if (cGameObject* object = m_currentObject.Get())
        object->SetVisible(shown && IsSoftware());
    SetWindowCursor(WindowCursor(shown));
}

void cCursorSet::SetSystemCursor(bool on)
{
    m_system = on;
    Show(m_shown);
}

void cCursorSet::SetHardwareCursor(bool on)
{
    if (on == m_hardware)
        return;
    m_hardware = on;
    // Show works from m_currentName, so the pointer set below belongs to the name last applied,
    // and the next Update finds nothing to change.
    m_requestedName = m_currentName;
    Show(m_shown);
}

void cCursorSet::AddHardwareCursor(const std::string& name, int resourceId)
{
    // The first handle under a name stays. Run before AddPictureCursors, this keeps the program's
    // own image; run after it, the picture wins.
    if (m_hardwareCursors.count(name) != 0)
        return;
    cWin32Application* application = Application();
    tCursorHandle handle = application != nullptr ? application->LoadCursorResource(resourceId) : nullptr;
    if (handle == nullptr) {
        static std::set<int> s_logged;
        if (s_logged.insert(resourceId).second)
            ENGINE_LOG(LOG_WARNING, "cursor resource %i could not be loaded", resourceId);
        return;
    }
    m_hardwareCursors[name] = handle;
}

// The hot spot is baked into the image, so SetHotSpot has to come before this; a later change does
// not reach a handle already made. The window's pointer is not touched here: a new handle appears
// at the next Show or change of name.
void cCursorSet::AddPictureCursors()
{
    cWin32Application* application = Application();
    if (application == nullptr)
        return;
    for (const auto& entry : m_models) {
        const std::string& name = entry.first;
        if (m_hardwareCursors.count(name) != 0)
            continue;
        cCursorImage image;
        tCursorHandle handle = DrawPicture(name, image) ? application->MakeCursor(image) : nullptr;
        if (handle == nullptr) {
            static std::set<std::string> s_logged;
            if (s_logged.insert(name).second)
                ENGINE_LOG(LOG_WARNING, "cursor \"%s\": no hardware cursor could be made from its picture", name.c_str());
            continue;
        }
        m_hardwareCursors[name] = handle;
    }
}

bool cCursorSet::DrawPicture(const std::string& name, cCursorImage& out)
{
    const auto model = m_models.find(name);
    if (model == m_models.end() || model->second.GetMeshNode() == nullptr || !cGraphics::IsCreated())
        return false;
    cGraphics* graphics = GetGraphics();
    cGpuDevice* device = graphics->GetDevice();
    if (device == nullptr || !graphics->IsDeviceReady())
        return false;
    std::unique_ptr<cDirectXTexture> target =
        cDirectXTexture::Create(kPictureSide, kPictureSide, 2, GPUPOOL_DEFAULT, true);
    if (target->IsEmpty())
        return false;

    // The cursor camera's view over the square, the model placed as Draw places it.
    cCamera camera;
    // The view is as many units wide and high as the target has pixels, just as SetupCamera does
    // with the display, so the model keeps its on-screen size.
    camera.SetOrtho(0.0f, 0.0f, static_cast<float>(kPictureSide), static_cast<float>(kPictureSide), 1.0f, 2000.0f);
    cMatrix eye;
    eye.MakeTranslation({0.0f, 0.0f, -1000.0f});
    eye.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetWorldMatrix(eye);
    cVector3 hotSpot;
    if (const auto found = m_hotSpots.find(name); found != m_hotSpots.end())
        hotSpot = found->second;
    const float middle = static_cast<float>(kPictureSide / 2);
    cMatrix world;
    // As in Draw, the hot spot's z is not used. A hot spot of (4, 6) puts the model's origin at
    // (132, 134), with the pointer staying at (128, 128).
    world.MakeTranslation({middle + hotSpot.x, middle + hotSpot.y, -5.0f});

    // The passes below change the camera, depth and lighting that the rest of the frame uses, so
    // the present values are kept to be put back.
    cCamera* previousCamera = graphics->GetCurrentCamera();
    const bool depth = graphics->IsDepthOn();
    const bool lighting = graphics->GetLighting();
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<uint32_t> drawn[2];
    bool read = true;
    const uint32_t clears[2] = {kOpaqueBlack, kOpaqueWhite};
    // The same target is drawn twice, over black and then over white, and copied out after each
    // pass because the next clear wipes it. A failed first read skips the second pass.
    for (int pass = 0; pass < 2 && read; ++pass) {
        graphics->PushRenderTarget(target.get());
        graphics->Clear(GPUCLEAR_TARGET, clears[pass], 1.0f, 0);
        camera.Apply();
        graphics->EnableDepth(false);
        graphics->SetLighting(false);
        graphics->SetWorldMatrix(world);
        model->second.Draw(kWhite);
        graphics->PopRenderTarget();
        read = ReadTarget(device, *target, drawn[pass]);
    }
    // Restored before the result is checked, so a failed read leaves the graphics state as it was
    // too.
    graphics->EnableDepth(depth);
    graphics->SetLighting(lighting);
    graphics->SetCurrentCamera(previousCamera);
    if (!read)
        return false;

    // Cut down to what was drawn and the pointer's pixel.
    const int hot = kPictureSide / 2;
    // The box starts as the pointer's pixel alone and only grows, so the hot spot always lies
    // inside the picture. Pixels drawn at x 130 to 160 and y 120 to 150 give left 128, width 33,
    // hotX 0, and top 120, height 31, hotY 8.
    int left = hot, top = hot, right = hot, bottom = hot;
    bool any = false;
    std::vector<uint32_t> pixels(drawn[0].size());
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            const size_t at = static_cast<size_t>(y * kPictureSide + x);
            pixels[at] = Unblend(drawn[0][at], drawn[1][at]);
            if (pixels[at] == 0)
                continue;
            any = true;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The box alone cannot show an empty picture, since it holds the pointer's pixel from the
    // start.
    if (!any)
        return false;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.hotX = hot - left;
    out.hotY = hot - top;
    out.pixels.resize(static_cast<size_t>(out.width * out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(pixels.begin() + (top + y) * kPictureSide + left, out.width,
                    out.pixels.begin() + static_cast<ptrdiff_t>(y * out.width));
    return true;
}

void cCursorSet::AddCursorModel(const std::string& name, const std::string& model)
{
    // Adding a name again reuses its entry. A map's entries do not move when others are added, so
    // m_currentModel stays valid.
    cModelInstanceHolder& instance = m_models[name];
    instance.SetModel(model);
    cResourceHandle shader;
    shader.AssignEffect("default");
    instance.SetShader(shader);
    // The prefix is cut by length and not compared: "cursors.g_hand" becomes "hand", and a name of
    // exactly ten characters becomes empty.
    m_objectNames[name] = model.size() >= kModelPrefixLength ? model.substr(kModelPrefixLength) : model;
}

void cCursorSet::SetHotSpot(const std::string& name, const cVector3& offset) { m_hotSpots[name] = offset; }

void cCursorSet::LoadCursorModels(bool sceneModels)
{
    m_sceneModels = sceneModels;
    cResourceHandle scene;
    scene.AssignScene("cursors");
    const auto* resource = dynamic_cast<const cSceneResource*>(scene.Get());
    const cSceneNode* root = resource != nullptr ? resource->GetRootNode() : nullptr;
    if (root == nullptr)
        return;
    cGameObject* created = CreateObjectFromNode(root, GetObjectManager()->GetDefaultCamera());
    m_sceneRoot = created;
    if (created == nullptr)
        return;
    // All start hidden so that only the object ApplyCursor picks can be seen.
    for (const auto& child : created->GetChildren())
        child->SetVisible(false);
}

// The display size is read at the call, so a change of video mode needs another one. With the eye
// at z -1000 and a far plane of 2000, the model Draw puts at z -5 is 995 units away and inside the
// view.
void cCursorSet::SetupCamera()
{
    const cVideoMode& mode = GetGraphics()->GetCurrentMode();
    m_camera.SetOrtho(0.0f, 0.0f, static_cast<float>(mode.width), static_cast<float>(mode.height), 1.0f, 2000.0f);
    cMatrix eye;
    eye.MakeTranslation({0.0f, 0.0f, -1000.0f});
    eye.LookAt({0.0f, 0.0f, 0.0f});
    m_camera.SetWorldMatrix(eye);
}

void cCursorSet::ApplyCursor()
{
    if (m_requestedName == m_currentName)
        return;
    m_currentName = m_requestedName;
    if (m_hardware) {
        tCursorHandle handle = GetHardwareCursor(m_currentName);
        // Set whatever m_shown says: the pointer shows again after Show(false).
        SetWindowCursor(handle != nullptr ? handle : Arrow());
    }
    const auto model = m_models.find(m_currentName);
    // The name has already been taken over, but the earlier model, hot spot and object stay, so a
    // software cursor keeps its look.
    if (model == m_models.end())
        return;
    // Chosen in hardware mode too, so that a switch to software has its model ready without a new
    // request.
    m_currentModel = &model->second;
    if (const auto hotSpot = m_hotSpots.find(m_currentName); hotSpot != m_hotSpots.end())
        m_hotSpot = hotSpot->second;
    cGameObject* root = m_sceneRoot.Get();
    if (!m_sceneModels || root == nullptr)
        return;
    if (cGameObject* previous = m_currentObject.Get())
        previous->SetVisible(false);
    cGameObject* object = root->FindChild(m_objectNames[m_currentName]);
    m_currentObject = object;
    if (object != nullptr) {
        object->SetVisible(IsSoftware());
        object->PlayMotion("cursor_animation");
        object->PlayAnimationToggle("cursor_animation", true);
        // Placed at once, so that the object does not appear for a moment where the scene or an
        // earlier use left it.
        PlaceModel();
    }
    root->Update(0.0f);
}

void cCursorSet::Update(float dt)
{
    ApplyCursor();
    // The system moves a hardware pointer by itself and the model is not seen, so its animation
    // and placing can rest.
    if (m_hardware)
        return;
    if (m_currentModel != nullptr && m_currentModel->GetAnimator() != nullptr)
        m_currentModel->GetAnimator()->Update(dt);
    PlaceModel();
}

void cCursorSet::PlaceModel()
{
    cGameObject* object = m_currentObject.Get();
    cGameObject* root = m_sceneRoot.Get();
    cObjectManager* manager = GetObjectManager();
    if (!m_sceneModels || object == nullptr || root == nullptr || manager->GetDefaultCamera() == nullptr)
        return;
    const cVector3 pointer = manager->GetDefaultCamera()->GetPointerRay().m_origin;
    cMatrix world;
    // Only x and y come from the pointer; z is the hot spot's plus m_depth, so a hot spot z of 10
    // gives -1740 with the default depth.
    world.MakeTranslation({pointer.x + m_hotSpot.x, pointer.y + m_hotSpot.y, m_hotSpot.z + m_depth});
    cTransformNode& transform = object->GetTransform();
    transform.SetObjectWorldMatrix(world);
    // Copied at each placing, so a new m_color shows from the next Update on.
    for (int i = 0; i < 4; ++i)
        transform.m_color[i] = m_color[i];
    transform.m_colorDirty = true;
    root->SetSortRecursive(kCursorSort);
    manager->RefreshFlags(root);
}

void cCursorSet::Draw()
{
    // In scene-model mode the scene draws the object itself, and drawing here as well would show
    // the cursor twice.
    if (!m_shown || !IsSoftware() || m_sceneModels || m_currentModel == nullptr)
        return;
    const float* position = GetInputManager()->m_positions[cInputManager::SLOT_MOUSE];
    const cRay ray = m_camera.ScreenToWorld(position[0], position[1], cMatrix());
    // The camera stays applied when this returns, unlike depth and lighting, so whatever is drawn
    // next has to apply its own.
    m_camera.Apply();
    cGraphics* graphics = GetGraphics();
    cMatrix world;
    world.MakeTranslation({ray.m_origin.x + m_hotSpot.x, ray.m_origin.y + m_hotSpot.y, -5.0f});
    graphics->SetWorldMatrix(world);
    const bool depth = graphics->IsDepthOn();
    const bool lighting = graphics->GetLighting();
    graphics->EnableDepth(false);
    graphics->SetLighting(false);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_currentModel->Draw(kWhite);
    graphics->EnableDepth(depth);
    graphics->SetLighting(lighting);
}

// In software mode the window has no pointer of its own, so an inactive window gets the arrow back
// and an active one hides it again. The other modes use the same pointer either way.
void cCursorSet::OnActivate(bool active)
{
    if (!IsSoftware())
        return;
    SetWindowCursor(active ? nullptr : Arrow());
}
