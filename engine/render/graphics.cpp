/*
 * Runs the graphics device from start-up through mode changes, frames and shutdown. The
 * constructor registers resource types and binds the video settings; CreateDevice then makes a
 * windowed device, builds the shared quad indices and hands over to ApplyVideoMode, which resets
 * the device and restores its states. Each frame goes BeginFrame, DrawIndexed calls, EndFrame. The
 * device pointer lives in the render globals, not in a member. A failed reset leaves
 * m_resetPending set, and clears and draws do nothing until a later reset succeeds. Device
 * textures given up by loader threads queue under a lock for the main thread to release.
 */
#include "engine/render/graphics.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/core/frame_times.h"
#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/settings.h"
#include "engine/render/directx_texture.h"
#include "engine/render/font_resource.h"
#include "engine/render/gscene.h"
#include "engine/render/jpeg_texture.h"
#include "engine/render/render_globals.h"
#include "engine/render/shader_resource.h"
#include "engine/render/skeletal_animator.h"
#include "engine/render/texture_resource.h"
#include "platform/gpu/gpu_device.h"

namespace {

// Capacity of the shared index buffer: 30,000 quads make 180,000 indices over 120,000 vertices,
// more than 16-bit values can address, so the values repeat and DrawIndexed has to batch.
constexpr uint32_t kQuadCount = 30000;
// 16-bit indices reach 65,536 vertices: 16,384 quads of the shared quad buffer.
constexpr uint32_t kBatchVertices = 65536;
// Two triangles for each of the 16,384 quads in a batch, and three indices per triangle below. The
// three batch constants describe the same number of quads, so change them together.
constexpr uint32_t kBatchPrimitives = 32768;
constexpr uint32_t kBatchIndices = 98304;

// The destructor unbinds exactly these keys, so the list has to match the BindValue calls in the
// constructor. A key missing here would leave a binder pointing into a destroyed object.
constexpr const char* kVideoSettingKeys[] = {"video.x",      "video.y",      "video.width",     "video.height",
                                             "video.bpp",    "video.window", "video.widescreen"};

// Read once, by the cGraphics constructor; setting it afterwards has no effect on an existing
// object.
tGraphicsTypeRegistrar g_typeRegistrar = nullptr;

} // namespace

void SetGraphicsTypeRegistrar(tGraphicsTypeRegistrar registrar)
{
    g_typeRegistrar = registrar;
}

tGraphicsTypeRegistrar GetGraphicsTypeRegistrar()
{
    return g_typeRegistrar;
}

