/*
 * Supplies the shared vocabulary of the software graphics device: numeric ids, bit flags and plain
 * structs, with almost no behaviour of its own. The structs hold most enum values as bare
 * uint32_t, so the compiler will not catch a value from the wrong family, and many families reuse
 * the same small numbers. Ids, flags and vertex elements have to keep their numbers and field
 * order because stored data contains them raw. The size limits near the end also decide which
 * image files the loaders accept.
 */
#pragma once

// Value types and numeric constants of the software graphics device. Every numeric value that
// content or engine code stores raw (formats, render-state ids, blend values, FVF bits, vertex
// element types, result codes) keeps the value the data was authored with.

#include <cstdint>

// Result codes. Success codes are below 0x80000000; GpuFailed tests the sign bit like an HRESULT.
enum cGpuResult : uint32_t {
  // Zero is not the only success: GPU_S_FALSE is 1 and passes GpuSucceeded, so a comparison with
  // GPU_OK is stricter than a test with GpuFailed.
  GPU_OK = 0,
  GPU_S_FALSE = 1,
  GPUERR_OUTOFVIDEOMEMORY = 0x8876017C,
  GPUERR_WASSTILLDRAWING = 0x8876021C,
  GPUERR_NOTFOUND = 0x88760866,
  GPUERR_DEVICELOST = 0x88760868,
  GPUERR_DEVICENOTRESET = 0x88760869,
  GPUERR_NOTAVAILABLE = 0x8876086A,
  GPUERR_INVALIDCALL = 0x8876086C,
  GPUERR_INVALIDDATA = 0x88760B59,
  GPUERR_OUTOFMEMORY = 0x8007000E,
  GPUERR_FAIL = 0x80004005,
};

// Only the top bit decides. GPUERR_INVALIDCALL, 0x8876086C, has it set and counts as failed;
// GPU_S_FALSE, 0x00000001, does not.
inline bool GpuFailed(cGpuResult r) { return (static_cast<uint32_t>(r) & 0x80000000u) != 0; }
inline bool GpuSucceeded(cGpuResult r) { return !GpuFailed(r); }

// The ids are sparse and the four-character ones are huge, so a format cannot index an array
// directly; look its properties up instead.
enum cGpuFormat : uint32_t {
  GPUFMT_UNKNOWN = 0,
  GPUFMT_R8G8B8 = 20,
  GPUFMT_A8R8G8B8 = 21,
  GPUFMT_X8R8G8B8 = 22,
  GPUFMT_R5G6B5 = 23,
  GPUFMT_X1R5G5B5 = 24,
  GPUFMT_A1R5G5B5 = 25,
  GPUFMT_A4R4G4B4 = 26,
  GPUFMT_A8 = 28,
  GPUFMT_X4R4G4B4 = 30,
  GPUFMT_A8B8G8R8 = 32,
  GPUFMT_X8B8G8R8 = 33,
  GPUFMT_L8 = 50,
  GPUFMT_A8L8 = 51,
  GPUFMT_V8U8 = 60,
  GPUFMT_D24S8 = 75,
  GPUFMT_INDEX16 = 101,
  GPUFMT_INDEX32 = 102,
  GPUFMT_VERTEXDATA = 100,
  // Four-character codes are the text bytes read as a little-endian number: 'D' is 0x44 and lands
  // in the lowest byte, '1' is 0x31 and lands in the highest. A code read from a DDS header can
  // therefore be used as a cGpuFormat without translation.
  GPUFMT_YUY2 = 0x32595559,  // 'YUY2'
  GPUFMT_DXT1 = 0x31545844,  // 'DXT1'
  GPUFMT_DXT2 = 0x32545844,
  GPUFMT_DXT3 = 0x33545844,
  GPUFMT_DXT4 = 0x34545844,
  GPUFMT_DXT5 = 0x35545844,
};

enum cGpuPool : uint32_t {
  GPUPOOL_DEFAULT = 0,
  GPUPOOL_MANAGED = 1,
  GPUPOOL_SYSTEMMEM = 2,
  GPUPOOL_SCRATCH = 3,
};

enum : uint32_t {
  // Single bits, to be combined with |, unlike the pool values above, which exclude each other.
  GPUUSAGE_RENDERTARGET = 0x1,
  GPUUSAGE_DEPTHSTENCIL = 0x2,
  GPUUSAGE_WRITEONLY = 0x8,
  GPUUSAGE_DYNAMIC = 0x200,
};

