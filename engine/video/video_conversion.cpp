/*
 * Turns decoded YUV pictures into the texels of a locked texture. ConvertPicture checks the
 * picture, the texture format and the locked area, then hands over to one of four writers: packed
 * 4:2:2, alpha from luma, raw YUV for the movie shader, or RGB computed on the CPU. The writers
 * share one walk over row pairs and check no bounds themselves. RGB goes through lookup tables or,
 * with SSE2, through vector code that must give the same integers.
 */
#include "engine/video/video_conversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/graphics.h"
#include "engine/render/shader_resource.h"
#include "engine/video/movie_types.h"
#include "platform/gpu/gpu_types.h"

namespace {

// The colour factors are scaled by 256, and each product is shifted down on its own, before the
// terms are summed. The vector code has to round at the same points to match.
cMovieConversionTables BuildTables()
{
    cMovieConversionTables t{};
    for (int i = 0; i < 256; ++i) {
        // >> on negative ints is arithmetic with every compiler we build with (and so in C++20).
        t.y[i] = (298 * (i - 16)) >> 8;
        t.vToRed[i] = (409 * (i - 128)) >> 8;
        t.uToGreen[i] = (100 * (i - 128)) >> 8;
        t.vToGreen[i] = (208 * (i - 128)) >> 8;
        t.uToBlue[i] = (516 * (i - 128)) >> 8;
        // Stretches luma 16..235 to alpha 0..255: 16 gives 0, 126 gives 28050 / 219 = 128, 235
        // gives 255. Values outside that range are clamped.
        const int alpha = (255 * (i - 16)) / 219;
        t.alpha[i] = static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    }
    // Indexed by the 16-bit pattern of a signed sum, so a negative sum needs no test: -19 becomes
    // index 65517, which reads back as -19 and gives 0. The sums run from -277 to 533, well inside
    // 16 bits.
    for (int v = 0; v < 65536; ++v) {
        const int value = static_cast<int16_t>(static_cast<uint16_t>(v));
        t.clamp[v] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return t;
}

// Example: Y 81, U 90, V 240 looks up y = 75. Red is 75 + 178 = 253, green is 75 - (-15 + 91) = -1
// and blue is 75 - 77 = -2, both clamped to 0.
inline uint32_t TableTexel(const cMovieConversionTables& t, uint32_t alpha, int yValue, int uValue, int vValue)
{
    const int y = t.y[yValue];
    const uint32_t r = t.clamp[static_cast<uint16_t>(y + t.vToRed[vValue])];
    const uint32_t g = t.clamp[static_cast<uint16_t>(y - (t.uToGreen[uValue] + t.vToGreen[vValue]))];
    const uint32_t b = t.clamp[static_cast<uint16_t>(y + t.uToBlue[uValue])];
    return alpha | r << 16 | g << 8 | b;
}

inline uint32_t LoadTexel(const uint8_t* p)
{
    uint32_t v;
    // memcpy makes the access valid at any alignment. The layout relies on little-endian order,
    // which puts alpha in byte 3, where WriteAlphaFromLuma writes it.
    std::memcpy(&v, p, 4);
    return v;
}

inline void StoreTexel(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// One row of RGB texels from `pairs` pixel pairs, starting at pair `first`, through the tables.
void RgbRowByTables(const cMovieConversionTables& t, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                    uint8_t* out, uint32_t first, uint32_t pairs, bool keepAlpha)
{
    // `pairs` is the end index, not a count from `first`: first 8 and pairs 10 write pixels 16 to
    // 19.
    for (uint32_t p = first; p < pairs; ++p) {
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t* texel = out + (2 * p + i) * 4;
            const uint32_t alpha = keepAlpha ? LoadTexel(texel) & 0xFF000000u : 0xFF000000u;
            StoreTexel(texel, TableTexel(t, alpha, y[2 * p + i], u[p], v[p]));
        }
    }
}

#if defined(__SSE2__)

// (c x) >> 8 for x in -128..255 as the high half of (x << 7) x 2c: exact, floor included.
inline __m128i ScaledTerm(__m128i x, int twiceFactor)
{
    // x << 7 peaks at 255 x 128 = 32640, just inside a signed lane. For x = -38 and factor 516
    // this is (-4864 x 1032) >> 16 = -77, as in the blue table.
    return _mm_mulhi_epi16(_mm_slli_epi16(x, 7), _mm_set1_epi16(static_cast<int16_t>(twiceFactor)));
}

// 16 pixels (8 pairs) of one row: the same integers as the tables, 8 lanes at a time.
inline void RgbSixteen(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, bool keepAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    // Each call reads 16 luma bytes and 8 of each chroma row and writes 64 bytes, so a caller may
    // pass only whole blocks of 8 pairs.
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i chromaU = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), _mm_set1_epi16(128));
    const __m128i chromaV = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), _mm_set1_epi16(128));
    const __m128i vr = ScaledTerm(chromaV, 818);
    // The two green terms are floored separately and then added, as in the tables; one combined
    // product could differ by one.
    const __m128i uvg = _mm_add_epi16(ScaledTerm(chromaU, 200), ScaledTerm(chromaV, 416));
    const __m128i ub = ScaledTerm(chromaU, 1032);
    const __m128i yLow = ScaledTerm(_mm_sub_epi16(_mm_unpacklo_epi8(luma, zero), _mm_set1_epi16(16)), 596);
    const __m128i yHigh = ScaledTerm(_mm_sub_epi16(_mm_unpackhi_epi8(luma, zero), _mm_set1_epi16(16)), 596);
    // Each chroma term serves both pixels of its pair.
    const __m128i vrLow = _mm_unpacklo_epi16(vr, vr), vrHigh = _mm_unpackhi_epi16(vr, vr);
    const __m128i uvgLow = _mm_unpacklo_epi16(uvg, uvg), uvgHigh = _mm_unpackhi_epi16(uvg, uvg);
    const __m128i ubLow = _mm_unpacklo_epi16(ub, ub), ubHigh = _mm_unpackhi_epi16(ub, ub);
    // Saturating packs are the clamp table.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yLow, vrLow), _mm_add_epi16(yHigh, vrHigh));
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yLow, uvgLow), _mm_sub_epi16(yHigh, uvgHigh));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yLow, ubLow), _mm_add_epi16(yHigh, ubHigh));
    // When alpha is kept, the lane starts at zero so that the old alpha can be ORed in below.
    const __m128i a = keepAlpha ? zero : _mm_set1_epi8(static_cast<char>(0xFF));
    // Interleaving B with G, R with A, and then both results gives the bytes B, G, R, A, the same
    // texel as TableTexel stores.
    const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i raLow = _mm_unpacklo_epi8(r, a), raHigh = _mm_unpackhi_epi8(r, a);
    __m128i texels[4] = {_mm_unpacklo_epi16(bgLow, raLow), _mm_unpackhi_epi16(bgLow, raLow),
                         _mm_unpacklo_epi16(bgHigh, raHigh), _mm_unpackhi_epi16(bgHigh, raHigh)};
    __m128i* target = reinterpret_cast<__m128i*>(out);
    if (keepAlpha) {
        const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (int i = 0; i < 4; ++i)
            texels[i] = _mm_or_si128(texels[i], _mm_and_si128(_mm_loadu_si128(target + i), mask));
    }
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(target + i, texels[i]);
}

