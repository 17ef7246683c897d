// Image files in memory, pixel formats and vertex formats. Files are built in code
// (tests/support/image_builders.h).

#include <cstring>
#include <string>

#include "platform/gpu/pixel_format.h"
#include "platform/gpu/vertex_format.h"
#include "tests/platform/gpu/gpu_test_support.h"
#include "tests/support/image_builders.h"

using namespace image_builders;

namespace {

const cDdsFormat kDds565 = {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
const cDdsFormat kDdsL8 = {0x20000, 0, 8, 0xFF, 0, 0, 0};

// A DXT1 block: red and blue end points, texel i takes palette entry i % 4.
const std::vector<uint8_t> kRedBlueBlock = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

}  // namespace

TEST_F(cGpuTest, ImageFilesInMemory) {
  Open(8, 8);
  const std::vector<uint32_t> argb = {0xFF102030u, 0x80FF0000u, 0x0000FF00u, 0xFFFFFFFFu};
  const std::vector<uint32_t> opaque = {0xFF102030u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu};
  struct cCase {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t fileFormat, infoFormat, textureFormat;
    std::vector<uint32_t> texels;
  };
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
    tex->GetSurfaceLevel(0, &s);
    std::vector<uint32_t> px = Pixels(s);
    s->Release();
    EXPECT_EQ(px, c.texels) << c.name;
  }
}

TEST_F(cGpuTest, DdsBlockFilesKeepTheirBlocks) {
  Open(8, 8);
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
  EXPECT_EQ(std::memcmp(r.pBits, kRedBlueBlock.data(), 8), 0);
  tex->UnlockRect(0);
  cGpuSurface* s = nullptr;
  tex->GetSurfaceLevel(0, &s);
  std::vector<uint32_t> px = Pixels(s);
  s->Release();
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_EQ(px[2], 0xFFAA0055u);
  EXPECT_EQ(px[3], 0xFF5500AAu);
}

TEST_F(cGpuTest, ImageSizeFormatAndColourKeyRules) {
  Open(8, 8);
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
  EXPECT_EQ(d.Width, 4u);
  EXPECT_EQ(d.Height, 2u);
  cGpuSurface* s = nullptr;
  tex->GetSurfaceLevel(0, &s);
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, 0xFF778899u, 0, 0, 0xFFAABBCCu,
                                              0xFFDDEEFFu, 0}))
      << "the colour-key texel became transparent black";
  s->Release();

  // Conversion into every format the texture code asks for, including DXT compression.
  const uint32_t formats[] = {GPUFMT_R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_R5G6B5, GPUFMT_A1R5G5B5, GPUFMT_X1R5G5B5,
                              GPUFMT_A4R4G4B4, GPUFMT_DXT1, GPUFMT_DXT3, GPUFMT_DXT5};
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
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((px[5] >> shift) & 255), static_cast<int>((flat[5] >> shift) & 255), 17)
          << "format " << f << " byte " << shift / 8;
  }
}

TEST_F(cGpuTest, DamagedImagesFailCleanly) {
  Open(8, 8);
  std::vector<uint8_t> png = Png(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  std::vector<uint8_t> dds = Dds(64, 64, kDdsDxt1, kRedBlueBlock);  // far fewer blocks than claimed
  std::vector<uint8_t> bigDds = Dds(100000, 100000, kDdsA8R8G8B8, {});
  std::vector<uint8_t> cube = Dds(4, 4, kDdsDxt1, kRedBlueBlock);
  cube[4 + 108] = 0x00;
  cube[4 + 109] = 0x02;  // caps2 cube map
  std::vector<uint8_t> hugeChunk = png;
  hugeChunk[8 + 25] = 0x45;  // the chunk after IHDR claims 0x45000000 bytes
  // The file ends just after that chunk's length and type, short of where its CRC would lie.
  std::vector<uint8_t> cutHugeChunk(hugeChunk.begin(), hugeChunk.begin() + 8 + 25 + 9);
  // A run-length tga of 6168 x 6168 in 24 bytes: more pixels than its bytes can hold.
  const std::vector<uint8_t> hugeTga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0x18, 0x18, 24, 0x20,
                                        0xFF, 1, 2, 3, 0xFF, 4, 5, 6};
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
    EXPECT_FALSE(tex);
  }
}

