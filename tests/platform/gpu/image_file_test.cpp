// Image files in memory, pixel formats and vertex formats. Files are built in code
// (tests/support/image_builders.h).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/gpu/pixel_format.h"
#include "platform/gpu/vertex_format.h"
#include "tests/platform/gpu/gpu_test_support.h"
#include "tests/support/image_builders.h"
#include "tests/support/png_reference.h"

using namespace image_builders;

namespace {

// Masks of 5, 6 and 5 bits with no alpha mask, so decoded texels are expected to be opaque.
const cDdsFormat kDds565 = {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
// One 8-bit mask holds the grey level, which the decoded texel repeats in red, green and blue:
// 0x40 becomes 0xFF404040.
const cDdsFormat kDdsL8 = {0x20000, 0, 8, 0xFF, 0, 0, 0};

// A DXT1 block: red and blue end points, texel i takes palette entry i % 4.
const std::vector<uint8_t> kRedBlueBlock = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

// A valid all-black 1-bit greyscale PNG of any size, a few hundred bytes per million pixels: its
// zero rows are one fixed-Huffman deflate block of 258-byte back-references.
std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height) {
  // Rows are padded to whole bytes: a width of 8193 takes 1025 bytes plus the filter byte, so 16
  // rows make 16416. The cast comes before the multiplication to keep the product in 64 bits.
  const uint64_t raw = static_cast<uint64_t>(height) * (1 + (width + 7) / 8);  // filter byte + packed bits
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, greyscale, deflate, no filter method, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", ZeroRunZlib(raw));
  AppendChunk(png, "IEND", {});
  return png;
}

// A run-length 8-bit greyscale tga of runs of 128 black pixels: 64 pixels per byte.
std::vector<uint8_t> BlackTga(uint32_t width, uint32_t height) {
  // An 18-byte header with both sides stored low byte first in 16 bits, so a side above 65535
  // would lose its upper bits.
  std::vector<uint8_t> tga = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(width),
                              static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                              static_cast<uint8_t>(height >> 8), 8, 0x20};
  // Rounded up so that a partly used last run still gets its packet. 16384 x 16384 needs 2097152
  // packets, a file of about 4 MB.
  const size_t packets = (static_cast<size_t>(width) * height + 127) / 128;
  tga.resize(tga.size() + packets * 2, 0);
  // The high bit marks a run and the low seven bits hold its length less one, so 0xFF means 128
  // pixels. The value byte after it stays 0, black, from the resize.
  for (size_t i = 0; i < packets; ++i) tga[18 + i * 2] = 0xFF;
  return tga;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
// Atomic because allocations may come from several threads at once.
std::atomic<size_t> g_largestAllocation{0};
void OnMalloc(const volatile void*, size_t size) {
  // Keeps a running maximum without a lock. A failed exchange reloads `seen`, so the loop ends
  // either when this size is stored or when another thread has stored one at least as large. The
  // hook runs inside malloc and so must not allocate.
  size_t seen = g_largestAllocation.load();
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
// Does nothing; the installer takes the two hooks as a pair.
void OnFree(const volatile void*) {}
// The largest single allocation since the last call; 0 without a sanitizer's hooks.
size_t TakeLargestAllocation() {
  // The static makes the hooks go in once, on the first call. Allocations before that are not
  // recorded, so a test calls this function ahead of the step it measures and drops the result.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
  // Reads and resets in one step, so that each call starts a new measuring window.
  return g_largestAllocation.exchange(0);
}
#else
// Without hooks the result is 0, so the upper bounds the tests place on it hold trivially and only
// their pixel and error checks count.
size_t TakeLargestAllocation() { return 0; }
#endif

}  // namespace

TEST_F(cGpuTest, ImageFilesInMemory) {
  Open(8, 8);
  // The alphas are full, half, zero and full. The third texel keeps its green under zero alpha, so
  // a loader that premultiplied or cleared transparent texels would fail here.
  const std::vector<uint32_t> argb = {0xFF102030u, 0x80FF0000u, 0x0000FF00u, 0xFFFFFFFFu};
  // The same colours with full alpha, for the bmp, whose reported format has no alpha channel.
  const std::vector<uint32_t> opaque = {0xFF102030u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu};
  struct cCase {
    const char* name;
    std::vector<uint8_t> file;
    // The format reported for the file can differ from that of the texture made from it: the bmp
    // reports R8G8B8 but becomes X8R8G8B8.
    uint32_t fileFormat, infoFormat, textureFormat;
    std::vector<uint32_t> texels;
  };
  // The dds rows are raw little-endian texels: 0x30, 0x20, 0x10, 0xFF reads as 0xFF102030, and the
  // 565 pair 0x00, 0xF8 as 0xF800, pure red.
  const cCase cases[] = {
      {"png", Png(2, 2, argb), GPUIFF_PNG, GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8, argb},
      {"bmp", Bmp(2, 2, opaque), GPUIFF_BMP, GPUFMT_R8G8B8, GPUFMT_X8R8G8B8, opaque},
      {"tga", Tga(2, 2, argb), GPUIFF_TGA, GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8, argb},
      {"tga top-left", TgaTopLeft(2, 2, argb), GPUIFF_TGA, GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8, argb},
      {"dds argb", Dds(2, 2, kDdsA8R8G8B8, {0x30, 0x20, 0x10, 0xFF, 0, 0, 0xFF, 0x80, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       GPUIFF_DDS, GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8, argb},
      {"dds 565 keeps its format", Dds(2, 2, kDds565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}), GPUIFF_DDS,
       GPUFMT_R5G6B5, GPUFMT_R5G6B5, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
      {"dds L8 becomes argb", Dds(2, 2, kDdsL8, {0, 0x40, 0x80, 0xFF}), GPUIFF_DDS, GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8,
       {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFFFFFFFu}},
  };
  for (const cCase& c : cases) {
    cGpuImageInfo info{};
    ASSERT_EQ(GpuGetImageInfoFromFileInMemory(c.file.data(), static_cast<uint32_t>(c.file.size()), &info), GPU_OK)
        << c.name;
    EXPECT_EQ(info.Width, 2u) << c.name;
    EXPECT_EQ(info.Height, 2u) << c.name;
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat) << c.name;
    EXPECT_EQ(info.Format, c.infoFormat) << c.name;
    cGpuRef<cGpuTexture> tex;
    cGpuImageInfo info2{};
    // NONPOW2 keeps the file's own size and GPUFMT_UNKNOWN leaves the choice of format to the
    // loader, so the description checked below shows what it picked.
    ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), c.file.data(), static_cast<uint32_t>(c.file.size()),
                                                 GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_UNKNOWN,
                                                 GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, &info2,
                                                 tex.Out()),
              GPU_OK)
        << c.name;
    EXPECT_EQ(info2.ImageFileFormat, c.fileFormat);
    cGpuSurfaceDesc d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, c.textureFormat) << c.name;
    cGpuSurface* s = nullptr;
    // The surface comes back as a raw pointer holding a reference, so it is released by hand once
    // Pixels has copied its texels.
    tex->GetSurfaceLevel(0, &s);
    std::vector<uint32_t> px = Pixels(s);
    s->Release();
    EXPECT_EQ(px, c.texels) << c.name;
  }
}

