/*
 * Keeps the state of a software graphics device and hands its work to a rasteriser that queues it.
 * Setters check and store state under the lock of the shared core and set m_state to -1 where the
 * cached pixel state no longer fits; Clear fetches a state through PixelState and queues work with
 * it. Flush runs the queue, which has to happen before pixels are shown, read back or freed. Bound
 * objects hold a reference, except the back buffer, which the device owns. Occlusion moves the
 * device to a lost state that only a successful Reset ends.
 */
#include "platform/gpu/gpu_device.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/gpu/gpu_draw_job.h"
#include "platform/gpu/pixel_format.h"
#include "platform/gpu/present_target.h"
#include "platform/gpu/rasteriser.h"
#include "platform/gpu/vertex_format.h"

namespace {

constexpr uint32_t kMaxTextureSize = GPU_MAX_TEXTURE_SIZE;

// Render states are stored as 32-bit integers, so float states keep their bit pattern and not a
// converted number: 1.0f is stored as 0x3F800000, not as 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

using cLock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// The arguments are evaluated only while a recorder is set, so the strings built by Name cost
// nothing otherwise. They must therefore have no side effects the device relies on. The do/while
// makes the macro one statement, usable after an if without braces.
#define GPU_RECORD(...)                   \
  do {                                    \
    if (m_recorder) RecordF(__VA_ARGS__); \
  } while (0)

// The line is formatted on the stack and cut at 511 characters. Name(...).c_str() may be passed as
// an argument because the temporary string lives until the whole call has ended.
void cGpuDevice::RecordF(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Record(line);
}

// The adapter and the device both answer from this function, so a program sees the same limits
// before and after it creates the device.
cGpuCaps GpuDefaultCaps(const cGpuConfig& config) {
  cGpuCaps c{};
  c.DeviceType = GPUDEVTYPE_HAL;
  c.AdapterOrdinal = 0;
  // No anisotropic bits: the renderer then uses LINEAR for its "anisotropic" filter kind.
  c.TextureFilterCaps = GPUPTFILTERCAPS_MINFPOINT | GPUPTFILTERCAPS_MINFLINEAR | GPUPTFILTERCAPS_MIPFPOINT |
                        GPUPTFILTERCAPS_MAGFPOINT | GPUPTFILTERCAPS_MAGFLINEAR;
  // The configuration can lower the reported size but not raise it past what CreateTexture
  // accepts. CreateTexture itself checks against kMaxTextureSize, not against the reported value.
  c.MaxTextureWidth = c.MaxTextureHeight = std::min(config.reportedMaxTextureSize, kMaxTextureSize);
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.MaxActiveLights = 8;
  c.MaxVertexBlendMatrices = 0;
  c.MaxVertexBlendMatrixIndex = 0;
  c.MaxPrimitiveCount = 0xFFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 1;
  c.NumSimultaneousRTs = 1;
  // Shader versions of 0 agree with SetVertexShader and SetPixelShader, which refuse anything but
  // null.
  c.VertexShaderVersion = 0;
  c.PixelShaderVersion = 0;
  return c;
}

// No surfaces exist yet after construction: Init has to succeed before the other methods are used,
// since many of them read m_backBuffer or m_renderTarget unchecked. The target is kept as a plain
// pointer and must stay valid as long as the device may use it.
cGpuDevice::cGpuDevice(const cGpuConfig& config, cPresentTarget* target)
    : m_core(std::make_shared<cGpuDeviceCore>()), m_config(config), m_target(target) {
  m_core->device = this;
  m_id = m_core->nextId++;
  m_raster = std::make_unique<cGpuRasteriser>(config.workerThreads);
}

// The order matters. Queued work is run while its textures and surfaces still exist, then the
// bindings are dropped, then the surfaces go. Buffers, queries and textures share the core and may
// outlive the device, so the core's pointer back is cleared last.
cGpuDevice::~cGpuDevice() {
  cLock lock(m_core->mutex);
  m_raster->Flush();
  UnbindAll();
  DestroySurfaces();
  m_raster.reset();
  m_core->device = nullptr;
}

void cGpuDevice::Log(int level, const char* message) {
  if (m_config.log) m_config.log(level, message);
}

void cGpuDevice::Record(const std::string& line) {
  if (m_recorder) m_recorder->OnGpuCall(line);
}

// Gives recorded lines a stable name such as "tex#7". Ids come from one counter in the core that
// all kinds share, so a number is not reused for another kind of object.
std::string cGpuDevice::Name(const cGpuObject* object, const char* kind) const {
  if (!object) return "null";
  return std::string(kind) + "#" + std::to_string(object->GetId());
}

// SetDefaults reads the size of the back buffer and whether there is a depth buffer, so it can run
// only after CreateSurfaces has succeeded.
cGpuResult cGpuDevice::Init(const cGpuPresentParams& params) {
  cLock lock(m_core->mutex);
  cGpuResult r = CreateSurfaces(params);
  if (GpuFailed(r)) return r;
  SetDefaults();
  return GPU_OK;
}

// Checks the whole request before it touches the present surfaces. A refused call therefore leaves
// the old back buffer, depth buffer and m_params as they were, which Reset depends on.
cGpuResult cGpuDevice::CreateSurfaces(const cGpuPresentParams& params) {
  if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0 || params.BackBufferWidth > 16384 ||
      params.BackBufferHeight > 16384)
    return GPUERR_INVALIDCALL;
  uint32_t format = params.BackBufferFormat;
  // An unknown format means "as the desktop", which makes sense only in a window; full screen has
  // to name one.
  if (format == GPUFMT_UNKNOWN) {
    if (!params.Windowed) return GPUERR_INVALIDCALL;
    format = GPUFMT_X8R8G8B8;  // the desktop's format
  }
  if (format != GPUFMT_A8R8G8B8 && format != GPUFMT_X8R8G8B8 && format != GPUFMT_R5G6B5 &&
      format != GPUFMT_R8G8B8 && format != GPUFMT_X1R5G5B5)
    return GPUERR_INVALIDCALL;
  // D24S8 is the one depth format accepted, matching what CheckDeviceFormat reports.
  if (params.EnableAutoDepthStencil && params.AutoDepthStencilFormat != GPUFMT_D24S8) return GPUERR_INVALIDCALL;
  if (params.MultiSampleType != 0) return GPUERR_INVALIDCALL;

