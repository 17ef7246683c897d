// The draw path of cGpuDevice: pixel-state capture, vertex fetch, transform and lighting,
// clipping and hand-over to the rasteriser.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/rasteriser.h"
#include "platform/gpu/vertex_format.h"

namespace {

using cLock = std::lock_guard<std::recursive_mutex>;

struct cClipVertex {
  float x, y, z, w;
  float attr[kGpuMaxAttrs];
};

struct cVertex {
  cClipVertex clip;
  cGpuScreenVertex screen;
  uint32_t outcode;
};

enum : uint32_t {
  kNear = 1,    // z >= 0
  kFar = 2,     // z <= w
  kW = 4,       // w > 0
  kRight = 8,   // x <= g w
  kLeft = 16,   // x >= -g w
  kTop = 32,    // y <= g w
  kBottom = 64  // y >= -g w
};

constexpr float kMinW = 1e-6f;

inline void MulRow(const float v[4], const cGpuMatrix& m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

cGpuMatrix Multiply(const cGpuMatrix& a, const cGpuMatrix& b) {
  cGpuMatrix r;
  for (int i = 0; i < 4; ++i) MulRow(a.m[i], b, r.m[i]);
  return r;
}

float PlaneDistance(uint32_t plane, const cClipVertex& v, float g) {
  switch (plane) {
    case kNear: return v.z;
    case kFar: return v.w - v.z;
    case kW: return v.w - kMinW;
    case kRight: return g * v.w - v.x;
    case kLeft: return g * v.w + v.x;
    case kTop: return g * v.w - v.y;
    default: return g * v.w + v.y;
  }
}

uint32_t Outcode(const cClipVertex& v, float g, bool pretransformed) {
  uint32_t code = 0;
  uint32_t first = pretransformed ? kRight : kNear;
  for (uint32_t p = first; p <= kBottom; p <<= 1)
    if (!(PlaneDistance(p, v, g) >= 0.0f)) code |= p;  // NaN counts as outside
  return code;
}

void Lerp(const cClipVertex& a, const cClipVertex& b, float t, int attrCount, cClipVertex* out) {
  out->x = a.x + (b.x - a.x) * t;
  out->y = a.y + (b.y - a.y) * t;
  out->z = a.z + (b.z - a.z) * t;
  out->w = a.w + (b.w - a.w) * t;
  for (int i = kGpuAttrRhw; i < attrCount; ++i) out->attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
}

// Sutherland-Hodgman against every plane in `planes`; the polygon ends in `poly`.
int ClipPolygon(cClipVertex* poly, int n, cClipVertex* tmp, uint32_t planes, float g, int attrCount) {
  cClipVertex* in = poly;
  cClipVertex* out = tmp;
  for (uint32_t p = kNear; p <= kBottom && n > 0; p <<= 1) {
    if (!(planes & p)) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const cClipVertex& a = in[i];
      const cClipVertex& b = in[(i + 1) % n];
      float da = PlaneDistance(p, a, g), db = PlaneDistance(p, b, g);
      if (da >= 0) out[m++] = a;
      if ((da >= 0) != (db >= 0)) Lerp(a, b, da / (da - db), attrCount, &out[m++]);
    }
    std::swap(in, out);
    n = m;
  }
  if (in != poly) std::copy(in, in + n, poly);
  return n;
}

void Project(const cClipVertex& c, const cGpuViewport& vp, bool pretransformed, int attrCount, cGpuScreenVertex* s) {
  if (pretransformed) {
    s->x = c.x;
    s->y = c.y;
    s->attr[kGpuAttrZ] = c.z;
  } else {
    const float rhw = 1.0f / c.w;
    s->x = static_cast<float>(vp.X) + (1.0f + c.x * rhw) * static_cast<float>(vp.Width) * 0.5f;
    s->y = static_cast<float>(vp.Y) + (1.0f - c.y * rhw) * static_cast<float>(vp.Height) * 0.5f;
    s->attr[kGpuAttrZ] = vp.MinZ + c.z * rhw * (vp.MaxZ - vp.MinZ);
    s->attr[kGpuAttrRhw] = rhw;
  }
  if (pretransformed) s->attr[kGpuAttrRhw] = c.attr[kGpuAttrRhw];
  for (int i = kGpuAttrColor; i < attrCount; ++i) s->attr[i] = c.attr[i];
}

int ComponentCount(uint8_t type) {
  switch (type) {
    case GPUDECLTYPE_FLOAT1: return 1;
    case GPUDECLTYPE_FLOAT2: case GPUDECLTYPE_SHORT2: case GPUDECLTYPE_SHORT2N: case GPUDECLTYPE_USHORT2N:
    case GPUDECLTYPE_FLOAT16_2: return 2;
    case GPUDECLTYPE_FLOAT3: return 3;
    default: return 4;
  }
}

bool ReadsTexture(uint32_t op, uint32_t arg1, uint32_t arg2) {
  bool a1 = (arg1 & GPUTA_SELECTMASK) == GPUTA_TEXTURE, a2 = (arg2 & GPUTA_SELECTMASK) == GPUTA_TEXTURE;
  switch (op) {
    case GPUTOP_DISABLE: return false;
    case GPUTOP_SELECTARG1: return a1;
    case GPUTOP_SELECTARG2: return a2;
    default: return a1 || a2;
  }
}

cGpuColorValue Unpack(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

}  // namespace

int cGpuDevice::PixelState() {
  if (m_state >= 0 && m_stateGeneration == m_raster->Generation()) return m_state;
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
  s.clip = {static_cast<int32_t>(m_viewport.X), static_cast<int32_t>(m_viewport.Y),
            std::min(static_cast<int32_t>(m_viewport.X + m_viewport.Width), s.width),
            std::min(static_cast<int32_t>(m_viewport.Y + m_viewport.Height), s.height)};
  if (m_rs[GPURS_SCISSORTESTENABLE]) {
    s.clip.left = std::max(s.clip.left, m_scissor.left);
    s.clip.top = std::max(s.clip.top, m_scissor.top);
    s.clip.right = std::min(s.clip.right, m_scissor.right);
    s.clip.bottom = std::min(s.clip.bottom, m_scissor.bottom);
  }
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
  s.writeMask = ((cw & 1) ? 0x00FF0000u : 0) | ((cw & 2) ? 0x0000FF00u : 0) | ((cw & 4) ? 0x000000FFu : 0) |
                ((cw & 8) ? 0xFF000000u : 0);
  s.lastPixel = m_rs[GPURS_LASTPIXEL] != 0;
  s.textureFactor = m_rs[GPURS_TEXTUREFACTOR];

  int st = 0;
  for (; st < kGpuMaxStages; ++st) {
    const uint32_t* t = m_tss[st];
    if (t[GPUTSS_COLOROP] == GPUTOP_DISABLE) break;  // the chain ends at the first disabled stage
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
    sm.linear = filter != GPUTEXF_POINT && filter != GPUTEXF_NONE;
    sm.border = m_ss[st][GPUSAMP_BORDERCOLOR];
    m_slotStage[slot] = st;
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
  if (!ok || layout.size > m_streamStride) return GPUERR_INVALIDCALL;
  if (m_loss != kLossNone || primCount == 0) return GPU_OK;

  const uint32_t per = type == GPUPT_TRIANGLELIST ? 3 : 2;
  const uint64_t indexCount = static_cast<uint64_t>(primCount) * per;
  if (startIndex + indexCount > m_indices->IndexCount()) return GPUERR_INVALIDCALL;
  const uint32_t bufferSize = m_stream->Size();
  if (m_streamOffset >= bufferSize) return GPUERR_INVALIDCALL;
  const int64_t vertexCount = (bufferSize - m_streamOffset) / m_streamStride;
  const uint16_t* indices = m_indices->Indices() + startIndex;
  int64_t vmin = INT64_MAX, vmax = -1;
  for (uint64_t i = 0; i < indexCount; ++i) {
    int64_t v = static_cast<int64_t>(baseVertex) + indices[i];
    if (v < 0 || v >= vertexCount) return GPUERR_INVALIDCALL;
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  }

  if (m_raster->Full()) Flush();
  const int state = PixelState();
  const int attrCount = kGpuAttrTex + 2 * m_slotCount;
  const bool pre = layout.pretransformed;
  const bool lighting = m_rs[GPURS_LIGHTING] != 0 && !pre;
  if (lighting && !m_lightingNoted) {
    m_lightingNoted = true;
    Log(0, "drawing with fixed-function lighting on");
  }

  // Guard band: x/w and y/w stay within +-g, which keeps screen coordinates far inside the
  // rasteriser's fixed-point range while hardly ever clipping.
  const float g = 16000.0f / static_cast<float>(std::max({m_viewport.Width, m_viewport.Height, 1u}));
  const cGpuMatrix wvp = Multiply(Multiply(m_world[0], m_view), m_projection);
  const cGpuMatrix& world = m_world[0];
  const cGpuColorValue ambient = Unpack(m_rs[GPURS_AMBIENT]);

  const size_t count = static_cast<size_t>(vmax - vmin + 1);
  m_scratch.resize(count * sizeof(cVertex));
  cVertex* verts = reinterpret_cast<cVertex*>(m_scratch.data());
  const uint8_t* data = m_stream->Data() + m_streamOffset;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = data + (static_cast<size_t>(vmin) + k) * m_streamStride;
    cVertex& out = verts[k];
    cClipVertex& c = out.clip;
    float pos[4];
    GpuReadElement(p + layout.positionOffset, layout.positionType, pos);
    if (pre) {
      c.x = pos[0];
      c.y = pos[1];
      c.z = pos[2];
      c.w = 1.0f;
      c.attr[kGpuAttrRhw] = pos[3];
    } else {
      float clip[4];
      MulRow(pos, wvp, clip);
      c.x = clip[0];
      c.y = clip[1];
      c.z = clip[2];
      c.w = clip[3];
      c.attr[kGpuAttrRhw] = 0.0f;
    }
    float colour[4] = {1, 1, 1, 1};
    const bool hasColour = layout.diffuseOffset >= 0;
    if (hasColour) GpuReadElement(p + layout.diffuseOffset, layout.diffuseType, colour);
    if (lighting) {
      // The fixed-function equation without specular: emissive + ambient + per-light diffuse.
      auto source = [&](uint32_t which, const cGpuColorValue& material) {
        if (which == GPUMCS_COLOR1 && hasColour && m_rs[GPURS_COLORVERTEX])
          return cGpuColorValue{colour[0], colour[1], colour[2], colour[3]};
        return material;
      };
      const cGpuColorValue dm = source(m_rs[GPURS_DIFFUSEMATERIALSOURCE], m_material.Diffuse);
      const cGpuColorValue am = source(m_rs[GPURS_AMBIENTMATERIALSOURCE], m_material.Ambient);
      const cGpuColorValue em = source(m_rs[GPURS_EMISSIVEMATERIALSOURCE], m_material.Emissive);
      float wp[4];
      float p1[4] = {pos[0], pos[1], pos[2], 1.0f};
      MulRow(p1, world, wp);
      // Lit in world space: the normal goes through the world matrix (rigid and uniformly
      // scaled transforms, which is what the scenes use).
      float n[3] = {0, 0, 0};
      bool hasNormal = layout.normalOffset >= 0;
      if (hasNormal) {
        float nn[4];
        GpuReadElement(p + layout.normalOffset, layout.normalType, nn);
        for (int i = 0; i < 3; ++i) n[i] = nn[0] * world.m[0][i] + nn[1] * world.m[1][i] + nn[2] * world.m[2][i];
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0) for (float& v : n) v /= len;
        else hasNormal = false;
      }
      float r = em.r + ambient.r * am.r, gg = em.g + ambient.g * am.g, b = em.b + ambient.b * am.b;
      for (int li = 0; li < 8; ++li) {
        if (!m_lightOn[li]) continue;
        const cGpuLight& L = m_lights[li];
        float dir[3], atten = 1.0f, spot = 1.0f;
        if (L.Type == GPULIGHT_DIRECTIONAL) {
          dir[0] = -L.Direction.x;
          dir[1] = -L.Direction.y;
          dir[2] = -L.Direction.z;
        } else {
          dir[0] = L.Position.x - wp[0];
          dir[1] = L.Position.y - wp[1];
          dir[2] = L.Position.z - wp[2];
          float d = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
          if (d > L.Range) continue;
          float denom = L.Attenuation0 + L.Attenuation1 * d + L.Attenuation2 * d * d;
          atten = denom > 0 ? 1.0f / denom : 1.0f;
          if (L.Type == GPULIGHT_SPOT && d > 0) {
            float dl = std::sqrt(L.Direction.x * L.Direction.x + L.Direction.y * L.Direction.y +
                                 L.Direction.z * L.Direction.z);
            float rho = dl > 0 ? -(dir[0] * L.Direction.x + dir[1] * L.Direction.y + dir[2] * L.Direction.z) / (d * dl) : 1;
            float inner = std::cos(L.Theta * 0.5f), outer = std::cos(L.Phi * 0.5f);
            if (rho <= outer) spot = 0;
            else if (rho < inner && inner > outer) spot = std::pow((rho - outer) / (inner - outer), L.Falloff);
          }
        }
        float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        float ndotl = 0;
        if (hasNormal && len > 0) ndotl = std::max(0.0f, (n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2]) / len);
        float k = atten * spot;
        r += k * (L.Ambient.r * am.r + L.Diffuse.r * dm.r * ndotl);
        gg += k * (L.Ambient.g * am.g + L.Diffuse.g * dm.g * ndotl);
        b += k * (L.Ambient.b * am.b + L.Diffuse.b * dm.b * ndotl);
      }
      colour[0] = std::min(std::max(r, 0.0f), 1.0f);
      colour[1] = std::min(std::max(gg, 0.0f), 1.0f);
      colour[2] = std::min(std::max(b, 0.0f), 1.0f);
      colour[3] = std::min(std::max(dm.a, 0.0f), 1.0f);
    }
    for (int i = 0; i < 4; ++i) c.attr[kGpuAttrColor + i] = colour[i] * 255.0f;

