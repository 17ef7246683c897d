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
// what a queued draw uses (see cGpuDevice). The queue holds draws (cGpuGeometry) in ranges;
// ranges are grouped into chunks, and each chunk is made into primitives (vertex processing,
// set-up) and binned to screen tiles by one worker, while the caller queues more and at the
// flush. Then one thread runs a whole tile through every chunk's primitives that touch it, in
// submission order, so the tile's colour and depth stay in that core's cache for the whole
// frame and output never depends on the number of threads. Every pixel is computed from its own
// position in the primitive, never from where a tile cuts a span, so output does not depend on
// the tile size either. Small primitives are shaded in runs of lanes gathered from their rows
// (the same values as row by row); an axis-aligned quad with linear attributes is one rectangle,
// and a small one of one colour modulating a bilinear texture (a particle) is shaded straight in
// the target, row by row, with the same values again.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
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
  // Bilinear filtering eight texels at a time where the processor can (the same values).
  bool vector = true;
  // Names the texels' contents: a texture gets a new one whenever it may change. 0: unknown,
  // so nothing drawn with it is kept from one flush to the next.
  uint64_t version = 0;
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
  // The target's tiles may be kept from flush to flush (see cGpuRasteriser::SetReuse): nothing
  // but the rasteriser writes it between them, and ForgetReuse is called when that changes.
  bool reuse = false;
};

// Where a pixel state draws: its target and its depth buffer, with their layouts.
struct cGpuTargetLayout {
  uint32_t* color = nullptr;
  uint32_t colorPitch = 0;
  int width = 0, height = 0;
  uint32_t* depth = nullptr;
  uint32_t depthPitch = 0;
  int depthWidth = 0, depthHeight = 0;

  static cGpuTargetLayout Of(const cGpuPixelState& s) {
    return {s.color, s.colorPitch, s.width, s.height, s.depth, s.depthPitch, s.depthWidth, s.depthHeight};
  }
  bool operator==(const cGpuTargetLayout&) const = default;
};

// How a state's output merge blends, derived once when the state is added (rasteriser.cpp).
struct cGpuOutputPlan;

// A vertex after projection: screen position, then kGpuAttrZ (depth after the viewport's range),
// kGpuAttrRhw (1/w) and the attributes from kGpuAttrColor on, as at the vertex (not divided by w).
struct cGpuScreenVertex {
  float x, y;
  float attr[kGpuMaxAttrs];
};

class cGpuRasteriser;
struct cGpuRasterChunk;
struct cGpuFrameCapture;

// Draws whose vertices lie close together in their index order are queued in ranges of this
// many primitives, an even number so no quad is split; each range is set up by one thread.
constexpr uint32_t kGpuRangePrims = 1024;

// Takes the primitives of one queued range of a draw, sets them up and bins them to tiles. It
// runs on whichever thread the queue gives the range to; everything it keeps belongs to that
// range alone.
class cGpuPrimitiveSink {
 public:
  // Culled by the draw's cull mode.
  void Triangle(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1, const cGpuScreenVertex& v2);
  // The triangles (v0, v1, v2) and (v2, v3, v0) of one quad: the pixels the two Triangle calls
  // cover, shaded together where they cannot overlap; an axis-aligned rectangle with attributes
  // linear over it is one primitive with the first triangle's attribute planes.
  void Quad(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1, const cGpuScreenVertex& v2,
            const cGpuScreenVertex& v3);
  void Line(const cGpuScreenVertex& v0, const cGpuScreenVertex& v1);
  // Memory the geometry may use while it makes this range's primitives (its processed
  // vertices); it keeps its size for the next range.
  std::vector<uint8_t>& Scratch();

 private:
  friend class cGpuRasteriser;
  cGpuPrimitiveSink(cGpuRasteriser* raster, cGpuRasterChunk* chunk) : m_raster(raster), m_chunk(chunk) {}
  // Sets up and bins one triangle from its vertices and their positions in 1/256 pixel (both
  // reordered to clockwise); its winding as given (1 clockwise on screen, -1 not), 0 when it was
  // culled or draws nothing. With `rect` it covers those pixels (inclusive) instead of its own.
  int SetUpTriangle(const cGpuScreenVertex** v, int32_t* X, int32_t* Y, const cGpuRect* rect = nullptr);
  void Bin(uint32_t record, const cGpuRect& area, const int32_t* X, const int32_t* Y);
  void Capture(uint8_t kind, std::initializer_list<const cGpuScreenVertex*> vertices);

