#pragma once

// The software graphics device: the operations the renderer issues, with the states, defaults,
// numeric values and failure rules it was written against.
//
// Threading: every call takes one device-wide recursive lock, so resources can be created and
// filled on loader threads while the main thread draws.
//
// Drawing may be deferred and run in bands across worker threads; that is never visible. Vertex
// and index data are read when the draw call is made (so a buffer may be rewritten right after),
// and queued pixel work is finished before a texture it samples or renders into is locked, before
// a target that queued draws sample is drawn into, before a target that queued draws render into
// is sampled, before Present, Reset and every read-back. Draws into several targets may share one
// flush; a target stays alive until the draws into it have run.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device_core.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_recorder.h"
#include "platform/gpu/gpu_resources.h"
#include "platform/gpu/gpu_types.h"

class cGpuDrawJob;
struct cGpuFrameCapture;
class cGpuRasteriser;
class cPresentTarget;
class cGpuShader;  // no shader objects exist; only null is accepted where one is set

// Optional sink for the device's few messages (level 0 info .. 2 error).
using cGpuLogFn = void (*)(int level, const char* message);

// Settings given to the adapter and passed on to the devices it creates.
struct cGpuConfig {
  uint64_t textureMemory = 512ull << 20;  // budget GetAvailableTextureMem counts down from
  int workerThreads = -1;                 // rasteriser workers beside the caller; -1: cores - 1
  bool deferred = true;                   // queue draws and run them in bands at flush time
  uint32_t desktopWidth = 0, desktopHeight = 0, desktopRefresh = 0;  // 0: ask SDL, else 1024x768@60
  // The texture side the caps report, as a smaller card would (at most GPU_MAX_TEXTURE_SIZE);
  // what the device makes stays bound by GPU_MAX_TEXTURE_SIZE alone.
  uint32_t reportedMaxTextureSize = GPU_MAX_TEXTURE_SIZE;
  cGpuLogFn log = nullptr;
};

class cGpuDevice : public cGpuObject {
 public:
  // Lifecycle. TestCooperativeLevel: OK, DEVICELOST while the target is occluded (or the loss
  // hook is set), then DEVICENOTRESET until a successful Reset.
  cGpuResult TestCooperativeLevel();
  // The configured budget minus the bytes of live textures (0 when exhausted).
  uint32_t GetAvailableTextureMem();
  cGpuResult GetDeviceCaps(cGpuCaps* caps);
  // INVALIDCALL while a default-pool resource or a reference to the back buffer or depth
  // surface is alive (the device then stays not-reset); DEVICELOST while still occluded.
  // On success every state, transform, material, light, binding and viewport is back to its
  // default, the back buffer and depth buffer are recreated at the new size.
  cGpuResult Reset(cGpuPresentParams* params);
  cGpuResult BeginScene();
  cGpuResult EndScene();
  // Shows the back buffer on `target`, or on the device's target when null. DEVICELOST while
  // the device is lost.
  cGpuResult Present(cPresentTarget* target = nullptr);
  // Clears the viewport, limited to the scissor rectangle when the scissor test is on, and to
  // `rects` when given. INVALIDCALL for depth or stencil without a depth buffer.
  cGpuResult Clear(uint32_t rectCount, const cGpuRect* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil);

