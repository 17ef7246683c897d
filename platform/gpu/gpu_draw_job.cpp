// Vertex processing, clipping and projection of the queued draws (cGpuDrawJob), run when the
// rasteriser's queue runs.

#include "platform/gpu/gpu_draw_job.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A vertex before the division by w. The attributes use the same indices as those of the screen
// vertex, but depth is held in z and its attribute entry is not filled.
struct cClipVertex {
  float x, y, z, w;
  float attr[kGpuMaxAttrs];
};

// One processed vertex. With outcode 0 the screen form is complete; otherwise only the clip form
// may be used, since no screen position was computed. It lives in raw scratch bytes and is never
// constructed, so it must stay plain data.
struct cVertex {
  cClipVertex clip;
  cGpuScreenVertex screen;
  uint32_t outcode;
};

// One bit for each plane a vertex is outside of. The clipping loops shift from kNear to kBottom,
// so the values must stay consecutive powers of two.
enum : uint32_t {
  kNear = 1,    // z >= 0
  kFar = 2,     // z <= w
  kW = 4,       // w > 0
  kRight = 8,   // x <= g w
  kLeft = 16,   // x >= -g w
  kTop = 32,    // y <= g w
  kBottom = 64  // y >= -g w
};

// Clipping to this instead of zero keeps 1/w finite.
constexpr float kMinW = 1e-6f;

// Zero or more is inside. The value is linear along an edge, so an edge with distances da and db
// crosses the plane at da / (da - db).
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

// Each plane's distance as PlaneDistance gives it; NaN counts as outside.
uint32_t Outcode(const cClipVertex& v, float g, bool pretransformed) {
  // For example, with g 10 and w 2 the limit for x is 20, so x = 25 sets kRight.
  uint32_t code = 0;
  if (!pretransformed) {
    code |= !(v.z >= 0.0f) ? kNear : 0u;
    code |= !(v.w - v.z >= 0.0f) ? kFar : 0u;
    code |= !(v.w - kMinW >= 0.0f) ? kW : 0u;
  }
  code |= !(g * v.w - v.x >= 0.0f) ? kRight : 0u;
  code |= !(g * v.w + v.x >= 0.0f) ? kLeft : 0u;
  code |= !(g * v.w - v.y >= 0.0f) ? kTop : 0u;
  code |= !(g * v.w + v.y >= 0.0f) ? kBottom : 0u;
  return code;
}

// Works on values not yet divided by w, so the new vertex has the attributes of the true point on
// the edge. The reciprocal w is carried along for pretransformed vertices, where Project takes it
// from here.
void Lerp(const cClipVertex& a, const cClipVertex& b, float t, int attrCount, cClipVertex* out) {
  out->x = a.x + (b.x - a.x) * t;
  out->y = a.y + (b.y - a.y) * t;
  out->z = a.z + (b.z - a.z) * t;
  out->w = a.w + (b.w - a.w) * t;
  for (int i = kGpuAttrRhw; i < attrCount; ++i) out->attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
}

// Sutherland-Hodgman against every plane in `planes`; the polygon ends in `poly`.
int ClipPolygon(cClipVertex* poly, int n, cClipVertex* tmp, uint32_t planes, float g, int attrCount) {
  // The two buffers swap roles after each plane. Planes that no corner violates can be left out,
  // since every new vertex lies between existing ones.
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
      // An edge that changes sides adds its crossing point: da = 3 and db = -1 give t = 3/4. As
      // the signs differ, the divisor isn't zero.
      if ((da >= 0) != (db >= 0)) Lerp(a, b, da / (da - db), attrCount, &out[m++]);
    }
    std::swap(in, out);
    n = m;
  }
  // After an odd number of swaps the result is in tmp.
  if (in != poly) std::copy(in, in + n, poly);
  return n;
}