TEST_F(cGpuTest, DdsBlockFilesKeepTheirBlocks) {
  Open(8, 8);
  // 4 x 4 texels are exactly one DXT1 block of 8 bytes.
  std::vector<uint8_t> file = Dds(4, 4, kDdsDxt1, kRedBlueBlock);
  cGpuRef<cGpuTexture> tex;
  cGpuImageInfo info{};
  ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), file.data(), static_cast<uint32_t>(file.size()),
                                               GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_UNKNOWN,
                                               GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, &info, tex.Out()),
            GPU_OK);
  EXPECT_EQ(info.Format, GPUFMT_DXT1);
  cGpuSurfaceDesc d{};
  tex->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, GPUFMT_DXT1);
  cGpuLockedRect r{};
  ASSERT_EQ(tex->LockRect(0, &r, nullptr, GPULOCK_READONLY), GPU_OK);
  // Comparing the raw bytes shows that the block was stored as it came. Decoding and compressing
  // again could give the same colours from other bytes.
  EXPECT_EQ(std::memcmp(r.pBits, kRedBlueBlock.data(), 8), 0);
  tex->UnlockRect(0);
  cGpuSurface* s = nullptr;
  tex->GetSurfaceLevel(0, &s);
  std::vector<uint32_t> px = Pixels(s);
  s->Release();
  // End point 0xF800 is above 0x001F, which selects the palette of four colours. Each index byte
  // 0xE4 reads 0, 1, 2, 3 from its low bits up, so the first row shows the whole palette. Entry 2
  // is two thirds red and one third blue, 170 and 85, or 0xAA and 0x55; entry 3 is the reverse.
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_EQ(px[2], 0xFFAA0055u);
  EXPECT_EQ(px[3], 0xFF5500AAu);
}