  cGpuRasteriser* m_raster;
  cGpuRasterChunk* m_chunk;
  int m_state = 0, m_attrCount = 0;
  const cGpuPixelState* m_pixelState = nullptr;
  uint64_t m_stateHash = 0;  // 0: the range's records are not hashed
  uint32_t m_cull = 0;
};

// A queued draw's primitives, made when the queue runs (so their vertex processing, set-up and
// binning are spread over the workers).
class cGpuGeometry {
 public:
  // Hands primitives first .. first + count - 1 of the draw to `sink` in their order. Called
  // once for every range the draw was queued in, possibly for several ranges at once on
  // different threads.
  virtual void Emit(uint32_t first, uint32_t count, cGpuPrimitiveSink& sink) const = 0;

 protected:
  ~cGpuGeometry() = default;
};

class cGpuRasteriser {
 public:
  // workers < 0: one per hardware thread beyond the caller.
  explicit cGpuRasteriser(int workers);
  ~cGpuRasteriser();

  // Starts a new run of primitives sharing one pixel state; returns its index.
  int AddState(const cGpuPixelState& state);
  // Queues primitives first .. first + count - 1 of `geometry`, which must stay valid and
  // unchanged until the next Flush, drawn with `state`. `attrCount` attributes are used from each
  // vertex; `cull` is a cull-mode value. Attributes are interpolated with perspective correction
  // unless all vertices of a triangle share one 1/w, where plain screen-space stepping gives the
  // same values. Ranges queued apart may be made on different threads.
  void AddGeometry(int state, int attrCount, uint32_t cull, const cGpuGeometry* geometry, uint32_t first,
                   uint32_t count);
  // Clears `rect` (already limited to the target, viewport and scissor) of the state's buffers.
  void AddClear(int state, const cGpuRect& rect, uint32_t flags, uint32_t color, float z, uint32_t stencil);

  // Runs everything queued and empties the queue. Keeps object references handed over with
  // HoldUntilFlush until then.
  void Flush();
  void HoldUntilFlush(cGpuObject* object);  // takes over one reference
  bool Empty() const { return m_chunkCount == 0; }
  // Runs what is queued, then bins to tiles of this size (clamped to 8 .. kGpuMaxTargetSize).
  void SetTileSize(int width, int height);
  // Test hook: false shades every primitive row by row, the way large ones are (the same pixels).
  void SetSmallPrimitives(bool on);
  // Test hook: false draws what lies under a later cover too (the same pixels).
  void SetHiding(bool on);
  // Reuse of what did not change (on by default). Per tile of a target drawn with `reuse`
  // states, the rasteriser names what the tile holds (colour and depth) by a token chained from
  // the records drawn in it (state, primitive, texture contents) since the last clear of every
  // buffer over it, and keeps a copy of the tile at one point of that chain: the last point the
  // tile's record list shared with the flush before. A later flush whose chain passes that token
  // draws on from the copy; one whose chain ends at the token the tile holds already draws
  // nothing there; one that draws on from the copy draws only the columns where the records
  // after it differ from the last flush's. Costs one copy of the target's colour, its depth in
  // runs of one value, and each tile's last record list. In any flush whose states all draw one
  // target and depth buffer, kept or not, a record wholly under a later opaque rectangle that
  // passes its depth test there is not drawn (RunTile says when).
  void SetReuse(bool on);
  // Drops what was kept (the target was remade or written some other way).
  void ForgetReuse();
  struct cReuseStats {
    uint64_t drawn = 0;     // tiles drawn from their first record
    uint64_t resumed = 0;   // tiles started from their kept copy
    uint64_t skipped = 0;   // tiles already holding what their records make
    uint64_t partial = 0;   // of those resumed or skipped, tiles drawn again only where they changed
    uint64_t hidden = 0;    // records of a tile left out under a cover, wholly or in part, in any flush
    uint64_t bytes = 0;     // memory kept for reuse now
  };
  cReuseStats ReuseStats() const;
  // Runs what is queued, then draws with this many workers beside the caller (< 0: one per
  // hardware thread beyond it).
  void SetWorkers(int workers);
  // True when the queue holds enough to be run before more is added (bounds its memory).
  bool Full() const;
  // Increases at every flush; resources remember it to know whether queued work uses them.
  uint64_t Generation() const { return m_generation; }
  int ThreadCount() const { return m_pool->ThreadCount(); }
  // From the next flush on, what each flush draws is appended to `capture` (not owned; null
  // stops), see gpu_frame_capture.h.
  void SetCapture(cGpuFrameCapture* capture);