// A processed vertex in clip space with its attributes, which a vertex inside every plane keeps
// in its screen form only.
cClipVertex ClipSpace(const cVertex& v, int attrCount) {
  // The fast loop in Emit writes an inside vertex's attributes to its screen form alone, yet its
  // triangle may still need clipping because of another corner.
  cClipVertex c = v.clip;
  if (v.outcode == 0) std::copy(v.screen.attr + kGpuAttrColor, v.screen.attr + attrCount, c.attr + kGpuAttrColor);
  return c;
}

// The viewport as ProjectPosition takes it, converted once.
struct cScreenMap {
  explicit cScreenMap(const cGpuViewport& vp)
      : x(static_cast<float>(vp.X)),
        y(static_cast<float>(vp.Y)),
        width(static_cast<float>(vp.Width)),
        height(static_cast<float>(vp.Height)),
        minZ(vp.MinZ),
        depth(vp.MaxZ - vp.MinZ) {}
  float x, y, width, height, minZ, depth;
};

// Screen x and y, depth in the viewport's range and 1/w of a clip-space position.
void ProjectPosition(const cClipVertex& c, const cScreenMap& vp, cGpuScreenVertex* s) {
  // w must be above zero, so callers come here only with vertices inside every plane or already
  // clipped. With an 800 by 600 viewport at the origin, x = y = 1 and w = 2 give x = 1.5 * 400 =
  // 600 and y = 0.5 * 300 = 150; y is turned over because screen rows count downwards.
  const float rhw = 1.0f / c.w;
  s->x = vp.x + (1.0f + c.x * rhw) * vp.width * 0.5f;
  s->y = vp.y + (1.0f - c.y * rhw) * vp.height * 0.5f;
  s->attr[kGpuAttrZ] = vp.minZ + c.z * rhw * vp.depth;
  s->attr[kGpuAttrRhw] = rhw;
}

// Pretransformed positions are already in screen space and bring their own reciprocal w, so they
// are copied as they are. The other attributes are not divided by w.
void Project(const cClipVertex& c, const cGpuViewport& vp, bool pretransformed, int attrCount, cGpuScreenVertex* s) {
  if (pretransformed) {
    s->x = c.x;
    s->y = c.y;
    s->attr[kGpuAttrZ] = c.z;
    s->attr[kGpuAttrRhw] = c.attr[kGpuAttrRhw];
  } else {
    ProjectPosition(c, cScreenMap(vp), s);
  }
  for (int i = kGpuAttrColor; i < attrCount; ++i) s->attr[i] = c.attr[i];
}

// How many components an element really supplies, so that the texture coordinate code knows which
// ones to fill in.
int ComponentCount(uint8_t type) {
  switch (type) {
    case GPUDECLTYPE_FLOAT1: return 1;
    case GPUDECLTYPE_FLOAT2: case GPUDECLTYPE_SHORT2: case GPUDECLTYPE_SHORT2N: case GPUDECLTYPE_USHORT2N:
    case GPUDECLTYPE_FLOAT16_2: return 2;
    case GPUDECLTYPE_FLOAT3: return 3;
    default: return 4;
  }
}

// A position through the world, view and projection matrices.
void ToClip(const float pos[4], const cGpuMatrix& wvp, cClipVertex* c) {
  float clip[4];
  GpuTransformRow(pos, wvp, clip);
  c->x = clip[0];
  c->y = clip[1];
  c->z = clip[2];
  c->w = clip[3];
  // Only gives Lerp a defined value to read; ProjectPosition works out the real one.
  c->attr[kGpuAttrRhw] = 0.0f;
}

// A colour byte as the vertex colour attribute: as read (0..1), then scaled to 0..255.
struct cByteAttributes {
  float v[256];
  cByteAttributes() {
    // Divided and multiplied in the same two steps as the general loop, so that rounding is the
    // same and both loops give equal colours.
    for (int b = 0; b < 256; ++b) v[b] = (static_cast<float>(b) / 255.0f) * 255.0f;
  }
};
const cByteAttributes kByteAttributes;

}  // namespace