TEST_F(cGpuTest, ImageSizeFormatAndColourKeyRules) {
  Open(8, 8);
  // The fourth texel, first of the second row, has exactly the colour passed as the key below.
  const std::vector<uint32_t> argb = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFFF00FFu, 0xFFAABBCCu, 0xFFDDEEFFu};
  std::vector<uint8_t> png = Png(3, 2, argb);
  // Default size: rounded up to a power of two, no scaling, transparent black outside.
  cGpuRef<cGpuTexture> tex;
  ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), png.data(), static_cast<uint32_t>(png.size()), GPUX_DEFAULT,
                                               GPUX_DEFAULT, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                               GPUX_FILTER_NONE, 0xFFFF00FFu, nullptr, tex.Out()),
            GPU_OK);
  cGpuSurfaceDesc d{};
  tex->GetLevelDesc(0, &d);
  // Width 3 rounds up to 4, while height 2 is a power of two already.
  EXPECT_EQ(d.Width, 4u);
  EXPECT_EQ(d.Height, 2u);
  cGpuSurface* s = nullptr;
  tex->GetSurfaceLevel(0, &s);
  // Zeros at positions 3 and 7 are the added column; the zero at position 4 is the keyed texel.
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, 0xFF778899u, 0, 0, 0xFFAABBCCu,
                                              0xFFDDEEFFu, 0}))
      << "the colour-key texel became transparent black";
  s->Release();

  // Conversion into every format the texture code asks for, including DXT compression.
  const uint32_t formats[] = {GPUFMT_R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_R5G6B5, GPUFMT_A1R5G5B5, GPUFMT_X1R5G5B5,
                              GPUFMT_A4R4G4B4, GPUFMT_DXT1, GPUFMT_DXT3, GPUFMT_DXT5};
  // One flat colour leaves the block formats no gradient to approximate, so the error measured is
  // mainly that of channel precision.
  std::vector<uint32_t> flat(16, 0xFF8040C0u);
  std::vector<uint8_t> flatPng = Png(4, 4, flat);
  for (uint32_t f : formats) {
    ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), flatPng.data(), static_cast<uint32_t>(flatPng.size()),
                                                 GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0, f, GPUPOOL_MANAGED,
                                                 GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, nullptr, tex.Out()),
              GPU_OK)
        << f;
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, f);
    tex->GetSurfaceLevel(0, &s);
    std::vector<uint32_t> px = Pixels(s);
    s->Release();
    // Each channel may be off by 17, one step of a 4-bit channel (255 / 15). For example 0xC0 cut
    // to its top four bits is 0xC, which expands to 0xCC, 12 too high.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((px[5] >> shift) & 255), static_cast<int>((flat[5] >> shift) & 255), 17)
          << "format " << f << " byte " << shift / 8;
  }
}

TEST_F(cGpuTest, DamagedImagesFailCleanly) {
  Open(8, 8);
  std::vector<uint8_t> png = Png(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  // 64 x 64 texels are 16 x 16 blocks, 2048 bytes, but only 8 are there.
  std::vector<uint8_t> dds = Dds(64, 64, kDdsDxt1, kRedBlueBlock);  // far fewer blocks than claimed
  // The claimed texels need 40,000,000,000 bytes, which does not fit in 32 bits; a size check done
  // in 32 bits would wrap to a smaller number.
  std::vector<uint8_t> bigDds = Dds(100000, 100000, kDdsA8R8G8B8, {});
  std::vector<uint8_t> cube = Dds(4, 4, kDdsDxt1, kRedBlueBlock);
  // The caps2 field lies 108 bytes after the 4-byte magic and is stored low byte first, so these
  // two bytes make 0x200.
  cube[4 + 108] = 0x00;
  cube[4 + 109] = 0x02;  // caps2 cube map
  std::vector<uint8_t> hugeChunk = png;
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4). Byte 33
  // is therefore the top byte of the next chunk's big-endian length.
  hugeChunk[8 + 25] = 0x45;  // the chunk after IHDR claims 0x45000000 bytes
  // The file ends just after that chunk's length and type, short of where its CRC would lie.
  std::vector<uint8_t> cutHugeChunk(hugeChunk.begin(), hugeChunk.begin() + 8 + 25 + 9);
  // A run-length tga of 6168 x 6168 in 24 bytes: more pixels than its bytes can hold.
  const std::vector<uint8_t> hugeTga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0x18, 0x18, 24, 0x20,
                                        0xFF, 1, 2, 3, 0xFF, 4, 5, 6};
  // The first entry stops at byte 40, inside the second chunk's type. The second loses the 12
  // bytes of IEND and the 18 before them.
  const std::vector<std::vector<uint8_t>> files = {
      std::vector<uint8_t>(png.begin(), png.begin() + 40),
      std::vector<uint8_t>(png.begin(), png.end() - 30),
      hugeChunk,
      cutHugeChunk,
      hugeTga,
      dds,
      bigDds,
      cube,
      {'D', 'D', 'S', ' ', 1, 2, 3},
      {'B', 'M', 0, 0},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
  };
  // A claim the file cannot hold is refused by the info step already, before stb sizes a buffer by it.
  for (const std::vector<uint8_t>* claim : {&hugeChunk, &cutHugeChunk}) {
    cGpuImageInfo info{};
    // The info call has to give the same error as the full load, so a caller that only asks for
    // the size is refused too.
    EXPECT_EQ(GpuGetImageInfoFromFileInMemory(claim->data(), static_cast<uint32_t>(claim->size()), &info),
              GPUERR_INVALIDDATA)
        << claim->size() << " bytes";
  }
  for (size_t i = 0; i < files.size(); ++i) {
    cGpuImageInfo info{};
    cGpuRef<cGpuTexture> tex;
    EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), files[i].data(), static_cast<uint32_t>(files[i].size()),
                                                 GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_UNKNOWN,
                                                 GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, &info,
                                                 tex.Out()),
              GPUERR_INVALIDDATA)
        << "file " << i;
    // A failed load must leave the output reference empty as well as return the error.
    EXPECT_FALSE(tex);
  }
}

