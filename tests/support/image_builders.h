#pragma once
// Image files built in code for the texture tests: PNG, TGA and BMP (stb_image_write), PNG of
// every kind and DDS (from the formats' tables), JPEG (libjpeg's compressor). Header-only: each test
// executable that includes it gets its own static copy of stb's writers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// After <cstdio> and <cstddef>: jpeglib.h uses FILE and size_t without including them.
#include <jpeglib.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#ifndef STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "tests/support/byte_builder.h"

namespace image_builders {

using tBytes = std::vector<uint8_t>;

// The word writers and reader, for the tests that also patch or inspect these files.
using byte_builder::Get32;
using byte_builder::Put16;
using byte_builder::Put32;

// resize and memcpy rather than insert: GCC 12 misreads the inlined insert of a small vector
// as reading past it (-Wstringop-overread, -Warray-bounds) in Release builds.
inline void Append(tBytes& b, const tBytes& more)
{
    const size_t at = b.size();
    b.resize(at + more.size());
    if (!more.empty())
        std::memcpy(b.data() + at, more.data(), more.size());
}

// 0xAARRGGBB texels as 8-bit samples (bytes red, green, blue[, alpha]) for stb's writers.
inline std::vector<uint8_t> Samples(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb, int components)
{
    std::vector<uint8_t> samples(size_t(width) * height * components);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint8_t* p = &samples[i * components];
        p[0] = uint8_t(argb[i] >> 16);
        p[1] = uint8_t(argb[i] >> 8);
        p[2] = uint8_t(argb[i]);
        if (components == 4)
            p[3] = uint8_t(argb[i] >> 24);
    }
    return samples;
}

inline void AppendWritten(void* context, void* data, int size)
{
    auto* bytes = static_cast<tBytes*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A PNG of 0xAARRGGBB texels, with an alpha channel.
inline tBytes Png(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    const std::vector<uint8_t> rgba = Samples(width, height, argb, 4);
    tBytes out;
    stbi_write_png_to_func(AppendWritten, &out, int(width), int(height), 4, rgba.data(), int(width) * 4);
    return out;
}

// A run-length coded 32-bit TGA of 0xAARRGGBB texels.
inline tBytes Tga(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    const std::vector<uint8_t> rgba = Samples(width, height, argb, 4);
    tBytes out;
    stbi_write_tga_to_func(AppendWritten, &out, int(width), int(height), 4, rgba.data());
    return out;
}

// An uncompressed 32-bit TGA with its origin at the top left (stb writes bottom-up RLE only).
inline tBytes TgaTopLeft(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    tBytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(32);
    b.push_back(0x28);
    for (uint32_t c : argb)
        Put32(b, c);
    return b;
}

// A 24-bit bottom-up BMP of the texels' colour (alpha dropped).
inline tBytes Bmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    const std::vector<uint8_t> rgb = Samples(width, height, argb, 3);
    tBytes out;
    stbi_write_bmp_to_func(AppendWritten, &out, int(width), int(height), 3, rgb.data());
    return out;
}