#endif

// The row-pair walk every 32-bit writer shares: `row` gets the Y row, the pair's U and V rows
// and the texel row of each written row.
template <typename tRow>
void WalkRows(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, tRow row)
{
    // An odd last row is left unwritten: height 5 gives 2 pairs, rows 0 to 3.
    const uint32_t rowPairs = picture.height / 2;
    const uint8_t* y = picture.planes[0];
    const uint8_t* u = picture.planes[1];
    const uint8_t* v = picture.planes[2];
    uint8_t* out = texels;
    for (uint32_t pair = 0; pair < rowPairs; ++pair) {
        // Both rows of a pair use the same chroma rows, so U and V advance once for every two
        // steps of Y and the output.
        for (int half = 0; half < 2; ++half) {
            row(y, u, v, out);
            y += picture.strides[0];
            out += pitch;
        }
        u += picture.strides[1];
        v += picture.strides[2];
    }
}

bool Is32Bit(int32_t code)
{
    return code == 2 || code == 3;
}

} // namespace

const cMovieConversionTables& GetMovieConversionTables()
{
    // The language guarantees a single initialisation even when two threads get here together.
    static const cMovieConversionTables tables = BuildTables();
    return tables;
}

// ---- cTextureUploadTarget ----------------------------------------------------------------