enum : uint32_t {
  GPULOCK_READONLY = 0x10,
  GPULOCK_NOOVERWRITE = 0x1000,
  GPULOCK_DISCARD = 0x2000,
};

enum cGpuResourceType : uint32_t {
  GPURTYPE_SURFACE = 1,
  GPURTYPE_VOLUME = 2,
  GPURTYPE_TEXTURE = 3,
  GPURTYPE_VOLUMETEXTURE = 4,
  GPURTYPE_CUBETEXTURE = 5,
  GPURTYPE_VERTEXBUFFER = 6,
  GPURTYPE_INDEXBUFFER = 7,
};

// Device creation.
enum : uint32_t {
  // Several unrelated families share this enum. GPUDEVTYPE_HAL, GPUSWAPEFFECT_DISCARD and
  // GPUPRESENT_INTERVAL_ONE are all 1, so a number has meaning only together with the field it is
  // stored in.
  GPUDEVTYPE_HAL = 1,
  GPUCREATE_MULTITHREADED = 0x4,
  GPUCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  GPUCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  GPUSWAPEFFECT_DISCARD = 1,
  GPUPRESENT_INTERVAL_DEFAULT = 0,
  GPUPRESENT_INTERVAL_ONE = 1,
  GPUPRESENT_INTERVAL_IMMEDIATE = 0x80000000,
  GPU_SDK_VERSION = 31,
};

// Render states (ids and the values the device understands).
enum cGpuRenderState : uint32_t {
  GPURS_ZENABLE = 7,
  GPURS_FILLMODE = 8,
  GPURS_SHADEMODE = 9,
  GPURS_ZWRITEENABLE = 14,
  GPURS_ALPHATESTENABLE = 15,
  GPURS_LASTPIXEL = 16,
  GPURS_SRCBLEND = 19,
  GPURS_DESTBLEND = 20,
  GPURS_CULLMODE = 22,
  GPURS_ZFUNC = 23,
  GPURS_ALPHAREF = 24,
  GPURS_ALPHAFUNC = 25,
  GPURS_DITHERENABLE = 26,
  GPURS_ALPHABLENDENABLE = 27,
  GPURS_FOGENABLE = 28,
  GPURS_SPECULARENABLE = 29,
  GPURS_FOGCOLOR = 34,
  GPURS_FOGTABLEMODE = 35,
  GPURS_FOGSTART = 36,
  GPURS_FOGEND = 37,
  GPURS_FOGDENSITY = 38,
  GPURS_RANGEFOGENABLE = 48,
  GPURS_STENCILENABLE = 52,
  GPURS_STENCILFAIL = 53,
  GPURS_STENCILZFAIL = 54,
  GPURS_STENCILPASS = 55,
  GPURS_STENCILFUNC = 56,
  GPURS_STENCILREF = 57,
  GPURS_STENCILMASK = 58,
  GPURS_STENCILWRITEMASK = 59,
  GPURS_TEXTUREFACTOR = 60,
  GPURS_WRAP0 = 128,
  GPURS_CLIPPING = 136,
  GPURS_LIGHTING = 137,
  GPURS_AMBIENT = 139,
  GPURS_FOGVERTEXMODE = 140,
  GPURS_COLORVERTEX = 141,
  GPURS_LOCALVIEWER = 142,
  GPURS_NORMALIZENORMALS = 143,
  GPURS_DIFFUSEMATERIALSOURCE = 145,
  GPURS_SPECULARMATERIALSOURCE = 146,
  GPURS_AMBIENTMATERIALSOURCE = 147,
  GPURS_EMISSIVEMATERIALSOURCE = 148,
  GPURS_VERTEXBLEND = 151,
  GPURS_CLIPPLANEENABLE = 152,
  GPURS_POINTSIZE = 154,
  GPURS_POINTSIZE_MIN = 155,
  GPURS_POINTSPRITEENABLE = 156,
  GPURS_POINTSCALEENABLE = 157,
  GPURS_POINTSCALE_A = 158,
  GPURS_POINTSCALE_B = 159,
  GPURS_POINTSCALE_C = 160,
  GPURS_MULTISAMPLEANTIALIAS = 161,
  GPURS_MULTISAMPLEMASK = 162,
  GPURS_PATCHEDGESTYLE = 163,
  GPURS_DEBUGMONITORTOKEN = 165,
  GPURS_POINTSIZE_MAX = 166,
  GPURS_INDEXEDVERTEXBLENDENABLE = 167,
  GPURS_COLORWRITEENABLE = 168,
  GPURS_TWEENFACTOR = 170,
  GPURS_BLENDOP = 171,
  GPURS_POSITIONDEGREE = 172,
  GPURS_NORMALDEGREE = 173,
  GPURS_SCISSORTESTENABLE = 174,
  GPURS_SLOPESCALEDEPTHBIAS = 175,
  GPURS_ANTIALIASEDLINEENABLE = 176,
  GPURS_MINTESSELLATIONLEVEL = 178,
  GPURS_MAXTESSELLATIONLEVEL = 179,
  GPURS_ADAPTIVETESS_X = 180,
  GPURS_ADAPTIVETESS_Y = 181,
  GPURS_ADAPTIVETESS_Z = 182,
  GPURS_ADAPTIVETESS_W = 183,
  GPURS_ENABLEADAPTIVETESSELLATION = 184,
  GPURS_TWOSIDEDSTENCILMODE = 185,
  GPURS_CCW_STENCILFAIL = 186,
  GPURS_CCW_STENCILZFAIL = 187,
  GPURS_CCW_STENCILPASS = 188,
  GPURS_CCW_STENCILFUNC = 189,
  GPURS_COLORWRITEENABLE1 = 190,
  GPURS_COLORWRITEENABLE2 = 191,
  GPURS_COLORWRITEENABLE3 = 192,
  GPURS_BLENDFACTOR = 193,
  GPURS_SRGBWRITEENABLE = 194,
  GPURS_DEPTHBIAS = 195,
  GPURS_WRAP8 = 198,
  GPURS_SEPARATEALPHABLENDENABLE = 206,
  GPURS_SRCBLENDALPHA = 207,
  GPURS_DESTBLENDALPHA = 208,
  GPURS_BLENDOPALPHA = 209,
  // A bound rather than a state. The highest id listed is 209, so a table of this many entries can
  // be indexed by raw id, with gaps left unused.
  GPURS_COUNT = 256,  // ids at or above this are refused
};