  // Resources. Each created object starts with one reference owned by the caller.
  // CreateQuery with a null output only answers whether the type is supported.
  cGpuResult CreateQuery(uint32_t type, cGpuQuery** query);
  cGpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, cGpuTexture** texture);
  cGpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                cGpuVertexBuffer** buffer);
  cGpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                               cGpuIndexBuffer** buffer);
  // `elements` ends with GPUDECL_END.
  cGpuResult CreateVertexDeclaration(const cGpuVertexElement* elements, cGpuVertexDeclaration** decl);
  // A lockable surface of its own in system memory (SCRATCH or SYSTEMMEM pool), contents zero;
  // sides up to GPU_MAX_SURFACE_SIZE (not the texture limit). It can be read, copied into and
  // saved, never bound or rendered to. INVALIDCALL for another pool, a size out of range or a
  // format no texture takes; OUTOFVIDEOMEMORY when the memory cannot be had.
  cGpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                         cGpuSurface** surface);

  // Render target 0 only. Setting one resets the viewport and scissor rectangle to its size.
  // GetRenderTarget and GetDepthStencilSurface add a reference the caller must release.
  cGpuResult GetRenderTarget(uint32_t index, cGpuSurface** surface);
  cGpuResult SetRenderTarget(uint32_t index, cGpuSurface* surface);
  cGpuResult GetDepthStencilSurface(cGpuSurface** surface);

  cGpuResult SetViewport(const cGpuViewport* viewport);
  cGpuResult GetViewport(cGpuViewport* viewport);
  cGpuResult SetScissorRect(const cGpuRect* rect);
  cGpuResult GetScissorRect(cGpuRect* rect);
  cGpuResult SetTransform(uint32_t state, const cGpuMatrix* matrix);
  cGpuResult GetTransform(uint32_t state, cGpuMatrix* matrix);
  cGpuResult SetMaterial(const cGpuMaterial* material);
  cGpuResult GetMaterial(cGpuMaterial* material);
  // Light indices 0..7.
  cGpuResult SetLight(uint32_t index, const cGpuLight* light);
  cGpuResult GetLight(uint32_t index, cGpuLight* light);
  cGpuResult LightEnable(uint32_t index, bool enable);
  cGpuResult GetLightEnable(uint32_t index, bool* enable);

  // Any id below GPURS_COUNT is stored; the device acts on the ones listed in gpu_types.h.
  cGpuResult SetRenderState(uint32_t state, uint32_t value);
  cGpuResult GetRenderState(uint32_t state, uint32_t* value);
  // Stages 0..7. The device holds a reference on a bound texture. System-memory textures
  // cannot be bound.
  cGpuResult SetTexture(uint32_t stage, cGpuTexture* texture);
  cGpuResult GetTexture(uint32_t stage, cGpuTexture** texture);
  cGpuResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  cGpuResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value);
  cGpuResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  cGpuResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value);

  // Stream 0 only.
  cGpuResult SetStreamSource(uint32_t stream, cGpuVertexBuffer* buffer, uint32_t offset, uint32_t stride);
  cGpuResult SetIndices(cGpuIndexBuffer* buffer);
  // The last of SetFVF and SetVertexDeclaration decides the vertex format.
  cGpuResult SetFVF(uint32_t fvf);
  cGpuResult GetFVF(uint32_t* fvf);
  cGpuResult SetVertexDeclaration(cGpuVertexDeclaration* decl);
  cGpuResult SetVertexShader(cGpuShader* shader);  // INVALIDCALL unless null
  cGpuResult SetPixelShader(cGpuShader* shader);   // INVALIDCALL unless null

  // Triangle or line lists with 16-bit indices. Every index (plus the base vertex) is checked
  // against the bound vertex buffer first; one out of range fails the call and draws nothing.
  // minIndex and numVertices are hints and not trusted.
  cGpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                  uint32_t startIndex, uint32_t primCount);

  // Test hooks and read-back (not part of the renderer's interface).
  void SetRecorder(cGpuRecorder* recorder);  // not owned; null stops recording
  // While set, the device counts as occluded (TestCooperativeLevel reports DEVICELOST); after
  // clearing it the device reports DEVICENOTRESET until reset.
  void SimulateDeviceLoss(bool occluded);
  void FailTextureCreates(int count);  // the next `count` texture creations fail
  void FailResets(int count);          // the next `count` resets fail
  void SetQueryBusy(int count);        // the next `count` query GetData calls answer S_FALSE
  void SetTexturePitchPadding(uint32_t bytes);  // extra bytes per texture row, from now on
  void SetDiscardPoison(bool on);      // DISCARD locks fill the buffer with 0xCD first
  void SetDeferred(bool on);           // false: every draw and clear runs at once
  void SetTileSize(int width, int height);  // screen tiles of this size (pixels) from now on
  // false: small primitives are shaded row by row like large ones (the same pixels, slower).
  void SetSmallPrimitives(bool on);
  // false: what lies under a later opaque rectangle is drawn too (the same pixels, slower).
  void SetHiding(bool on);
  // false: bilinear filtering one texel at a time, never eight at once (the same pixels, slower).
  void SetVectorFiltering(bool on);
  // false: every frame is drawn whole, nothing kept of the last (the same pixels, slower). On,
  // tiles of the back buffer whose draws did not change since the last frame are not drawn
  // again, or drawn on from a kept copy (cGpuRasteriser::SetReuse).
  void SetTileReuse(bool on);
  // Back-buffer tiles drawn whole, drawn on from a kept copy and not drawn at all since the
  // device was made, and the bytes kept now; `partial`: of the last two, those drawn again only
  // in the columns that changed; `hidden`: records of a tile left out, wholly or in some of
  // their columns, because a later opaque rectangle covers them there, kept or not.
  void TileReuseStats(uint64_t* drawn, uint64_t* resumed, uint64_t* skipped, uint64_t* bytes,
                      uint64_t* partial = nullptr, uint64_t* hidden = nullptr) const;
  // Rasteriser workers beside the caller from now on (< 0: one per hardware thread beyond it);
  // the configured count is workerThreads.
  void SetWorkerThreads(int workers);
  // false: clears and draws into the back buffer are checked as ever and then dropped, leaving
  // its pixels as they were (a headless run draws only the frames it looks at). Drawing into
  // textures goes on: captured pictures stay what the game made of them.
  void SetScreenDrawing(bool on);
  // From the next draw on, what the rasteriser draws is appended to `capture` (not owned; null
  // stops), see gpu_frame_capture.h.
  void SetCapture(cGpuFrameCapture* capture);
  // Seconds the last Present spent handing the finished frame to its target (0 before one), and
  // the calling thread's processor seconds in that (the rest is waiting, on the display say).
  void LastPresentTimes(double* seconds, double* cpuSeconds) const;
  // Copies a surface's pixels as 0xAARRGGBB, tightly packed; null reads the back buffer.
  // False for a surface the device cannot read (depth-stencil reads back as raw 32-bit values).
  bool ReadPixels(cGpuSurface* surface, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
  int WorkerThreadCount() const;

  // Resource internals.
  void BeforeTextureAccess(cGpuTexture* texture);
  void Record(const std::string& line);
  bool Recording() const { return m_recorder != nullptr; }
  bool IsLost() const { return m_loss != kLossNone; }

 private:
  friend class cGpuAdapter;
  enum : int { kLossNone, kLossLost, kLossNotReset };

  cGpuDevice(const cGpuConfig& config, cPresentTarget* target);
  ~cGpuDevice() override;
  cGpuResult Init(const cGpuPresentParams& params);
  cGpuResult CreateSurfaces(const cGpuPresentParams& params);
  void DestroySurfaces();
  void SetDefaults();
  void UnbindAll();
  void Flush();
  void UpdateLoss();
  int PixelState();
  void Log(int level, const char* message);
  void RecordF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string Name(const cGpuObject* object, const char* kind) const;

  cGpuCoreRef m_core;
  cGpuConfig m_config;
  cPresentTarget* m_target;
  cGpuPresentParams m_params{};
  std::unique_ptr<cGpuRasteriser> m_raster;
  cGpuRecorder* m_recorder = nullptr;

  cGpuSurface* m_backBuffer = nullptr;  // owned
  cGpuSurface* m_depth = nullptr;       // owned; null without an automatic depth buffer
  cGpuSurface* m_renderTarget = nullptr;  // current; a texture surface holds a reference

  uint32_t m_rs[GPURS_COUNT];
  uint32_t m_tss[8][GPUTSS_COUNT];
  uint32_t m_ss[16][GPUSAMP_COUNT];
  cGpuMatrix m_world[256];
  cGpuMatrix m_view, m_projection, m_texture[8];
  cGpuMaterial m_material{};
  cGpuLight m_lights[8]{};
  bool m_lightOn[8]{};
  cGpuViewport m_viewport{};
  cGpuRect m_scissor{};
  cGpuTexture* m_textures[8]{};
  cGpuVertexBuffer* m_stream = nullptr;
  uint32_t m_streamOffset = 0, m_streamStride = 0;
  cGpuIndexBuffer* m_indices = nullptr;
  uint32_t m_fvf = 0;
  cGpuVertexDeclaration* m_decl = nullptr;
  bool m_inScene = false;

  int m_loss = kLossNone;
  bool m_lossHook = false;
  int m_failTextures = 0;
  int m_failResets = 0;
  int m_state = -1;  // rasteriser state of the current settings, -1 after any change
  uint64_t m_stateGeneration = 0;

  int m_slotStage[8]{};  // stage of each sampler slot of the current pixel state
  int m_slotCount = 0;
  bool m_lightingNoted = false;
  bool m_screenDrawing = true;
  bool m_vectorFiltering = true;
  bool m_tileReuse = true;
  double m_presentSeconds = 0.0, m_presentCpuSeconds = 0.0;
  std::vector<std::unique_ptr<cGpuDrawJob>> m_jobs;  // queued draws, reused once the queue has run
  size_t m_jobsUsed = 0;
  uint64_t m_jobsGeneration = 0;  // the queue's generation they belong to
};