  // Rows of whole cache lines from a line boundary: the rasteriser reads and writes whole
  // vectors in place, and tiles side by side must not share a line.
  const uint32_t pitch = (params.BackBufferWidth + 15) & ~15u;
  // The pitch counts pixels, rounded up to a multiple of 16: a width of 1366 gives 1376, and 800
  // stays 800. The 16 extra pixels leave room to move the start of the image forward to a line
  // boundary, so 1366x768 takes 1376 * 768 + 16 = 1056784 entries.
  const size_t count = static_cast<size_t>(pitch) * params.BackBufferHeight + 16;
  cGpuSurface* back = new cGpuSurface();
  back->m_deviceOwned = true;
  // DestroySurfaces deletes this surface directly, so the count starts at zero with no reference
  // for the device itself. Reset can then ask OutsideRefs whether somebody else still holds it.
  back->m_refs.store(0);
  back->m_id = m_core->nextId++;
  back->m_desc = {format, GPURTYPE_SURFACE, GPUUSAGE_RENDERTARGET, GPUPOOL_DEFAULT, 0, 0,
                  params.BackBufferWidth, params.BackBufferHeight};
  // Pixels are stored as 32 bits whatever the format. Formats without alpha start as opaque black,
  // A8R8G8B8 as transparent black.
  back->m_storage.assign(count, format == GPUFMT_A8R8G8B8 ? 0u : 0xFF000000u);
  // m_pixels points into m_storage, so the storage must not be resized while the surface is in
  // use.
  back->m_pixels = GpuAlignToLine(back->m_storage.data());
  back->m_pitch = pitch;
  cGpuSurface* depth = nullptr;
  if (params.EnableAutoDepthStencil) {
    depth = new cGpuSurface();
    depth->m_deviceOwned = true;
    depth->m_refs.store(0);
    depth->m_id = m_core->nextId++;
    depth->m_desc = {GPUFMT_D24S8, GPURTYPE_SURFACE, GPUUSAGE_DEPTHSTENCIL, GPUPOOL_DEFAULT, 0, 0,
                     params.BackBufferWidth, params.BackBufferHeight};
    depth->m_storage.assign(count, 0xFFFFFF00u);
    depth->m_pixels = GpuAlignToLine(depth->m_storage.data());
    depth->m_pitch = pitch;
  }
  // Every refusal has returned by now, so the old surfaces can go.
  DestroySurfaces();
  m_raster->ForgetReuse();  // the new back buffer may lie where the old one did
  m_backBuffer = back;
  m_depth = depth;
  m_renderTarget = m_backBuffer;
  m_params = params;
  // An unknown format is replaced by the one chosen above, so m_params describes the real back
  // buffer.
  m_params.BackBufferFormat = format;
  // The window named in the parameters goes before the target given at construction. UpdateLoss
  // and Present choose in the same way, so vsync is set on the window that is shown to by default.
  cPresentTarget* target = params.DeviceWindow ? params.DeviceWindow : m_target;
  if (target) target->SetVSync(params.PresentationInterval != GPUPRESENT_INTERVAL_IMMEDIATE);
  return GPU_OK;
}

// A render target other than the back buffer carries a reference from SetRenderTarget and is
// released; the back buffer carries none and is deleted. Null pointers are fine here, as on the
// first call from Init.
void cGpuDevice::DestroySurfaces() {
  if (m_renderTarget && m_renderTarget != m_backBuffer) m_renderTarget->Release();
  m_renderTarget = nullptr;
  delete m_backBuffer;
  delete m_depth;
  m_backBuffer = nullptr;
  m_depth = nullptr;
}

// Drops the references the device took when textures, buffers and the declaration were bound. The
// render target falls back to the back buffer, so a DestroySurfaces that follows does not release
// the old target a second time.
void cGpuDevice::UnbindAll() {
  for (cGpuTexture*& t : m_textures) {
    if (t) t->Release();
    t = nullptr;
  }
  if (m_stream) m_stream->Release();
  if (m_indices) m_indices->Release();
  if (m_decl) m_decl->Release();
  m_stream = nullptr;
  m_indices = nullptr;
  m_decl = nullptr;
  m_streamOffset = m_streamStride = 0;
  m_fvf = 0;
  if (m_renderTarget && m_renderTarget != m_backBuffer) m_renderTarget->Release();
  m_renderTarget = m_backBuffer;
}