void cTextureUploadTarget::SetTexture(cDirectXTexture* texture)
{
    // Must come before the assignment, because Unlock works on m_texture and the lock belongs to
    // the old texture.
    Unlock();
    m_texture = texture;
}

const cLockedTexture& cTextureUploadTarget::Lock()
{
    // While locked, further calls return the same lock. A failed attempt leaves m_locked false, so
    // the next call tries again.
    if (!m_locked) {
        m_lock = m_texture != nullptr && !m_texture->IsEmpty() ? m_texture->Lock() : cLockedTexture{};
        m_locked = m_lock.bits != nullptr;
    }
    return m_lock;
}

void cTextureUploadTarget::Unlock()
{
    if (!m_locked)
        return;
    // m_texture cannot be null here: m_locked is set only after locking through it, and SetTexture
    // unlocks before replacing it.
    m_texture->Unlock();
    m_locked = false;
    m_lock = cLockedTexture{};
}

// ---- routes ------------------------------------------------------------------------------

bool UseMovieShader()
{
    // Texture creation, conversion and the render object's shader choice all ask here, so the
    // texel contents and the shader that reads them agree.
    return !GetDefaultMovieShaderName().empty() && IsShaderPipelineOn();
}

std::unique_ptr<cDirectXTexture> CreateMovieTexture(uint32_t width, uint32_t height, bool hasAlpha)
{
    // Size 0 would make a screen-sized texture.
    if (width == 0 || height == 0)
        return std::make_unique<cDirectXTexture>();
    // The shader route writes 32-bit texels: a 4:2:2 texture serves only the RGB route.
    const bool packed = !hasAlpha && !UseMovieShader() && cGraphics::IsCreated() &&
                        GetGraphics()->HasCapability(cGraphics::kCapabilityYcbcr422);
    return cDirectXTexture::Create(width, height, packed ? 12 : 2, GPUPOOL_MANAGED, false);
}

bool ConvertPicture(const cYuvPicture& picture, cTextureUploadTarget& target)
{
    cDirectXTexture* texture = target.GetTexture();
    if (texture == nullptr || texture->IsEmpty() || picture.planes[0] == nullptr || picture.planes[1] == nullptr ||
        picture.planes[2] == nullptr)
        return false;
    const cGpuSurfaceDesc& description = texture->GetDescription();
    // A picture smaller than the texture is accepted and fills its top left corner.
    if (picture.width > description.Width || picture.height > description.Height)
        return false;
    const int32_t mode = target.GetMode();
    const int32_t code = texture->m_formatCode;
    // A texture of format 12 passes only in opaque mode off the shader route; in any other case
    // the next test refuses it, as it has no 32-bit texels.
    const bool packed = mode == cTextureUploadTarget::kModeOpaque && !UseMovieShader() && code == 12;
    if (!packed && !Is32Bit(code))
        return false;
    // The lock is still held on return, including the false returns below; it lasts until the
    // target is unlocked or given another texture.
    const cLockedTexture& lock = target.Lock();
    if (lock.bits == nullptr || lock.height < picture.height)
        return false;
    // Counts whole pixel pairs, as the writers do: width 5 at 4 bytes a texel needs 16 bytes, not
    // 20.
    const uint32_t rowBytes = (picture.width / 2) * 2 * (packed ? 2u : 4u);
    // The pitch of 32-bit texels in whole texels.
    const int32_t pitch = packed ? lock.pitch : lock.pitch & ~3;
    // The sign is tested first, since a negative pitch cast to unsigned would be huge and pass the
    // size test.
    if (pitch < 0 || static_cast<uint32_t>(pitch) < rowBytes)
        return false;
    // Alpha-only is chosen ahead of the shader route because alpha is written the same way on both
    // routes.
    if (packed)
        WriteYuy2Picture(picture, lock.bits, pitch);
    else if (mode == cTextureUploadTarget::kModeAlphaOnly)
        WriteAlphaFromLuma(picture, lock.bits, pitch);
    else if (UseMovieShader())
        WriteRawYuvPicture(picture, lock.bits, pitch, mode == cTextureUploadTarget::kModeColorKeepAlpha);
    else
        WriteRgbPicture(picture, lock.bits, pitch, mode == cTextureUploadTarget::kModeColorKeepAlpha);
    return true;
}

