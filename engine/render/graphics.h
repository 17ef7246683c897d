#pragma once
// The engine's one graphics device: owns the device, chooses back buffer and window geometry
// for the video mode, survives device loss, brackets every frame, counts triangles and draw
// calls and carries the cached render state. Main thread (the one that made it), except
// resource creation by loader threads (the device is multithreaded) and ReleaseLater.
//
// The texture stages' bind cache is the main thread's: a texture object made, refilled or freed
// on a loader never clears it (every frame starts by unbinding each stage, and a bind reads the
// object's device texture anew), and the device textures a loader lets go of are released by the
// main thread at the next frame's start, so one the frame is still binding stays alive.

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/math.h"
#include "engine/core/singletone_base.h"
#include "engine/render/directx_index_buffer.h"
#include "engine/render/graphics_host.h"
#include "engine/render/graphics_resource.h"
#include "engine/render/graphics_video_mode.h"
#include "engine/render/render_state_cache.h"
#include "platform/gpu/gpu_types.h"

class cCamera;
class cGpuAdapter;
class cGpuDevice;
class cGpuQuery;
class cGpuSurface;
class cGpuTexture;
class cPresentTarget;

class cGraphics : public cRenderStateCache,
                  public cGraphicsResource,
                  public cSingleton<cGraphics>,
                  public GraphicsVideoMode {
public:
    // Binds the "video.*" settings to the requested mode and reads the desktop; makes no device.
    cGraphics();
    ~cGraphics() override;

    // Creates the device windowed, then applies the mode. No adapter or no device is fatal;
    // false when the first reset fails.
    bool CreateDevice(const cVideoMode& mode);
    // Resets the device into the mode. False, logged, when the reset fails: the device then
    // stays lost, draws nothing and the next activation or mode change tries again.
    bool ApplyVideoMode(const cVideoMode& mode);
    // The device is not lost.
    bool IsDeviceReady();
    // Activation listener: resets with the current mode when the device was lost.
    void OnActivate(bool active);

    // Waits for the previous frame's event, clears to the clear colour and resets the frame states.
    void BeginFrame();
    // Opaque black unless set: checks of the drawn frame clear to another colour, so that what
    // nothing drew tells from what is drawn black.
    void SetClearColor(uint32_t argb) { m_clearColor = argb; }
    uint32_t GetClearColor() const { return m_clearColor; }
    // Presents to `window`, or the device window when null.
    void EndFrame(cPresentTarget* window);
    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
    void ClearDepthStencil();
    // Primitives of the set type (a triangle list unless SetPrimitiveType says otherwise) from the
    // bound buffers. Triangle lists over more than 65,536 vertices (quads through the shared
    // 16-bit quad indices, which wrap every 16,384 quads) must start at index 0 and are sent in
    // batches of 16,384 quads; line lists go in one call.
    void DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, uint32_t startIndex);
    // GPUPT_TRIANGLELIST or GPUPT_LINELIST for the following DrawIndexed calls; callers that set
    // line lists set triangle lists back.
    void SetPrimitiveType(int32_t type) { m_primitiveType = type; }
    int32_t GetPrimitiveType() const { return m_primitiveType; }

    // Desktop wider than 800 and taller than 600.
    bool IsHighResolution() const;
    bool IsModeAspectNative() const;
    // A rectangle without width or height is ignored (with a warning); the previous one stays.
    void SetDesignRect(const cGpuRect& rect);
    // Off: DXT3; on: 32-bit ARGB while texture memory was available at creation.
    void SetHighQualityTextures(bool on);
    bool HasCapability(int bit) const;
    void DumpInfo();

    // Depth, lighting and fixed states.
    void EnableDepth(bool on);
    void SetZWrite(bool on);
    void SetZWriteCached(bool on);
    void SetLighting(bool on);
    void SetAmbient(float r, float g, float b, float a);
    // Device lights 0..7; nothing without a device. Lit draws use the enabled ones.
    void SetLight(uint32_t index, const cGpuLight& light);
    void LightEnable(uint32_t index, bool on);
    void SetVertexBlend(bool on);
    void SetScissorTest(bool on);
    // Ignored while the scissor test is off; clamped to the bound target.
    void SetScissorRect(const cGpuRect& rect);
    void BeginShaderMode();
    void EndShaderMode();

    // Viewport. Offsets by the letterbox apply only while no render target is bound.
    void SetViewport(const cGpuViewport& viewport);
    cGpuViewport GetScreenViewport() const;
    cBoundingBox GetViewportBox();
    void SetStretch(bool on);

    // Transforms.
    void SetWorldMatrix(const cMatrix& m);
    void SetWorldMatrixN(int index, const cMatrix& m);
    void SetView(const cMatrix& m);
    void SetProjection(const cMatrix& m);
    void SetProjectionBase(const cMatrix& m);
    void SetTextureMatrix(int stage, const cMatrix& m);

    // Textures and texture stages.
    void SetTexture(int stage, cDirectXTexture* texture);
    void ApplyStageState(int stage, const StageState& record);
    void InvalidateStageStates();
    // The interned state equal to the description; owned by the device. Both interning calls
    // may run on any thread (loader threads build materials).
    const BlendState* GetBlendState(const BlendState& description);
    void ApplyBlendState(const BlendState* state);
    const SamplerState* GetSamplerState(const SamplerState& description);
    void ApplySamplerState(int stage, const SamplerState* state);

    // Render targets. None binds the stack's top or the back buffer. Push(none) takes a pooled
    // screen-sized target; Pop returns the popped texture (a pooled one stays usable until the
    // next push takes it again), none on an empty stack.
    void SetRenderTarget(cDirectXTexture* texture);
    void PushRenderTarget(cDirectXTexture* texture);
    cDirectXTexture* PopRenderTarget();
    void ReturnPooledTargets();
    void ResetFrameStates();

    // Accessors.
    cVideoMode& GetRequestedMode() { return m_requestedMode; }
    const cVideoMode& GetCurrentMode() const { return m_currentMode; }
    const cGpuPresentParams& GetPresentParameters() const { return m_presentParams; }
    const cGpuViewport& GetGameViewport() const { return m_gameViewport; }
    const cGpuViewport& GetAppliedViewport() const { return m_appliedViewport; }
    const cGpuRect& GetDesignRect() const { return m_designRect; }
    const cDisplayMetrics& GetDisplayMetrics() const { return m_display; }
    int32_t GetLetterboxX() const { return m_letterboxX; }
    int32_t GetLetterboxY() const { return m_letterboxY; }
    bool GetLighting() const { return m_lighting; }
    bool IsStretch() const { return m_stretch; }
    bool IsDepthOn() const { return m_depthOn; }
    bool IsScissorTestOn() const { return m_scissorOn; }
    cDirectXIndexBuffer& GetQuadIndexBuffer() { return m_quadIndexBuffer; }
    cGpuDevice* GetDevice() const;
    cGpuAdapter* GetAdapter() const { return m_adapter; }
    const cGpuCaps& GetCaps() const { return m_caps; }
    cCamera* GetCurrentCamera() const { return m_currentCamera; }
    void SetCurrentCamera(cCamera* camera) { m_currentCamera = camera; }
    cDirectXTexture* GetCurrentTexture(int stage) const { return m_currentTextures[stage]; }
    cDirectXTexture* GetCurrentRenderTarget() const { return m_currentRenderTarget; }
    size_t GetRenderTargetDepth() const { return m_renderTargetStack.size(); }
    size_t GetRenderTexturePoolSize() const { return m_renderTexturePool.size(); }
    const StageState& GetCachedStageState(int stage) const { return m_stageStates[stage]; }
    // GetAvailableTextureMem right after the device was created (0 before).
    uint32_t GetTextureMemoryAtCreation() const { return m_textureMemoryAtCreation; }
    // Set while a failed reset has left the device's resources released.
    bool IsResetPending() const { return m_resetPending; }

    // The thread that made this object, which draws and owns the bind cache.
    bool IsMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    // Takes over one reference of a device texture that another thread lets go of; released at
    // the next frame's start, before a reset and at destruction. Any thread.
    void ReleaseLater(cGpuTexture* texture);
    // Releases what ReleaseLater took so far. Main thread.
    void ReleaseDeferredTextures();

