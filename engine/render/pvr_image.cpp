/*
 * Decodes PVR image data and uploads it as a texture. LoadPvrImage checks the header and the
 * sizes, then points the image at the caller's own bytes or, for PVRTC, has them decoded into a
 * buffer of 32-bit texels. ReadPvrTexture builds on it: it creates a texture of the matching
 * format and converts the texels row by row into the locked memory. Uncompressed images borrow
 * their pixels, so the input must stay alive while the image is read.
 */
#include "engine/render/pvr_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/render/directx_texture.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"

namespace {

// Assembled byte by byte, so the value is read as little-endian on any host and p needs no
// alignment.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t NextPow2(uint32_t v)
{
    uint32_t p = 1;
    // The cap keeps p from being shifted out to 0, which would loop forever. An input of 0 gives
    // 1.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

struct cBlockGrid {
    uint32_t blockWidth;  // pixels: 8 (2 bpp) or 4 (4 bpp)
    uint32_t countX, countY;
};

cBlockGrid Grid(bool twoBit, uint32_t width, uint32_t height)
{
    const uint32_t bw = twoBit ? 8 : 4;
    // Both counts are rounded up to powers of two, which TwiddledIndex relies on, and are at least
    // 2. At 4 bpp, 20 x 4 pixels need 5 x 1 blocks and get 8 x 2.
    cBlockGrid g{bw, std::max(2u, NextPow2((width + bw - 1) / bw)), std::max(2u, NextPow2((height + 3) / 4))};
    return g;
}

// Block order: Morton order with y in the lowest bit over the smaller dimension, the remaining
// high bits of the larger dimension's coordinate above them.
uint32_t TwiddledIndex(uint32_t countX, uint32_t countY, uint32_t x, uint32_t y)
{
    const uint32_t minimum = std::min(countX, countY);
    uint32_t index = 0;
    int shift = 0;
    for (uint32_t bit = 1; bit < minimum; bit <<= 1, ++shift) {
        if (y & bit)
            index |= 1u << (2 * shift);
        if (x & bit)
            index |= 1u << (2 * shift + 1);
    }
    // In a 4 x 2 grid, block (3, 1) gets 3 from the interleaved bits, and the rest of x, 3 >> 1 =
    // 1, adds 4: index 7, the last of the eight blocks.
    const uint32_t rest = (countX >= countY ? x : y) >> shift;
    return index | (rest << (2 * shift));
}

// A block colour: red, green, blue at 5 bits, alpha at 4 bits.
struct cColour {
    int r, g, b, a;
};

// Repeats the top bit at the bottom so that the full range is kept: 15 becomes 31, 8 becomes 17
// and 0 stays 0.
int Widen4(int v) { return (v << 1) | (v >> 3); }

// Colour A is the low half of the colour word. Its blue has one bit less than that of colour B,
// because bit 0 is the modulation mode read by UnpackModulation. The top bit selects an opaque
// colour; otherwise three alpha bits are doubled, reaching 14 at most.
cColour ColourA(uint32_t word)
{
    const uint32_t c = word & 0xFFFF;
    if (c & 0x8000)
        return {int((c >> 10) & 31), int((c >> 5) & 31), Widen4(int((c >> 1) & 15)), 15};
    const int b3 = int((c >> 1) & 7);
    return {Widen4(int((c >> 8) & 15)), Widen4(int((c >> 4) & 15)), (b3 << 2) | (b3 >> 1), int((c >> 12) & 7) << 1};
}

cColour ColourB(uint32_t word)
{
    const uint32_t c = word >> 16;
    if (c & 0x8000)
        return {int((c >> 10) & 31), int((c >> 5) & 31), int(c & 31), 15};
    return {Widen4(int((c >> 8) & 15)), Widen4(int((c >> 4) & 15)), Widen4(int(c & 15)), int((c >> 12) & 7) << 1};
}

// Modulation of the 2 x 2 blocks around one interpolation cell: values and modes by pixel.
struct cModulation {
    // Two blocks of 4 rows by two blocks of up to 8 columns. At 4 bpp the values are final weights
    // in eighths; at 2 bpp they are indices into the weight table of ModulationAt.
    int value[8][16];
    int mode[8][16];
};

// Writes one block's modulation at offset (ox, oy) of the 2 x 2 arrangement. The bits are used
// from the lowest up, row by row.
void UnpackModulation(uint32_t bits, uint32_t colour, bool twoBit, int ox, int oy, cModulation& m)
{
    int mode = int(colour & 1);
    if (!twoBit) {
        static const int kDirect[4] = {0, 3, 5, 8};
        static const int kPunch[4] = {0, 4, 14, 8};  // 14: weight 4 with alpha punched out
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                m.value[oy + y][ox + x] = mode ? kPunch[bits & 3] : kDirect[bits & 3];
                m.mode[oy + y][ox + x] = mode;
                bits >>= 2;
            }
        return;
    }
    if (mode == 0) {
        // One bit a pixel: 0 or full weight.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // 3 is the table index of weight 8, not a weight itself.
                m.value[oy + y][ox + x] = (bits & 1) ? 3 : 0;
                m.mode[oy + y][ox + x] = 0;
                bits >>= 1;
            }
        return;
    }
    // Two bits for every other pixel; the others are interpolated. The first stored value's
    // low bit chooses between both directions and one; the centre value then lends its low bit
    // to tell horizontal from vertical.
    if (bits & 1) {
        // Bit 20 is the low bit of the value stored for pixel (4, 2). Once read as the direction
        // flag, it is overwritten with that value's high bit, so the pixel decodes as 0 or 3.
        mode = (bits & (1u << 20)) ? 3 : 2;
        if (bits & (1u << 21))
            bits |= 1u << 20;
        else
            bits &= ~(1u << 20);
    }
    // The first value's low bit served as a flag as well, so its high bit is copied down: binary
    // 10 becomes 11 and 01 becomes 00.
    if (bits & 2)
        bits |= 1;
    else
        bits &= ~1u;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            m.mode[oy + y][ox + x] = mode;
            // The stored pixels form a checkerboard: 16 of the 32 pixels at two bits each use up
            // the whole word.
            if (((x ^ y) & 1) == 0) {
                m.value[oy + y][ox + x] = int(bits & 3);
                bits >>= 2;
            } else {
                m.value[oy + y][ox + x] = 0;
            }
        }
}