// Processes the vertices of primitives first to first + count - 1, then clips them and hands them
// to the sink. The job itself is not changed, and working memory comes from the sink or the stack.
// The count must be at least 1, or there is no index range to measure.
void cGpuDrawJob::Emit(uint32_t first, uint32_t count, cGpuPrimitiveSink& sink) const {
  const uint32_t per = type == GPUPT_TRIANGLELIST ? 3 : 2;
  const uint16_t* ix0 = indices.data() + static_cast<size_t>(first) * per;
  const size_t indexCount = static_cast<size_t>(count) * per;
  uint32_t lo = UINT32_MAX, hi = 0;
  for (size_t i = 0; i < indexCount; ++i) {
    lo = std::min<uint32_t>(lo, ix0[i]);
    hi = std::max<uint32_t>(hi, ix0[i]);
  }
  // The range's vertices, processed once each.
  const size_t vertexCount = static_cast<size_t>(hi - lo) + 1;
  std::vector<uint8_t>& scratch = sink.Scratch();
  // The scratch only grows and still holds bytes of earlier use, so whatever is read later must be
  // written by the loops below.
  if (scratch.size() < vertexCount * sizeof(cVertex)) scratch.resize(vertexCount * sizeof(cVertex));
  cVertex* verts = reinterpret_cast<cVertex*>(scratch.data());
  const bool pre = pretransformed;
  const float g = guard;
  // Vertex i of the range's scratch is vertex lo + i of the draw's index space.
  const uint8_t* data = vertices.data() + static_cast<size_t>(static_cast<int64_t>(lo) + base) * stride;
  // The common screen formats (float position, packed colour, float pairs, no lighting) read
  // directly: the same values as the general loop below.
  bool simple = !pre && !lighting && layout.positionType == GPUDECLTYPE_FLOAT3 &&
                (layout.diffuseOffset < 0 || layout.diffuseType == GPUDECLTYPE_D3DCOLOR);
  // One slot with another coordinate format sends the whole range to the general loop. A slot
  // without coordinates is no obstacle, as both loops give it the same default.
  for (int slot = 0; slot < slotCount && simple; ++slot) {
    const cSlot& sl = slots[slot];
    simple = sl.set >= kGpuTexCoordSets || layout.texOffset[sl.set] < 0 || layout.texType[sl.set] == GPUDECLTYPE_FLOAT2;
  }
  const cScreenMap screen(viewport);
  // The flag is part of both loop conditions, so exactly one of the two loops runs.
  for (size_t k = 0; simple && k < vertexCount; ++k) {
    const uint8_t* p = data + k * stride;
    cVertex& out = verts[k];
    cClipVertex& c = out.clip;
    float pos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(pos, p + layout.positionOffset, 12);
    ToClip(pos, wvp, &c);
    // The attributes go straight to the screen vertex; only a vertex to clip needs them again.
    float* colour = out.screen.attr + kGpuAttrColor;
    if (layout.diffuseOffset >= 0) {
      uint32_t packed;
      std::memcpy(&packed, p + layout.diffuseOffset, 4);
      colour[0] = kByteAttributes.v[(packed >> 16) & 255];
      colour[1] = kByteAttributes.v[(packed >> 8) & 255];
      colour[2] = kByteAttributes.v[packed & 255];
      colour[3] = kByteAttributes.v[packed >> 24];
    } else {
      // Without a vertex colour the vertex is opaque white, as in the general loop.
      colour[0] = colour[1] = colour[2] = colour[3] = 255.0f;
    }
    for (int slot = 0; slot < slotCount; ++slot) {
      const cSlot& sl = slots[slot];
      // The 1 in third place makes the third row of a texture matrix act as the translation of a
      // u, v pair.
      float t[4] = {0.0f, 0.0f, 1.0f, 0.0f};
      if (sl.set < kGpuTexCoordSets && layout.texOffset[sl.set] >= 0) std::memcpy(t, p + layout.texOffset[sl.set], 8);
      float* uv = out.screen.attr + kGpuAttrTex + slot * 2;
      if (sl.transform) {
        float o[4];
        GpuTransformRow(t, sl.matrix, o);
        uv[0] = o[0];
        uv[1] = o[1];
      } else {
        uv[0] = t[0];
        uv[1] = t[1];
      }
    }
    out.outcode = Outcode(c, g, false);
    // The outcode is tested first because w may be zero or negative outside. An outside vertex
    // gets its attributes copied to the clip form, where ClipSpace expects them.
    if (out.outcode == 0) ProjectPosition(c, screen, &out.screen);
    else std::copy(out.screen.attr + kGpuAttrColor, out.screen.attr + attrCount, c.attr + kGpuAttrColor);
  }
  for (size_t k = 0; !simple && k < vertexCount; ++k) {
    const uint8_t* p = data + k * stride;
    cVertex& out = verts[k];
    cClipVertex& c = out.clip;
    float pos[4];
    GpuReadElement(p + layout.positionOffset, layout.positionType, pos);
    if (pre) {
      // The fourth component read is the reciprocal w, so it goes to that attribute and w itself
      // becomes 1.
      c.x = pos[0];
      c.y = pos[1];
      c.z = pos[2];
      c.w = 1.0f;
      c.attr[kGpuAttrRhw] = pos[3];
    } else {
      ToClip(pos, wvp, &c);
    }
    float colour[4] = {1, 1, 1, 1};
    const bool hasColour = layout.diffuseOffset >= 0;
    if (hasColour) GpuReadElement(p + layout.diffuseOffset, layout.diffuseType, colour);
    if (lighting) {
      // The fixed-function equation without specular: emissive + ambient + per-light diffuse.
      auto source = [&](uint32_t which, const cGpuColorValue& fallback) {
        // The vertex colour replaces the material's only if the state selects it, the vertex has
        // one and vertex colours are enabled.
        if (which == GPUMCS_COLOR1 && hasColour && colorVertex)
          return cGpuColorValue{colour[0], colour[1], colour[2], colour[3]};
        return fallback;
      };
      const cGpuColorValue dm = source(diffuseSource, material.Diffuse);
      const cGpuColorValue am = source(ambientSource, material.Ambient);
      const cGpuColorValue em = source(emissiveSource, material.Emissive);
      float wp[4];
      float p1[4] = {pos[0], pos[1], pos[2], 1.0f};
      GpuTransformRow(p1, world, wp);
      // Lit in world space: the normal goes through the world matrix (rigid and uniformly
      // scaled transforms, which is what the scenes use).
      float n[3] = {0, 0, 0};
      bool hasNormal = layout.normalOffset >= 0;
      if (hasNormal) {
        float nn[4];
        GpuReadElement(p + layout.normalOffset, layout.normalType, nn);
        // Only the upper three rows and columns are used, as a direction must not be translated.
        // Normalising afterwards removes a uniform scale.
        for (int i = 0; i < 3; ++i) n[i] = nn[0] * world.m[0][i] + nn[1] * world.m[1][i] + nn[2] * world.m[2][i];
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0) for (float& v : n) v /= len;
        else hasNormal = false;
      }
      float r = em.r + ambient.r * am.r, gg = em.g + ambient.g * am.g, b = em.b + ambient.b * am.b;
      for (int li = 0; li < 8; ++li) {
        if (!lightOn[li]) continue;
        const cGpuLight& L = lights[li];
        float dir[3], atten = 1.0f, spot = 1.0f;
        // dir points from the vertex to the light, hence the minus signs. A directional light has
        // no distance, so it keeps full strength.
        if (L.Type == GPULIGHT_DIRECTIONAL) {
          dir[0] = -L.Direction.x;
          dir[1] = -L.Direction.y;
          dir[2] = -L.Direction.z;
        } else {
          dir[0] = L.Position.x - wp[0];
          dir[1] = L.Position.y - wp[1];
          dir[2] = L.Position.z - wp[2];
          float d = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
          // Beyond its range a light adds nothing, not even its ambient part.
          if (d > L.Range) continue;
          // Attenuation factors 1, 0.5 and 0 at distance 2 give 1 / (1 + 1) = 0.5.
          float denom = L.Attenuation0 + L.Attenuation1 * d + L.Attenuation2 * d * d;
          atten = denom > 0 ? 1.0f / denom : 1.0f;
          if (L.Type == GPULIGHT_SPOT && d > 0) {
            float dl = std::sqrt(L.Direction.x * L.Direction.x + L.Direction.y * L.Direction.y +
                                 L.Direction.z * L.Direction.z);
            // The cosine of the angle between the light's axis and the ray from light to vertex;
            // the minus is there because dir runs the other way. Theta and Phi are whole cone
            // angles, so half of each is compared.
            float rho = dl > 0 ? -(dir[0] * L.Direction.x + dir[1] * L.Direction.y + dir[2] * L.Direction.z) / (d * dl) : 1;
            float inner = std::cos(L.Theta * 0.5f), outer = std::cos(L.Phi * 0.5f);
            if (rho <= outer) spot = 0;
            else if (rho < inner && inner > outer) spot = std::pow((rho - outer) / (inner - outer), L.Falloff);
          }
        }
        float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        float ndotl = 0;
        // dir is not normalised, so its length is divided out here. A surface facing away gets
        // zero, not negative light.
        if (hasNormal && len > 0) ndotl = std::max(0.0f, (n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2]) / len);
        float k = atten * spot;
        r += k * (L.Ambient.r * am.r + L.Diffuse.r * dm.r * ndotl);
        gg += k * (L.Ambient.g * am.g + L.Diffuse.g * dm.g * ndotl);
        b += k * (L.Ambient.b * am.b + L.Diffuse.b * dm.b * ndotl);
      }
      colour[0] = std::min(std::max(r, 0.0f), 1.0f);
      colour[1] = std::min(std::max(gg, 0.0f), 1.0f);
      colour[2] = std::min(std::max(b, 0.0f), 1.0f);
      // Alpha comes from the diffuse source alone; lights don't change it.
      colour[3] = std::min(std::max(dm.a, 0.0f), 1.0f);
    }
    for (int i = 0; i < 4; ++i) c.attr[kGpuAttrColor + i] = colour[i] * 255.0f;

    for (int slot = 0; slot < slotCount; ++slot) {
      const cSlot& sl = slots[slot];
      const uint32_t set = sl.set;
      // Missing components: the one after the last given is 1, the rest 0 (u, v -> u, v, 1, 0).
      float t[4] = {0, 0, 1, 0};
      if (set < kGpuTexCoordSets && layout.texOffset[set] >= 0) {
        float e[4];
        GpuReadElement(p + layout.texOffset[set], layout.texType[set], e);
        int nc = ComponentCount(layout.texType[set]);
        // One component u becomes u, 1, 0, 0 and three become u, v, w, 1, so the translation is
        // taken from the matrix row after the last given component.
        for (int i = 0; i < 4; ++i) t[i] = i < nc ? e[i] : (i == nc ? 1.0f : 0.0f);
      }
      if (sl.transform) {
        float o[4];
        GpuTransformRow(t, sl.matrix, o);
        t[0] = o[0];
        t[1] = o[1];
      }
      c.attr[kGpuAttrTex + slot * 2] = t[0];
      c.attr[kGpuAttrTex + slot * 2 + 1] = t[1];
    }
    out.outcode = Outcode(c, guard, pre);
    if (out.outcode == 0) Project(c, viewport, pre, attrCount, &out.screen);
  }


  // Sixteen is enough: a triangle has three corners and each of the seven planes adds at most one,
  // which makes ten.
  cClipVertex poly[16], tmp[16];
  cGpuScreenVertex projected[16];
  for (uint32_t prim = first; prim < first + count; ++prim) {
    const uint16_t* ix = indices.data() + static_cast<size_t>(prim) * per;
    const cVertex* v[3];
    for (uint32_t k = 0; k < per; ++k) v[k] = &verts[ix[k] - lo];
    uint32_t orCode = 0, andCode = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < per; ++k) {
      // An orCode of 0 means every corner is inside; a nonzero andCode means all are outside one
      // same plane. Codes 8 and 40 share kRight and are dropped, while 8 and 16 share nothing and
      // need clipping.
      orCode |= v[k]->outcode;
      andCode &= v[k]->outcode;
    }
    if (per == 3) {
      // The engine's quads: (a, b, c) then (c, d, a), on even primitives.
      if (prim % 2 == 0 && prim + 1 < first + count && ix[3] == ix[2] && ix[5] == ix[0] && orCode == 0 &&
          verts[ix[4] - lo].outcode == 0) {
        // Indices 0, 1, 2, 2, 3, 0 match: the second triangle starts at the first one's last
        // corner and ends at its first, so its middle index, 3, is the fourth corner. All four
        // must be inside, or the two triangles are handled separately. The partner must also lie
        // in this range, because only the range's vertices were processed.
        sink.Quad(v[0]->screen, v[1]->screen, v[2]->screen, verts[ix[4] - lo].screen);
        // Together with the loop's own step this passes over the second triangle.
        ++prim;
        continue;
      }
      if (andCode) continue;  // wholly outside one plane
      if (!orCode) {
        sink.Triangle(v[0]->screen, v[1]->screen, v[2]->screen);
        continue;
      }
      for (int k = 0; k < 3; ++k) poly[k] = ClipSpace(*v[k], attrCount);
      int n = ClipPolygon(poly, 3, tmp, orCode, g, attrCount);
      for (int k = 0; k < n; ++k) Project(poly[k], viewport, pre, attrCount, &projected[k]);
      // A fan around the first vertex: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
      // Fewer than three give nothing.
      for (int k = 1; k + 1 < n; ++k) sink.Triangle(projected[0], projected[k], projected[k + 1]);
    } else {
      if (andCode) continue;  // wholly outside one plane
      if (!orCode) {
        sink.Line(v[0]->screen, v[1]->screen);
        continue;
      }
      // Parametric clip of the segment against each violated plane.
      float t0 = 0.0f, t1 = 1.0f;
      bool visible = true;
      for (uint32_t p = kNear; p <= kBottom && visible; p <<= 1) {
        if (!(orCode & p)) continue;
        float da = PlaneDistance(p, v[0]->clip, g), db = PlaneDistance(p, v[1]->clip, g);
        // The plane is violated, but not by both ends, or andCode would have dropped the line. The
        // distances therefore differ in sign and the divisor isn't zero.
        float t = da / (da - db);
        // If the start is outside, the visible part begins at the crossing; otherwise it ends
        // there. With da = -1 and db = 3, t is 1/4 and t0 rises to 0.25. Once t0 reaches t1
        // nothing is left.
        if (da < 0) t0 = std::max(t0, t);
        else if (db < 0) t1 = std::min(t1, t);
        visible = t0 < t1;
      }
      if (!visible) continue;
      cClipVertex a, b;
      const cClipVertex c0 = ClipSpace(*v[0], attrCount), c1 = ClipSpace(*v[1], attrCount);
      // Both ends are taken from the original segment, so an end that was not cut, at t = 0 or 1,
      // stays in place up to rounding.
      Lerp(c0, c1, t0, attrCount, &a);
      Lerp(c0, c1, t1, attrCount, &b);
      Project(a, viewport, pre, attrCount, &projected[0]);
      Project(b, viewport, pre, attrCount, &projected[1]);
      sink.Line(projected[0], projected[1]);
    }
  }
}