cGraphics::cGraphics()
{
    // An injected host takes precedence. Otherwise m_ownHost owns the one made here, and m_host
    // points at whichever is in use, so later code need not tell them apart.
    m_owner = this;
    m_modeSelector = this;
    m_host = GetInjectedGraphicsHost();
    if (m_host == nullptr) {
        m_ownHost = CreateApplicationGraphicsHost();
        m_host = m_ownHost.get();
    }

    cRenderGlobals& globals = GetRenderGlobals();
    globals.world = kIdentityMatrix;
    globals.viewProjection = kIdentityMatrix;
    globals.worldViewProjection = kIdentityMatrix;

    // The renderer's resource types (texture kinds, "font", "gscene", the shader kinds, the
    // particle kinds) and the image codec initialiser are set up here, in that order, as their
    // classes land.
    cImageCodecInit::GetInstance();
    cResourceTexture::RegisterType();
    cResourceAlphaTexture::RegisterType();
    cResourceJIMGTexture::RegisterType();
    cResourceJpgTexture::RegisterType();
    cFontResource::RegisterType();
    cGSceneResource::RegisterType();
    RegisterShaderResourceTypes();
    if (g_typeRegistrar != nullptr)
        g_typeRegistrar();
    // Model instances make skeletal animators for skinned nodes through this factory.
    RegisterSkeletalAnimator();

    // The binders receive the addresses of m_requestedMode's fields, so settings and requested
    // mode share one storage. CreateDevice writes the validated mode back there, which makes
    // corrected values visible to the settings too.
    cSettings* settings = GetSettings();
    settings->BindValue("video.x", cPropertyHandle(new cIntVariableBinder(&m_requestedMode.x)));
    settings->BindValue("video.y", cPropertyHandle(new cIntVariableBinder(&m_requestedMode.y)));
    settings->BindValue("video.width", cPropertyHandle(new cIntVariableBinder(&m_requestedMode.width)));
    settings->BindValue("video.height", cPropertyHandle(new cIntVariableBinder(&m_requestedMode.height)));
    settings->BindValue("video.bpp", cPropertyHandle(new cIntVariableBinder(&m_requestedMode.bpp)));
    settings->BindValue("video.window", cPropertyHandle(new cBoolVariableBinder(&m_requestedMode.window)));
    settings->BindValue("video.widescreen", cPropertyHandle(new cBoolVariableBinder(&m_requestedMode.widescreen)));

    // Kept in a member because the destructor needs the same listener to remove it from the host.
    m_activationListener = MakeCallback<cGraphics, bool>(this, &cGraphics::OnActivate);
    m_host->AddActivationListener(m_activationListener);

    m_display = m_host->GetDisplayMetrics();
    // Both sides are converted before dividing: 1920 by 1080 must give about 1.78, not the integer
    // 1.
    m_aspect = CalcAspectClass(static_cast<float>(m_display.desktopWidth) / static_cast<float>(m_display.desktopHeight));
}

// Textures, targets, surfaces and the query are let go before the device, and the device before
// its adapter. The listener is removed while the host still exists, as m_ownHost is destroyed
// after this body.
cGraphics::~cGraphics()
{
    ReleaseDeferredTextures();
    ReturnPooledTargets();
    m_renderTexturePool.clear();
    m_host->RemoveActivationListener(m_activationListener);
    // The settings may outlive this object (and be saved after it): they keep the mode as text.
    if (cSettings::IsCreated())
        for (const char* key : kVideoSettingKeys)
            GetSettings()->UnbindValue(key);
    ReleaseSurfaces();
    if (m_frameQuery != nullptr)
        m_frameQuery->Release();
    m_frameQuery = nullptr;
    cRenderGlobals& globals = GetRenderGlobals();
    // Resources outliving the device still hold its shared core; releasing them later is safe.
    m_quadIndexBuffer.Reserve(0);
    // Only a device this object made is its to release; one installed from outside (a bare test
    // device) stays with its maker.
    if (m_adapter != nullptr) {
        if (globals.device != nullptr)
            globals.device->Release();
        globals.device = nullptr;
    }
    globals.currentVertexBuffer = nullptr;
    globals.currentIndexBuffer = nullptr;
    // The adapter pointer also marks ownership of the device, so it is cleared last, once the
    // device has been dealt with.
    if (m_adapter != nullptr)
        m_adapter->Release();
    m_adapter = nullptr;
}

cGpuDevice* cGraphics::GetDevice() const
{
    return GetRenderGlobals().device;
}

// Each getter hands back a counted reference, so only empty slots are filled and a repeated call
// adds none. After a reset the old surfaces must already have been released, or they would be kept
// in place of the new ones.
void cGraphics::HoldSurfaces()
{
    cGpuDevice* device = GetDevice();
    if (device == nullptr)
        return;
    if (m_depthStencil == nullptr)
        device->GetDepthStencilSurface(&m_depthStencil);
    if (m_backBuffer == nullptr)
        device->GetRenderTarget(0, &m_backBuffer);
}

// Clearing the pointers makes a second call harmless and lets HoldSurfaces fetch again.
void cGraphics::ReleaseSurfaces()
{
    if (m_depthStencil != nullptr)
        m_depthStencil->Release();
    if (m_backBuffer != nullptr)
        m_backBuffer->Release();
    m_depthStencil = nullptr;
    m_backBuffer = nullptr;
}