// At 2 bpp, pixels left out of the checkerboard take the rounded mean of their neighbours'
// weights, so (x, y) must not lie on the border of the arrays. DecodePvrtc asks for x from 4 to 11
// and y from 2 to 5, which keeps each neighbour inside. Weights 0, 3, 5 and 8 give (16 + 2) / 4 =
// 4.
int ModulationAt(const cModulation& m, bool twoBit, int x, int y)
{
    if (!twoBit)
        return m.value[y][x];
    static const int kWeights[4] = {0, 3, 5, 8};
    const int mode = m.mode[y][x];
    if (mode == 0 || ((x ^ y) & 1) == 0)
        return kWeights[m.value[y][x]];
    if (mode == 1)
        return (kWeights[m.value[y - 1][x]] + kWeights[m.value[y + 1][x]] + kWeights[m.value[y][x - 1]] +
                kWeights[m.value[y][x + 1]] + 2) / 4;
    if (mode == 2)
        return (kWeights[m.value[y][x - 1]] + kWeights[m.value[y][x + 1]] + 1) / 2;
    return (kWeights[m.value[y - 1][x]] + kWeights[m.value[y + 1][x]] + 1) / 2;
}

} // namespace

uint64_t PvrtcDataSize(bool twoBit, uint32_t width, uint32_t height)
{
    const cBlockGrid g = Grid(twoBit, width, height);
    // The padded grid counts, not the image size: 20 x 4 pixels at 4 bpp take 8 * 2 * 8 = 128
    // bytes.
    return uint64_t(g.countX) * g.countY * 8;
}