// The png with every chunk of type `type` replaced by one holding `data` (CRC recomputed).
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  // Copies the signature, then rebuilds the file chunk by chunk. If no chunk matches, the result
  // has the same chunks with fresh CRCs. The input has to be an intact PNG, as the data range is
  // taken from its length field.
  std::vector<uint8_t> out(png.begin(), png.begin() + 8);
  // Twelve bytes are the smallest chunk: length, type and CRC with no data.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
                            png[at + 3];
    const std::string name(png.begin() + at + 4, png.begin() + at + 8);
    AppendChunk(out, name.c_str(), name == type ? data : std::vector<uint8_t>(png.begin() + at + 8,
                                                                              png.begin() + at + 8 + length));
    // The length counts the data alone, so 12 is added for the rest: IHDR with 13 bytes moves from
    // offset 8 to 33.
    at += 12 + length;
  }
  return out;
}

// Walks the chunks as WithChunk does and returns the data of the first match. An empty result
// means either no such chunk or one without data.
std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
                            png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0)
      return std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  return {};
}

// The png with one more chunk right after IHDR.
std::vector<uint8_t> WithChunkAfterHeader(const std::vector<uint8_t>& png, const char* type,
                                          const std::vector<uint8_t>& data) {
  // 33 bytes are the signature and the whole IHDR chunk.
  std::vector<uint8_t> out(png.begin(), png.begin() + 33);
  AppendChunk(out, type, data);
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// Damage past the header that only the decoder meets, and headers of kinds PNG does not have:
// refused as stb_image refused them, with no texture made or left behind.
TEST_F(cGpuTest, DamagedPngImageDataIsRefused) {
  Open(8, 8);
  cPngKind kind;
  kind.width = 9;
  kind.height = 6;
  kind.colourType = 2;
  // Three samples a pixel for rgb. A stored row is 27 bytes and its filter byte, so the six rows
  // make 168 bytes.
  std::vector<uint16_t> samples(9 * 6 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 7 % 256);
  const std::vector<uint8_t> good = PngOfKind(kind, samples);
  const std::vector<uint8_t> data = ChunkData(good, "IDAT");
  cPngKind shorter = kind;
  shorter.height = 3;
  // Complete, well-formed image data, but of 84 bytes where the header of `good` calls for 168.
  const std::vector<uint8_t> threeRows = ChunkData(PngOfKind(shorter, samples), "IDAT");
  std::vector<uint8_t> badFilter = good;
  // Adds up the signature, IHDR, the chunk's length and type, the zlib header and the stored
  // block's header to reach byte 48. PNG defines filters 0 to 4, so 7 names none.
  badFilter[8 + 25 + 8 + 2 + 5] = 7;  // the first row's filter byte, behind the stored block's header
  auto withHeader = [&](uint8_t depth, uint8_t colourType, uint8_t interlace) {
    cPngKind k = kind;
    k.bitDepth = depth;
    k.colourType = colourType;
    // Four samples for each pixel are enough for the colour types asked for here.
    std::vector<uint8_t> png = PngOfKind(k, std::vector<uint16_t>(9 * 6 * 4, 0));
    // Byte 28 is the last of the 13 header bytes. It is changed after the chunk was built, so the
    // WithChunk call below puts the same data back to renew the CRC; otherwise a bad checksum
    // could be the cause of the refusal.
    png[8 + 8 + 12] = interlace;
    return WithChunk(png, "IHDR", ChunkData(png, "IHDR"));
  };
  cPngKind paletteKind = kind;
  paletteKind.colourType = 3;
  // Two entries of three bytes. The transparency list has a single alpha, for the first entry, and
  // the pixels all use entry 1.
  paletteKind.palette = {10, 20, 30, 40, 50, 60};
  paletteKind.transparency = {128};
  const std::vector<uint8_t> palette = PngOfKind(paletteKind, std::vector<uint16_t>(9 * 6, 1));
  struct cCase {
    const char* what;
    std::vector<uint8_t> file;
    // Cleared for a case that must not be run through the reference decoder.
    bool askStb = true;
  };
  // Each row breaks one rule. The cut data keeps 60 bytes: 7 of zlib and block headers, then 53 of
  // rows, ending inside the second. An rgb key needs six bytes, two a channel. Chunks inserted
  // after the header come before PLTE, which puts the palette alphas too early. A capital first
  // letter marks a chunk as critical, so a decoder may not skip an unknown one.
  const cCase cases[] = {
      {"image data not a zlib stream", WithChunk(good, "IDAT", std::vector<uint8_t>(40, 0x5A))},
      {"image data cut short", WithChunk(good, "IDAT", std::vector<uint8_t>(data.begin(), data.begin() + 60))},
      {"three rows of six", WithChunk(good, "IDAT", threeRows)},
      {"unknown row filter", badFilter},
      {"empty image data", WithChunk(good, "IDAT", {}), false},  // stb_image copies from a null pointer
      {"rgb of 4 bits", withHeader(4, 2, 0)},
      {"colour type 5", withHeader(8, 5, 0)},
      {"interlace method 2", withHeader(8, 2, 2)},
      {"palette image without a palette", withHeader(8, 3, 0)},
      {"rgb key of four bytes", WithChunkAfterHeader(good, "tRNS", {0, 1, 0, 2})},
      {"key on an image with alpha", WithChunkAfterHeader(withHeader(8, 6, 0), "tRNS", {0, 1})},
      {"palette alphas before the palette", WithChunkAfterHeader(palette, "tRNS", {1})},
      {"more palette alphas than entries", WithChunk(palette, "tRNS", {1, 2, 3})},
      {"palette of 2 1/3 entries", WithChunk(palette, "PLTE", {1, 2, 3, 4, 5, 6, 7})},
      {"a second header", WithChunkAfterHeader(good, "IHDR", ChunkData(good, "IHDR"))},
      {"an unknown critical chunk", WithChunkAfterHeader(good, "CRIT", {1, 2, 3})},
  };
  // Taken before the failing loads and compared after them, so a texture left allocated by one of
  // them shows up as missing memory.
  const uint32_t memory = Dev()->GetAvailableTextureMem();
  for (const cCase& c : cases) {
    SCOPED_TRACE(c.what);
    int w = 0, h = 0;
    if (c.askStb) {
      // An empty result from the reference decoder means that it refused the file.
      EXPECT_TRUE(png_reference::DecodeArgb(c.file, &w, &h).empty()) << "stb_image refuses it too";
    }
    // Both sizing modes are tried: the first would keep 9 x 6, the second would round it up to 16
    // x 8.
    for (uint32_t size : {uint32_t(GPUX_DEFAULT_NONPOW2), uint32_t(GPUX_DEFAULT)}) {
      cGpuRef<cGpuTexture> tex;
      EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), c.file.data(), uint32_t(c.file.size()), size, size, 1, 0,
                                                   GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, GPUX_FILTER_NONE,
                                                   GPUX_FILTER_NONE, 0, nullptr, tex.Out()),
                GPUERR_INVALIDDATA);
      EXPECT_FALSE(tex);
    }
    cGpuDecodedImage image;
    // The decoder is also called without a device, so the refusal cannot come from texture
    // creation alone.
    EXPECT_EQ(GpuDecodeImageFile(c.file.data(), uint32_t(c.file.size()), &image), GPUERR_INVALIDDATA);
  }
  EXPECT_EQ(Dev()->GetAvailableTextureMem(), memory);
  cGpuRef<cGpuTexture> tex;
  // The control: the undamaged file loads with the same arguments, so the refusals above come from
  // the damage and not from the call.
  EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), good.data(), uint32_t(good.size()), GPUX_DEFAULT_NONPOW2,
                                               GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED,
                                               GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, nullptr, tex.Out()),
            GPU_OK);
}