enum : uint32_t {
  GPUZB_FALSE = 0,
  GPUZB_TRUE = 1,
  GPUFILL_SOLID = 3,
  GPUSHADE_GOURAUD = 2,
  GPUCULL_NONE = 1,
  GPUCULL_CW = 2,
  GPUCULL_CCW = 3,
  GPUMCS_MATERIAL = 0,
  GPUMCS_COLOR1 = 1,
  GPUMCS_COLOR2 = 2,
  GPUVBF_DISABLE = 0,
  GPUVBF_3WEIGHTS = 3,
};

enum : uint32_t {
  // Value minus one is a three-bit mask of the outcomes that pass: 1 for less, 2 for equal, 4 for
  // greater. GPUCMP_LESSEQUAL is 4, and 4 - 1 = 3 = less + equal; GPUCMP_ALWAYS gives 7, all
  // three. Zero is no comparison at all.
  GPUCMP_NEVER = 1,
  GPUCMP_LESS = 2,
  GPUCMP_EQUAL = 3,
  GPUCMP_LESSEQUAL = 4,
  GPUCMP_GREATER = 5,
  GPUCMP_NOTEQUAL = 6,
  GPUCMP_GREATEREQUAL = 7,
  GPUCMP_ALWAYS = 8,
};

enum : uint32_t {
  // Factors and operations overlap: 2 is GPUBLEND_ONE as a factor but GPUBLENDOP_SUBTRACT as an
  // operation. The render state being set tells which one is meant.
  GPUBLEND_ZERO = 1,
  GPUBLEND_ONE = 2,
  GPUBLEND_SRCCOLOR = 3,
  GPUBLEND_INVSRCCOLOR = 4,
  GPUBLEND_SRCALPHA = 5,
  GPUBLEND_INVSRCALPHA = 6,
  GPUBLEND_DESTALPHA = 7,
  GPUBLEND_INVDESTALPHA = 8,
  GPUBLEND_DESTCOLOR = 9,
  GPUBLEND_INVDESTCOLOR = 10,
  GPUBLEND_SRCALPHASAT = 11,
  GPUBLEND_BOTHSRCALPHA = 12,
  GPUBLEND_BOTHINVSRCALPHA = 13,
  GPUBLEND_BLENDFACTOR = 14,
  GPUBLEND_INVBLENDFACTOR = 15,
  GPUBLENDOP_ADD = 1,
  GPUBLENDOP_SUBTRACT = 2,
  GPUBLENDOP_REVSUBTRACT = 3,
  GPUBLENDOP_MIN = 4,
  GPUBLENDOP_MAX = 5,
};