// Puts all stored state back to its starting values, both for a new device and after a Reset.
// States not named here are zero from the fill, so a state whose default is not zero needs its own
// line.
void cGpuDevice::SetDefaults() {
  uint32_t* rs = m_rs;
  std::fill(rs, rs + GPURS_COUNT, 0u);
  // Depth testing starts on only when a depth buffer was created with the surfaces.
  rs[GPURS_ZENABLE] = m_depth ? GPUZB_TRUE : GPUZB_FALSE;
  rs[GPURS_FILLMODE] = GPUFILL_SOLID;
  rs[GPURS_SHADEMODE] = GPUSHADE_GOURAUD;
  rs[GPURS_ZWRITEENABLE] = 1;
  rs[GPURS_LASTPIXEL] = 1;
  rs[GPURS_SRCBLEND] = GPUBLEND_ONE;
  rs[GPURS_DESTBLEND] = GPUBLEND_ZERO;
  rs[GPURS_CULLMODE] = GPUCULL_CCW;
  rs[GPURS_ZFUNC] = GPUCMP_LESSEQUAL;
  rs[GPURS_ALPHAFUNC] = GPUCMP_ALWAYS;
  rs[GPURS_FOGEND] = FloatBits(1.0f);
  rs[GPURS_FOGDENSITY] = FloatBits(1.0f);
  rs[GPURS_STENCILFAIL] = rs[GPURS_STENCILZFAIL] = rs[GPURS_STENCILPASS] = 1;  // KEEP
  rs[GPURS_STENCILFUNC] = GPUCMP_ALWAYS;
  rs[GPURS_STENCILMASK] = rs[GPURS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[GPURS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[GPURS_CLIPPING] = 1;
  rs[GPURS_LIGHTING] = 1;
  rs[GPURS_COLORVERTEX] = 1;
  rs[GPURS_LOCALVIEWER] = 1;
  rs[GPURS_DIFFUSEMATERIALSOURCE] = GPUMCS_COLOR1;
  rs[GPURS_SPECULARMATERIALSOURCE] = GPUMCS_COLOR2;
  rs[GPURS_AMBIENTMATERIALSOURCE] = GPUMCS_MATERIAL;
  rs[GPURS_EMISSIVEMATERIALSOURCE] = GPUMCS_MATERIAL;
  rs[GPURS_POINTSIZE] = FloatBits(1.0f);
  rs[GPURS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[GPURS_POINTSCALE_A] = FloatBits(1.0f);
  rs[GPURS_MULTISAMPLEANTIALIAS] = 1;
  rs[GPURS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[GPURS_DEBUGMONITORTOKEN] = 0xBAADCAFEu;
  rs[GPURS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[GPURS_COLORWRITEENABLE] = rs[GPURS_COLORWRITEENABLE1] = rs[GPURS_COLORWRITEENABLE2] =
      rs[GPURS_COLORWRITEENABLE3] = 0xF;
  rs[GPURS_BLENDOP] = GPUBLENDOP_ADD;
  rs[GPURS_POSITIONDEGREE] = 3;  // cubic
  rs[GPURS_NORMALDEGREE] = 1;    // linear
  rs[GPURS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[GPURS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[GPURS_ADAPTIVETESS_Z] = FloatBits(1.0f);
  rs[GPURS_CCW_STENCILFAIL] = rs[GPURS_CCW_STENCILZFAIL] = rs[GPURS_CCW_STENCILPASS] = 1;
  rs[GPURS_CCW_STENCILFUNC] = GPUCMP_ALWAYS;
  rs[GPURS_BLENDFACTOR] = 0xFFFFFFFFu;
  rs[GPURS_SRCBLENDALPHA] = GPUBLEND_ONE;
  rs[GPURS_DESTBLENDALPHA] = GPUBLEND_ZERO;
  rs[GPURS_BLENDOPALPHA] = GPUBLENDOP_ADD;

  for (uint32_t s = 0; s < 8; ++s) {
    uint32_t* t = m_tss[s];
    std::fill(t, t + GPUTSS_COUNT, 0u);
    // Only stage 0 is active at first: it multiplies the texture colour with the current colour
    // and takes alpha from the texture alone. Each stage reads the coordinate set of its own
    // number.
    t[GPUTSS_COLOROP] = s == 0 ? GPUTOP_MODULATE : GPUTOP_DISABLE;
    t[GPUTSS_COLORARG1] = GPUTA_TEXTURE;
    t[GPUTSS_COLORARG2] = GPUTA_CURRENT;
    t[GPUTSS_ALPHAOP] = s == 0 ? GPUTOP_SELECTARG1 : GPUTOP_DISABLE;
    t[GPUTSS_ALPHAARG1] = GPUTA_TEXTURE;
    t[GPUTSS_ALPHAARG2] = GPUTA_CURRENT;
    t[GPUTSS_TEXCOORDINDEX] = s;
    t[GPUTSS_COLORARG0] = t[GPUTSS_ALPHAARG0] = t[GPUTSS_RESULTARG] = GPUTA_CURRENT;
  }
  // There are 16 samplers although SetTexture takes only stages 0 to 7; the setter and getter
  // accept the same 16.
  for (uint32_t s = 0; s < 16; ++s) {
    uint32_t* t = m_ss[s];
    std::fill(t, t + GPUSAMP_COUNT, 0u);
    t[GPUSAMP_ADDRESSU] = t[GPUSAMP_ADDRESSV] = t[GPUSAMP_ADDRESSW] = GPUTADDRESS_WRAP;
    t[GPUSAMP_MAGFILTER] = t[GPUSAMP_MINFILTER] = GPUTEXF_POINT;
    t[GPUSAMP_MIPFILTER] = GPUTEXF_NONE;
    t[GPUSAMP_MAXANISOTROPY] = 1;
  }
  for (cGpuMatrix& m : m_world) m = cGpuMatrix::Identity();
  m_view = m_projection = cGpuMatrix::Identity();
  for (cGpuMatrix& m : m_texture) m = cGpuMatrix::Identity();
  m_material = cGpuMaterial{};
  for (int i = 0; i < 8; ++i) {
    // Lights start switched off but filled in, so LightEnable on a light that was never set gives
    // a white directional one shining along +z.
    m_lights[i] = cGpuLight{};
    m_lights[i].Type = GPULIGHT_DIRECTIONAL;
    m_lights[i].Diffuse = {1, 1, 1, 0};
    m_lights[i].Direction = {0, 0, 1};
    m_lightOn[i] = false;
  }
  m_viewport = {0, 0, m_backBuffer->m_desc.Width, m_backBuffer->m_desc.Height, 0.0f, 1.0f};
  m_scissor = {0, 0, static_cast<int32_t>(m_backBuffer->m_desc.Width),
               static_cast<int32_t>(m_backBuffer->m_desc.Height)};
  m_inScene = false;
  // -1 means that there is no current pixel state, so one has to be obtained before the next work
  // is queued.
  m_state = -1;
}

void cGpuDevice::Flush() { m_raster->Flush(); }

// Queued work sampling the texture runs first. The flush also starts a new generation, so a
// cached pixel state (holding the texture's decoded texels) is rebuilt even when nothing was
// queued.
void cGpuDevice::BeforeTextureAccess(cGpuTexture* texture) {
  // A texture is stamped with the generation in which queued work last used it. If that is still
  // the current one, the work may not have run yet; an older stamp means that a flush has already
  // passed.
  if (texture->m_pendingSerial == m_raster->Generation()) Flush();
}

// Lifecycle.

void cGpuDevice::UpdateLoss() {
  cPresentTarget* target = m_params.DeviceWindow ? m_params.DeviceWindow : m_target;
  bool occluded = m_lossHook || (target && target->IsOccluded());
  if (occluded) m_loss = kLossLost;
  else if (m_loss == kLossLost) m_loss = kLossNotReset;
}

cGpuResult cGpuDevice::TestCooperativeLevel() {
  cLock lock(m_core->mutex);
  UpdateLoss();
  cGpuResult r = m_loss == kLossLost ? GPUERR_DEVICELOST : (m_loss == kLossNotReset ? GPUERR_DEVICENOTRESET : GPU_OK);
  GPU_RECORD("TestCooperativeLevel() -> 0x%x", static_cast<uint32_t>(r));
  return r;
}

uint32_t cGpuDevice::GetAvailableTextureMem() {
  cLock lock(m_core->mutex);
  uint64_t used = m_core->textureBytes;
  // Use above the budget reports 0 instead of wrapping round to a huge number: with a budget of
  // 256 MB and 300 MB in use, nothing is left. The result is then capped to what fits in 32 bits.
  uint64_t left = used < m_config.textureMemory ? m_config.textureMemory - used : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(left, 0xFFFFFFFFu));
}

cGpuResult cGpuDevice::GetDeviceCaps(cGpuCaps* caps) {
  if (!caps) return GPUERR_INVALIDCALL;
  *caps = GpuDefaultCaps(m_config);
  return GPU_OK;
}

// Replaces the surfaces and puts all state back to defaults. The caller must first release its
// default-pool resources and any back-buffer or depth surface it has fetched, and bind everything
// again afterwards.
cGpuResult cGpuDevice::Reset(cGpuPresentParams* params) {
  cLock lock(m_core->mutex);
  if (params) {
    GPU_RECORD("Reset(%ux%u, format %u, windowed %d, depth %d, interval 0x%x)", params->BackBufferWidth,
               params->BackBufferHeight, params->BackBufferFormat, params->Windowed ? 1 : 0,
               params->EnableAutoDepthStencil ? 1 : 0, params->PresentationInterval);
  }
  if (!params) return GPUERR_INVALIDCALL;
  // The loss state is refreshed first, so a window that has just become visible can be reset at
  // once, while one that is still covered is refused without changing anything else.
  UpdateLoss();
  if (m_loss == kLossLost) return GPUERR_DEVICELOST;
  // Queued work writes into the surfaces that are about to be freed, so it has to run first.
  Flush();
  // A failed reset leaves the device lost until a reset succeeds, as on the platform.
  if (m_failResets > 0) {
    --m_failResets;
    m_loss = kLossNotReset;
    return GPUERR_INVALIDCALL;
  }
  if (m_core->defaultPoolResources > 0 || m_backBuffer->OutsideRefs() > 0 || (m_depth && m_depth->OutsideRefs() > 0)) {
    Log(2, "Reset refused: default-pool resources or back-buffer/depth references are still held");
    m_loss = kLossNotReset;
    return GPUERR_INVALIDCALL;
  }
  // From here on the bindings are gone even if CreateSurfaces refuses the parameters; the old
  // surfaces then remain and a later Reset can try again.
  UnbindAll();
  cGpuResult r = CreateSurfaces(*params);
  if (GpuFailed(r)) {
    m_loss = kLossNotReset;
    return r;
  }
  SetDefaults();
  m_loss = kLossNone;
  return GPU_OK;
}

// Scenes do not nest: a second BeginScene without an EndScene is refused, and so is an EndScene
// without a BeginScene. The call is recorded before the check, so refused calls show up in the
// record too.
cGpuResult cGpuDevice::BeginScene() {
  cLock lock(m_core->mutex);
  GPU_RECORD("BeginScene()");
  if (m_inScene) return GPUERR_INVALIDCALL;
  m_inScene = true;
  return GPU_OK;
}

cGpuResult cGpuDevice::EndScene() {
  cLock lock(m_core->mutex);
  GPU_RECORD("EndScene()");
  if (!m_inScene) return GPUERR_INVALIDCALL;
  m_inScene = false;
  return GPU_OK;
}

namespace {
// Counts only the time the calling thread spends running. Set against the wall clock in Present,
// it tells work apart from waiting, since a sleeping thread adds nothing.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
}  // namespace

cGpuResult cGpuDevice::Present(cPresentTarget* target) {
  cLock lock(m_core->mutex);
  GPU_RECORD("Present(%s)", target ? "target" : "null");
  // Cleared before anything can return, so a refused Present reports zero and not the times of the
  // frame before.
  m_presentSeconds = m_presentCpuSeconds = 0.0;
  // The back buffer is complete only after the flush. It runs before the loss check, so a lost
  // device does not go on collecting queued work from frame to frame.
  Flush();
  UpdateLoss();
  // Both loss states give the same error here; TestCooperativeLevel tells the caller whether a
  // Reset can be tried yet.
  if (m_loss != kLossNone) return GPUERR_DEVICELOST;
  if (!target) target = m_params.DeviceWindow ? m_params.DeviceWindow : m_target;
  if (target) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    // The surface's pitch is in pixels and the target wants bytes: a 1366 wide image has 1376
    // pixels to a row, so 5504 bytes are passed.
    target->Present(m_backBuffer->m_pixels, static_cast<int>(m_backBuffer->m_desc.Width),
                    static_cast<int>(m_backBuffer->m_desc.Height), static_cast<int>(m_backBuffer->m_pitch * 4));
    m_presentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_presentCpuSeconds = ThreadCpuSeconds() - cpuStart;
  }
  return GPU_OK;
}

// Queues a clear of the viewport area, or of the given rectangles inside it, in order with the
// other queued work. With no target to show on or with a scene not begun it works the same.
cGpuResult cGpuDevice::Clear(uint32_t rectCount, const cGpuRect* rects, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil) {
  cLock lock(m_core->mutex);
  GPU_RECORD("Clear(%u, %s, %u, 0x%08x, %g, %u)", rectCount, rects ? "rects" : "null", flags, color, z, stencil);
  if ((flags & (GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL)) && !m_depth) return GPUERR_INVALIDCALL;
  if (flags & ~(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL)) return GPUERR_INVALIDCALL;
  if (rectCount > 0 && !rects) return GPUERR_INVALIDCALL;
  // The arguments have been checked by now, so bad calls are still refused; a good one on a lost
  // device, or on the screen while screen drawing is off, succeeds without doing anything.
  if (m_loss != kLossNone || (!m_screenDrawing && m_renderTarget == m_backBuffer)) return GPU_OK;
  int state = PixelState();
  // The area is the viewport cut to the render target and, if the test is on, to the scissor. A
  // viewport of 800x600 at 0,0 with a scissor from 100,50 to 900,500 leaves 100,50 to 800,500.
  cGpuRect area{static_cast<int32_t>(m_viewport.X), static_cast<int32_t>(m_viewport.Y),
                static_cast<int32_t>(m_viewport.X + m_viewport.Width),
                static_cast<int32_t>(m_viewport.Y + m_viewport.Height)};
  const cGpuSurfaceDesc& td = m_renderTarget->m_desc;
  area.right = std::min(area.right, static_cast<int32_t>(td.Width));
  area.bottom = std::min(area.bottom, static_cast<int32_t>(td.Height));
  if (m_rs[GPURS_SCISSORTESTENABLE]) {
    area.left = std::max(area.left, m_scissor.left);
    area.top = std::max(area.top, m_scissor.top);
    area.right = std::min(area.right, m_scissor.right);
    area.bottom = std::min(area.bottom, m_scissor.bottom);
  }
  if (rectCount == 0) {
    m_raster->AddClear(state, area, flags, color, z, stencil);
  } else {
    for (uint32_t i = 0; i < rectCount; ++i) {
      // A rectangle wholly outside the area ends up inverted and is passed on like that: 900 to
      // 1000 against a right edge of 800 gives left 900 and right 800. AddClear has to take such
      // empty rectangles.
      cGpuRect r{std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                 std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)};
      m_raster->AddClear(state, r, flags, color, z, stencil);
    }
  }
  // When the target belongs to a texture, the stamps tell later users that the current batch
  // writes to it. BeforeTextureAccess then flushes before the texels are touched.
  if (cGpuTexture* t = m_renderTarget->Container()) {
    t->m_pendingSerial = t->m_writeSerial = m_raster->Generation();
    t->Touch();
  }
  // Without deferral the work runs before the call returns, so its result can be seen at once.
  if (!m_config.deferred) Flush();
  return GPU_OK;
}

// Resources.

cGpuResult cGpuDevice::CreateQuery(uint32_t type, cGpuQuery** query) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateQuery(%u)", type);
  if (type != GPUQUERYTYPE_EVENT) return GPUERR_NOTAVAILABLE;
  // A null pointer only asks whether the type is supported, so nothing is created.
  if (!query) return GPU_OK;
  cGpuQuery* q = new cGpuQuery();
  q->m_core = m_core;
  q->m_id = m_core->nextId++;
  *query = q;
  return GPU_OK;
}

cGpuResult cGpuDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                     uint32_t pool, cGpuTexture** texture) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage, format, pool);
  if (!texture) return GPUERR_INVALIDCALL;
  *texture = nullptr;
  // The simulated failure comes before the checks on size and format, so a call with bad values
  // uses one up as well.
  if (m_failTextures > 0) {
    --m_failTextures;
    return GPUERR_OUTOFVIDEOMEMORY;
  }
  cGpuFormatInfo info = GpuGetFormatInfo(format);
  // At most one level is accepted (0 or 1), so textures have no mip chain. The pool check relies
  // on GPUPOOL_SCRATCH being the highest pool value.
  if (!info.texture || width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
      levels > 1 || pool > GPUPOOL_SCRATCH)
    return GPUERR_INVALIDCALL;
  if (usage & ~(GPUUSAGE_RENDERTARGET | GPUUSAGE_DYNAMIC)) return GPUERR_INVALIDCALL;
  // Render targets have to be in the default pool and in one of two 32-bit formats, the same two
  // that CheckDeviceFormat reports.
  if ((usage & GPUUSAGE_RENDERTARGET) &&
      (pool != GPUPOOL_DEFAULT || (format != GPUFMT_A8R8G8B8 && format != GPUFMT_X8R8G8B8)))
    return GPUERR_INVALIDCALL;
  cGpuTexture* t = new cGpuTexture();
  t->m_core = m_core;
  t->m_id = m_core->nextId++;
  if (!t->Allocate(width, height, usage, format, pool)) {
    t->Release();
    return GPUERR_OUTOFVIDEOMEMORY;
  }
  // The texture and its surface are numbered apart, so one texture takes two ids. Recorded ids
  // therefore run on in larger steps than the number of textures.
  t->m_surface->m_id = m_core->nextId++;
  // The totals grow only after the allocation has succeeded, so a refused create leaves nothing to
  // take back. Every default-pool resource counted below makes Reset refuse until it is released.
  m_core->textureBytes += t->m_bytes;
  if (pool == GPUPOOL_DEFAULT) ++m_core->defaultPoolResources;
  GPU_RECORD("  -> %s", Name(t, "tex").c_str());
  *texture = t;
  return GPU_OK;
}