// Compressed text and colour profiles are skipped unread, and image data past the image is
// dropped as other decoders drop it: neither is inflated into memory, however far it would reach.
TEST_F(cGpuTest, PngMetadataAndImageDataPastTheImageAreNeverInflated) {
  Open(8, 8);
  cPngKind kind;
  kind.width = 4;
  kind.height = 4;
  // Four samples a pixel, so a row is 16 bytes behind its filter byte.
  std::vector<uint16_t> samples(4 * 4 * 4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 13 % 256);
  const std::vector<uint8_t> plain = PngOfKind(kind, samples);
  int w = 0, h = 0;
  const std::vector<uint32_t> texels = png_reference::DecodeArgb(plain, &w, &h);
  auto compressed = [](size_t inflated) {
    // Both chunk types start alike: a keyword, a zero that ends it, and a zero for the compression
    // method. The zlib stream follows directly.
    std::vector<uint8_t> data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const std::vector<uint8_t> z = ZeroRunZlib(inflated);
    data.insert(data.end(), z.begin(), z.end());
    return data;
  };
  // The rows as PngOfKind stores them, then zeros.
  std::vector<uint8_t> rowsAndMore;
  for (uint32_t y = 0; y < 4; ++y) {
    // Filter 0 leaves the row's bytes as they are. Four rows of 17 bytes make the 68 that the
    // image needs.
    rowsAndMore.push_back(0);
    for (uint32_t i = 0; i < 16; ++i) rowsAndMore.push_back(uint8_t(samples[y * 16 + i]));
  }
  // One MiB beyond those 68 bytes. StoredZlib does not shrink it, so the chunk itself is over 1
  // MiB and copying it whole would also break the allocation bound below.
  rowsAndMore.resize(rowsAndMore.size() + (1u << 20), 0);
  struct cCase {
    const char* what;
    std::vector<uint8_t> file;
    // The size the surplus would reach in memory; the allocation limit is derived from it.
    size_t inflated;
  };
  const cCase cases[] = {
      {"zTXt of 200 KB", WithChunkAfterHeader(plain, "zTXt", compressed(200000)), 200000},
      {"zTXt of 4 MB", WithChunkAfterHeader(plain, "zTXt", compressed(4u << 20)), 4u << 20},
      {"iCCP of 4 MB", WithChunkAfterHeader(plain, "iCCP", compressed(4u << 20)), 4u << 20},
      {"1 MB of image data past the image", WithChunk(plain, "IDAT", StoredZlib(rowsAndMore)), 1u << 20},
  };
  for (const cCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs before the measuring window is opened, so the reference decoder's own buffers are not
    // counted.
    EXPECT_EQ(png_reference::DecodeArgb(c.file, &w, &h), texels) << "stb_image decodes it too";
    // Drops whatever was recorded so far; the window now covers the texture load and the plain
    // decode.
    TakeLargestAllocation();
    cGpuRef<cGpuTexture> tex;
    ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), c.file.data(), uint32_t(c.file.size()), GPUX_DEFAULT_NONPOW2,
                                                 GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED,
                                                 GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, nullptr, tex.Out()),
              GPU_OK);
    cGpuSurface* s = nullptr;
    tex->GetSurfaceLevel(0, &s);
    EXPECT_EQ(Pixels(s), texels);
    s->Release();
    cGpuDecodedImage image;
    ASSERT_EQ(GpuDecodeImageFile(c.file.data(), uint32_t(c.file.size()), &image), GPU_OK);
    EXPECT_EQ(std::vector<uint32_t>(image.Texels(), image.Texels() + texels.size()), texels);
    // A quarter of the surplus leaves room for ordinary buffers but not for the inflated data:
    // 50000 bytes for the 200 KB text, 256 KiB for the 1 MiB of image data.
    EXPECT_LT(TakeLargestAllocation(), c.inflated / 4);
  }
}

