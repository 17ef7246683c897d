#pragma once

// The device's back end: triangle and line setup, the per-pixel pipeline and the queue that runs
// them in bands of rows across the thread pool.
//
// Rules kept: pixel centres at integer coordinates, top-left fill rule on 1/256-pixel snapped
// vertices, perspective-correct attributes (plain affine stepping when every vertex has the same
// w, where both are the same), and per pixel: stage combiner, alpha test, depth test and write,
// blend, colour-write mask.
//
// Deferred work is invisible to callers: the device flushes before anything reads or changes
// what a queued draw uses (see cGpuDevice). A band of rows is always run by one thread with the
// work in submission order, so output never depends on the number of threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_resources.h"
#include "platform/gpu/thread_pool.h"

constexpr int kGpuMaxStages = 8;
constexpr int kGpuAttrZ = 0;
constexpr int kGpuAttrRhw = 1;
constexpr int kGpuAttrColor = 2;  // r, g, b, a in 0..255
constexpr int kGpuAttrTex = 6;    // u, v per sampler slot
constexpr int kGpuMaxAttrs = kGpuAttrTex + 2 * kGpuMaxStages;

struct cGpuSampler {
  cGpuTexelView view;  // texels null: the stage reads opaque white
  uint32_t addressU = GPUTADDRESS_WRAP, addressV = GPUTADDRESS_WRAP;
  bool linear = false;
  uint32_t border = 0;
};

struct cGpuStage {
  uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  int slot;  // sampler slot of the texture this stage reads, -1 when it reads none
};

// Everything a queued draw needs at pixel time, captured when it was submitted.
struct cGpuPixelState {
  uint32_t* color = nullptr;
  uint32_t colorPitch = 0;
  int width = 0, height = 0;
  bool colorHasAlpha = true;
  uint32_t* depth = nullptr;  // null: no depth buffer
  uint32_t depthPitch = 0;
  int depthWidth = 0, depthHeight = 0;
  cGpuRect clip{};  // viewport, scissor and target bounds together; right and bottom exclusive

  bool zTest = false, zWrite = false;
  uint32_t zFunc = GPUCMP_LESSEQUAL;
  bool alphaTest = false;
  uint32_t alphaRef = 0, alphaFunc = GPUCMP_ALWAYS;
  bool blend = false;
  uint32_t blendOp = GPUBLENDOP_ADD, srcBlend = GPUBLEND_ONE, dstBlend = GPUBLEND_ZERO;
  bool separateAlpha = false;
  uint32_t blendOpAlpha = GPUBLENDOP_ADD, srcBlendAlpha = GPUBLEND_ONE, dstBlendAlpha = GPUBLEND_ZERO;
  uint32_t blendFactor = 0xFFFFFFFFu;
  uint32_t writeMask = 0xFFFFFFFFu;  // per byte of a 0xAARRGGBB texel
  bool lastPixel = true;

  int stageCount = 0;  // stages before the first disabled colour operation
  cGpuStage stages[kGpuMaxStages]{};
  int slotCount = 0;
  cGpuSampler samplers[kGpuMaxStages];
  uint32_t textureFactor = 0xFFFFFFFFu;
};

// A vertex after projection: screen position, then kGpuAttrZ (depth after the viewport's range),
// kGpuAttrRhw (1/w) and the attributes from kGpuAttrColor on, as at the vertex (not divided by w).
struct cGpuScreenVertex {
  float x, y;
  float attr[kGpuMaxAttrs];
};

class cGpuRasteriser {
 public:
  // workers < 0: one per hardware thread beyond the caller.
  explicit cGpuRasteriser(int workers);
  ~cGpuRasteriser();

  // Starts a new run of primitives sharing one pixel state; returns its index.
  int AddState(const cGpuPixelState& state);
  // `attrCount` attributes are used from each vertex; `cull` is a cull-mode value. Attributes are
  // interpolated with perspective correction unless all vertices share one 1/w, where plain
  // screen-space stepping gives the same values.
  void AddTriangle(int state, const cGpuScreenVertex& v0, const cGpuScreenVertex& v1,
                   const cGpuScreenVertex& v2, int attrCount, uint32_t cull);
  void AddLine(int state, const cGpuScreenVertex& v0, const cGpuScreenVertex& v1, int attrCount);
  // Clears `rect` (already limited to the target, viewport and scissor) of the state's buffers.
  void AddClear(int state, const cGpuRect& rect, uint32_t flags, uint32_t color, float z,
                uint32_t stencil);

  // Runs everything queued and empties the queue. Keeps object references handed over with
  // HoldUntilFlush until then.
  void Flush();
  void HoldUntilFlush(cGpuObject* object);  // takes over one reference
  bool Empty() const { return m_prims.empty(); }
  size_t QueuedPrimitives() const { return m_prims.size(); }
  // Increases at every flush; resources remember it to know whether queued work uses them.
  uint64_t Generation() const { return m_generation; }
  int ThreadCount() const { return m_pool.ThreadCount(); }

 private:
  struct cEdge {
    int64_t dx, dy, x0, y0, bias;
  };
  struct cTriangle {
    cEdge edges[3];
    int ymin, ymax;
    float x0, y0;
    int attrCount;
    bool perspective, flat;
    uint32_t flatColor;
    float a[kGpuMaxAttrs], dadx[kGpuMaxAttrs], dady[kGpuMaxAttrs];
  };
  struct cLine {
    cGpuScreenVertex v0, v1;
    int attrCount;
    bool perspective;
    int ymin, ymax;
  };
  struct cClear {
    cGpuRect rect;
    uint32_t flags, color, depthStencil, stencil;
  };
  enum : uint8_t { kTriangle, kLine, kClear };
  struct cPrim {
    uint8_t kind;
    uint32_t state;
    uint32_t index;
  };

  void Bin(uint32_t prim, int ymin, int ymax);
  void RunBand(int band);
  void RasterTriangle(const cGpuPixelState& s, const cTriangle& t, int y0, int y1);
  void RasterLine(const cGpuPixelState& s, const cLine& l, int y0, int y1);
  void RunClear(const cGpuPixelState& s, const cClear& c, int y0, int y1);

  cGpuThreadPool m_pool;
  std::vector<cGpuPixelState> m_states;
  std::vector<cTriangle> m_triangles;
  std::vector<cLine> m_lines;
  std::vector<cClear> m_clears;
  std::vector<cPrim> m_prims;
  std::vector<std::vector<uint32_t>> m_bands;  // primitive indices per band, in order
  int m_bandCount = 0;
  std::vector<cGpuObject*> m_held;
  uint64_t m_generation = 1;
};

// Shades `n` pixels of row `py` from `px` on. `start` holds the attributes at the first pixel and
// `step` their change per pixel (divided by w when `perspective`).
void GpuShadeSpan(const cGpuPixelState& s, const float* start, const float* step, int attrCount,
                  bool perspective, bool flat, uint32_t flatColor, int px, int py, int n);