void DecodePvrtc(const uint8_t* data, bool twoBit, uint32_t width, uint32_t height, bool wrap, uint8_t* output)
{
    if (width == 0 || height == 0)
        return;
    const cBlockGrid g = Grid(twoBit, width, height);
    const int bw = int(g.blockWidth), bh = 4;
    const uint32_t fullWidth = g.countX * g.blockWidth, fullHeight = g.countY * 4;
    auto word = [&](uint32_t x, uint32_t y, int which) {
        // A block is 8 bytes: word 0 holds the modulation, word 1 the two colours.
        return Get32(data + size_t(TwiddledIndex(g.countX, g.countY, x, y)) * 8 + which * 4);
    };
    // The neighbour after the last block is the first one with wrap, or the last block itself
    // without.
    auto next = [&](uint32_t v, uint32_t count) { return v + 1 < count ? v + 1 : (wrap ? 0 : v); };

    cModulation m;
    for (uint32_t by = 0; by < g.countY; ++by) {
        for (uint32_t bx = 0; bx < g.countX; ++bx) {
            // One interpolation cell spans from the centre of block P to the centre of S.
            const uint32_t qx = next(bx, g.countX), ry = next(by, g.countY);
            // Bit 0 of the array index means one block to the right, bit 1 one block down; the
            // modulation offsets and the weights below follow the same order.
            const uint32_t cx[4] = {bx, qx, bx, qx}, cy[4] = {by, by, ry, ry};
            cColour a[4], b[4];
            for (int k = 0; k < 4; ++k) {
                const uint32_t colour = word(cx[k], cy[k], 1);
                a[k] = ColourA(colour);
                b[k] = ColourB(colour);
                UnpackModulation(word(cx[k], cy[k], 0), colour, twoBit, (k & 1) * bw, (k >> 1) * bh, m);
            }
            for (int ly = 0; ly < bh; ++ly) {
                // Cells start half a block in, so the last row of cells runs over the edge: with 8
                // rows, by = 1 and ly = 2 give 4 + 2 + 2 = 8, which wraps to row 0.
                const uint32_t py = (by * 4 + bh / 2 + uint32_t(ly)) % fullHeight;
                if (!wrap && by * 4 + bh / 2 + uint32_t(ly) >= fullHeight)
                    continue;
                for (int lx = 0; lx < bw; ++lx) {
                    const uint32_t px = (bx * g.blockWidth + bw / 2 + uint32_t(lx)) % fullWidth;
                    if (!wrap && bx * g.blockWidth + bw / 2 + uint32_t(lx) >= fullWidth)
                        continue;
                    // The padded grid can be larger than the image; texels beyond it have no place
                    // in the output.
                    if (px >= width || py >= height)
                        continue;
                    // Bilinear weights that add up to bw * bh. At 4 bpp, lx = ly = 1 gives 9, 3, 3
                    // and 1, in all 16.
                    const int w[4] = {(bw - lx) * (bh - ly), lx * (bh - ly), (bw - lx) * ly, lx * ly};
                    cColour sa{0, 0, 0, 0}, sb{0, 0, 0, 0};
                    for (int k = 0; k < 4; ++k) {
                        sa.r += a[k].r * w[k];
                        sa.g += a[k].g * w[k];
                        sa.b += a[k].b * w[k];
                        sa.a += a[k].a * w[k];
                        sb.r += b[k].r * w[k];
                        sb.g += b[k].g * w[k];
                        sb.b += b[k].b * w[k];
                        sb.a += b[k].a * w[k];
                    }
                    // Back to 8 bits: the sums carry 16 (4 bpp) or 32 (2 bpp) times the value.
                    const int cs = twoBit ? 7 : 6, ls = twoBit ? 2 : 1, as = twoBit ? 5 : 4, al = twoBit ? 1 : 0;
                    const int ar = (sa.r >> cs) + (sa.r >> ls), ag = (sa.g >> cs) + (sa.g >> ls),
                              ab = (sa.b >> cs) + (sa.b >> ls), aa = (sa.a >> as) + (sa.a >> al);
                    const int br = (sb.r >> cs) + (sb.r >> ls), bg = (sb.g >> cs) + (sb.g >> ls),
                              bb = (sb.b >> cs) + (sb.b >> ls), ba = (sb.a >> as) + (sb.a >> al);
                    int mod = ModulationAt(m, twoBit, lx + bw / 2, ly + bh / 2);
                    // Only the punch-through entry 14 exceeds 10. It blends the colours at weight
                    // 4, while the alpha is written as 0.
                    const bool punch = mod > 10;
                    if (punch)
                        mod -= 10;
                    uint8_t* out = output + (size_t(py) * width + px) * 4;
                    out[0] = uint8_t((ar * (8 - mod) + br * mod) / 8);
                    out[1] = uint8_t((ag * (8 - mod) + bg * mod) / 8);
                    out[2] = uint8_t((ab * (8 - mod) + bb * mod) / 8);
                    out[3] = punch ? 0 : uint8_t((aa * (8 - mod) + ba * mod) / 8);
                }
            }
        }
    }
    // Without wrap the top rows and left columns (before the first cell's centre) take the
    // nearest decoded texel.
    if (!wrap) {
        // Limited to the last column and row, so that the source texel exists in very small images
        // too. Source texels lie outside the strip being filled and are not overwritten.
        const uint32_t ox = std::min<uint32_t>(g.blockWidth / 2, width - 1), oy = std::min<uint32_t>(2, height - 1);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (x < ox || y < oy) {
                    const uint32_t sx = std::max(x, ox), sy = std::max(y, oy);
                    std::memcpy(output + (size_t(y) * width + x) * 4, output + (size_t(sy) * width + sx) * 4, 4);
                }
    }
}