void cGraphics::SetDefaultTextureFormat(int32_t code)
{
    cRenderGlobals& globals = GetRenderGlobals();
    // An unchanged code returns early, as the reloader would otherwise reload textures for
    // nothing. The new code is stored before the reloader runs so that it can read it.
    if (code == globals.defaultTextureFormat)
        return;
    globals.defaultTextureFormat = code;
    if (globals.textureReloader != nullptr)
        globals.textureReloader();
}

// Reads m_designRect, m_aspect and m_stretch, so these must be up to date before the call. The
// leading :: below selects the free function, which this member's name would otherwise hide.
void cGraphics::BuildPresentParameters(const cVideoMode& mode)
{
    const cModeGeometry geometry = ComputeModeGeometry(mode, m_display, m_designRect, m_aspect.ratio, m_stretch);
    m_gameViewport = geometry.viewport;
    m_letterboxX = geometry.letterboxX;
    m_letterboxY = geometry.letterboxY;
    m_presentParams = ::BuildPresentParameters(geometry.mode, m_host->GetPresentTarget());
    m_host->SetWindowMode(geometry.mode.x, geometry.mode.y, geometry.mode.width, geometry.mode.height, !mode.window);
}

bool cGraphics::CreateDevice(const cVideoMode& mode)
{
    cRenderGlobals& globals = GetRenderGlobals();
    const cVideoMode valid = ValidateVideoMode(mode);
    m_requestedMode = valid;

    m_adapter = m_host->CreateAdapter();
    if (m_adapter == nullptr) {
        ENGINE_LOG(3, "Direct3D creation failed");
        return false;
    }

    // Only this copy is forced into a window; `valid` keeps the requested setting for the reset at
    // the end.
    cVideoMode windowed = valid;
    windowed.window = true;
    // All zeros means no design rectangle was set. It then takes the mode's size, for example {0,
    // 0, 1280, 720}, since the geometry divides by its width and height.
    if (m_designRect.left == 0 && m_designRect.top == 0 && m_designRect.right == 0 && m_designRect.bottom == 0)
        m_designRect = {0, 0, valid.width, valid.height};
    BuildPresentParameters(windowed);

    cGpuDevice* device = nullptr;
    // Hardware vertex processing is tried first, software second. Both attempts ask for a
    // multithreaded device because loader threads create resources on it.
    cGpuResult result = m_adapter->CreateDevice(0, GPUDEVTYPE_HAL, m_presentParams.DeviceWindow,
                                                GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
                                                &m_presentParams, &device);
    if (GpuFailed(result))
        result = m_adapter->CreateDevice(0, GPUDEVTYPE_HAL, m_presentParams.DeviceWindow,
                                         GPUCREATE_SOFTWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
                                         &m_presentParams, &device);
    if (GpuFailed(result) || device == nullptr) {
        ENGINE_LOG(3, "Unable create 3d device. Error: %x", static_cast<uint32_t>(result));
        return false;
    }
    // Published before the steps below, since HoldSurfaces and ApplyVideoMode find the device
    // through the globals.
    globals.device = device;

    // The query is optional: with a null pointer BeginFrame skips its wait.
    if (GpuFailed(device->CreateQuery(GPUQUERYTYPE_EVENT, &m_frameQuery))) {
        m_frameQuery = nullptr;
        ENGINE_LOG(0, "querry creation failed");
    }

    HoldSurfaces();
    device->GetDeviceCaps(&m_caps);
    // Readers of GetCaps see no vertex blending, whatever the device offers. The filter checks
    // further down query the caps again into a local.
    m_caps.MaxVertexBlendMatrices = 0;
    m_caps.MaxVertexBlendMatrixIndex = 0;

    // Taken before the quad buffer is filled and the mode applied. It is the baseline for DumpInfo
    // and for the choice of texture format.
    m_textureMemoryAtCreation = device->GetAvailableTextureMem();
    ENGINE_LOG_DEBUG("texture memory available: %u", m_textureMemoryAtCreation);

    const bool ycbcr = GpuSucceeded(m_adapter->CheckDeviceFormat(0, GPUDEVTYPE_HAL, m_presentParams.BackBufferFormat, 0,
                                                                 GPURTYPE_TEXTURE, GPUFMT_YUY2));
    if (ycbcr)
        m_capabilities |= static_cast<uint16_t>(1u << kCapabilityYcbcr422);
    else
        m_capabilities &= static_cast<uint16_t>(~(1u << kCapabilityYcbcr422));
    ENGINE_LOG_DEBUG("ycbcr_422: %d", ycbcr ? 1 : 0);

    // With the threshold at its initial 0, any non-zero amount of memory selects code 2.
    SetDefaultTextureFormat(m_textureMemoryThreshold < m_textureMemoryAtCreation ? 2 : 14);
    m_host->AddActivationListener(m_activationListener);

    std::vector<uint16_t> indices(kQuadCount * 6);
    for (uint32_t q = 0; q < kQuadCount; ++q) {
        // Quad 1 has base 4 and gets 4, 5, 6, 6, 7, 4: two triangles sharing the edge between
        // corners 0 and 2. For quad 16,384 the product 65,536 becomes 0 again.
        const uint16_t base = static_cast<uint16_t>(4 * q);  // wraps every 16,384 quads
        uint16_t* quad = &indices[q * 6];
        quad[0] = base;
        quad[1] = static_cast<uint16_t>(base + 1);
        quad[2] = static_cast<uint16_t>(base + 2);
        quad[3] = static_cast<uint16_t>(base + 2);
        quad[4] = static_cast<uint16_t>(base + 3);
        quad[5] = base;
    }
    m_quadIndexBuffer.SetCount(static_cast<uint32_t>(indices.size()));
    m_quadIndexBuffer.SetData(indices.data(), static_cast<uint32_t>(indices.size()));

    cGpuCaps caps{};
    device->GetDeviceCaps(&caps);
    // Each direction falls back to linear on its own, so a device may end up anisotropic for
    // minification alone.
    m_anisotropicMinFilter = (caps.TextureFilterCaps & GPUPTFILTERCAPS_MINFANISOTROPIC) ? GPUTEXF_ANISOTROPIC : GPUTEXF_LINEAR;
    m_anisotropicMagFilter = (caps.TextureFilterCaps & GPUPTFILTERCAPS_MAGFANISOTROPIC) ? GPUTEXF_ANISOTROPIC : GPUTEXF_LINEAR;

    // False here still leaves a device in place, unlike the earlier failures; a later activation
    // can retry the reset.
    return ApplyVideoMode(valid);
}