TEST_F(cGpuTest, PicturesLargerThanATextureAreRefusedFromTheHeader) {
  Open(8, 8);
  cGpuCaps caps{};
  ASSERT_EQ(Dev()->GetDeviceCaps(&caps), GPU_OK);
  // The table below is built around a limit of 8192. If the device reported another, its sizes
  // would no longer lie on either side of the limit, so the test stops here.
  ASSERT_EQ(caps.MaxTextureWidth, 8192u);
  ASSERT_EQ(caps.MaxTextureHeight, 8192u);
  struct cCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t width, height;
    bool fits;
  };
  // 8193 is one past the limit and is tried on each side alone, with 8192 x 8192 as the largest
  // that passes. The 4096 x 4096 header promises 64 MiB; deflate expands at most about 1032 times,
  // so that needs some 65 KB of data, far more than sixteen pixels take. The dds carries all its
  // 131200 bytes, which leaves its width as the reason for refusal.
  const cCase cases[] = {
      // About 200 KB standing for 16384 x 16384: stb would fill a 1 GiB buffer before the device refuses.
      {"png 16384 x 16384", BlackPng(16384, 16384), 16384, 16384, false},
      {"png 8193 x 16", BlackPng(8193, 16), 8193, 16, false},
      {"png 16 x 8193", BlackPng(16, 8193), 16, 8193, false},
      {"png 8192 x 8192", BlackPng(8192, 8192), 8192, 8192, true},
      // Its 4 x 4 pixels of data cannot inflate to the 64 MB its header states.
      {"png 4096 x 4096 of 4 x 4 pixels", WithChunk(Png(4, 4, std::vector<uint32_t>(16, 0xFF102030u)), "IHDR",
                                                     {0, 0, 16, 0, 0, 0, 16, 0, 8, 6, 0, 0, 0}),
       4096, 4096, false},
      {"run-length tga 16384 x 16384", BlackTga(16384, 16384), 16384, 16384, false},
      {"dds 8200 x 4", Dds(8200, 4, kDdsA8R8G8B8, std::vector<uint8_t>(8200 * 4 * 4, 0)), 8200, 4, false},
  };
  for (const cCase& c : cases) {
    SCOPED_TRACE(c.name);
    TakeLargestAllocation();
    cGpuImageInfo info{};
    const cGpuResult result = GpuGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &info);
    // The picture that fits is only asked for its size. As 32-bit texels it would take 256 MiB,
    // four times the texture memory Open configures.
    if (c.fits) {
      EXPECT_EQ(result, GPU_OK);
      EXPECT_EQ(info.Width, c.width);
      EXPECT_EQ(info.Height, c.height);
      continue;
    }
    // Checked before any decoding is tried: without the header check the next call would decode.
    ASSERT_EQ(result, GPUERR_INVALIDDATA);
    cGpuRef<cGpuTexture> tex;
    EXPECT_EQ(GpuCreateTextureFromFileInMemoryEx(Dev(), c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                                 GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0, GPUFMT_UNKNOWN,
                                                 GPUPOOL_MANAGED, GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, nullptr,
                                                 tex.Out()),
              GPUERR_INVALIDDATA);
    EXPECT_FALSE(tex);
    // Under 1 MiB for both calls together. A full decode of the 16384 x 16384 png would take 1
    // GiB, and even a copy of the run-length tga would take 4 MiB.
    EXPECT_LT(TakeLargestAllocation(), size_t(1) << 20);
  }
}