int LoadPvrImage(const uint8_t* data, uint32_t size, cPvrImage& image)
{
    // Cleared first, so a refused input does not leave values of an earlier image behind.
    image = cPvrImage{};
    if (data == nullptr || size < 44)
        return kPvrNotPvr;
    const uint32_t headerSize = Get32(data);
    if ((headerSize != 44 && headerSize != 52) || size < headerSize)
        return kPvrNotPvr;
    // The height comes before the width in the header.
    const uint32_t height = Get32(data + 4), width = Get32(data + 8), flags = Get32(data + 16);
    const uint32_t type = flags & 0xFF;
    int32_t code = 0;
    uint32_t bytes = 0;
    switch (type) {
    case kPvrTypeArgb4444: code = 6; bytes = 2; break;
    case kPvrTypeArgb1555: code = 5; bytes = 2; break;
    case kPvrTypeArgb8888: code = 2; bytes = 4; break;
    case kPvrTypeRgb565: code = 4; bytes = 2; break;
    case kPvrTypeRgb888: code = 1; bytes = 3; break;
    case kPvrTypePvrtc2:
    // Decoded texels are 32-bit, hence the same format code as ARGB 8888; bytes stays 0 and marks
    // the data as compressed.
    case kPvrTypePvrtc4: code = 2; break;
    default: return kPvrNotPvr;
    }
    const bool compressed = bytes == 0;
    if ((flags & kPvrFlagCubeMap) || (!compressed && (flags & kPvrFlagTwiddled)))
        return kPvrNotPvr;
    if (width == 0 || height == 0) {
        ENGINE_LOG(2, "PVR image of size %u x %u refused\n", width, height);
        return kPvrDamaged;
    }
    const uint8_t* pixels = data + headerSize;
    const uint64_t available = size - headerSize;
    const bool twoBit = type == kPvrTypePvrtc2;
    // Computed in 64 bits, so large header sizes do not wrap round to a small need. Data beyond
    // the needed bytes is accepted and ignored.
    const uint64_t needed = compressed ? PvrtcDataSize(twoBit, width, height) : uint64_t(width) * height * bytes;
    if (needed > available) {
        ENGINE_LOG(2, "PVR data too short: %llu bytes for %u x %u, %llu present\n",
                   static_cast<unsigned long long>(needed), width, height, static_cast<unsigned long long>(available));
        return kPvrDamaged;
    }
    image.width = width;
    image.height = height;
    image.pixelType = type;
    image.formatCode = code;
    if (!compressed) {
        image.pixels = pixels;
        return kPvrLoaded;
    }
    const uint64_t outBytes = uint64_t(width) * height * 4;
    if (outBytes > 0x7FFFFFFFu) {
        ENGINE_LOG(2, "PVR image of size %u x %u refused\n", width, height);
        return kPvrDamaged;
    }
    image.buffer.assign(size_t(outBytes), 0);
    DecodePvrtc(pixels, twoBit, width, height, true, image.buffer.data());
    // Points into the image's own buffer, so it is valid only while that buffer is left unchanged.
    image.pixels = image.buffer.data();
    image.decompressed = true;
    return kPvrLoaded;
}

