/*
 * Turns a GIM picture held in memory into a 32-bit managed texture. LoadGimImage checks the
 * signature, walks the nested blocks from root to picture to image and palette, and copies the
 * last two out, so the file bytes are not needed afterwards. CreateGimTexture then decodes the
 * first level into a power-of-two texture, and ReadGimTexture joins the two steps for a texture
 * object. Bounds are checked in stages: the block walk checks block sizes, CopyBlock checks the
 * offset tables, and CreateGimTexture checks the pixel extents before it reads any.
 */
#include "engine/render/gim_image.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/directx_texture.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"

namespace {

enum : uint16_t { kBlockPicture = 3, kBlockImage = 4, kBlockPalette = 5 };
// The numeric order carries meaning, as the code tests ranges: 0 to 3 are direct colours, 4 to 7
// palette indices, 8 to 10 compressed blocks.
enum : uint32_t {
    kRgba5650 = 0,
    kRgba5551 = 1,
    kRgba4444 = 2,
    kRgba8888 = 3,
    kIndex4 = 4,
    kIndex8 = 5,
    kIndex16 = 6,
    kIndex32 = 7,
    kDxt1 = 8,
    kDxt3 = 9,
    kDxt5 = 10,
};
constexpr uint32_t kImageHeaderSize = 48;

// Built byte by byte, so neither the alignment of the pointer nor the host's byte order matters:
// bytes 34 12 give 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Smallest power of two not below v: 480 gives 512, 512 stays, 0 gives 1. Callers pass 16-bit
// sizes, so the result is at most 65536; above 2^31 the shift would reach 0 and the loop would not
// end.
uint32_t NextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

struct cBlockHeader {
    uint16_t type;
    uint32_t size, child, data;
};

// A block header at `offset` that lies, with its whole size, inside [0, end).
bool ReadBlockHeader(const uint8_t* file, uint64_t offset, uint64_t end, cBlockHeader& block)
{
    // Offsets are 64-bit, so adding a 32-bit size from the file cannot wrap round and pass the
    // test.
    if (offset + 16 > end)
        return false;
    const uint8_t* p = file + offset;
    block = {Get16(p), Get32(p + 4), Get32(p + 8), Get32(p + 12)};
    // A size of at least 16 also guarantees that FindChild moves forward with each step.
    return block.size >= 16 && offset + block.size <= end;
}

// The first child of the given type among the children of the block at `parent`; -1 when
// there is none, -2 when a child's header runs past its parent.
int64_t FindChild(const uint8_t* file, uint64_t parent, const cBlockHeader& header, uint16_t type)
{
    const uint64_t end = parent + header.size;
    uint64_t at = parent + header.child;
    // Fewer than 16 bytes left cannot hold a header, so they end the search as "none" rather than
    // as damage.
    while (at + 16 <= end) {
        cBlockHeader child;
        if (!ReadBlockHeader(file, at, end, child))
            return -2;
        if (child.type == type)
            return int64_t(at);
        at += child.size;
    }
    return -1;
}

// Reads 48 bytes from p without a check of its own; CopyBlock makes sure they are there.
cGimImageHeader ParseImageHeader(const uint8_t* p)
{
    cGimImageHeader h;
    h.headerSize = Get16(p);
    h.reference = Get16(p + 2);
    h.pixelFormat = Get16(p + 4);
    h.pixelOrder = Get16(p + 6);
    h.width = Get16(p + 8);
    h.height = Get16(p + 10);
    h.bitsPerPixel = Get16(p + 12);
    h.rowAlignment = Get16(p + 14);
    h.heightAlignment = Get16(p + 16);
    h.dimensionCount = Get16(p + 18);
    h.levelTable = Get32(p + 24);
    h.pixelStart = Get32(p + 28);
    h.pixelEnd = Get32(p + 32);
    h.channelMask = Get32(p + 36);
    h.levelType = Get16(p + 40);
    h.levelCount = Get16(p + 42);
    h.frameType = Get16(p + 44);
    h.frameCount = Get16(p + 46);
    return h;
}

// Copies the data of the image or palette block at `at` and checks its table.
bool CopyBlock(const uint8_t* file, uint64_t at, const cBlockHeader& block, cGimBlock& out)
{
    // The block's own data lies between its `data` and `child` offsets and must hold at least the
    // image header. With data 16 and child 80, 64 bytes are copied.
    if (block.data > block.child || block.child > block.size || block.child - block.data < kImageHeaderSize)
        return false;
    const uint8_t* data = file + at + block.data;
    out.data.assign(data, data + (block.child - block.data));
    out.header = ParseImageHeader(out.data.data());
    const cGimImageHeader& h = out.header;
    const uint64_t size = out.data.size();
    // Both factors come from 16-bit reads. A count of 0 is refused so that levels[0] exists for
    // every block marked present.
    const uint64_t count = uint64_t(h.levelCount) * h.frameCount;
    if (count == 0 || h.levelTable + count * 4 > size || h.pixelEnd > size)
        return false;
    out.levels.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        out.levels[size_t(i)] = Get32(out.data.data() + h.levelTable + i * 4);
        // Level offsets count from the start of the copied data. Keeping each below its size means
        // the later "size minus level" is at least 1 and cannot wrap.
        if (out.levels[size_t(i)] >= size)
            return false;
    }
    out.present = true;
    return true;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 + 7 = 255,
// and 16 gives 128 + 4 = 132.
uint32_t Widen5(uint32_t x) { return x * 8 + x / 4; }
uint32_t Widen6(uint32_t x) { return x * 4 + x / 16; }

// One 16- or 32-bit colour texel of formats 0 to 3 as 0xAARRGGBB.
uint32_t ColourTexel(uint32_t format, const uint8_t* p)
{
    switch (format) {
    case kRgba5650: {
        const uint32_t v = Get16(p);
        // Red sits in the lowest bits of the file's texel but in bits 16 to 23 of the result, so
        // the channels change places: 0x001F becomes 0xFFFF0000. The format has no alpha and is
        // made opaque.
        return 0xFF000000u | (Widen5(v & 31) << 16) | (Widen6((v >> 5) & 63) << 8) | Widen5((v >> 11) & 31);
    }
    case kRgba5551: {
        const uint32_t v = Get16(p);
        return ((v & 0x8000) ? 0xFF000000u : 0u) | (Widen5(v & 31) << 16) | (Widen5((v >> 5) & 31) << 8) |
               Widen5((v >> 10) & 31);
    }
    case kRgba4444: {
        const uint32_t v = Get16(p);
        // Times 17 repeats the four bits: 15 gives 255 and 8 gives 136.
        return (((v >> 12) & 15) * 17 << 24) | ((v & 15) * 17 << 16) | (((v >> 4) & 15) * 17 << 8) |
               ((v >> 8) & 15) * 17;
    }
    default:
        return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
}

// Block endpoints keep red in the top five bits, the reverse of the 5650 texels in ColourTexel, so
// the two cannot share code.
uint32_t Rgb565(uint32_t v)
{
    return 0xFF000000u | (Widen5((v >> 11) & 31) << 16) | (Widen6((v >> 5) & 63) << 8) | Widen5(v & 31);
}

// One PSP-layout DXT block into 16 texels in row order.
void DecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t out[16])
{
    // The index word comes first and the two endpoints after it; for the 16-byte formats the alpha
    // part follows at byte 8.
    const uint32_t indices = Get32(block);
    const uint32_t c0 = Get16(block + 4), c1 = Get16(block + 6);
    const uint32_t p0 = Rgb565(c0), p1 = Rgb565(c1);
    uint32_t palette[4] = {p0, p1, 0, 0};
    // Weighted mean of both endpoints, channel by channel and rounded down; the alpha byte is set
    // to opaque. White and black mixed 2 to 1 give 170 per channel.
    auto mix = [&](uint32_t w0, uint32_t w1, uint32_t div) {
        uint32_t r = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            r |= ((((p0 >> shift) & 255) * w0 + ((p1 >> shift) & 255) * w1) / div) << shift;
        return r;
    };
    // The order of the endpoints picks the mode: four opaque colours when c0 is the larger, else
    // three and a transparent one. Equal endpoints take the second mode.
    if (c1 < c0) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        palette[3] = 0;  // transparent black
    }
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (2 * i)) & 3];
    if (format == kDxt3) {
        for (int row = 0; row < 4; ++row) {
            const uint32_t word = Get16(block + 8 + row * 2);
            // Only the alpha byte is replaced, with one 4-bit value per texel, lowest bits
            // leftmost. The colour chosen above stays, even where its palette entry was
            // transparent.
            for (int x = 0; x < 4; ++x)
                out[row * 4 + x] = (out[row * 4 + x] & 0x00FFFFFFu) | ((((word >> (4 * x)) & 15) * 17) << 24);
        }
    } else if (format == kDxt5) {
        const uint32_t a0 = block[14], a1 = block[15];
        // Slots 6 and 7 hold the fixed values 0 and 255, which remain in the five-step mode below;
        // the seven-step mode overwrites both.
        uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
        if (a1 < a0) {
            for (uint32_t i = 1; i <= 6; ++i)
                alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
            for (uint32_t i = 1; i <= 4; ++i)
                alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        }
        // Six bytes make 48 bits, three for each of the 16 texels, with the first texel in the
        // lowest bits.
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k)
            bits |= uint64_t(block[8 + k]) << (8 * k);
        for (int i = 0; i < 16; ++i)
            out[i] = (out[i] & 0x00FFFFFFu) | (alphas[(bits >> (3 * i)) & 7] << 24);
    }
}