cGpuResult cGpuDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                   cGpuSurface** surface) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
  if (!surface) return GPUERR_INVALIDCALL;
  *surface = nullptr;
  // Only the two pools that SetTexture refuses are allowed, which is what keeps the hidden texture
  // from being bound. Neither counts as default pool, so these surfaces do not hold up a Reset.
  if (!GpuGetFormatInfo(format).texture || width == 0 || height == 0 || width > GPU_MAX_SURFACE_SIZE ||
      height > GPU_MAX_SURFACE_SIZE || (pool != GPUPOOL_SCRATCH && pool != GPUPOOL_SYSTEMMEM))
    return GPUERR_INVALIDCALL;
  // A texture nothing can bind holds the texels; the surface shares its count, so releasing
  // the surface frees both.
  cGpuTexture* t = new cGpuTexture();
  t->m_core = m_core;
  t->m_id = m_core->nextId++;
  if (!t->Allocate(width, height, 0, format, pool)) {
    t->Release();
    return GPUERR_OUTOFVIDEOMEMORY;
  }
  t->m_surface->m_id = m_core->nextId++;
  m_core->textureBytes += t->m_bytes;
  GPU_RECORD("  -> %s", Name(t->m_surface, "surf").c_str());
  *surface = t->m_surface;
  return GPU_OK;
}