// Entry point standing for the platform's API object: devices, display modes, format support.
class cGpuAdapter : public cGpuObject {
 public:
  // `sdkVersion` is accepted and ignored. Never null.
  static cGpuAdapter* Create(uint32_t sdkVersion, const cGpuConfig& config = cGpuConfig{});

  // Adapter 0, HAL only. `target` null: headless. One of the vertex-processing flags is needed.
  cGpuResult CreateDevice(uint32_t adapter, uint32_t deviceType, cPresentTarget* target, uint32_t flags,
                          cGpuPresentParams* params, cGpuDevice** device);
  // The desktop mode, listed for X8R8G8B8 and R5G6B5; no modes for other formats.
  uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format);
  cGpuResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, cGpuDisplayMode* out);
  cGpuResult GetAdapterDisplayMode(uint32_t adapter, cGpuDisplayMode* out);
  // OK for formats the device can create as `resourceType` with `usage`; NOTAVAILABLE otherwise,
  // including YUY2 textures so the movie player keeps its RGB path.
  cGpuResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                               uint32_t resourceType, uint32_t format);
  cGpuResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, cGpuCaps* caps);

  void FailDeviceCreates(int count);  // test hook: the next `count` CreateDevice calls fail
  const cGpuConfig& Config() const { return m_config; }

 private:
  cGpuAdapter() = default;
  ~cGpuAdapter() override = default;

  cGpuConfig m_config;
  int m_failCreates = 0;
};

// The capabilities a device made with the configuration reports.
cGpuCaps GpuDefaultCaps(const cGpuConfig& config);