// Works in three stages: let go of whatever could block a reset, reset, then rebuild resources and
// send the states again, because a reset returns the device to its default states.
bool cGraphics::ApplyVideoMode(const cVideoMode& mode)
{
    cGpuDevice* device = GetDevice();
    // Stored before any step can fail, because OnActivate retries with this mode.
    m_currentMode = ValidateVideoMode(mode);
    // The test looks at the desktop, not the mode: on an 800 by 600 desktop a windowed request
    // becomes full screen.
    if (!IsHighResolution())
        m_currentMode.window = false;
    if (device == nullptr)
        return false;

    // Must precede BuildPresentParameters, which reads m_stretch.
    SetStretch(!m_currentMode.widescreen);
    ReturnPooledTargets();
    // A target still bound would keep its texture alive in the device and refuse every reset.
    if (m_currentRenderTarget != nullptr)
        SetRenderTarget(nullptr);
    for (int stage = 0; stage < 8; ++stage)
        SetTexture(stage, nullptr);
    // A default-pool texture a loader let go of would refuse the reset as well.
    ReleaseDeferredTextures();
    NotifyBeforeReset();
    // From here until a successful reset the listed resources are released: draw nothing.
    m_resetPending = true;
    // The held surfaces and the query are references into the old device state and have to go
    // before Reset.
    ReleaseSurfaces();
    if (m_frameQuery != nullptr)
        m_frameQuery->Release();
    m_frameQuery = nullptr;

    BuildPresentParameters(m_currentMode);
    // On failure m_resetPending stays set, so frames are skipped until a later call gets past this
    // point.
    const cGpuResult result = device->Reset(&m_presentParams);
    if (GpuFailed(result)) {
        ENGINE_LOG(2, "Reset error: %x\n", static_cast<uint32_t>(result));
        return false;
    }
    m_resetPending = false;

    // Full screen places the window a second time, now at the letterbox offset and with the game
    // viewport's size.
    if (!m_currentMode.window)
        m_host->SetWindowMode(m_letterboxX, m_letterboxY, static_cast<int>(m_gameViewport.Width),
                              static_cast<int>(m_gameViewport.Height), true);
    if (GpuFailed(device->CreateQuery(GPUQUERYTYPE_EVENT, &m_frameQuery)))
        m_frameQuery = nullptr;

    m_depthOn = m_depthAvailable;
    device->SetRenderState(GPURS_ZENABLE, m_depthOn ? 1u : 0u);
    device->SetRenderState(GPURS_ZWRITEENABLE, m_depthOn ? 1u : 0u);
    ApplyGameViewport();
    // Fetches the new surfaces; the old ones were released before the reset.
    HoldSurfaces();
    NotifyAfterReset();

    // The pool keeps its size but every texture object is replaced, so a pooled texture pointer
    // must not be kept across a mode change.
    for (std::unique_ptr<cDirectXTexture>& texture : m_renderTexturePool)
        texture = NewRenderTexture();

    InvalidateStageStates();
    device->SetRenderState(GPURS_LIGHTING, m_lighting ? 1u : 0u);
    // Splits the packed ARGB value into fractions: 0xFF804020 gives a = 1, r = 128/255, g = 64/255
    // and b = 32/255.
    const float a = static_cast<float>(m_ambient >> 24) / 255.0f, r = static_cast<float>((m_ambient >> 16) & 0xFF) / 255.0f,
                g = static_cast<float>((m_ambient >> 8) & 0xFF) / 255.0f, b = static_cast<float>(m_ambient & 0xFF) / 255.0f;
    device->SetRenderState(GPURS_AMBIENT, PackColorARGB(a, r, g, b));
    SetRenderTarget(nullptr);
    for (uint32_t stage = 0; stage < 8; ++stage) {
        // Matches the cache to the reset device, which has no texture bound.
        m_currentTextures[stage] = nullptr;
        device->SetSamplerState(stage, GPUSAMP_MINFILTER, static_cast<uint32_t>(m_defaultSamplerFilter));
        device->SetSamplerState(stage, GPUSAMP_MAGFILTER, static_cast<uint32_t>(m_defaultSamplerFilter));
        device->SetSamplerState(stage, GPUSAMP_MAXANISOTROPY, 4);
    }
    m_vertexBlending = false;
    device->SetRenderState(GPURS_INDEXEDVERTEXBLENDENABLE, 0);
    device->SetRenderState(GPURS_VERTEXBLEND, GPUVBF_DISABLE);
    device->SetRenderState(GPURS_ZFUNC, GPUCMP_LESSEQUAL);
    m_host->ActivateWindow();
    return true;
}

