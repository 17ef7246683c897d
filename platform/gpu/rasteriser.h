#pragma once

// The device's back end: triangle and line setup, the per-pixel pipeline and the queue that runs
// them tile by tile across the thread pool.
//
// Rules kept: pixel centres at integer coordinates, top-left fill rule on 1/256-pixel snapped
// vertices, perspective-correct attributes (plain affine stepping when every vertex has the same
// w, where both are the same), and per pixel: stage combiner, alpha test, depth test and write,
// blend, colour-write mask.
//
// Deferred work is invisible to callers: the device flushes before anything reads or changes
// what a queued draw uses (see cGpuDevice). Queued primitives are binned to screen tiles; one
// thread runs a whole tile through every primitive that touches it in submission order, so the
// tile's colour and depth stay in that core's cache for the whole frame and output never depends
// on the number of threads. Every pixel is computed from its own position in the primitive,
// never from where a tile cuts a span, so output does not depend on the tile size either.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_resources.h"
#include "platform/gpu/thread_pool.h"

constexpr int kGpuMaxStages = 8;
constexpr int kGpuMaxTargetSize = 16384;  // no target is wider or taller
// Screen tiles: a 2048 x 8 colour tile (64 KB) and its depth tile stay in the core's cache
// through every draw of a frame, with room beside them for the texture rows the draws read.
// Rows as long as the screen's keep the per-row setup small against the pixels and let the
// processor's prefetch stream whole texture rows. Chosen by measurement (bench/gpu_fill)
// against 128 x 64, 512 x 16 / 32, 1024 x 8 / 16, 2048 x 4 / 16 and 4096 x 4.
constexpr int kGpuTileWidth = 2048, kGpuTileHeight = 8;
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

// How a state's output merge blends, derived once when the state is added (rasteriser.cpp).
struct cGpuOutputPlan;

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
  // Runs what is queued, then bins to tiles of this size (clamped to 8 .. kGpuMaxTargetSize).
  void SetTileSize(int width, int height);
  // True when the queue holds enough to be run before more is added (bounds its memory).
  bool Full() const;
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

  // Appends the last primitive to every tile of `area` (inclusive pixel bounds, already cut to
  // the target) that it may touch; `edges` (or null) rule out tiles outside a triangle.
  void Bin(const cGpuRect& area, const cEdge* edges);
  void RunTile(uint32_t tile);
  cGpuRect TileRect(uint32_t tile) const;
  void RasterTriangle(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cTriangle& t, const cGpuRect& tile);
  void RasterLine(const cGpuPixelState& s, const cGpuOutputPlan& plan, const cLine& l, const cGpuRect& tile);
  void RunClear(const cGpuPixelState& s, const cClear& c, const cGpuRect& tile);

  cGpuThreadPool m_pool;
  std::vector<cGpuPixelState> m_states;
  std::vector<cGpuOutputPlan> m_plans;  // one per state
  std::vector<cTriangle> m_triangles;
  std::vector<cLine> m_lines;
  std::vector<cClear> m_clears;
  std::vector<cPrim> m_prims;
  int m_tileW = 0, m_tileH = 0, m_tileColumns = 0;
  std::vector<std::vector<uint32_t>> m_tiles;  // primitive indices per tile, in order, rows of m_tileColumns
  std::vector<uint32_t> m_touched;             // tiles holding any, in the order first reached
  size_t m_binned = 0;                         // entries over all tiles
  std::vector<cGpuObject*> m_held;
  uint64_t m_generation = 1;
};