TEST(cGpuFormats, DxtBlocksDecodeByTheirRules) {
  uint32_t out[16];
  GpuDecodeDxtBlock(GPUFMT_DXT1, kRedBlueBlock.data(), out);
  // Texel 5 uses palette entry 5 % 4 = 1, the blue end point.
  EXPECT_EQ(out[5], 0xFF0000FFu);
  // First colour not above the second: three colours and transparent black.
  const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
  GpuDecodeDxtBlock(GPUFMT_DXT1, threeColour, out);
  EXPECT_EQ(out[0], 0xFF0000FFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  // Entry 2 is the plain average in this mode: (255 + 0) / 2 is cut to 127, or 0x7F.
  EXPECT_EQ(out[2], 0xFF7F007Fu);
  EXPECT_EQ(out[3], 0x00000000u);
  // DXT3 and DXT5 colour blocks always use four colours.
  uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  std::memcpy(dxt3 + 8, threeColour, 8);
  GpuDecodeDxtBlock(GPUFMT_DXT3, dxt3, out);
  EXPECT_EQ(out[0], 0x000000FFu);
  EXPECT_EQ(out[1], 0x11FF0000u);
  // The same colour bytes gave transparent black in DXT1. Here entry 3 is one third blue and two
  // thirds red, and its alpha comes from the 3 in byte 0x32.
  EXPECT_EQ(out[3], 0x33AA0055u);
  EXPECT_EQ(out[15] >> 24, 0xFFu);
  // DXT5: 255 and 0 as end points, eight-step ramp; index i for texel i (3 bits each).
  uint8_t dxt5[16] = {255, 0};
  uint64_t bits = 0;
  // Packs the indices from the lowest bit up. Texels 8 to 15 keep index 0.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(i) << (3 * i);
  // The 48 index bits go into bytes 2 to 7, lowest byte first.
  for (int k = 0; k < 6; ++k) dxt5[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
  std::memcpy(dxt5 + 8, kRedBlueBlock.data(), 8);
  GpuDecodeDxtBlock(GPUFMT_DXT5, dxt5, out);
  // With the first end point above the second, entry i from 2 on is (8 - i) * 255 / 7, rounded
  // down: entry 2 is 1530 / 7 = 218 and entry 7 is 36.
  const uint32_t ramp[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] >> 24, ramp[i]) << i;
}

TEST(cGpuFormats, TexelConversionTable) {
  struct cCase {
    uint32_t format;
    std::vector<uint8_t> bytes;
    uint32_t argb;
  };
  // Bytes are in memory order, low byte first. {0x21, 0x84} is 0x8421, four channels of 8, 4, 2
  // and 1, each widened by repeating its digit. The two A1R5G5B5 rows cover the alpha bit both
  // clear and set, with the colour kept in either case.
  const cCase cases[] = {
      {GPUFMT_R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030u},
      {GPUFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x40}, 0x40102030u},
      {GPUFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x40}, 0xFF102030u},
      {GPUFMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FFu},
      {GPUFMT_A1R5G5B5, {0x00, 0x7C}, 0x00FF0000u},
      {GPUFMT_A1R5G5B5, {0xE0, 0x83}, 0xFF00FF00u},
      {GPUFMT_X1R5G5B5, {0x1F, 0x00}, 0xFF0000FFu},
      {GPUFMT_A4R4G4B4, {0x21, 0x84}, 0x88442211u},
  };
  for (const cCase& c : cases) {
    uint32_t out = 0;
    ASSERT_TRUE(GpuDecodeTexels(c.format, c.bytes.data(), 4, 1, 1, &out, 1)) << c.format;
    EXPECT_EQ(out, c.argb) << c.format;
    std::vector<uint8_t> back(c.bytes.size(), 0);
    ASSERT_TRUE(GpuEncodeTexels(c.format, &c.argb, 1, 1, 1, back.data(), 4));
    // The unused byte 0x40 decodes to alpha 0xFF, so its old value cannot come back from encoding.
    if (c.format != GPUFMT_X8R8G8B8) {
      EXPECT_EQ(back, c.bytes) << c.format;
    }
  }
  uint32_t out = 0;
  const uint8_t v8u8[2] = {1, 2};
  // This format holds no colour, and the decoder has to report that by returning false.
  EXPECT_FALSE(GpuDecodeTexels(GPUFMT_V8U8, v8u8, 2, 1, 1, &out, 1));
}