cGpuResult cGpuDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          cGpuVertexBuffer** buffer) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, pool);
  if (!buffer) return GPUERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool > GPUPOOL_SYSTEMMEM) return GPUERR_INVALIDCALL;
  // A buffer declared with a vertex format has to hold at least one whole vertex: with a format of
  // 16 bytes a length of 12 is refused. A format of 0 leaves the layout open and skips the check.
  if (fvf != 0 && length < GpuGetFVFVertexSize(fvf)) return GPUERR_INVALIDCALL;
  cGpuVertexBuffer* b = new cGpuVertexBuffer();
  b->m_core = m_core;
  b->m_id = m_core->nextId++;
  // The nothrow form gives null, which becomes an error code instead of an exception. The empty
  // parentheses fill the buffer with zeros.
  b->m_data.reset(new (std::nothrow) uint8_t[length]());
  if (!b->m_data) {
    b->m_desc.Pool = GPUPOOL_MANAGED;  // not counted yet
    b->Release();
    return GPUERR_OUTOFVIDEOMEMORY;
  }
  b->m_desc = {GPUFMT_VERTEXDATA, GPURTYPE_VERTEXBUFFER, usage, pool, length, fvf};
  if (pool == GPUPOOL_DEFAULT) ++m_core->defaultPoolResources;
  GPU_RECORD("  -> %s", Name(b, "vb").c_str());
  *buffer = b;
  return GPU_OK;
}

cGpuResult cGpuDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                         cGpuIndexBuffer** buffer) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
  if (!buffer) return GPUERR_INVALIDCALL;
  *buffer = nullptr;
  // Indices are 16 bits wide and nothing else, so 2 bytes, one index, is the shortest buffer.
  if (format != GPUFMT_INDEX16 || length < 2 || pool > GPUPOOL_SYSTEMMEM) return GPUERR_INVALIDCALL;
  cGpuIndexBuffer* b = new cGpuIndexBuffer();
  b->m_core = m_core;
  b->m_id = m_core->nextId++;
  b->m_data.reset(new (std::nothrow) uint8_t[length]());
  if (!b->m_data) {
    // As with vertex buffers, a pool other than the default one keeps the release from taking back
    // a count that was never added.
    b->m_desc.Pool = GPUPOOL_MANAGED;
    b->Release();
    return GPUERR_OUTOFVIDEOMEMORY;
  }
  b->m_desc = {format, GPURTYPE_INDEXBUFFER, usage, pool, length, 0};
  if (pool == GPUPOOL_DEFAULT) ++m_core->defaultPoolResources;
  GPU_RECORD("  -> %s", Name(b, "ib").c_str());
  *buffer = b;
  return GPU_OK;
}

// Copies the caller's elements up to the end mark, a Stream of 0xFF, which is not stored itself.
// The caller's array is not needed after the call. A list that starts with the end mark gives an
// empty declaration.
cGpuResult cGpuDevice::CreateVertexDeclaration(const cGpuVertexElement* elements, cGpuVertexDeclaration** decl) {
  cLock lock(m_core->mutex);
  GPU_RECORD("CreateVertexDeclaration()");
  if (!elements || !decl) return GPUERR_INVALIDCALL;
  *decl = nullptr;
  std::vector<cGpuVertexElement> list;
  for (size_t i = 0;; ++i) {
    // Index 64 may still hold the end mark, so up to 64 elements pass; the array is not read
    // beyond that.
    if (i > 64) return GPUERR_INVALIDCALL;  // no end element within the longest legal list
    if (elements[i].Stream == 0xFF) break;
    if (elements[i].Type > GPUDECLTYPE_UNUSED) return GPUERR_INVALIDCALL;
    list.push_back(elements[i]);
  }
  cGpuVertexDeclaration* d = new cGpuVertexDeclaration();
  d->m_core = m_core;
  d->m_id = m_core->nextId++;
  d->m_elements = std::move(list);
  GPU_RECORD("  -> %s", Name(d, "decl").c_str());
  *decl = d;
  return GPU_OK;
}

// Targets and surfaces.

cGpuResult cGpuDevice::GetRenderTarget(uint32_t index, cGpuSurface** surface) {
  cLock lock(m_core->mutex);
  GPU_RECORD("GetRenderTarget(%u)", index);
  if (index != 0 || !surface) return GPUERR_INVALIDCALL;
  // The caller gets a reference of its own and has to release it. One still held on the back
  // buffer makes Reset refuse.
  m_renderTarget->AddRef();
  *surface = m_renderTarget;
  return GPU_OK;
}