private:
    const std::thread::id m_mainThread = std::this_thread::get_id();
    std::mutex m_deferredLock;
    std::vector<cGpuTexture*> m_deferredReleases;

    void ApplyTextureMatrix(int stage);
    void ApplyGameViewport();
    // Geometry for the mode into the game viewport, letterbox and presentation parameters, and
    // the window placed.
    void BuildPresentParameters(const cVideoMode& mode);
    void HoldSurfaces();
    void ReleaseSurfaces();
    void SetDefaultTextureFormat(int32_t code);

    std::unique_ptr<cGraphicsHost> m_ownHost;
    cGraphicsHost* m_host = nullptr;
    tActivationListener m_activationListener;

    cGpuAdapter* m_adapter = nullptr;
    cGpuCaps m_caps{};
    cGpuPresentParams m_presentParams{};
    cGpuSurface* m_backBuffer = nullptr;
    cGpuSurface* m_depthStencil = nullptr;
    cCamera* m_currentCamera = nullptr;
    cGpuQuery* m_frameQuery = nullptr;
    int32_t m_framesSinceWait = 0;
    cVideoMode m_requestedMode;
    cVideoMode m_currentMode{0, 0, 0, 0, 0, 0, false, false};
    cDisplayMetrics m_display;
    int32_t m_defaultSamplerFilter = GPUTEXF_POINT;
    cGpuRect m_designRect{0, 0, 0, 0};
    uint32_t m_textureMemoryAtCreation = 0;
    uint32_t m_textureMemoryThreshold = 0;
    uint32_t m_ambient = 0xFFFFFFFF;
    uint32_t m_clearColor = 0xFF000000u;
    bool m_lighting = false;
    bool m_vertexBlending = false;
    bool m_stretch = false;
    bool m_shaderMode = false;
    bool m_resetPending = false;
    bool m_frameSkipped = false;
    cDirectXIndexBuffer m_quadIndexBuffer;
    cGpuViewport m_appliedViewport{0, 0, 0, 0, 0.0f, 1.0f};
    GraphicsVideoMode* m_modeSelector = nullptr;
    int32_t m_anisotropicMinFilter = GPUTEXF_LINEAR;
    int32_t m_anisotropicMagFilter = GPUTEXF_LINEAR;
};

// Registers the resource types of the libraries above the renderer (the particle kinds). The
// device's constructor calls it after the shader kinds; null (nothing is called) by default.
// Install it before the device object is constructed.
using tGraphicsTypeRegistrar = void (*)();
void SetGraphicsTypeRegistrar(tGraphicsTypeRegistrar registrar);
tGraphicsTypeRegistrar GetGraphicsTypeRegistrar();

// The device object, constructed on first use.
inline cGraphics* GetGraphics() { return cGraphics::GetInstance(); }