TEST(cGpuFormats, VertexSizesAndLayouts) {
  struct cCase {
    uint32_t fvf, size;
  };
  // Sizes are sums of the parts. The fifth row has two texture sets, the first widened to three
  // floats, hence 12 + 8 at the end. XYZB3 adds three weights to the position, 24 bytes. Without a
  // position the size is 0.
  const cCase cases[] = {
      {GPUFVF_XYZ | GPUFVF_TEX1, 20},
      {GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, 24},
      {GPUFVF_XYZ | GPUFVF_DIFFUSE, 16},
      {GPUFVF_XYZRHW | GPUFVF_DIFFUSE, 20},
      {GPUFVF_XYZ | GPUFVF_NORMAL | GPUFVF_DIFFUSE | GPUFVF_SPECULAR | 0x200 | (1u << 16), 12 + 12 + 4 + 4 + 12 + 8},
      {GPUFVF_XYZB3 | GPUFVF_NORMAL | GPUFVF_TEX1, 24 + 12 + 8},
      {GPUFVF_XYZ | 0x100 | (3u << 16), 16},  // one one-component set
      {GPUFVF_NORMAL, 0},                    // no position
  };
  for (const cCase& c : cases) EXPECT_EQ(GpuGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;

  cGpuVertexLayout layout;
  ASSERT_TRUE(GpuLayoutFromFvf(GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1, &layout));
  EXPECT_EQ(layout.diffuseOffset, 12);
  EXPECT_EQ(layout.texOffset[0], 16);
  const std::vector<cGpuVertexElement> decl = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                               {0, 12, GPUDECLTYPE_UBYTE4, 0, GPUDECLUSAGE_BLENDINDICES, 0},
                                               {0, 16, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_NORMAL, 0},
                                               {0, 28, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                                               {0, 32, GPUDECLTYPE_FLOAT2, 0, GPUDECLUSAGE_TEXCOORD, 1}};
  // Fills the same layout object again. Its first texture offset was 16 from the call above, so
  // the -1 expected below also shows that old values are cleared.
  ASSERT_TRUE(GpuLayoutFromElements(decl, &layout));
  EXPECT_EQ(layout.normalOffset, 16);
  EXPECT_EQ(layout.diffuseOffset, 28);
  // The usage index picks the slot: the only texture set is number 1, so slot 0 stays absent.
  EXPECT_EQ(layout.texOffset[1], 32);
  EXPECT_EQ(layout.texOffset[0], -1);
  // The last element starts at 32 and takes two floats, 8 bytes.
  EXPECT_EQ(layout.size, 40u);
}

TEST_F(cGpuTest, VertexDeclarationsDraw) {
  Open(4, 4);
  PixelCamera();
  // The offsets 0, 12 and 16 match cColorTexVertex, whose size is the stride set below.
  const cGpuVertexElement elements[] = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                        {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                                        {0, 16, GPUDECLTYPE_FLOAT2, 0, GPUDECLUSAGE_TEXCOORD, 0},
                                        GPUDECL_END};
  cGpuRef<cGpuVertexDeclaration> decl;
  ASSERT_EQ(Dev()->CreateVertexDeclaration(elements, decl.Out()), GPU_OK);
  uint32_t count = 0;
  // With no array the call only returns the count, which includes the end marker: three elements
  // and one more. The second call then fills an array of that size.
  decl->GetDeclaration(nullptr, &count);
  EXPECT_EQ(count, 4u);
  cGpuVertexElement back[4];
  decl->GetDeclaration(back, &count);
  // Stream 0xFF is the mark of the end element.
  EXPECT_EQ(back[3].Stream, 0xFF);
  EXPECT_EQ(back[2].Usage, GPUDECLUSAGE_TEXCOORD);
  PlainColour();
  std::vector<cColorTexVertex> v = Rect(0, 0, 4, 4, 0xFF123456u);
  // The format code is 0 because the declaration describes the vertices. For this reason the draw
  // is spelled out here, as DrawQuads would set a format code.
  cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, 0);
  Dev()->SetVertexDeclaration(decl.Get());
  Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
  Dev()->SetIndices(m_quadIndices.Get());
  // Clears the target to 0, so the colour read back below can only come from the quad.
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2), GPU_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFF123456u);
}