// Switches where drawing goes without emptying the queue where possible. Null is refused: to go
// back to the screen the caller passes the back buffer it got from GetRenderTarget.
cGpuResult cGpuDevice::SetRenderTarget(uint32_t index, cGpuSurface* surface) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetRenderTarget(%u, %s)", index, Name(surface, "surf").c_str());
  if (index != 0 || !surface || !(surface->m_desc.Usage & GPUUSAGE_RENDERTARGET) || !surface->m_pixels)
    return GPUERR_INVALIDCALL;
  if (surface != m_renderTarget) {
    // Draws queued for the old target run in one flush with the new one's (each tile takes them
    // in order, so the shared depth buffer sees them in order too). Only a target that queued
    // draws sample must be finished first; sampling a target that queued draws render into
    // flushes at the sampling draw (PixelState).
    cGpuTexture* next = surface->Container();
    if (next && next->m_readSerial == m_raster->Generation()) Flush();
    // The binding takes a reference on any target but the back buffer. If it counted there too,
    // OutsideRefs would never be zero and Reset would refuse every time.
    if (surface != m_backBuffer) surface->AddRef();
    if (m_renderTarget != m_backBuffer) {
      // Its queued draws keep it until they have run.
      if (m_raster->Empty()) m_renderTarget->Release();
      else m_raster->HoldUntilFlush(m_renderTarget);
    }
    m_renderTarget = surface;
  }
  const cGpuSurfaceDesc& d = surface->m_desc;
  // Viewport and scissor go back to the full size of the target even when the same target is set
  // again, so a caller has to set its own ones after this call.
  m_viewport = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
  m_scissor = {0, 0, static_cast<int32_t>(d.Width), static_cast<int32_t>(d.Height)};
  m_state = -1;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetDepthStencilSurface(cGpuSurface** surface) {
  cLock lock(m_core->mutex);
  GPU_RECORD("GetDepthStencilSurface()");
  if (!surface) return GPUERR_INVALIDCALL;
  *surface = nullptr;
  if (!m_depth) return GPUERR_NOTFOUND;
  m_depth->AddRef();
  *surface = m_depth;
  return GPU_OK;
}

// States.

cGpuResult cGpuDevice::SetViewport(const cGpuViewport* v) {
  cLock lock(m_core->mutex);
  if (!v) return GPUERR_INVALIDCALL;
  GPU_RECORD("SetViewport(%u, %u, %u, %u, %g, %g)", v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ);
  const cGpuSurfaceDesc& d = m_renderTarget->m_desc;
  // The sums are done in 64 bits because they could wrap in 32: X = 0xFFFFFFFF with Width = 2
  // would give 1 and pass.
  if (v->Width == 0 || v->Height == 0 || static_cast<uint64_t>(v->X) + v->Width > d.Width ||
      static_cast<uint64_t>(v->Y) + v->Height > d.Height)
    return GPUERR_INVALIDCALL;
  m_viewport = *v;
  m_state = -1;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetViewport(cGpuViewport* v) {
  cLock lock(m_core->mutex);
  if (!v) return GPUERR_INVALIDCALL;
  *v = m_viewport;
  return GPU_OK;
}

cGpuResult cGpuDevice::SetScissorRect(const cGpuRect* r) {
  cLock lock(m_core->mutex);
  if (!r) return GPUERR_INVALIDCALL;
  GPU_RECORD("SetScissorRect(%d, %d, %d, %d)", r->left, r->top, r->right, r->bottom);
  // An empty rectangle, with left equal to right, is accepted, but an inverted one is not. The
  // target's size is not checked here; Clear cuts the area to it when the scissor is used.
  if (r->left > r->right || r->top > r->bottom) return GPUERR_INVALIDCALL;
  m_scissor = *r;
  m_state = -1;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetScissorRect(cGpuRect* r) {
  cLock lock(m_core->mutex);
  if (!r) return GPUERR_INVALIDCALL;
  *r = m_scissor;
  return GPU_OK;
}

namespace {
// Maps a transform number to the matrix that stores it, so SetTransform and GetTransform accept
// exactly the same numbers. GPUTS_TEXTURE0 + 3 gives texture[3] and GPUTS_WORLD + 1 gives
// world[1]; a number outside the ranges gives null.
cGpuMatrix* TransformSlot(uint32_t state, cGpuMatrix* world, cGpuMatrix* view, cGpuMatrix* projection,
                          cGpuMatrix* texture) {
  if (state == GPUTS_VIEW) return view;
  if (state == GPUTS_PROJECTION) return projection;
  if (state >= GPUTS_TEXTURE0 && state < GPUTS_TEXTURE0 + 8) return &texture[state - GPUTS_TEXTURE0];
  if (state >= GPUTS_WORLD && state < GPUTS_WORLD + 256) return &world[state - GPUTS_WORLD];
  return nullptr;
}
}  // namespace

cGpuResult cGpuDevice::SetTransform(uint32_t state, const cGpuMatrix* matrix) {
  cLock lock(m_core->mutex);
  if (!matrix) return GPUERR_INVALIDCALL;
  if (m_recorder) {
    std::string line = "SetTransform(" + std::to_string(state) + ", {";
    for (int i = 0; i < 16; ++i) {
      char v[32];
      // The 16 values are written row by row: i = 6 is row 1, column 2. The line is built only
      // while recording, and before the slot is checked, so refused numbers are recorded too.
      std::snprintf(v, sizeof v, "%s%g", i ? "," : "", matrix->m[i / 4][i % 4]);
      line += v;
    }
    Record(line + "})");
  }
  cGpuMatrix* slot = TransformSlot(state, m_world, &m_view, &m_projection, m_texture);
  if (!slot) return GPUERR_INVALIDCALL;
  *slot = *matrix;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetTransform(uint32_t state, cGpuMatrix* matrix) {
  cLock lock(m_core->mutex);
  cGpuMatrix* slot = TransformSlot(state, m_world, &m_view, &m_projection, m_texture);
  if (!slot || !matrix) return GPUERR_INVALIDCALL;
  *matrix = *slot;
  return GPU_OK;
}

cGpuResult cGpuDevice::SetMaterial(const cGpuMaterial* material) {
  cLock lock(m_core->mutex);
  if (!material) return GPUERR_INVALIDCALL;
  const cGpuMaterial& m = *material;
  GPU_RECORD("SetMaterial(%g %g %g %g, %g %g %g %g, %g %g %g %g, %g %g %g %g, %g)", m.Diffuse.r, m.Diffuse.g,
             m.Diffuse.b, m.Diffuse.a, m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a, m.Specular.r, m.Specular.g,
             m.Specular.b, m.Specular.a, m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a, m.Power);
  m_material = m;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetMaterial(cGpuMaterial* material) {
  cLock lock(m_core->mutex);
  if (!material) return GPUERR_INVALIDCALL;
  *material = m_material;
  return GPU_OK;
}

cGpuResult cGpuDevice::SetLight(uint32_t index, const cGpuLight* light) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetLight(%u, type %u)", index, light ? light->Type : 0);
  // The range check relies on the light types being numbered in a row from point to directional.
  // Setting a light does not switch it on; LightEnable does that on its own.
  if (index >= 8 || !light || light->Type < GPULIGHT_POINT || light->Type > GPULIGHT_DIRECTIONAL)
    return GPUERR_INVALIDCALL;
  m_lights[index] = *light;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetLight(uint32_t index, cGpuLight* light) {
  cLock lock(m_core->mutex);
  if (index >= 8 || !light) return GPUERR_INVALIDCALL;
  *light = m_lights[index];
  return GPU_OK;
}

cGpuResult cGpuDevice::LightEnable(uint32_t index, bool enable) {
  cLock lock(m_core->mutex);
  GPU_RECORD("LightEnable(%u, %d)", index, enable ? 1 : 0);
  if (index >= 8) return GPUERR_INVALIDCALL;
  m_lightOn[index] = enable;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetLightEnable(uint32_t index, bool* enable) {
  cLock lock(m_core->mutex);
  if (index >= 8 || !enable) return GPUERR_INVALIDCALL;
  *enable = m_lightOn[index];
  return GPU_OK;
}

cGpuResult cGpuDevice::SetRenderState(uint32_t state, uint32_t value) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetRenderState(%u, %u)", state, value);
  if (state >= GPURS_COUNT) return GPUERR_INVALIDCALL;
  // Setting a value that is already there keeps the current pixel state, so a renderer that
  // repeats its states does not force a rebuild.
  if (m_rs[state] != value) {
    m_rs[state] = value;
    m_state = -1;
  }
  return GPU_OK;
}

cGpuResult cGpuDevice::GetRenderState(uint32_t state, uint32_t* value) {
  cLock lock(m_core->mutex);
  if (state >= GPURS_COUNT || !value) return GPUERR_INVALIDCALL;
  *value = m_rs[state];
  return GPU_OK;
}

cGpuResult cGpuDevice::SetTexture(uint32_t stage, cGpuTexture* texture) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetTexture(%u, %s)", stage, Name(texture, "tex").c_str());
  if (stage >= 8) return GPUERR_INVALIDCALL;
  if (texture && (texture->Desc().Pool == GPUPOOL_SYSTEMMEM || texture->Desc().Pool == GPUPOOL_SCRATCH))
    return GPUERR_INVALIDCALL;
  // Binding the same texture again changes neither its count nor the pixel state. Null passes the
  // checks above and clears the stage.
  if (texture == m_textures[stage]) return GPU_OK;
  if (texture) texture->AddRef();
  if (m_textures[stage]) m_textures[stage]->Release();
  m_textures[stage] = texture;
  m_state = -1;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetTexture(uint32_t stage, cGpuTexture** texture) {
  cLock lock(m_core->mutex);
  if (stage >= 8 || !texture) return GPUERR_INVALIDCALL;
  *texture = m_textures[stage];
  // The caller owns the reference it gets. An empty stage is not an error: it gives null with
  // GPU_OK.
  if (*texture) (*texture)->AddRef();
  return GPU_OK;
}

cGpuResult cGpuDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetTextureStageState(%u, %u, %u)", stage, type, value);
  if (stage >= 8 || type >= GPUTSS_COUNT) return GPUERR_INVALIDCALL;
  if (m_tss[stage][type] != value) {
    m_tss[stage][type] = value;
    m_state = -1;
  }
  return GPU_OK;
}

cGpuResult cGpuDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  cLock lock(m_core->mutex);
  if (stage >= 8 || type >= GPUTSS_COUNT || !value) return GPUERR_INVALIDCALL;
  *value = m_tss[stage][type];
  return GPU_OK;
}

cGpuResult cGpuDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetSamplerState(%u, %u, %u)", sampler, type, value);
  // Type 0 cannot be set, though GetSamplerState reads it and gives the zero left by SetDefaults.
  if (sampler >= 16 || type >= GPUSAMP_COUNT || type == 0) return GPUERR_INVALIDCALL;
  if (m_ss[sampler][type] != value) {
    m_ss[sampler][type] = value;
    m_state = -1;
  }
  return GPU_OK;
}

cGpuResult cGpuDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
  cLock lock(m_core->mutex);
  if (sampler >= 16 || type >= GPUSAMP_COUNT || !value) return GPUERR_INVALIDCALL;
  *value = m_ss[sampler][type];
  return GPU_OK;
}