  // Primitive records and their set-up (rasteriser.cpp).
  struct cTriangle;
  struct cLine;
  struct cClear;

 private:
  friend class cGpuPrimitiveSink;

  void SetUp(cGpuRasterChunk& chunk);
  void RunTile(uint32_t tile);
  void PrepareReuse();
  struct cTileKeep;
  struct cTileRecord;
  void Save(cTileKeep* keep, const cGpuRect& rect, uint64_t token);
  // The copy's columns x0 .. x1 - 1 of the tile back in the target.
  void Restore(const cTileKeep& keep, const cGpuRect& rect, int x0, int x1);
  void CaptureFlush();
  cGpuRect TileRect(uint32_t tile) const;
  cGpuRasterChunk& OpenChunk(uint32_t prims);

  std::unique_ptr<cGpuThreadPool> m_pool;
  // Workers read states while more are added, so they never move.
  std::deque<cGpuPixelState> m_states;
  std::deque<cGpuOutputPlan> m_plans;  // one per state
  std::deque<uint64_t> m_stateHashes;  // one per state, 0 when its draws are never kept
  // One per state: its rectangles hide what lies below them wherever they pass the depth test
  // (see RunTile); found for kept states only.
  std::deque<uint8_t> m_covers;
  std::deque<uint8_t> m_sprites;  // one per state: its small rectangles may be shaded as sprites
  bool m_anyCover = false;  // of the states since the last flush
  std::unordered_map<uint64_t, bool> m_opaque;  // by texture content version: every texel opaque
  // The queue, in order, reused from flush to flush. Never resized: a chunk handed to a worker
  // for set-up is found by its index while the caller opens more.
  std::vector<std::unique_ptr<cGpuRasterChunk>> m_chunks;
  size_t m_chunkCount = 0;  // chunks in use; all but the last are closed
  size_t m_posted = 0;      // chunks handed to the workers to be set up
  uint32_t m_queued = 0;    // primitives queued
  std::function<void(int)> m_setUp;
  int m_tileW = 0, m_tileH = 0;
  int m_columns = 0;                  // tiles in a row of the grid over the largest target
  int m_shiftW = -1, m_shiftH = -1;  // log2 of the tile size, -1 when not a power of two
  std::vector<uint32_t> m_touched;  // tiles holding any primitive
  std::vector<uint32_t> m_work;     // per tile of the touched range, while ordering them
  std::vector<cGpuObject*> m_held;
  bool m_small = true;
  bool m_hiding = true;
  cGpuFrameCapture* m_capture = nullptr;
  uint64_t m_generation = 1;

  // Reuse (SetReuse): per tile of the kept target, indexed by tile.
  std::vector<cTileKeep> m_keep;
  bool m_reuse = true;
  bool m_reuseFlush = false;  // this flush draws the kept target with reuse
  // A flush drawn whole that draws one target (m_hideLayout) with a cover among its states: the
  // records under a cover are left out all the same.
  bool m_hideFlush = false;
  cGpuTargetLayout m_hideLayout;
  cGpuTargetLayout m_kept;  // the kept target and its depth buffer
  struct cReuseCounters;
  std::unique_ptr<cReuseCounters> m_counters;
};