namespace {

// One file texel to the Direct3D layout of the same format: channels keep their widths, alpha
// moves to the top bits; red and blue bytes swap places in 24- and 32-bit texels.
void ConvertRow(uint32_t type, bool decompressed, const uint8_t* src, uint32_t width, uint8_t* dst)
{
    for (uint32_t x = 0; x < width; ++x) {
        // The decompressed flag is needed because pixelType still names the PVRTC type after
        // decoding; FileBytes tests it for the same reason.
        if (decompressed || type == kPvrTypeArgb8888) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
            src += 4;
            dst += 4;
            continue;
        }
        if (type == kPvrTypeRgb888) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            src += 3;
            dst += 3;
            continue;
        }
        const uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
        // 4444 moves the low four bits to the top, so 0x123F becomes 0xF123; 1555 does so with one
        // bit, and 565 passes unchanged.
        uint32_t out = v;
        if (type == kPvrTypeArgb4444)
            out = ((v & 0xF) << 12) | (v >> 4);
        else if (type == kPvrTypeArgb1555)
            out = ((v & 1) << 15) | (v >> 1);
        dst[0] = uint8_t(out);
        dst[1] = uint8_t(out >> 8);
        src += 2;
        dst += 2;
    }
}

uint32_t FileBytes(uint32_t type, bool decompressed)
{
    if (decompressed || type == kPvrTypeArgb8888)
        return 4;
    return type == kPvrTypeRgb888 ? 3 : 2;
}

} // namespace

// The result tells whether the data was recognised as PVR, not whether a texture was made: damaged
// data and a failed creation return true as well.
bool ReadPvrTexture(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool)
{
    cPvrImage image;
    const int result = LoadPvrImage(data, size, image);
    if (result == kPvrNotPvr)
        return false;
    if (result == kPvrDamaged)
        return true;
    cGpuDevice* device = GetGpuDevice();
    cGpuTexture* created = nullptr;
    if (device == nullptr ||
        GpuFailed(device->CreateTexture(image.width, image.height, 1, 0, D3DFromFormatCode(image.formatCode), pool,
                                        &created)) ||
        created == nullptr) {
        ENGINE_LOG(2, "Create texture failed\n");
        return true;
    }
    texture.AttachTexture(created, pool);
    texture.m_rect = {0, 0, int32_t(image.width), int32_t(image.height)};
    texture.m_renderTarget = false;
    texture.m_screenSized = false;
    cLockedTexture locked = texture.Lock();
    if (locked.bits != nullptr) {
        const size_t srcPitch = size_t(image.width) * FileBytes(image.pixelType, image.decompressed);
        // Source rows are tightly packed, while target rows are locked.pitch bytes apart. The row
        // count is limited by the locked height too.
        for (uint32_t y = 0; y < image.height && y < locked.height; ++y)
            ConvertRow(image.pixelType, image.decompressed, image.pixels + srcPitch * y, image.width,
                       locked.bits + size_t(locked.pitch) * y);
        texture.Unlock();
    }
    texture.ReadDescription();
    return true;
}