// A JPEG of `components` (1 grey, 3 colour from 0x..RRGGBB, 4 CMYK with the bytes of each texel),
// by default at quality 100 without chroma subsampling, so flat areas decode close to their
// colour; `subsampleChroma` keeps libjpeg's 2 x 2 chroma sampling, as most art is saved.
inline tBytes Jpeg(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, int components = 3,
                   int quality = 100, bool subsampleChroma = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (!subsampleChroma)
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * components);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            if (components == 1) {
                row[x] = uint8_t(p);
            } else if (components == 3) {
                row[x * 3 + 0] = uint8_t(p >> 16);
                row[x * 3 + 1] = uint8_t(p >> 8);
                row[x * 3 + 2] = uint8_t(p);
            } else {
                for (int k = 0; k < 4; ++k)
                    row[x * 4 + k] = uint8_t(p >> (8 * k));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    tBytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ---- PNG of any kind, built from the format's tables --------------------------------------

inline void PutBig32(tBytes& b, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(value >> shift));
}

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A zlib stream of stored deflate blocks: header 78 01, blocks of at most 65535 bytes (final
// flag, LEN, ~LEN, bytes), then the Adler-32 of the bytes, big-endian.
inline tBytes StoredZlib(const tBytes& raw)
{
    tBytes z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        Put16(z, uint32_t(n));
        Put16(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);
    return z;
}

// Deflate bits, least significant first; Huffman codes go in most significant bit first.
class cDeflateBits {
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    void Code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    tBytes bytes;

private:
    void Bit(uint32_t bit)
    {
        if (m_count % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= uint8_t(bit << (m_count % 8));
        ++m_count;
    }
    size_t m_count = 0;
};

// A zlib stream of `count` (at least 1) zero bytes in one fixed-Huffman block: a literal 0, then
// back-references at distance 1, 258 bytes each but the last; a few hundred bytes per megabyte.
inline tBytes ZeroRunZlib(uint64_t count)
{
    cDeflateBits deflate;
    deflate.Bits(1, 1);    // last block
    deflate.Bits(1, 2);    // fixed Huffman codes
    deflate.Code(0x30, 8); // literal 0
    for (uint64_t left = count - 1; left > 0;) {
        const uint32_t run = uint32_t(std::min<uint64_t>(left, 258));
        if (run == 258) {
            deflate.Code(0xC5, 8); // length code 285
        } else if (run >= 3) {
            // Length codes 257..284 by their base lengths and extra bits.
            static const uint16_t base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                            27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
            static const uint8_t extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
            int i = 27;
            while (base[i] > run)
                --i;
            const uint32_t code = 257 + uint32_t(i);
            if (code <= 279)
                deflate.Code(code - 256, 7);
            else
                deflate.Code(0xC0 + code - 280, 8);
            deflate.Bits(run - base[i], extra[i]);
        } else {
            for (uint32_t k = 0; k < run; ++k)
                deflate.Code(0x30, 8);
            left -= run;
            continue;
        }
        deflate.Bits(0, 5); // distance 1
        left -= run;
    }
    deflate.Code(0, 7); // end of block
    tBytes zlib = {0x78, 0x01};
    Append(zlib, deflate.bytes);
    PutBig32(zlib, uint32_t((count % 65521) << 16 | 1)); // Adler-32 of zeros
    return zlib;
}

inline void AppendChunk(tBytes& png, const char* type, const tBytes& data)
{
    PutBig32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    Append(png, data);
    PutBig32(png, Crc32(png.data() + start, png.size() - start));
}

// What PngOfKind writes: IHDR's size, bit depth, colour type (0 grey, 2 RGB, 3 palette, 4 grey
// and alpha, 6 RGBA) and interlace method (1 Adam7); PLTE's RGB triples and tRNS's bytes as
// stored, each chunk left out when empty.
struct cPngKind {
    uint32_t width = 1, height = 1;
    uint8_t bitDepth = 8, colourType = 6;
    bool interlaced = false;
    tBytes palette;
    tBytes transparency;
    tBytes filters = {}; // row filter types (1 sub, 2 up, 3 average, 4 Paeth) taken in turn; empty: none
};

inline int PngChannels(uint8_t colourType)
{
    switch (colourType) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
    }
}

// The filter of type `filter` applied to one row, `prev` the row above (empty above a pass's first
// row) and `bpp` the filter's pixel (at least a byte).
inline tBytes FilterPngRow(uint8_t filter, const tBytes& row, const tBytes& prev, size_t bpp)
{
    tBytes out(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev.empty() ? 0 : prev[i];
        const int c = i >= bpp && !prev.empty() ? prev[i - bpp] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int predictor[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
        out[i] = uint8_t(row[i] - predictor[filter]);
    }
    return out;
}

// A PNG of `samples` (per pixel, row by row, the colour type's channels or the palette index,
// each below 2^bitDepth): scanlines filtered as `kind.filters` says, packed most significant
// bits first, in the seven Adam7 passes when interlaced (passes without pixels have no rows), in
// one IDAT.
inline tBytes PngOfKind(const cPngKind& kind, const std::vector<uint16_t>& samples)
{
    const int channels = PngChannels(kind.colourType);
    const size_t bpp = std::max<size_t>(1, size_t(channels) * kind.bitDepth / 8);
    tBytes raw, prev;
    size_t rowsWritten = 0;
    auto putRow = [&](uint32_t y, uint32_t x0, uint32_t dx) {
        tBytes row;
        uint32_t bits = 0;
        int used = 0;
        for (uint32_t x = x0; x < kind.width; x += dx)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = samples[(size_t(y) * kind.width + x) * channels + c];
                if (kind.bitDepth == 16) {
                    row.push_back(uint8_t(v >> 8));
                    row.push_back(uint8_t(v));
                } else if (kind.bitDepth == 8) {
                    row.push_back(uint8_t(v));
                } else {
                    bits = (bits << kind.bitDepth) | v;
                    used += kind.bitDepth;
                    if (used == 8) {
                        row.push_back(uint8_t(bits));
                        bits = 0;
                        used = 0;
                    }
                }
            }
        if (used > 0)
            row.push_back(uint8_t(bits << (8 - used)));
        const uint8_t filter = kind.filters.empty() ? 0 : kind.filters[rowsWritten++ % kind.filters.size()];
        raw.push_back(filter);
        Append(raw, FilterPngRow(filter, row, prev, bpp));
        prev = row;
    };
    if (!kind.interlaced) {
        for (uint32_t y = 0; y < kind.height; ++y)
            putRow(y, 0, 1);
    } else {
        const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            prev.clear();
            if (p[0] < kind.width)
                for (uint32_t y = p[1]; y < kind.height; y += p[3])
                    putRow(y, p[0], p[2]);
        }
    }
    tBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    tBytes ihdr;
    PutBig32(ihdr, kind.width);
    PutBig32(ihdr, kind.height);
    ihdr.push_back(kind.bitDepth);
    ihdr.push_back(kind.colourType);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(kind.interlaced ? 1 : 0);
    AppendChunk(png, "IHDR", ihdr);
    if (!kind.palette.empty())
        AppendChunk(png, "PLTE", kind.palette);
    if (!kind.transparency.empty())
        AppendChunk(png, "tRNS", kind.transparency);
    AppendChunk(png, "IDAT", StoredZlib(raw));
    AppendChunk(png, "IEND", {});
    return png;
}