// False without a device, and also while a lost device is waiting for its reset, since both states
// fail the cooperative level test.
bool cGraphics::IsDeviceReady()
{
    cGpuDevice* device = GetDevice();
    return device != nullptr && GpuSucceeded(device->TestCooperativeLevel());
}

void cGraphics::OnActivate(bool active)
{
    if (active && GetDevice() != nullptr && !IsDeviceReady())
        ApplyVideoMode(m_currentMode);
}

// Adds no reference: the caller's own moves into the list, so the caller must not release it as
// well. Null is ignored.
void cGraphics::ReleaseLater(cGpuTexture* texture)
{
    if (texture == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_deferredLock);
    m_deferredReleases.push_back(texture);
}

void cGraphics::ReleaseDeferredTextures()
{
    // The list is swapped out under the lock and released outside it, so loader threads do not
    // wait for the releases. Textures queued meanwhile stay for the next call.
    std::vector<cGpuTexture*> released;
    {
        std::lock_guard<std::mutex> lock(m_deferredLock);
        released.swap(m_deferredReleases);
    }
    for (cGpuTexture* texture : released)
        texture->Release();
}

void cGraphics::BeginFrame()
{
    // Also in a skipped frame: what the loaders let go of may not wait for the device's return.
    ReleaseDeferredTextures();
    cGpuDevice* device = GetDevice();
    // Remembered for EndFrame: if a reset succeeds in the middle of a skipped frame, EndFrame must
    // still not end a scene that was not begun.
    m_frameSkipped = device == nullptr || m_resetPending;
    if (m_frameSkipped)
        return;
    cRenderGlobals& globals = GetRenderGlobals();
    ++m_framesSinceWait;
    m_shaderMode = false;
    // Waits until the GPU has passed the event issued in the preceding frame, then issues a new
    // one behind the commands sent so far. This keeps the CPU from running far ahead. An error
    // result ends the loop too, as only GPU_S_FALSE repeats it.
    if (m_frameQuery != nullptr && m_framesSinceWait >= 1) {
        m_frameQuery->GetData(nullptr, 0, GPUGETDATA_FLUSH);
        m_framesSinceWait = 0;
        while (m_frameQuery->GetData(nullptr, 0, GPUGETDATA_FLUSH) == GPU_S_FALSE)
            std::this_thread::yield();
        m_frameQuery->Issue(GPUISSUE_END);
    }
    m_currentCamera = nullptr;
    globals.triangles = 0;
    globals.drawCalls = 0;
    globals.currentVertexBuffer = nullptr;
    globals.currentIndexBuffer = nullptr;

    // A clear is limited by the viewport and the scissor rectangle. The whole back buffer is
    // therefore selected and the scissor test turned off first, so that the letterbox bars are
    // cleared too; the game viewport follows.
    const cGpuViewport full{0, 0, m_presentParams.BackBufferWidth, m_presentParams.BackBufferHeight, 0.0f, 1.0f};
    device->SetViewport(&full);
    m_scissorOn = false;
    device->SetRenderState(GPURS_SCISSORTESTENABLE, 0);
    device->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, m_clearColor, 1.0f, 0);
    SetViewport(m_gameViewport);
    device->BeginScene();
    device->SetTextureStageState(0, GPUTSS_TEXTURETRANSFORMFLAGS, GPUTTFF_COUNT2);
    device->SetTextureStageState(0, GPUTSS_TEXCOORDINDEX, 0);
    ResetFrameStates();
}