// Bytes one row of `width` pixels occupies in the file's own layout (DXT: not used).
uint64_t NaturalRowBytes(uint32_t format, uint32_t width)
{
    switch (format) {
    case kRgba5650:
    case kRgba5551:
    case kRgba4444:
    case kIndex16: return uint64_t(width) * 2;
    case kRgba8888:
    case kIndex32: return uint64_t(width) * 4;
    case kIndex4: return (uint64_t(width) + 1) / 2;
    case kIndex8: return width;
    default: return 0;
    }
}

} // namespace

// The 32 bytes asked for cover the 16-byte signature and the header of the root block behind it.
bool IsGimHeader(const uint8_t* data, uint32_t size)
{
    return data != nullptr && size >= 32 && std::memcmp(data, "MIG.", 4) == 0 && std::memcmp(data + 4, "00.1", 4) == 0 &&
           std::memcmp(data + 8, "PSP\0", 4) == 0;
}

// The image is reset before anything else, so a false return never leaves an earlier picture in
// it. A missing picture or image block fails without a log line, while damaged blocks are logged;
// a missing palette is accepted here.
bool LoadGimImage(cGimImage& image, const uint8_t* data, uint32_t size)
{
    image = cGimImage{};
    if (!IsGimHeader(data, size))
        return false;
    cBlockHeader root;
    if (!ReadBlockHeader(data, 16, size, root)) {
        ENGINE_LOG(2, "GIM root block runs past the end of the file\n");
        return false;
    }
    const int64_t picture = FindChild(data, 16, root, kBlockPicture);
    if (picture == -2) {
        ENGINE_LOG(2, "GIM block runs past its parent block\n");
        return false;
    }
    if (picture < 0)
        return false;
    cBlockHeader pictureHeader;
    // The result needs no test: FindChild has already read this header within its parent, and the
    // parent lies within the file.
    ReadBlockHeader(data, uint64_t(picture), size, pictureHeader);
    const int64_t imageAt = FindChild(data, uint64_t(picture), pictureHeader, kBlockImage);
    const int64_t paletteAt = FindChild(data, uint64_t(picture), pictureHeader, kBlockPalette);
    if (imageAt == -2 || paletteAt == -2) {
        ENGINE_LOG(2, "GIM block runs past its parent block\n");
        return false;
    }
    if (imageAt < 0)
        return false;
    cBlockHeader block;
    ReadBlockHeader(data, uint64_t(imageAt), size, block);
    if (!CopyBlock(data, uint64_t(imageAt), block, image.image)) {
        ENGINE_LOG(2, "GIM image block offsets lie outside the block\n");
        // The copy may be half filled by now, so it is emptied before returning.
        image = cGimImage{};
        return false;
    }
    if (paletteAt >= 0) {
        ReadBlockHeader(data, uint64_t(paletteAt), size, block);
        if (!CopyBlock(data, uint64_t(paletteAt), block, image.palette)) {
            ENGINE_LOG(2, "GIM palette block offsets lie outside the block\n");
            image = cGimImage{};
            return false;
        }
    }
    return true;
}