// Texture-stage states.
enum cGpuStageState : uint32_t {
  GPUTSS_COLOROP = 1,
  GPUTSS_COLORARG1 = 2,
  GPUTSS_COLORARG2 = 3,
  GPUTSS_ALPHAOP = 4,
  GPUTSS_ALPHAARG1 = 5,
  GPUTSS_ALPHAARG2 = 6,
  GPUTSS_BUMPENVMAT00 = 7,
  GPUTSS_BUMPENVMAT01 = 8,
  GPUTSS_BUMPENVMAT10 = 9,
  GPUTSS_BUMPENVMAT11 = 10,
  GPUTSS_TEXCOORDINDEX = 11,
  GPUTSS_BUMPENVLSCALE = 22,
  GPUTSS_BUMPENVLOFFSET = 23,
  GPUTSS_TEXTURETRANSFORMFLAGS = 24,
  GPUTSS_COLORARG0 = 26,
  GPUTSS_ALPHAARG0 = 27,
  GPUTSS_RESULTARG = 28,
  GPUTSS_CONSTANT = 32,
  // One past the highest id, so an array of this size can be indexed by the raw state id. It has
  // to grow if an id above 32 is added.
  GPUTSS_COUNT = 33,
};

enum : uint32_t {
  GPUTOP_DISABLE = 1,
  GPUTOP_SELECTARG1 = 2,
  GPUTOP_SELECTARG2 = 3,
  GPUTOP_MODULATE = 4,
  GPUTOP_MODULATE2X = 5,
  GPUTOP_MODULATE4X = 6,
  GPUTOP_ADD = 7,
  GPUTA_DIFFUSE = 0,
  GPUTA_CURRENT = 1,
  GPUTA_TEXTURE = 2,
  GPUTA_TFACTOR = 3,
  GPUTA_SPECULAR = 4,
  GPUTA_TEMP = 5,
  // Keeps the low four bits of a stage argument, which hold the source selector; mask with it
  // before comparing against the GPUTA_ values.
  GPUTA_SELECTMASK = 0xF,
  GPUTTFF_DISABLE = 0,
  GPUTTFF_COUNT2 = 2,
  GPUTSS_TCI_PASSTHRU = 0,
};

// Sampler states.
enum cGpuSamplerState : uint32_t {
  GPUSAMP_ADDRESSU = 1,
  GPUSAMP_ADDRESSV = 2,
  GPUSAMP_ADDRESSW = 3,
  GPUSAMP_BORDERCOLOR = 4,
  GPUSAMP_MAGFILTER = 5,
  GPUSAMP_MINFILTER = 6,
  GPUSAMP_MIPFILTER = 7,
  GPUSAMP_MIPMAPLODBIAS = 8,
  GPUSAMP_MAXMIPLEVEL = 9,
  GPUSAMP_MAXANISOTROPY = 10,
  GPUSAMP_SRGBTEXTURE = 11,
  GPUSAMP_ELEMENTINDEX = 12,
  GPUSAMP_DMAPOFFSET = 13,
  // One past the highest sampler id, 13. Ids begin at 1, so slot 0 of an array of this size
  // belongs to no state.
  GPUSAMP_COUNT = 14,
};

enum : uint32_t {
  GPUTADDRESS_WRAP = 1,
  GPUTADDRESS_MIRROR = 2,
  GPUTADDRESS_CLAMP = 3,
  GPUTADDRESS_BORDER = 4,
  GPUTADDRESS_MIRRORONCE = 5,
  GPUTEXF_NONE = 0,
  GPUTEXF_POINT = 1,
  GPUTEXF_LINEAR = 2,
  GPUTEXF_ANISOTROPIC = 3,
};

// Transform ids: WORLDMATRIX(i) = 256 + i.
enum cGpuTransform : uint32_t {
  GPUTS_VIEW = 2,
  GPUTS_PROJECTION = 3,
  GPUTS_TEXTURE0 = 16,
  GPUTS_WORLD = 256,
};

enum : uint32_t {
  // Lists spend separate vertices on each primitive, while strips and fans share them: ten
  // triangles take 30 vertices as a list and 12 as a strip or fan.
  GPUPT_POINTLIST = 1,
  GPUPT_LINELIST = 2,
  GPUPT_LINESTRIP = 3,
  GPUPT_TRIANGLELIST = 4,
  GPUPT_TRIANGLESTRIP = 5,
  GPUPT_TRIANGLEFAN = 6,
};