void cGraphics::EndFrame(cPresentTarget* window)
{
    cGpuDevice* device = GetDevice();
    // m_frameSkipped covers a frame that was not begun, m_resetPending a reset that failed after
    // BeginFrame.
    if (device == nullptr || m_frameSkipped || m_resetPending)
        return;
    device->EndScene();
    device->Present(window);
    double seconds = 0.0, cpuSeconds = 0.0;
    device->LastPresentTimes(&seconds, &cpuSeconds);
    NotePresentSeconds(seconds, cpuSeconds);
}

void cGraphics::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    cGpuDevice* device = GetDevice();
    if (device == nullptr || m_resetPending)
        return;
    device->Clear(0, nullptr, flags, color, z, stencil);
}

void cGraphics::ClearDepthStencil()
{
    Clear(GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0, 1.0f, 0);
}

void cGraphics::DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, uint32_t startIndex)
{
    cGpuDevice* device = GetDevice();
    if (device == nullptr || m_resetPending)
        return;
    cRenderGlobals& globals = GetRenderGlobals();
    device->SetRenderState(GPURS_DIFFUSEMATERIALSOURCE, GPUMCS_COLOR1);
    // Counted before drawing, so failed draws are included. A batched draw counts as one call, and
    // the primitives of line lists are added to the triangles.
    globals.triangles += static_cast<int32_t>(primitiveCount);
    globals.drawCalls += 1;
    bool failed = false;
    if (m_primitiveType != GPUPT_TRIANGLELIST || vertexCount <= kBatchVertices) {
        failed = GpuFailed(device->DrawIndexedPrimitive(static_cast<uint32_t>(m_primitiveType), 0, 0, vertexCount,
                                                        startIndex, primitiveCount));
    } else {
        // The quad indices wrap after 16,384 quads: each batch moves the base vertex past them.
        uint32_t baseVertex = 0, index = startIndex, primitives = primitiveCount;
        // 20,000 quads (80,000 vertices, 40,000 triangles) take two batches: 32,768 triangles from
        // base vertex 0, then 7,232 triangles over 14,464 vertices from base vertex 65,536 and
        // index 98,304. The index values restart at 0 there, and the base vertex makes up the
        // difference.
        while (primitives > 0 && baseVertex < vertexCount && !failed) {
            const uint32_t batch = std::min(primitives, kBatchPrimitives);
            const uint32_t vertices = std::min(vertexCount - baseVertex, kBatchVertices);
            failed = GpuFailed(device->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, static_cast<int32_t>(baseVertex), 0,
                                                            vertices, index, batch));
            primitives -= batch;
            index += kBatchIndices;
            baseVertex += kBatchVertices;
        }
    }
    if (failed)
        ENGINE_LOG(2, "cGraphics::DrawIndexed:\tFailed to draw indexed primitive");
}