cGpuTexture* CreateGimTexture(cGimImage& image, cGpuDevice* device)
{
    if (device == nullptr || !image.image.present)
        return nullptr;
    const cGimImageHeader& h = image.image.header;
    const uint32_t format = h.pixelFormat & 0xFF;
    const uint32_t width = h.width, height = h.height;
    if (width == 0 || height == 0) {
        ENGINE_LOG(2, "GIM image of size %u x %u refused\n", width, height);
        return nullptr;
    }
    // The alignment is a divisor in the next step.
    if (h.rowAlignment == 0) {
        ENGINE_LOG(2, "GIM row alignment of 0 refused\n");
        return nullptr;
    }
    const uint64_t alignBits = uint64_t(h.rowAlignment) * 8;
    // Bits per row, rounded up to the alignment, then turned into bytes. For 4 bits per pixel,
    // width 10 and alignment 16, 40 bits round up to 128, giving 16 bytes.
    const uint64_t pitch = (uint64_t(h.bitsPerPixel) * width + alignBits - 1) / alignBits * alignBits / 8;
    const uint32_t level = image.image.levels[0];
    const uint8_t* pixels = image.image.data.data() + level;
    const uint64_t available = image.image.data.size() - level;

    // Palette: its first entries (at most 256) as 32-bit colours.
    uint32_t palette[256] = {};
    // Stays 0 when there is no palette or its format is not a direct colour. Indexed pixels then
    // fail the range test below instead of reading the blank entries.
    uint32_t paletteCount = 0;
    if (image.palette.present) {
        const cGimImageHeader& ph = image.palette.header;
        const uint32_t pformat = ph.pixelFormat & 0xFF;
        if (pformat <= kRgba8888) {
            const uint32_t bytes = pformat == kRgba8888 ? 4 : 2;
            const uint32_t entries = std::min<uint32_t>(ph.width, 256);
            const uint32_t at = image.palette.levels[0];
            if (uint64_t(entries) * bytes > image.palette.data.size() - at) {
                ENGINE_LOG(2, "GIM palette data too short\n");
                return nullptr;
            }
            for (uint32_t i = 0; i < entries; ++i)
                palette[i] = ColourTexel(pformat, image.palette.data.data() + at + i * bytes);
            paletteCount = entries;
        }
    }

    // The rows as the decoder reads them: the file's, or a linear copy of swizzled data.
    std::vector<uint8_t> linear;
    const bool dxt = format >= kDxt1 && format <= kDxt5;
    // A row of blocks covers four pixel rows, so rows of blocks lie four row pitches apart.
    const uint64_t blockRowPitch = pitch * 4;
    if (dxt) {
        const uint64_t blockBytes = format == kDxt1 ? 8 : 16;
        const uint64_t needed =
            uint64_t((height + 3) / 4 - 1) * blockRowPitch + uint64_t((width + 3) / 4) * blockBytes;
        if (needed > available) {
            ENGINE_LOG(2, "GIM pixel data too short\n");
            return nullptr;
        }
    } else if (format <= kIndex32) {
        if (h.pixelOrder != 0) {
            if (h.heightAlignment == 0) {
                ENGINE_LOG(2, "GIM height alignment of 0 refused\n");
                return nullptr;
            }
            // The copy holds rows of `pitch` bytes: each must hold the row's texels.
            if (pitch % 16 != 0 || pitch < NaturalRowBytes(format, width)) {
                ENGINE_LOG(2, "GIM swizzled rows of %llu bytes refused\n", static_cast<unsigned long long>(pitch));
                return nullptr;
            }
            const uint64_t rows = (uint64_t(height) + h.heightAlignment - 1) / h.heightAlignment * h.heightAlignment;
            // Tiles are read in whole bands of 8 rows, so the size test rounds the rows up once
            // more: 12 rows need 2 bands.
            const uint64_t bands = (rows + 7) / 8;
            if (bands * 8 * pitch > available) {
                ENGINE_LOG(2, "GIM pixel data too short\n");
                return nullptr;
            }
            linear.resize(size_t(rows * pitch));
            const uint64_t blocks = pitch / 16;
            for (uint64_t r = 0; r < rows; ++r)
                for (uint64_t j = 0; j < blocks; ++j)
                    std::memcpy(linear.data() + r * pitch + j * 16,
                                pixels + (r / 8) * pitch * 8 + j * 128 + (r % 8) * 16, 16);
            pixels = linear.data();
        } else if (uint64_t(height - 1) * pitch + NaturalRowBytes(format, width) > available) {
            ENGINE_LOG(2, "GIM pixel data too short\n");
            return nullptr;
        }
    }

    const uint32_t textureWidth = NextPow2(width), textureHeight = NextPow2(height);
    cGpuTexture* texture = nullptr;
    if (GpuFailed(device->CreateTexture(textureWidth, textureHeight, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED,
                                        &texture)) ||
        texture == nullptr)
        return nullptr;
    cGpuLockedRect locked{};
    if (GpuFailed(texture->LockRect(0, &locked, nullptr, 0)) || locked.pBits == nullptr) {
        texture->Release();
        return nullptr;
    }
    uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
    // Rows are found through the pitch the lock returned, which may be larger than four bytes per
    // texel.
    auto row = [&](uint32_t y) { return reinterpret_cast<uint32_t*>(bits + size_t(y) * uint32_t(locked.Pitch)); };

    bool ok = true;
    if (dxt) {
        const uint32_t blockBytes = format == kDxt1 ? 8 : 16;
        uint32_t texels[16];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDxtBlock(format, pixels + by * blockRowPitch + bx * blockBytes, texels);
                // Blocks at the right and bottom edges are cut to the picture: at width 10 the
                // third block of a row gives only two columns.
                for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                        row(by * 4 + y)[bx * 4 + x] = texels[y * 4 + x];
            }
    } else if (format <= kIndex32) {
        for (uint32_t y = 0; y < height && ok; ++y) {
            const uint8_t* src = pixels + y * pitch;
            uint32_t* dst = row(y);
            for (uint32_t x = 0; x < width; ++x) {
                if (format <= kRgba8888) {
                    dst[x] = ColourTexel(format, src + x * (format == kRgba8888 ? 4 : 2));
                    continue;
                }
                uint32_t value = 0;
                // The even pixel is in the low half of the byte: 0x2A gives index 10, then 2.
                if (format == kIndex4)
                    value = (src[x / 2] >> ((x & 1) * 4)) & 15;
                else if (format == kIndex8)
                    value = src[x];
                else if (format == kIndex16)
                    value = Get16(src + x * 2);
                else
                    value = Get32(src + x * 4);
                // The raw value is shifted, masked and then combined with the offset, and only the
                // final index is compared with the number of entries loaded.
                const uint32_t index = ((value >> image.paletteShift) & image.paletteMask) | image.paletteOffset;
                if (index >= paletteCount) {
                    ENGINE_LOG(2, "GIM palette index %u past the %u palette entries\n", index, paletteCount);
                    ok = false;
                    break;
                }
                dst[x] = palette[index];
            }
        }
    }
    if (ok) {
        // Border texels for bilinear filtering across the padding.
        if (width < textureWidth)
            for (uint32_t y = 0; y < height; ++y) {
                // Column `width` repeats the last one for sampling at the right edge; the final
                // column repeats the first for sampling that wraps at the left edge. At width 480
                // these are columns 480 and 511. At width 511 they coincide, and the first
                // column's copy stands.
                row(y)[width] = row(y)[width - 1];
                row(y)[textureWidth - 1] = row(y)[0];
            }
        if (height < textureHeight) {
            // Comes after the columns, since whole rows are copied and must carry the border
            // texels into the corners.
            std::memcpy(row(height), row(height - 1), size_t(textureWidth) * 4);
            std::memcpy(row(textureHeight - 1), row(0), size_t(textureWidth) * 4);
        }
    }
    // Reached on success and on a bad index alike, so the texture is unlocked before it is
    // returned or released.
    texture->UnlockRect(0);
    if (!ok) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

bool ReadGimTexture(cDirectXTexture& texture, const uint8_t* data, uint32_t size, uint32_t pool)
{
    (void)pool;  // GIM textures always live in the managed pool
    cGimImage image;
    if (!LoadGimImage(image, data, size))
        return false;
    cGpuTexture* created = CreateGimTexture(image, GetGpuDevice());
    // True tells the caller that the data was a readable GIM, not that a texture exists; here the
    // texture object is left as it was.
    if (created == nullptr)
        return true;
    texture.AttachTexture(created, GPUPOOL_MANAGED);
    // The picture's own size, not the rounded one: a 480 x 272 picture lies in a 512 x 512 texture
    // but keeps a rectangle of 480 x 272.
    texture.m_rect = {0, 0, int32_t(image.image.header.width), int32_t(image.image.header.height)};
    texture.m_renderTarget = false;
    texture.m_screenSized = false;
    return true;
}