// ---- writers -----------------------------------------------------------------------------

void WriteRgbPictureByTables(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha)
{
    const cMovieConversionTables& t = GetMovieConversionTables();
    const uint32_t pairs = picture.width / 2;
    WalkRows(picture, texels, pitch, [&](const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
        RgbRowByTables(t, y, u, v, out, 0, pairs, keepAlpha);
    });
}

void WriteRgbPicture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha)
{
#if defined(__SSE2__)
    const cMovieConversionTables& t = GetMovieConversionTables();
    const uint32_t pairs = picture.width / 2;
    // Rounds down to whole vector blocks; the tables finish the row. Width 38 has 19 pairs: 16 go
    // through two blocks and 3 through the tables.
    const uint32_t vectorPairs = pairs / 8 * 8;
    WalkRows(picture, texels, pitch, [&](const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
        for (uint32_t p = 0; p < vectorPairs; p += 8)
            RgbSixteen(y + 2 * p, u + p, v + p, out + 8 * p, keepAlpha);
        RgbRowByTables(t, y, u, v, out, vectorPairs, pairs, keepAlpha);
    });
#else
    WriteRgbPictureByTables(picture, texels, pitch, keepAlpha);
#endif
}

void WriteRawYuvPicture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch, bool keepAlpha)
{
    const uint32_t pairs = picture.width / 2;
    WalkRows(picture, texels, pitch, [&](const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
        for (uint32_t p = 0; p < pairs; ++p) {
            for (uint32_t i = 0; i < 2; ++i) {
                uint8_t* texel = out + (2 * p + i) * 4;
                const uint32_t alpha = keepAlpha ? LoadTexel(texel) & 0xFF000000u : 0xFF000000u;
                // Y goes where red would be, U in green and V in blue, unconverted; the movie
                // shader does the colour arithmetic.
                StoreTexel(texel, alpha | uint32_t(y[2 * p + i]) << 16 | uint32_t(u[p]) << 8 | v[p]);
            }
        }
    });
}

void WriteYuy2Picture(const cYuvPicture& picture, uint8_t* texels, int32_t pitch)
{
    const uint32_t pairs = picture.width / 2;
    WalkRows(picture, texels, pitch, [&](const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
        for (uint32_t p = 0; p < pairs; ++p) {
            // Four bytes hold two pixels as Y, U, Y, V: each pixel has its own luma and the pair
            // shares its chroma.
            out[4 * p + 0] = y[2 * p];
            out[4 * p + 1] = u[p];
            out[4 * p + 2] = y[2 * p + 1];
            out[4 * p + 3] = v[p];
        }
    });
}

void WriteAlphaFromLuma(const cYuvPicture& picture, uint8_t* texels, int32_t pitch)
{
    const uint8_t* alpha = GetMovieConversionTables().alpha;
    const uint32_t columns = picture.width / 2 * 2;
    // Only byte 3 of each texel is written, so colours already in the texture stay. The chroma
    // rows are not read, but ConvertPicture still requires their planes.
    WalkRows(picture, texels, pitch, [&](const uint8_t* y, const uint8_t*, const uint8_t*, uint8_t* out) {
        for (uint32_t x = 0; x < columns; ++x)
            out[4 * x + 3] = alpha[y[x]];
    });
}