    for (int slot = 0; slot < m_slotCount; ++slot) {
      const int st = m_slotStage[slot];
      const uint32_t set = m_tss[st][GPUTSS_TEXCOORDINDEX] & 0xFFFF;
      // Missing components: the one after the last given is 1, the rest 0 (u, v -> u, v, 1, 0).
      float t[4] = {0, 0, 1, 0};
      if (set < kGpuTexCoordSets && layout.texOffset[set] >= 0) {
        float e[4];
        GpuReadElement(p + layout.texOffset[set], layout.texType[set], e);
        int nc = ComponentCount(layout.texType[set]);
        for (int i = 0; i < 4; ++i) t[i] = i < nc ? e[i] : (i == nc ? 1.0f : 0.0f);
      }
      if (m_tss[st][GPUTSS_TEXTURETRANSFORMFLAGS] != GPUTTFF_DISABLE && !pre) {
        float o[4];
        MulRow(t, m_texture[st], o);
        t[0] = o[0];
        t[1] = o[1];
      }
      c.attr[kGpuAttrTex + slot * 2] = t[0];
      c.attr[kGpuAttrTex + slot * 2 + 1] = t[1];
    }
    out.outcode = Outcode(c, g, pre);
    if (out.outcode == 0) Project(c, m_viewport, pre, attrCount, &out.screen);
  }

  const uint32_t cull = m_rs[GPURS_CULLMODE];
  cClipVertex poly[16], tmp[16];
  cGpuScreenVertex projected[16];
  for (uint32_t prim = 0; prim < primCount; ++prim) {
    const uint16_t* ix = indices + static_cast<size_t>(prim) * per;
    const cVertex* v[3];
    for (uint32_t k = 0; k < per; ++k) v[k] = &verts[baseVertex + ix[k] - vmin];
    uint32_t orCode = 0, andCode = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < per; ++k) {
      orCode |= v[k]->outcode;
      andCode &= v[k]->outcode;
    }
    if (andCode) continue;  // wholly outside one plane
    if (per == 3) {
      if (!orCode) {
        m_raster->AddTriangle(state, v[0]->screen, v[1]->screen, v[2]->screen, attrCount, cull);
        continue;
      }
      for (int k = 0; k < 3; ++k) poly[k] = v[k]->clip;
      int n = ClipPolygon(poly, 3, tmp, orCode, g, attrCount);
      for (int k = 0; k < n; ++k) Project(poly[k], m_viewport, pre, attrCount, &projected[k]);
      for (int k = 1; k + 1 < n; ++k)
        m_raster->AddTriangle(state, projected[0], projected[k], projected[k + 1], attrCount, cull);
    } else {
      if (!orCode) {
        m_raster->AddLine(state, v[0]->screen, v[1]->screen, attrCount);
        continue;
      }
      // Parametric clip of the segment against each violated plane.
      float t0 = 0.0f, t1 = 1.0f;
      bool visible = true;
      for (uint32_t p = kNear; p <= kBottom && visible; p <<= 1) {
        if (!(orCode & p)) continue;
        float da = PlaneDistance(p, v[0]->clip, g), db = PlaneDistance(p, v[1]->clip, g);
        float t = da / (da - db);
        if (da < 0) t0 = std::max(t0, t);
        else if (db < 0) t1 = std::min(t1, t);
        visible = t0 < t1;
      }
      if (!visible) continue;
      cClipVertex a, b;
      Lerp(v[0]->clip, v[1]->clip, t0, attrCount, &a);
      Lerp(v[0]->clip, v[1]->clip, t1, attrCount, &b);
      Project(a, m_viewport, pre, attrCount, &projected[0]);
      Project(b, m_viewport, pre, attrCount, &projected[1]);
      m_raster->AddLine(state, projected[0], projected[1], attrCount);
    }
  }
  if (cGpuTexture* t = m_renderTarget->Container()) t->m_pendingSerial = m_raster->Generation();
  if (!m_config.deferred) Flush();
  return GPU_OK;
}