enum : uint32_t {
  GPUCLEAR_TARGET = 1,
  GPUCLEAR_ZBUFFER = 2,
  GPUCLEAR_STENCIL = 4,
};

// Flexible vertex format bits.
enum : uint32_t {
  // The position kinds are codes, not independent bits. GPUFVF_XYZB1 is 0x006 and contains the
  // bits of both GPUFVF_XYZ and GPUFVF_XYZRHW, so mask with this value and compare for equality; a
  // plain bit test matches the wrong kinds.
  GPUFVF_POSITION_MASK = 0x400E,
  GPUFVF_XYZ = 0x002,
  GPUFVF_XYZRHW = 0x004,
  GPUFVF_XYZB1 = 0x006,
  GPUFVF_XYZB2 = 0x008,
  GPUFVF_XYZB3 = 0x00A,
  GPUFVF_XYZB4 = 0x00C,
  GPUFVF_XYZB5 = 0x00E,
  GPUFVF_XYZW = 0x4002,
  GPUFVF_NORMAL = 0x010,
  GPUFVF_PSIZE = 0x020,
  GPUFVF_DIFFUSE = 0x040,
  GPUFVF_SPECULAR = 0x080,
  // The number of texture-coordinate sets is (fvf & mask) >> shift: 0x200 gives 2 sets.
  // GPUFVF_TEX1 is thus a count of one, not a flag for the first set.
  GPUFVF_TEXCOUNT_MASK = 0xF00,
  GPUFVF_TEXCOUNT_SHIFT = 8,
  GPUFVF_TEX1 = 0x100,
  GPUFVF_LASTBETA_UBYTE4 = 0x1000,
  GPUFVF_LASTBETA_D3DCOLOR = 0x8000,
};

// Size code of texture-coordinate set `set` inside an FVF: 0 = 2 floats, 1 = 3, 2 = 4, 3 = 1.
inline uint32_t GpuFvfTexCoordSize(uint32_t fvf, int set) { return (fvf >> (16 + set * 2)) & 3; }

// Vertex declaration element types and usages.
enum : uint8_t {
  // Stored as uint8_t to match the Type and Usage bytes of cGpuVertexElement. Types and usages
  // overlap in value and are told apart by the field.
  GPUDECLTYPE_FLOAT1 = 0,
  GPUDECLTYPE_FLOAT2 = 1,
  GPUDECLTYPE_FLOAT3 = 2,
  GPUDECLTYPE_FLOAT4 = 3,
  GPUDECLTYPE_D3DCOLOR = 4,
  GPUDECLTYPE_UBYTE4 = 5,
  GPUDECLTYPE_SHORT2 = 6,
  GPUDECLTYPE_SHORT4 = 7,
  GPUDECLTYPE_UBYTE4N = 8,
  GPUDECLTYPE_SHORT2N = 9,
  GPUDECLTYPE_SHORT4N = 10,
  GPUDECLTYPE_USHORT2N = 11,
  GPUDECLTYPE_USHORT4N = 12,
  GPUDECLTYPE_UDEC3 = 13,
  GPUDECLTYPE_DEC3N = 14,
  GPUDECLTYPE_FLOAT16_2 = 15,
  GPUDECLTYPE_FLOAT16_4 = 16,
  GPUDECLTYPE_UNUSED = 17,
  GPUDECLUSAGE_POSITION = 0,
  GPUDECLUSAGE_BLENDWEIGHT = 1,
  GPUDECLUSAGE_BLENDINDICES = 2,
  GPUDECLUSAGE_NORMAL = 3,
  GPUDECLUSAGE_PSIZE = 4,
  GPUDECLUSAGE_TEXCOORD = 5,
  GPUDECLUSAGE_TANGENT = 6,
  GPUDECLUSAGE_BINORMAL = 7,
  GPUDECLUSAGE_TESSFACTOR = 8,
  GPUDECLUSAGE_POSITIONT = 9,
  GPUDECLUSAGE_COLOR = 10,
  GPUDECLUSAGE_FOG = 11,
  GPUDECLUSAGE_DEPTH = 12,
  GPUDECLUSAGE_SAMPLE = 13,
};

enum : uint32_t {
  GPUQUERYTYPE_EVENT = 8,
  GPUISSUE_END = 1,
  GPUISSUE_BEGIN = 2,
  GPUGETDATA_FLUSH = 1,
};