cGpuResult cGpuDevice::SetStreamSource(uint32_t stream, cGpuVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetStreamSource(%u, %s, %u, %u)", stream, Name(buffer, "vb").c_str(), offset, stride);
  if (stream != 0) return GPUERR_INVALIDCALL;
  // The new buffer is referenced before the old one is released. They may be the same buffer, and
  // if the binding held its last reference, releasing first would free it. Null unbinds the
  // stream.
  if (buffer) buffer->AddRef();
  if (m_stream) m_stream->Release();
  m_stream = buffer;
  m_streamOffset = offset;
  m_streamStride = stride;
  return GPU_OK;
}

cGpuResult cGpuDevice::SetIndices(cGpuIndexBuffer* buffer) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetIndices(%s)", Name(buffer, "ib").c_str());
  if (buffer) buffer->AddRef();
  if (m_indices) m_indices->Release();
  m_indices = buffer;
  return GPU_OK;
}

// A vertex format and a declaration exclude each other: setting a format drops the declaration,
// and setting a declaration clears the format. Whichever came last describes the vertices.
cGpuResult cGpuDevice::SetFVF(uint32_t fvf) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetFVF(0x%x)", fvf);
  m_fvf = fvf;
  if (m_decl) m_decl->Release();
  m_decl = nullptr;
  return GPU_OK;
}

cGpuResult cGpuDevice::GetFVF(uint32_t* fvf) {
  cLock lock(m_core->mutex);
  if (!fvf) return GPUERR_INVALIDCALL;
  *fvf = m_decl ? 0 : m_fvf;
  return GPU_OK;
}

// Null removes the declaration without bringing back the format that was in use before it, as that
// was cleared when the declaration was set.
cGpuResult cGpuDevice::SetVertexDeclaration(cGpuVertexDeclaration* decl) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetVertexDeclaration(%s)", Name(decl, "decl").c_str());
  if (decl) decl->AddRef();
  if (m_decl) m_decl->Release();
  m_decl = decl;
  if (decl) m_fvf = 0;
  return GPU_OK;
}

// Accepts only null, so callers that switch shaders off before fixed-function drawing get no
// error.
cGpuResult cGpuDevice::SetVertexShader(cGpuShader* shader) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetVertexShader(%s)", shader ? "shader" : "null");
  return shader ? GPUERR_INVALIDCALL : GPU_OK;
}

cGpuResult cGpuDevice::SetPixelShader(cGpuShader* shader) {
  cLock lock(m_core->mutex);
  GPU_RECORD("SetPixelShader(%s)", shader ? "shader" : "null");
  return shader ? GPUERR_INVALIDCALL : GPU_OK;
}

// Test hooks.

void cGpuDevice::SetRecorder(cGpuRecorder* recorder) {
  // The recorder is not owned: it has to live until it is replaced or set to null. Null stops the
  // recording.
  cLock lock(m_core->mutex);
  m_recorder = recorder;
}

void cGpuDevice::SimulateDeviceLoss(bool occluded) {
  cLock lock(m_core->mutex);
  m_lossHook = occluded;
  // Updated at once so that switching the loss on and off again, with no other call between, still
  // leaves the device needing a Reset.
  UpdateLoss();
}