bool cGraphics::IsHighResolution() const
{
    return m_display.desktopWidth > 800 && m_display.desktopHeight > 600;
}

bool cGraphics::IsModeAspectNative() const
{
    // The current mode is all zeros until one is applied; this avoids dividing by its height.
    if (m_currentMode.height == 0)
        return false;
    const float ratio = static_cast<float>(m_currentMode.width) / static_cast<float>(m_currentMode.height);
    // The tolerance is tight: against a ratio of 16/9, 1366 by 768 is off by about 0.0009 and does
    // not count as native.
    return std::fabs(ratio - m_aspect.ratio) < 0.0001f;
}

void cGraphics::SetDesignRect(const cGpuRect& rect)
{
    // The window geometry divides by the design's width and height.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        ENGINE_LOG(1, "Design rectangle (%d, %d, %d, %d) has no area; ignored", rect.left, rect.top, rect.right,
                   rect.bottom);
        return;
    }
    // Only stored here; window and viewport follow when the presentation parameters are next
    // built.
    m_designRect = rect;
}

void cGraphics::SetHighQualityTextures(bool on)
{
    int32_t code = 14;
    if (on && m_textureMemoryThreshold < m_textureMemoryAtCreation)
        code = 2;
    SetDefaultTextureFormat(code);
}

bool cGraphics::HasCapability(int bit) const
{
    // The range is checked before the shift, as m_capabilities holds 16 bits and a negative or
    // oversized shift would be undefined.
    return bit >= 0 && bit < 16 && (m_capabilities & (1u << bit)) != 0;
}

void cGraphics::DumpInfo()
{
    // The low word of a shader version holds major and minor number, so version 3.0 prints as 300.
    ENGINE_LOG(0, "Vertex shader = %x, Pixel shader = %x\n", m_caps.VertexShaderVersion & 0xFFFF,
               m_caps.PixelShaderVersion & 0xFFFF);
    const uint32_t available = GetDevice() != nullptr ? GetDevice()->GetAvailableTextureMem() : 0;
    ENGINE_LOG(0, "Tex memory used: %i bytes\n", static_cast<int>(m_textureMemoryAtCreation - available));
}