enum : uint32_t {
  GPULIGHT_POINT = 1,
  GPULIGHT_SPOT = 2,
  GPULIGHT_DIRECTIONAL = 3,
};

// Texture filter capability bits reported in cGpuCaps::TextureFilterCaps.
enum : uint32_t {
  // One byte per filter kind: minification from bit 8, mip from bit 16, magnification from bit 24.
  // Inside a byte the bit is the GPUTEXF_ value minus one, so linear (2) minification is 0x100 <<
  // 1 = 0x200.
  GPUPTFILTERCAPS_MINFPOINT = 0x00000100,
  GPUPTFILTERCAPS_MINFLINEAR = 0x00000200,
  GPUPTFILTERCAPS_MINFANISOTROPIC = 0x00000400,
  GPUPTFILTERCAPS_MIPFPOINT = 0x00010000,
  GPUPTFILTERCAPS_MAGFPOINT = 0x01000000,
  GPUPTFILTERCAPS_MAGFLINEAR = 0x02000000,
  GPUPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000,
};

// Row-major matrix; vectors are rows multiplied on the left (v' = v * M).
struct cGpuMatrix {
  float m[4][4];
  static cGpuMatrix Identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  }
};

struct cGpuVector3 {
  float x, y, z;
};

struct cGpuColorValue {
  float r, g, b, a;
};

struct cGpuRect {
  int32_t left, top, right, bottom;
};

struct cGpuViewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct cGpuMaterial {
  cGpuColorValue Diffuse, Ambient, Specular, Emissive;
  float Power;
};

struct cGpuLight {
  uint32_t Type;
  cGpuColorValue Diffuse, Specular, Ambient;
  cGpuVector3 Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

// Eight bytes without padding, in the order declarations are stored; moving a field also breaks
// the positional initialiser of GPUDECL_END.
struct cGpuVertexElement {
  uint16_t Stream;  // 0xFF ends the list
  uint16_t Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};

// A declaration carries no element count, so its array has to finish with this entry; a reader
// stops at stream 0xFF.
constexpr cGpuVertexElement GPUDECL_END = {0xFF, 0, GPUDECLTYPE_UNUSED, 0, 0, 0};

struct cGpuLockedRect {
  int32_t Pitch;
  void* pBits;
};

struct cGpuSurfaceDesc {
  uint32_t Format;
  uint32_t Type;
  uint32_t Usage;
  uint32_t Pool;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;
  uint32_t Height;
};

struct cGpuBufferDesc {
  uint32_t Format;
  uint32_t Type;
  uint32_t Usage;
  uint32_t Pool;
  uint32_t Size;
  uint32_t FVF;
};

// Only a pointer to it is held below, so the declaration is enough and users of this header do not
// pull in the class.
class cPresentTarget;

// No member has a default, so create it with {} before filling it in; otherwise unset fields,
// DeviceWindow among them, are indeterminate.
struct cGpuPresentParams {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  uint32_t BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t SwapEffect;
  cPresentTarget* DeviceWindow;  // null: the target given at device creation
  bool Windowed;
  bool EnableAutoDepthStencil;
  uint32_t AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t PresentationInterval;
};

struct cGpuDisplayMode {
  uint32_t Width;
  uint32_t Height;
  uint32_t RefreshRate;
  uint32_t Format;
};

// The largest width or height of a texture the device makes (its caps' MaxTextureWidth and
// MaxTextureHeight). Image readers refuse larger pictures from the header, before decoding.
constexpr uint32_t GPU_MAX_TEXTURE_SIZE = 8192;
// Offscreen plain surfaces (a desktop-sized picture) may be larger than any texture.
constexpr uint32_t GPU_MAX_SURFACE_SIZE = 16384;

// The capabilities the engine reads; everything else a real driver reports is left out.
struct cGpuCaps {
  uint32_t DeviceType;
  uint32_t AdapterOrdinal;
  uint32_t TextureFilterCaps;
  uint32_t MaxTextureWidth;
  uint32_t MaxTextureHeight;
  uint32_t MaxTextureBlendStages;
  uint32_t MaxSimultaneousTextures;
  uint32_t MaxActiveLights;
  uint32_t MaxVertexBlendMatrices;
  uint32_t MaxVertexBlendMatrixIndex;
  uint32_t MaxPrimitiveCount;
  uint32_t MaxVertexIndex;
  uint32_t MaxStreams;
  uint32_t NumSimultaneousRTs;
  uint32_t VertexShaderVersion;
  uint32_t PixelShaderVersion;
};
