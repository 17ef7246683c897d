// The draw path of cGpuDevice: pixel-state capture, and the draw's buffers and states handed to
// the rasteriser's queue (cGpuDrawJob makes its primitives there).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_draw_job.h"
#include "platform/gpu/rasteriser.h"
#include "platform/gpu/vertex_format.h"

namespace {

using cLock = std::lock_guard<std::recursive_mutex>;

// Row i of the result is row i of a taken through b, so with row vectors the product applies a
// first and b second. The draw relies on that order for world, view, projection.
cGpuMatrix Multiply(const cGpuMatrix& a, const cGpuMatrix& b) {
  cGpuMatrix r;
  for (int i = 0; i < 4; ++i) GpuTransformRow(a.m[i], b, r.m[i]);
  return r;
}

// Whether an operation can sample the stage's texture. The select mask drops the modifier bits of
// an argument, so only its source is compared. The two select operations look at one argument; the
// default answers yes if either argument names the texture.
bool ReadsTexture(uint32_t op, uint32_t arg1, uint32_t arg2) {
  bool a1 = (arg1 & GPUTA_SELECTMASK) == GPUTA_TEXTURE, a2 = (arg2 & GPUTA_SELECTMASK) == GPUTA_TEXTURE;
  switch (op) {
    case GPUTOP_DISABLE: return false;
    case GPUTOP_SELECTARG1: return a1;
    case GPUTOP_SELECTARG2: return a2;
    default: return a1 || a2;
  }
}

// Splits a packed colour with alpha in the top byte into floats from 0 to 1: 0xFF804020 gives r
// 128/255, g 64/255, b 32/255 and a 1.
cGpuColorValue Unpack(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

}  // namespace

// Returns the index of the current pixel state in the rasteriser's queue, adding it if needed. The
// index counts only for the generation it was added in, so whatever changes a captured state must
// also make m_state negative or move the generation on. A render target must be set.
int cGpuDevice::PixelState() {
  if (m_state >= 0 && m_stateGeneration == m_raster->Generation()) return m_state;
  // A texture that queued draws render into is sampled once they have run.
  for (int st = 0; st < kGpuMaxStages; ++st) {
    const uint32_t* t = m_tss[st];
    if (t[GPUTSS_COLOROP] == GPUTOP_DISABLE) break;
    const cGpuTexture* tex = m_textures[st];
    if (tex && tex->m_writeSerial == m_raster->Generation() &&
        (ReadsTexture(t[GPUTSS_COLOROP], t[GPUTSS_COLORARG1], t[GPUTSS_COLORARG2]) ||
         ReadsTexture(t[GPUTSS_ALPHAOP], t[GPUTSS_ALPHAARG1], t[GPUTSS_ALPHAARG2]))) {
      // A write serial equal to the current generation means a draw still in the queue renders
      // into this texture. One flush runs all of them, so the search stops here. It comes before
      // the capture because AddState must put the state into the generation that follows the
      // flush.
      Flush();
      break;
    }
  }
  cGpuPixelState s;
  const cGpuSurface* rt = m_renderTarget;
  s.color = rt->m_pixels;
  s.colorPitch = rt->m_pitch;
  s.width = static_cast<int>(rt->m_desc.Width);
  s.height = static_cast<int>(rt->m_desc.Height);
  s.colorHasAlpha = rt->m_desc.Format == GPUFMT_A8R8G8B8;
  if (m_depth) {
    s.depth = m_depth->m_pixels;
    s.depthPitch = m_depth->m_pitch;
    s.depthWidth = static_cast<int>(m_depth->m_desc.Width);
    s.depthHeight = static_cast<int>(m_depth->m_desc.Height);
  }
  // Left and top are the first pixel inside, right and bottom the first one outside. A viewport at
  // X 100 of width 200 on a target 256 wide ends at min(300, 256) = 256. The scissor can only
  // shrink this rectangle.
  s.clip = {static_cast<int32_t>(m_viewport.X), static_cast<int32_t>(m_viewport.Y),
            std::min(static_cast<int32_t>(m_viewport.X + m_viewport.Width), s.width),
            std::min(static_cast<int32_t>(m_viewport.Y + m_viewport.Height), s.height)};
  if (m_rs[GPURS_SCISSORTESTENABLE]) {
    s.clip.left = std::max(s.clip.left, m_scissor.left);
    s.clip.top = std::max(s.clip.top, m_scissor.top);
    s.clip.right = std::min(s.clip.right, m_scissor.right);
    s.clip.bottom = std::min(s.clip.bottom, m_scissor.bottom);
  }
  // Testing needs a depth surface as well as the render state.
  s.zTest = m_rs[GPURS_ZENABLE] != GPUZB_FALSE && m_depth;
  s.zWrite = m_rs[GPURS_ZWRITEENABLE] != 0;
  s.zFunc = m_rs[GPURS_ZFUNC];
  s.alphaTest = m_rs[GPURS_ALPHATESTENABLE] != 0;
  s.alphaRef = m_rs[GPURS_ALPHAREF];
  s.alphaFunc = m_rs[GPURS_ALPHAFUNC];
  s.blend = m_rs[GPURS_ALPHABLENDENABLE] != 0;
  s.blendOp = m_rs[GPURS_BLENDOP];
  s.srcBlend = m_rs[GPURS_SRCBLEND];
  s.dstBlend = m_rs[GPURS_DESTBLEND];
  s.separateAlpha = m_rs[GPURS_SEPARATEALPHABLENDENABLE] != 0;
  s.blendOpAlpha = m_rs[GPURS_BLENDOPALPHA];
  s.srcBlendAlpha = m_rs[GPURS_SRCBLENDALPHA];
  s.dstBlendAlpha = m_rs[GPURS_DESTBLENDALPHA];
  s.blendFactor = m_rs[GPURS_BLENDFACTOR];
  const uint32_t cw = m_rs[GPURS_COLORWRITEENABLE];
  // Bits 1, 2, 4 and 8 enable red, green, blue and alpha, each widened to its byte of the packed
  // pixel. A value of 7 gives 0x00FFFFFF, which leaves the target's alpha alone.
  s.writeMask = ((cw & 1) ? 0x00FF0000u : 0) | ((cw & 2) ? 0x0000FF00u : 0) | ((cw & 4) ? 0x000000FFu : 0) |
                ((cw & 8) ? 0xFF000000u : 0);
  s.lastPixel = m_rs[GPURS_LASTPIXEL] != 0;
  s.textureFactor = m_rs[GPURS_TEXTUREFACTOR];
  // Only the back buffer is kept from frame to frame: nothing but the rasteriser writes it.
  s.reuse = m_tileReuse && rt == m_backBuffer;

  int st = 0;
  for (; st < kGpuMaxStages; ++st) {
    const uint32_t* t = m_tss[st];
    if (t[GPUTSS_COLOROP] == GPUTOP_DISABLE) break;  // the chain ends at the first disabled stage
    // Slots number only the stages that really sample, so they can lag behind the stages: if stage
    // 0 uses no texture and stage 1 does, stage 1 gets slot 0. A slot of -1 marks a stage without
    // a texture.
    cGpuStage& g = s.stages[st];
    g = {t[GPUTSS_COLOROP], t[GPUTSS_COLORARG1], t[GPUTSS_COLORARG2],
         t[GPUTSS_ALPHAOP], t[GPUTSS_ALPHAARG1], t[GPUTSS_ALPHAARG2], -1};
    bool reads = ReadsTexture(g.colorOp, g.colorArg1, g.colorArg2) || ReadsTexture(g.alphaOp, g.alphaArg1, g.alphaArg2);
    cGpuTexture* tex = m_textures[st];
    if (!reads || !tex) continue;  // no texture bound: the stage reads opaque white
    cGpuTexelView view = tex->View();
    if (!view.texels) continue;
    int slot = s.slotCount++;
    g.slot = slot;
    cGpuSampler& sm = s.samplers[slot];
    sm.view = view;
    sm.addressU = m_ss[st][GPUSAMP_ADDRESSU];
    sm.addressV = m_ss[st][GPUSAMP_ADDRESSV];
    // No level-of-detail selection on one-level textures: the magnification filter decides.
    uint32_t filter = m_ss[st][GPUSAMP_MAGFILTER];
    // Any filter but these two counts as linear.
    sm.linear = filter != GPUTEXF_POINT && filter != GPUTEXF_NONE;
    sm.border = m_ss[st][GPUSAMP_BORDERCOLOR];
    sm.vector = m_vectorFiltering;
    sm.version = tex->ContentVersion();
    // Lets the draw get from a slot back to its stage, for the coordinate set and texture matrix.
    // It is kept in the device, like m_slotCount, because a later draw may get the cached state
    // without running this loop.
    m_slotStage[slot] = st;
    // The texels are read when the queue runs, after this call has returned, so the texture has to
    // outlive a release by its owner until then.
    tex->AddRef();
    m_raster->HoldUntilFlush(tex);
    tex->m_pendingSerial = m_raster->Generation();
  }
  s.stageCount = st;
  m_slotCount = s.slotCount;
  m_state = m_raster->AddState(s);
  m_stateGeneration = m_raster->Generation();
  return m_state;
}

// Checks the call, then queues a copy of everything the draw needs. The index range the caller
// passes is ignored; the real one is measured from the indices.
cGpuResult cGpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                            uint32_t numVertices, uint32_t startIndex, uint32_t primCount) {
  cLock lock(m_core->mutex);
  if (m_recorder)
    RecordF("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex, numVertices, startIndex,
            primCount);
  (void)minIndex;
  (void)numVertices;
  if (type != GPUPT_TRIANGLELIST && type != GPUPT_LINELIST) return GPUERR_INVALIDCALL;
  if (!m_stream || !m_indices || m_streamStride == 0) return GPUERR_INVALIDCALL;
  cGpuVertexLayout layout;
  bool ok = m_decl ? GpuLayoutFromElements(m_decl->Elements(), &layout) : GpuLayoutFromFvf(m_fvf, &layout);
  // A layout larger than the stride would make the last vertex read past the data copied for it.
  if (!ok || layout.size > m_streamStride) return GPUERR_INVALIDCALL;
  // A lost device accepts the draw and does nothing. An empty draw must leave here too, since the
  // scan below would find no lowest or highest index.
  if (m_loss != kLossNone || primCount == 0) return GPU_OK;

  const uint32_t per = type == GPUPT_TRIANGLELIST ? 3 : 2;
  // In 64 bits, because the product can pass 32: 0x60000000 triangles have 0x120000000 indices,
  // which would be cut to 0x20000000 and could pass the check.
  const uint64_t indexCount = static_cast<uint64_t>(primCount) * per;
  if (startIndex + indexCount > m_indices->IndexCount()) return GPUERR_INVALIDCALL;
  const uint32_t bufferSize = m_stream->Size();
  if (m_streamOffset >= bufferSize) return GPUERR_INVALIDCALL;
  // Only whole vertices count: 110 bytes from offset 4 with stride 32 hold 3. The check above
  // keeps the unsigned subtraction from wrapping.
  const int64_t vertexCount = (bufferSize - m_streamOffset) / m_streamStride;
  const uint16_t* indices = m_indices->Indices() + startIndex;
  // One pass: the index range, overall and of each range of primitives the queue may take apart
  // (how far apart each range's vertices lie).
  uint32_t low = UINT32_MAX, high = 0;
  uint64_t spread = 0;
  for (uint64_t first = 0; first < indexCount; first += static_cast<uint64_t>(kGpuRangePrims) * per) {
    const uint64_t end = std::min<uint64_t>(indexCount, first + static_cast<uint64_t>(kGpuRangePrims) * per);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint64_t i = first; i < end; ++i) {
      lo = std::min<uint32_t>(lo, indices[i]);
      hi = std::max<uint32_t>(hi, indices[i]);
    }
    spread += hi - lo + 1;
    low = std::min(low, lo);
    high = std::max(high, hi);
  }
  // Signed 64-bit sums let a negative base through when the indices make up for it: base -10 with
  // lowest index 10 starts at vertex 0.
  const int64_t vmin = static_cast<int64_t>(baseVertex) + low, vmax = static_cast<int64_t>(baseVertex) + high;
  if (vmin < 0 || vmax >= vertexCount) return GPUERR_INVALIDCALL;
  if (!m_screenDrawing && m_renderTarget == m_backBuffer) return GPU_OK;

  // Before PixelState, since a flush afterwards would leave the state index belonging to a
  // finished generation.
  if (m_raster->Full()) Flush();
  const int state = PixelState();
  for (int slot = 0; slot < m_slotCount; ++slot)
    if (cGpuTexture* t = m_textures[m_slotStage[slot]]) t->m_readSerial = m_raster->Generation();
  const int attrCount = kGpuAttrTex + 2 * m_slotCount;
  const bool pre = layout.pretransformed;
  const bool lighting = m_rs[GPURS_LIGHTING] != 0 && !pre;
  if (lighting && !m_lightingNoted) {
    m_lightingNoted = true;
    Log(0, "drawing with fixed-function lighting on");
  }

  // Jobs are free again once the queue has run.
  if (m_jobsGeneration != m_raster->Generation()) {
    // Placed after PixelState, which may itself flush and so free the jobs.
    m_jobsUsed = 0;
    m_jobsGeneration = m_raster->Generation();
  }
  // The queue keeps a pointer to the job. Each job is allocated on its own, so growing the list
  // doesn't move those already queued.
  if (m_jobsUsed == m_jobs.size()) m_jobs.push_back(std::make_unique<cGpuDrawJob>());
  cGpuDrawJob& job = *m_jobs[m_jobsUsed++];
  job.type = type;
  job.attrCount = attrCount;
  job.pretransformed = pre;
  job.layout = layout;
  job.stride = m_streamStride;
  // Guard band: x/w and y/w stay within +-g, which keeps screen coordinates far inside the
  // rasteriser's fixed-point range while hardly ever clipping.
  job.guard = 16000.0f / static_cast<float>(std::max({m_viewport.Width, m_viewport.Height, 1u}));
  job.viewport = m_viewport;
  job.wvp = Multiply(Multiply(m_world[0], m_view), m_projection);
  job.world = m_world[0];
  job.slotCount = m_slotCount;
  for (int slot = 0; slot < m_slotCount; ++slot) {
    const int st = m_slotStage[slot];
    cGpuDrawJob::cSlot& sl = job.slots[slot];
    sl.set = m_tss[st][GPUTSS_TEXCOORDINDEX] & 0xFFFF;
    sl.transform = m_tss[st][GPUTSS_TEXTURETRANSFORMFLAGS] != GPUTTFF_DISABLE && !pre;
    sl.matrix = m_texture[st];
  }
  job.lighting = lighting;
  // A reused job keeps old values in these fields when lighting is off; Emit reads them only when
  // it is on.
  if (lighting) {
    job.colorVertex = m_rs[GPURS_COLORVERTEX] != 0;
    job.diffuseSource = m_rs[GPURS_DIFFUSEMATERIALSOURCE];
    job.ambientSource = m_rs[GPURS_AMBIENTMATERIALSOURCE];
    job.emissiveSource = m_rs[GPURS_EMISSIVEMATERIALSOURCE];
    job.ambient = Unpack(m_rs[GPURS_AMBIENT]);
    job.material = m_material;
    std::copy(std::begin(m_lights), std::end(m_lights), job.lights);
    std::copy(std::begin(m_lightOn), std::end(m_lightOn), job.lightOn);
  }
  const size_t count = static_cast<size_t>(vmax - vmin + 1);
  const uint8_t* data = m_stream->Data() + m_streamOffset + static_cast<size_t>(vmin) * m_streamStride;
  // Copied, so the buffers may change before the queue runs.
  job.vertices.assign(data, data + count * m_streamStride);
  job.indices.assign(indices, indices + indexCount);
  // The base vertex is already spent in vmin; what remains is to map the lowest index to the first
  // copied vertex. With base vertex 100 and indices 5 to 9, vertices 105 to 109 are copied and
  // index 7 finds copy 7 - 5 = 2.
  job.base = -static_cast<int32_t>(low);
  // In ranges when each range's vertices lie together (so each range processes few beyond its
  // own), else whole.
  const uint32_t cull = m_rs[GPURS_CULLMODE];
  // Emit processes every vertex between a range's lowest and highest index, so spread is the work
  // when split. For 1000 vertices, two ranges that each span them all cost 2000 and are still
  // split; three cost 3000 and go whole.
  if (spread <= 2 * count) {
    for (uint32_t first = 0; first < primCount; first += kGpuRangePrims)
      m_raster->AddGeometry(state, attrCount, cull, &job, first, std::min(kGpuRangePrims, primCount - first));
  } else {
    m_raster->AddGeometry(state, attrCount, cull, &job, 0, primCount);
  }
  if (cGpuTexture* t = m_renderTarget->Container()) {
    // The write serial is what makes PixelState flush before a later draw samples this texture.
    t->m_pendingSerial = t->m_writeSerial = m_raster->Generation();
    t->Touch();
  }
  if (!m_config.deferred) Flush();
  return GPU_OK;
}