TEST(cGpuFormats, DxtBlocksDecodeByTheirRules) {
  uint32_t out[16];
  GpuDecodeDxtBlock(GPUFMT_DXT1, kRedBlueBlock.data(), out);
  EXPECT_EQ(out[5], 0xFF0000FFu);
  // First colour not above the second: three colours and transparent black.
  const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
  GpuDecodeDxtBlock(GPUFMT_DXT1, threeColour, out);
  EXPECT_EQ(out[0], 0xFF0000FFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  EXPECT_EQ(out[2], 0xFF7F007Fu);
  EXPECT_EQ(out[3], 0x00000000u);
  // DXT3 and DXT5 colour blocks always use four colours.
  uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  std::memcpy(dxt3 + 8, threeColour, 8);
  GpuDecodeDxtBlock(GPUFMT_DXT3, dxt3, out);
  EXPECT_EQ(out[0], 0x000000FFu);
  EXPECT_EQ(out[1], 0x11FF0000u);
  EXPECT_EQ(out[3], 0x33AA0055u);
  EXPECT_EQ(out[15] >> 24, 0xFFu);
  // DXT5: 255 and 0 as end points, eight-step ramp; index i for texel i (3 bits each).
  uint8_t dxt5[16] = {255, 0};
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(i) << (3 * i);
  for (int k = 0; k < 6; ++k) dxt5[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
  std::memcpy(dxt5 + 8, kRedBlueBlock.data(), 8);
  GpuDecodeDxtBlock(GPUFMT_DXT5, dxt5, out);
  const uint32_t ramp[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] >> 24, ramp[i]) << i;
}

TEST(cGpuFormats, TexelConversionTable) {
  struct cCase {
    uint32_t format;
    std::vector<uint8_t> bytes;
    uint32_t argb;
  };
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
    if (c.format != GPUFMT_X8R8G8B8) {
      EXPECT_EQ(back, c.bytes) << c.format;
    }
  }
  uint32_t out = 0;
  const uint8_t v8u8[2] = {1, 2};
  EXPECT_FALSE(GpuDecodeTexels(GPUFMT_V8U8, v8u8, 2, 1, 1, &out, 1));
}

TEST(cGpuFormats, VertexSizesAndLayouts) {
  struct cCase {
    uint32_t fvf, size;
  };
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
  ASSERT_TRUE(GpuLayoutFromElements(decl, &layout));
  EXPECT_EQ(layout.normalOffset, 16);
  EXPECT_EQ(layout.diffuseOffset, 28);
  EXPECT_EQ(layout.texOffset[1], 32);
  EXPECT_EQ(layout.texOffset[0], -1);
  EXPECT_EQ(layout.size, 40u);
}

TEST_F(cGpuTest, VertexDeclarationsDraw) {
  Open(4, 4);
  PixelCamera();
  const cGpuVertexElement elements[] = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                        {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                                        {0, 16, GPUDECLTYPE_FLOAT2, 0, GPUDECLUSAGE_TEXCOORD, 0},
                                        GPUDECL_END};
  cGpuRef<cGpuVertexDeclaration> decl;
  ASSERT_EQ(Dev()->CreateVertexDeclaration(elements, decl.Out()), GPU_OK);
  uint32_t count = 0;
  decl->GetDeclaration(nullptr, &count);
  EXPECT_EQ(count, 4u);
  cGpuVertexElement back[4];
  decl->GetDeclaration(back, &count);
  EXPECT_EQ(back[3].Stream, 0xFF);
  EXPECT_EQ(back[2].Usage, GPUDECLUSAGE_TEXCOORD);
  PlainColour();
  std::vector<cColorTexVertex> v = Rect(0, 0, 4, 4, 0xFF123456u);
  cGpuRef<cGpuVertexBuffer> vb = MakeVertices(v, 0);
  Dev()->SetVertexDeclaration(decl.Get());
  Dev()->SetStreamSource(0, vb.Get(), 0, sizeof(cColorTexVertex));
  Dev()->SetIndices(m_quadIndices.Get());
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(Dev()->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, 4, 0, 2), GPU_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFF123456u);
}