void cGpuDevice::FailTextureCreates(int count) {
  cLock lock(m_core->mutex);
  m_failTextures = count;
}

void cGpuDevice::FailResets(int count) {
  cLock lock(m_core->mutex);
  // Used up only by resets that get as far as the simulated failure; one refused because the
  // device is still lost leaves the count alone.
  m_failResets = count;
}

void cGpuDevice::SetQueryBusy(int count) {
  cLock lock(m_core->mutex);
  m_core->queryBusy = count;
}

void cGpuDevice::SetTexturePitchPadding(uint32_t bytes) {
  cLock lock(m_core->mutex);
  m_core->pitchPadding = bytes;
}

void cGpuDevice::SetDiscardPoison(bool on) {
  cLock lock(m_core->mutex);
  m_core->poisonDiscard = on;
}

void cGpuDevice::SetDeferred(bool on) {
  cLock lock(m_core->mutex);
  // Work queued in the old mode is finished first, so none is left waiting when deferral is
  // switched off.
  Flush();
  m_config.deferred = on;
}

void cGpuDevice::SetTileSize(int width, int height) {
  cLock lock(m_core->mutex);
  m_raster->SetTileSize(width, height);
}

void cGpuDevice::SetSmallPrimitives(bool on) {
  cLock lock(m_core->mutex);
  m_raster->SetSmallPrimitives(on);
}

void cGpuDevice::SetHiding(bool on) {
  cLock lock(m_core->mutex);
  m_raster->SetHiding(on);
}

void cGpuDevice::SetVectorFiltering(bool on) {
  cLock lock(m_core->mutex);
  m_vectorFiltering = on;
  m_state = -1;  // the next draw takes it into its pixel state
}

void cGpuDevice::SetTileReuse(bool on) {
  cLock lock(m_core->mutex);
  m_raster->SetReuse(on);
  m_tileReuse = on;
  m_state = -1;
}

// The first four pointers are written without a check and must be valid; partial and hidden may be
// null.
void cGpuDevice::TileReuseStats(uint64_t* drawn, uint64_t* resumed, uint64_t* skipped, uint64_t* bytes,
                                uint64_t* partial, uint64_t* hidden) const {
  const cGpuRasteriser::cReuseStats r = m_raster->ReuseStats();
  *drawn = r.drawn;
  *resumed = r.resumed;
  *skipped = r.skipped;
  *bytes = r.bytes;
  if (partial) *partial = r.partial;
  if (hidden) *hidden = r.hidden;
}

void cGpuDevice::SetWorkerThreads(int workers) {
  cLock lock(m_core->mutex);
  m_raster->SetWorkers(workers);
}

void cGpuDevice::SetCapture(cGpuFrameCapture* capture) {
  cLock lock(m_core->mutex);
  m_raster->SetCapture(capture);
}

// Both pointers must be valid. The values are zero when the last Present was refused or had no
// target to show on.
void cGpuDevice::LastPresentTimes(double* seconds, double* cpuSeconds) const {
  *seconds = m_presentSeconds;
  *cpuSeconds = m_presentCpuSeconds;
}

void cGpuDevice::SetScreenDrawing(bool on) {
  cLock lock(m_core->mutex);
  // Off, it makes Clear skip the back buffer while render-target textures are still cleared, so
  // work for later frames is not lost.
  m_screenDrawing = on;
}

// The rasteriser's count includes one thread that is not a worker: a count of 4 means 3 workers.
int cGpuDevice::WorkerThreadCount() const { return m_raster->ThreadCount() - 1; }

// Copies a surface into a tightly packed array of width * height values, with null standing for
// the back buffer. Size outputs are written even if the copy then fails. On false there were no
// texels to read or no array was given.
bool cGpuDevice::ReadPixels(cGpuSurface* surface, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  cLock lock(m_core->mutex);
  if (!pixels) return false;
  if (!surface) surface = m_backBuffer;
  Flush();
  const cGpuSurfaceDesc& d = surface->m_desc;
  if (width) *width = d.Width;
  if (height) *height = d.Height;
  if (surface->m_pixels) {
    pixels->resize(static_cast<size_t>(d.Width) * d.Height);
    // Formats without alpha are made opaque, so 0x00123456 reads as 0xFF123456. D24S8 is left as
    // it is, since its top byte holds data and not alpha.
    bool noAlpha = d.Format != GPUFMT_A8R8G8B8 && d.Format != GPUFMT_D24S8;
    for (uint32_t y = 0; y < d.Height; ++y)
      for (uint32_t x = 0; x < d.Width; ++x) {
        // Rows are read at the surface's pitch and written at its width: for a width of 1366,
        // pixel 2 of row 1 is read at 1376 + 2 = 1378 and written at 1368.
        uint32_t v = surface->m_pixels[static_cast<size_t>(y) * surface->m_pitch + x];
        (*pixels)[static_cast<size_t>(y) * d.Width + x] = noAlpha ? (v | 0xFF000000u) : v;
      }
    return true;
  }
  // A surface without pixels of its own is read through its texture's view, and alphaOr is put
  // into each texel.
  cGpuTexture* t = surface->Container();
  if (!t) return false;
  cGpuTexelView v = t->View();
  if (!v.texels) return false;
  pixels->resize(static_cast<size_t>(d.Width) * d.Height);
  for (uint32_t y = 0; y < d.Height; ++y)
    for (uint32_t x = 0; x < d.Width; ++x)
      (*pixels)[static_cast<size_t>(y) * d.Width + x] = v.texels[static_cast<size_t>(y) * v.pitch + x] | v.alphaOr;
  return true;
}

// Adapter.

cGpuAdapter* cGpuAdapter::Create(uint32_t sdkVersion, const cGpuConfig& config) {
  (void)sdkVersion;
  cGpuAdapter* a = new cGpuAdapter();
  a->m_config = config;
  return a;
}

void cGpuAdapter::FailDeviceCreates(int count) { m_failCreates = count; }

cGpuResult cGpuAdapter::CreateDevice(uint32_t adapter, uint32_t deviceType, cPresentTarget* target, uint32_t flags,
                                     cGpuPresentParams* params, cGpuDevice** device) {
  if (!device || !params) return GPUERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0) return GPUERR_INVALIDCALL;
  if (deviceType != GPUDEVTYPE_HAL) return GPUERR_NOTAVAILABLE;
  bool hw = (flags & GPUCREATE_HARDWARE_VERTEXPROCESSING) != 0, sw = (flags & GPUCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  // Exactly one of the two vertex processing flags has to be given; both or neither is refused.
  if (hw == sw) return GPUERR_INVALIDCALL;
  if (m_failCreates > 0) {
    --m_failCreates;
    return GPUERR_NOTAVAILABLE;
  }
  cGpuDevice* d = new cGpuDevice(m_config, target);
  cGpuResult r = d->Init(*params);
  // Init may refuse the parameters after the device object exists, so it is released here and the
  // caller's pointer stays null.
  if (GpuFailed(r)) {
    d->Release();
    return r;
  }
  *device = d;
  return GPU_OK;
}