inline tBytes Solid(uint32_t count, uint32_t value) { return tBytes(count, uint8_t(value)); }

// Pixel formats of the DDS header (flags, fourCC, bits, masks).
struct cDdsFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};
inline constexpr cDdsFormat kDdsA8R8G8B8{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
inline constexpr cDdsFormat kDdsX8R8G8B8{0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr cDdsFormat kDdsDxt1{0x4, 0x31545844, 0, 0, 0, 0, 0};
inline constexpr cDdsFormat kDdsDxt3{0x4, 0x33545844, 0, 0, 0, 0, 0};
inline constexpr cDdsFormat kDdsDxt5{0x4, 0x35545844, 0, 0, 0, 0, 0};

// "DDS ", the 124-byte header, then `data` as given.
inline tBytes Dds(uint32_t width, uint32_t height, const cDdsFormat& f, const tBytes& data)
{
    tBytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1007);
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 1);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    Put32(b, f.flags);
    Put32(b, f.fourCC);
    Put32(b, f.bits);
    Put32(b, f.r);
    Put32(b, f.g);
    Put32(b, f.b);
    Put32(b, f.a);
    Put32(b, 0x1000);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    Append(b, data);
    return b;
}

// Two files behind their u32 lengths: the aimg and jimg containers.
inline tBytes Container(const tBytes& first, const tBytes& second)
{
    tBytes b;
    b.reserve(8 + first.size() + second.size());
    Put32(b, uint32_t(first.size()));
    Append(b, first);
    Put32(b, uint32_t(second.size()));
    Append(b, second);
    return b;
}

inline std::string AsString(const tBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace image_builders
