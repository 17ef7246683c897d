// Texture resources: one file of every kind found by name from a folder and from a pack built
// from it (stored or compressed by kind), the kinds' table, duplicates, the log lines of
// textures that cannot be made, the aimg container, MergeImageAlpha and ReloadAll; and the
// graphics device's registration of the kinds with its default texture format.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/resources/archiver.h"
#include "platform/gpu/image_file.h"
#include "tests/engine/render/model_test_support.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/support/png_reference.h"

using namespace image_builders;
using namespace texture_files;

namespace {

// Name and archiver method of every entry of a pack, read by the pack file's tables.
std::map<std::string, std::string> PackMethods(const std::string& bytes)
{
    // A pack starts with four bytes this reader skips, then the length and name of the method its
    // directory is packed with, then the packed directory's size and bytes. A count and fixed
    // 20-byte entries follow.
    std::map<std::string, std::string> result;
    const uint32_t methodLength = Get32(bytes, 4);
    const std::string directoryMethod = bytes.substr(8, methodLength);
    size_t at = 8 + methodLength;
    const uint32_t directorySize = Get32(bytes, at);
    cMemoryStream encoded, directory;
    encoded.Write(bytes.data() + at + 4, directorySize);
    // Writing leaves the stream at its end, so go back to the start before the archiver reads from
    // it.
    encoded.Seek(0, 0);
    EXPECT_TRUE(GetArchiverRegistry().UncompressInto(encoded, directory, directoryMethod));
    const std::string d(reinterpret_cast<const char*>(directory.GetBuffer()), directory.GetSize());
    at += 4 + directorySize;
    size_t in = 0;
    // The unpacked directory is three string lists, each a count followed by length-prefixed
    // strings. Entries refer to them by index: list 0 holds the method names, list 2 the resource
    // names, and list 1 is read just to get past it.
    std::vector<std::string> lists[3];
    for (std::vector<std::string>& list : lists) {
        list.resize(Get32(d, in));
        in += 4;
        for (std::string& text : list) {
            // Each string is its length in four bytes and then its characters, so a string of 5
            // characters moves the position on by 9.
            text = d.substr(in + 4, Get32(d, in));
            in += 4 + text.size();
        }
    }
    // After the directory, `at` stands on the entry count, and entry i begins at at + 4 + 20 * i.
    const uint32_t count = Get32(bytes, at);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = at + 4 + size_t(i) * 20;
        // The checked at() makes a wrong index throw and fail the test instead of reading past a
        // list. Entries with the same name would fall together into one, which the caller's
        // comparison of sizes would show.
        result[lists[2].at(Get32(bytes, entry + 12))] = lists[0].at(Get32(bytes, entry + 16));
    }
    return result;
}

cTextureResource* AsTexture(cResource* resource)
{
    // Gives null both for a null resource and for one of another class, so callers can pass on the
    // result of a failed lookup.
    return dynamic_cast<cTextureResource*>(resource);
}

// Fixture of the texture resource tests. Files are written below m_dir, mounted, and looked up
// with Find, whose references are kept in m_held and given back at the end of the test.
class TextureResourceTest : public cTextureTest {
protected:
    void SetUp() override
    {
        cTextureTest::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but GoogleTest still
        // calls TearDown, which therefore has to cope with an empty m_held.
        if (ManagerGone())
            GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
    }
    void TearDown() override
    {
        // Release before the base class takes its part down, while everything the resources were
        // set up with still stands.
        for (cResource* resource : m_held)
            ReleaseResource(resource);
        m_held.clear();
        cTextureTest::TearDown();
    }

    void Write(const std::string& relative, const tBytes& bytes) { m_dir.WriteFile(relative, AsString(bytes)); }
    // Finds and holds the resource until the end of the test.
    cTextureResource* Find(const std::string& name)
    {
        // The reference is recorded before the cast, so a resource that is no cTextureResource is
        // still released although the caller gets null.
        cResource* resource = FindTextureResource(name);
        if (resource != nullptr)
            m_held.push_back(resource);
        return AsTexture(resource);
    }
    // Builds an aimg texture straight from the bytes, past the registry and the mounted folders;
    // the result is null when the container is refused.
    std::unique_ptr<cDirectXTexture> Aimg(const tBytes& bytes)
    {
        cMemoryStream stream;
        Fill(stream, bytes);
        return CreateAlphaTexture(stream);
    }

    // One entry for each successful Find, so a resource found three times stands here three times
    // and is released three times.
    std::vector<cResource*> m_held;
};

// One file of each kind: what it resolves to, and whether packing compresses it.
struct cKindFile {
    const char* file;
    const char* name;
    tBytes bytes;
    const char* type;
    uint32_t format;
    uint32_t width, height;            // of the device texture
    std::vector<uint32_t> texels;      // the whole texture, 0xAARRGGBB
    int tolerance;                     // per channel (lossy kinds)
    bool compressed;
};

// The same table is checked against the folder and against the pack, so each row has to describe
// the result of loading, not the way the file is stored.
std::vector<cKindFile> KindFiles()
{
    const std::vector<uint32_t> png = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu, 0x40DDEEFFu, 0xC0010203u};
    const std::vector<uint32_t> tga = {0xFF102030u, 0x7F405060u, 0x00708090u, 0xFFA0B0C0u};
    const std::vector<uint32_t> bmp = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
    // One DXT1 block, c0 red above c1 blue: columns red, blue, two thirds, one third.
    const tBytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // 0xE4 is 11 10 01 00 in binary, and the lowest two bits belong to the leftmost texel, so
    // every row takes colours 0, 1, 2, 3. The mixed ones have 255 * 2 / 3 = 170 (0xAA) and 255 / 3
    // = 85 (0x55).
    std::vector<uint32_t> dxtTexels;
    for (int i = 0; i < 16; ++i)
        dxtTexels.push_back(std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}[i % 4]);
    // aimg: the colour's alpha becomes the mean of blue, green and red of the alpha image.
    const std::vector<uint32_t> aimgColour = {0xFFFF0000u, 0x0000FF00u, 0x800000FFu, 0xFFFFFFFFu};
    // The third texel is (0x1E + 0x00 + 0x15) / 3 = 51 / 3 = 17, hence alpha 0x11 below. The
    // second colour texel starts with alpha 0 and must end with 0xFF, which shows that its own
    // alpha is replaced and not multiplied.
    const std::vector<uint32_t> aimgAlpha = {0xFF000000u, 0xFFFFFFFFu, 0xFF1E0015u, 0xFF303030u};
    const std::vector<uint32_t> aimg = {0x00FF0000u, 0xFF00FF00u, 0x110000FFu, 0x30FFFFFFu};
    cGimSpec gim;
    gim.width = 2;
    gim.pixels = Rgba({0xFF112233u, 0x80445566u});
    // The JPEG kinds get a tolerance of 3 per channel because the format is lossy; the others must
    // match exactly. In the jimg, the second JPEG is 0 in the top row and 255 in the bottom one,
    // so the expected alpha is 0x00 for four texels and 0xFF for the next four.
    std::vector<cKindFile> files = {
        {"p_png.png", "p_png", Png(3, 2, png), "texture", GPUFMT_A8R8G8B8, 3, 2, png, 0, false},
        {"p_tga.tga", "p_tga", Tga(2, 2, tga), "texture", GPUFMT_A8R8G8B8, 2, 2, tga, 0, true},
        {"p_bmp.bmp", "p_bmp", Bmp(2, 2, bmp), "texture", GPUFMT_A8R8G8B8, 2, 2, bmp, 0, true},
        {"p_dds.dds", "p_dds", Dds(4, 4, kDdsDxt1, dxt1), "texture", GPUFMT_DXT1, 4, 4, dxtTexels, 0, true},
        {"p_gim.gim", "p_gim", Gim(gim), "texture", GPUFMT_A8R8G8B8, 2, 1, {0xFF112233u, 0x80445566u}, 0, true},
        {"p_pvr.pvr", "p_pvr", Pvr(44, 2, 1, 0x12, 32, Rgba({0xFF102030u, 0x40506070u})), "texture",
         GPUFMT_A8R8G8B8, 2, 1, {0xFF102030u, 0x40506070u}, 0, true},
        {"p_jpg.jpg", "p_jpg", Jpeg(4, 2, std::vector<uint32_t>(8, 0x3060A0u)), "jpg_texture", GPUFMT_A8R8G8B8, 4,
         2, std::vector<uint32_t>(8, 0xFF3060A0u), 3, false},
        {"p_jimg.jimg", "p_jimg",
         Container(Jpeg(4, 2, std::vector<uint32_t>(8, 0x3060A0u)), Jpeg(4, 2, {0, 0, 0, 0, 255, 255, 255, 255}, 1)),
         "jimg_texture", GPUFMT_A8R8G8B8, 4, 2,
         {0x003060A0u, 0x003060A0u, 0x003060A0u, 0x003060A0u, 0xFF3060A0u, 0xFF3060A0u, 0xFF3060A0u, 0xFF3060A0u}, 3,
         false},
        {"p_aimg.aimg", "p_aimg", Container(Png(2, 2, aimgColour), Png(2, 2, aimgAlpha)), "alpha_texture",
         GPUFMT_A8R8G8B8, 2, 2, aimg, 0, true},
    };
    return files;
}

// Compares one loaded resource with its table row. A failed ASSERT leaves just this helper, so the
// caller's loop goes on to the next kind, and the trace names both the source and the file.
void ExpectKind(cTextureResource* resource, const cKindFile& f, const char* where)
{
    SCOPED_TRACE(std::string(where) + " " + f.name);
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetTypeName(), f.type);
    cDirectXTexture* texture = resource->GetTexture();
    ASSERT_NE(texture, nullptr);
    // A resource can have a texture object without a device texture behind it, as a failed
    // "texture" load does, so a non-null pointer is not enough here.
    ASSERT_FALSE(texture->IsEmpty());
    EXPECT_EQ(texture->GetDescription().Format, f.format);
    EXPECT_EQ(texture->GetDescription().Width, f.width);
    EXPECT_EQ(texture->GetDescription().Height, f.height);
    ResourceInfo info;
    resource->GetInfo(info);
    EXPECT_EQ(info.name, f.name);
    EXPECT_EQ(info.size, texture->GetMemorySize());
    // GetSurfaceLevel hands out a counted reference, so it is released as soon as the pixels are
    // copied.
    cGpuSurface* surface = nullptr;
    texture->GetTexture()->GetSurfaceLevel(0, &surface);
    std::vector<uint32_t> texels;
    EXPECT_TRUE(GetGpuDevice()->ReadPixels(surface, &texels, nullptr, nullptr));
    surface->Release();
    // Equal sizes are required before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(texels.size(), f.texels.size());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_TRUE(NearColour(texels[i], f.texels[i], f.tolerance)) << i << std::hex << " " << texels[i];
}

} // namespace

// Goes through the whole round trip: load from a folder, build a pack of that folder, read the
// pack's methods, unmount the folder, mount the pack and load everything again against the same
// table.
TEST_F(TextureResourceTest, EveryKindResolvesByNameFromAFolderAndFromItsPack)
{
    const std::vector<cKindFile> files = KindFiles();
    for (const cKindFile& f : files)
        Write("fixture/" + std::string(f.file), f.bytes);
    // The returned name is what the pack is built from and what is unmounted later.
    const std::string folder = Mount("fixture");
    for (const cKindFile& f : files)
        ExpectKind(Find(f.name), f, "folder");
    EXPECT_FALSE(Logged("Error"));
    EXPECT_FALSE(Logged("failed"));

    // The pack stores png, jpg and jimg as they are and compresses the others.
    for (cResource* resource : m_held)
        ReleaseResource(resource);
    // The references were just given back; emptying the list keeps TearDown from releasing them a
    // second time.
    m_held.clear();
    cMemoryStream pack;
    ASSERT_TRUE(GetResourceManager()->BuildResourceFile(folder, pack, cArchiverRegistry::kDefault));
    const std::string bytes(reinterpret_cast<const char*>(pack.GetBuffer()), pack.GetSize());
    // The methods are read from the pack's bytes and not asked of the manager, so the check covers
    // what was really written.
    const std::map<std::string, std::string> methods = PackMethods(bytes);
    // An ASSERT, because methods.at() below would throw for a name the pack lacks.
    ASSERT_EQ(methods.size(), files.size());
    for (const cKindFile& f : files)
        EXPECT_EQ(methods.at(f.name), f.compressed ? "Zlib" : "") << f.name;

    Unmount(folder);
    // With the folder unmounted the name must be gone; otherwise the finds below could be served
    // from the folder instead of the pack.
    EXPECT_EQ(FindTextureResource("p_png"), nullptr);
    m_dir.WriteFile("textures.pak", bytes);
    Mount("textures.pak");
    for (const cKindFile& f : files)
        ExpectKind(Find(f.name), f, "pack");
}

// One case of every PNG kind the content can hold, with samples filling each kind's range.
struct cPngCase {
    const char* name;
    cPngKind kind;
    // One value per channel and pixel, row by row and not yet packed to the bit depth; for palette
    // kinds the values are palette indices.
    std::vector<uint16_t> samples;
};

// Makes the cases shared by the decode test and the row filter test. The random numbers are drawn
// in the order of the list, so a case put in the middle changes the samples of those after it.
std::vector<cPngCase> PngCases()
{
    // A fixed seed and the raw output of the engine, whose sequence the C++ standard lays down,
    // give the same images on every run and platform.
    std::mt19937 generator(5);
    tBytes palette;
    for (int i = 0; i < 3 * 200; ++i)
        palette.push_back(uint8_t(generator()));
    // The transparency bytes follow the tRNS chunk: for grey and RGB two bytes per channel, high
    // byte first, so {0x12, 0x34} names the sample 0x1234; for palettes one alpha per entry,
    // starting at entry 0.
    auto make = [&](const char* name, uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    bool interlaced = false, tBytes transparency = {}) {
        cPngCase c{name, {width, height, depth, colourType, interlaced, {}, transparency}, {}};
        // Samples are drawn from 0 to limit - 1, for instance 0 to 15 at depth 4 and the full 0 to
        // 65535 at depth 16.
        uint32_t limit = 1u << depth;
        if (colourType == 3) {
            // The palette is shorter than the depth allows: 1, 3 and 15 entries at depths 1, 2 and
            // 4, and 200 at depth 8. Limiting the samples to this count keeps every index inside
            // the palette.
            const uint32_t entries = std::min(limit, 200u) - (depth == 8 ? 0 : 1);
            c.kind.palette.assign(palette.begin(), palette.begin() + 3 * entries);
            limit = entries;
        }
        const int channels = PngChannels(colourType);
        for (uint32_t i = 0; i < width * height * channels; ++i)
            c.samples.push_back(uint16_t(generator() % limit));
        // Every third pixel takes the transparent value that tRNS names for grey and RGB.
        if (!transparency.empty() && colourType != 3)
            for (uint32_t p = 0; p < width * height; p += 3)
                for (int k = 0; k < channels; ++k)
                    c.samples[p * channels + k] = uint16_t((transparency[2 * k] << 8) | transparency[2 * k + 1]);
        return c;
    };
    // 40 alphas for a palette of 200: PNG lets tRNS be shorter than the palette, and the entries
    // past its end are opaque.
    tBytes shortAlphas;
    for (int i = 0; i < 40; ++i)
        shortAlphas.push_back(uint8_t(generator()));
    // A width of 13 leaves the last byte of a row partly used at depths 1, 2 and 4 (13, 26 and 52
    // bits). In the interlaced 3 x 2 image some of the seven passes have no pixels, as the second
    // starts at column 4 and the third at row 4.
    return {
        make("grey 1", 13, 7, 1, 0),
        make("grey 2", 13, 7, 2, 0),
        make("grey 4", 13, 7, 4, 0),
        make("grey 8", 13, 7, 8, 0),
        make("grey 16", 13, 7, 16, 0),
        make("grey 8 tRNS", 13, 7, 8, 0, false, {0, 77}),
        make("grey 16 tRNS", 13, 7, 16, 0, false, {0x12, 0x34}),
        make("grey alpha 8", 13, 7, 8, 4),
        make("grey alpha 16", 13, 7, 16, 4),
        make("rgb 8", 13, 7, 8, 2),
        make("rgb 16", 13, 7, 16, 2),
        make("rgb 8 tRNS", 13, 7, 8, 2, false, {0, 10, 0, 20, 0, 30}),
        make("rgb 16 tRNS", 13, 7, 16, 2, false, {1, 2, 3, 4, 5, 6}),
        make("rgba 8", 13, 7, 8, 6),
        make("rgba 16", 13, 7, 16, 6),
        make("palette 1", 13, 7, 1, 3),
        make("palette 2", 13, 7, 2, 3),
        make("palette 4", 13, 7, 4, 3),
        make("palette 8", 13, 7, 8, 3),
        make("palette 4 tRNS", 13, 7, 4, 3, false, {0, 128, 255}),
        make("palette 8 tRNS", 13, 7, 8, 3, false, shortAlphas),
        make("interlaced rgba 8", 13, 7, 8, 6, true),
        make("interlaced rgb 16", 11, 9, 16, 2, true),
        make("interlaced palette 2 tRNS", 13, 7, 2, 3, true, {40, 200}),
        make("interlaced grey 4", 9, 17, 4, 0, true),
        make("interlaced 3 x 2 (empty passes)", 3, 2, 8, 6, true),
        make("interlaced 1 x 1", 1, 1, 8, 4, true),
        make("one wide column", 1, 40, 8, 2),
        make("one long row", 300, 1, 1, 0),
    };
}

// Decodes each case in three ways, through a mounted resource, through the device's loader with
// padding, and as a bare decoded image, and compares all of them with one reference decoder.
TEST_F(TextureResourceTest, PngOfEveryKindDecodesAsStbImageDoes)
{
    // Rows wider than the image, so nothing that assumes pitch = width x 4 passes.
    m_device->SetTexturePitchPadding(12);
    const std::vector<cPngCase> cases = PngCases();
    // Files are numbered because the case names hold spaces and brackets; the second loop finds
    // each one again by the same index.
    for (size_t i = 0; i < cases.size(); ++i)
        Write("kinds/kind" + std::to_string(i) + ".png", PngOfKind(cases[i].kind, cases[i].samples));
    Mount("kinds");
    for (size_t i = 0; i < cases.size(); ++i) {
        const cPngCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Encoding the same kind and samples again gives the bytes that were written to the file,
        // so the reference describes the file the resource loads.
        const tBytes png = PngOfKind(c.kind, c.samples);
        int width = 0, height = 0;
        const std::vector<uint32_t> reference = png_reference::DecodeArgb(png, &width, &height);
        ASSERT_EQ(uint32_t(width), c.kind.width);
        ASSERT_EQ(uint32_t(height), c.kind.height);
        // Alpha is a matter of the file's kind: colour types 4 and 6 carry a channel, and a tRNS
        // chunk adds one to the others. The values of the samples play no part.
        const bool alpha = c.kind.colourType == 4 || c.kind.colourType == 6 || !c.kind.transparency.empty();

        // The texture resource: the image's own size, reported as its bytes.
        cTextureResource* resource = Find("kind" + std::to_string(i));
        ASSERT_NE(resource, nullptr);
        ASSERT_NE(resource->GetTexture(), nullptr);
        const cDirectXTexture* texture = resource->GetTexture();
        EXPECT_EQ(texture->GetDescription().Width, c.kind.width);
        EXPECT_EQ(texture->GetDescription().Height, c.kind.height);
        ResourceInfo info;
        resource->GetInfo(info);
        // Four bytes per texel of the image itself: the row padding set at the top must not be
        // counted.
        EXPECT_EQ(info.size, c.kind.width * c.kind.height * 4);
        // The comparison is exact, as PNG is lossless and both decoders have to reduce 16-bit
        // samples in the same way.
        EXPECT_EQ(Texels(texture), reference);

        // Rounded up to powers of two, as aimg images are: transparent black around the image.
        for (uint32_t format : {uint32_t(GPUFMT_A8R8G8B8), uint32_t(GPUFMT_UNKNOWN)}) {
            // Both a fixed format and GPUFMT_UNKNOWN are tried, since the latter leaves the choice
            // of the texture format to the loader.
            cGpuTexture* padded = nullptr;
            cGpuImageInfo fileInfo{};
            ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(m_device, png.data(), uint32_t(png.size()), GPUX_DEFAULT,
                                                         GPUX_DEFAULT, 1, 0, format, GPUPOOL_SYSTEMMEM,
                                                         GPUX_FILTER_NONE, GPUX_FILTER_NONE, 0, &fileInfo, &padded),
                      GPU_OK);
            // The info describes the file and not the texture made from it: an opaque PNG is
            // reported as R8G8B8 even when the texture is A8R8G8B8.
            EXPECT_EQ(fileInfo.Format, alpha ? uint32_t(GPUFMT_A8R8G8B8) : uint32_t(GPUFMT_R8G8B8));
            cGpuSurfaceDesc d{};
            padded->GetLevelDesc(0, &d);
            // With the format left open, an opaque image gets X8R8G8B8; in the other cases the
            // texture has a real alpha channel.
            EXPECT_EQ(d.Format, format == GPUFMT_UNKNOWN && !alpha ? uint32_t(GPUFMT_X8R8G8B8) : uint32_t(GPUFMT_A8R8G8B8));
            // Finds the smallest powers of two that hold the image: 13 x 7 becomes 16 x 8, 300 x 1
            // becomes 512 x 1, and sizes that are powers already stay.
            uint32_t w = 1, h = 1;
            while (w < c.kind.width)
                w *= 2;
            while (h < c.kind.height)
                h *= 2;
            // The vector built below takes its size from w and h, so a texture of another size
            // ends the test here.
            ASSERT_EQ(d.Width, w);
            ASSERT_EQ(d.Height, h);
            // The border is transparent black, except in X8R8G8B8, which has no stored alpha and
            // is expected to read as opaque. The image then goes in at the top left, with the rows
            // of the target w texels apart.
            std::vector<uint32_t> expected(size_t(w) * h, d.Format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0u);
            for (uint32_t y = 0; y < c.kind.height; ++y)
                for (uint32_t x = 0; x < c.kind.width; ++x)
                    expected[size_t(y) * w + x] = reference[size_t(y) * c.kind.width + x];
            EXPECT_EQ(Texels(padded), expected) << format;
            padded->Release();
        }

        // The decoded image the converting paths start from.
        cGpuDecodedImage image;
        ASSERT_EQ(GpuDecodeImageFile(png.data(), uint32_t(png.size()), &image), GPU_OK);
        EXPECT_EQ(image.hasAlpha, alpha);
        EXPECT_EQ(std::vector<uint32_t>(image.Texels(), image.Texels() + reference.size()), reference);
    }
    EXPECT_FALSE(Logged("Error"));
}

// Every kind again with its rows filtered: each filter alone, and all five in turn (so rows of
// one kind follow rows of another, and interlaced passes start on different filters).
TEST_F(TextureResourceTest, PngRowFiltersOfEveryKindDecodeAsStbImageDoes)
{
    m_device->SetTexturePitchPadding(12);
    // These are the filter types of the PNG standard: 1 Sub, 2 Up, 3 Average, 4 Paeth and 0 None.
    // Up, Average and Paeth refer to the row above, which counts as zeros for the first row of an
    // image or an interlace pass.
    const tBytes patterns[] = {{1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}};
    // Taken by value, because the filters are written into the case before it is encoded.
    for (cPngCase c : PngCases()) {
        for (const tBytes& filters : patterns) {
            SCOPED_TRACE(std::string(c.name) + ", filters from " + std::to_string(filters[0]));
            c.kind.filters = filters;
            const tBytes png = PngOfKind(c.kind, c.samples);
            int width = 0, height = 0;
            const std::vector<uint32_t> reference = png_reference::DecodeArgb(png, &width, &height);
            // A reference that could not be decoded would have another size, so it stops here and
            // is not compared with the texture.
            ASSERT_EQ(reference.size(), size_t(c.kind.width) * c.kind.height);
            cGpuTexture* texture = nullptr;
            // GPUX_DEFAULT_NONPOW2 keeps the image's own size, so the texels can be compared with
            // the reference directly, without a border.
            ASSERT_EQ(GpuCreateTextureFromFileInMemoryEx(m_device, png.data(), uint32_t(png.size()),
                                                         GPUX_DEFAULT_NONPOW2, GPUX_DEFAULT_NONPOW2, 1, 0,
                                                         GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, GPUX_FILTER_NONE,
                                                         GPUX_FILTER_NONE, 0, nullptr, &texture),
                      GPU_OK);
            EXPECT_EQ(Texels(texture), reference);
            texture->Release();
        }
    }
}

// Checks the kinds without any file: which extension leads to which type, and what a freshly
// created resource says of itself before it is loaded.
TEST_F(TextureResourceTest, KindsTheirExtensionsAndWhatThePackWriterMayCompress)
{
    cResourceManager* manager = GetResourceManager();
    // Seven extensions share the type "texture", while the JPEG and the two container kinds have
    // types of their own.
    const std::pair<const char*, const char*> aliases[] = {
        {"gim", "texture"}, {"gtf", "texture"}, {"bmp", "texture"}, {"png", "texture"}, {"dds", "texture"},
        {"tga", "texture"}, {"pvr", "texture"}, {"jpg", "jpg_texture"}, {"jimg", "jimg_texture"},
        {"aimg", "alpha_texture"},
    };
    for (const auto& [alias, type] : aliases)
        EXPECT_EQ(manager->GetTypeForAlias(alias), type) << alias;

    struct cCase {
        const char* type;
        const char* path;
        bool compressible;
    };
    // For "texture" the answer depends on the end of the path, in lower case and with its dot:
    // "a.PNG" and a bare "png" stay compressible. The other kinds do not look at the path, so
    // jpg_texture refuses even "a.tga" and alpha_texture accepts "a.png".
    const cCase cases[] = {
        {"texture", "data\\a.png", false}, {"texture", "data\\a.jpg", false}, {"texture", "data\\a.PNG", true},
        {"texture", "data\\a.tga", true},  {"texture", "data\\a.dds", true},  {"texture", "png", true},
        {"texture", "", true},             {"jpg_texture", "a.tga", false},   {"jimg_texture", "a.jimg", false},
        {"alpha_texture", "a.png", true},
    };
    for (const cCase& c : cases) {
        // The resource is neither registered nor loaded, and the unique_ptr owns it; its count is
        // 0 because nobody has asked for a reference.
        std::unique_ptr<cResource> resource(
            manager->CreateResource(c.type, "x", cResourceLocation(cSharedRef<cStream>(), c.path, "", false)));
        ASSERT_NE(AsTexture(resource.get()), nullptr) << c.type;
        EXPECT_STREQ(resource->GetTypeName(), c.type);
        EXPECT_EQ(resource->IsCompressible(), c.compressible) << c.type << " " << c.path;
        EXPECT_TRUE(resource->CanWriteUnloaded());
        EXPECT_EQ(resource->GetRefCount(), 0);
        EXPECT_EQ(AsTexture(resource.get())->GetTexture(), nullptr);
        ResourceInfo info;
        resource->GetInfo(info);
        EXPECT_EQ(info.size, 0u);
    }
}

TEST_F(TextureResourceTest, DuplicateNamesWarnAndTheLaterWins)
{
    // Listing order is by name: "dup.jpg" registers first, then "dup.png" replaces it.
    Write("dups/dup.jpg", Jpeg(2, 2, std::vector<uint32_t>(4, 0)));
    Write("dups/dup.png", Png(1, 1, {0xFFFFFFFFu}));
    Mount("dups");
    // The spaces are part of the logged line, so the text must match them exactly.
    EXPECT_TRUE(Logged("Duplicated:         texture  \"dup\""));
    cTextureResource* found = Find("dup");
    ASSERT_NE(found, nullptr);
    // The type tells which file won: the JPEG would have been a "jpg_texture".
    EXPECT_STREQ(found->GetTypeName(), "texture");
    EXPECT_EQ(FindTextureResource(""), nullptr);
    EXPECT_EQ(FindTextureResource("nothing"), nullptr);

    // The handle counts on its own: Find holds one reference and the handle makes two. Assigning
    // an unknown name must empty the handle and give its reference back, which leaves one.
    cResourceHandle handle;
    handle.AssignTexture("dup");
    EXPECT_EQ(handle.Get(), found);
    EXPECT_EQ(found->GetRefCount(), 2);
    handle.AssignTexture("nothing");
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(found->GetRefCount(), 1);
}

// Mounts damaged files and checks for each the object left behind, its reference count and its log
// lines, and then a file that vanishes between mounting and loading.
TEST_F(TextureResourceTest, TexturesThatCannotBeMadeLogTheirLines)
{
    // The pixels are good and just the row alignment is not, so the refusal can come from that
    // field alone.
    cGimSpec damaged;
    damaged.rowAlignment = 0;
    damaged.pixels = Rgba({0xFFFFFFFFu});
    struct cCase {
        const char* file;
        const char* name;
        tBytes bytes;
        std::vector<const char*> lines;
        bool object;  // "texture" keeps an object without device texture
    };
    // The 40 equal bytes are no image at all. In cut.jimg the first four bytes, lowest first, give
    // a colour length of 200, but three bytes follow them.
    const cCase cases[] = {
        {"junk.tga", "junk", tBytes(40, 0x21),
         {"Loading image failed: ", "cResourceTexture Texture ['junk'] loading failed.\n"}, true},
        {"badgim.gim", "badgim", Gim(damaged),
         {"GIM row alignment of 0 refused", "cResourceTexture Texture ['badgim'] loading failed.\n"}, true},
        {"notjpeg.jpg", "notjpeg", tBytes(40, 0x21), {"Texture ['notjpeg'] loading failed.\n"}, false},
        {"nothing.jpg", "nothing", {}, {"Texture ['nothing'] loading failed.\n"}, false},
        {"cut.jimg", "cut", {200, 0, 0, 0, 1, 2, 3}, {"jimg colour length 200 runs past",
                                                      "Texture ['cut'] loading failed.\n"}, false},
    };
    for (const cCase& c : cases)
        Write(std::string("bad/") + c.file, c.bytes);
    Mount("bad");
    for (const cCase& c : cases) {
        // The log is emptied for each case, so a line left by an earlier file cannot satisfy the
        // check.
        ClearLog();
        cTextureResource* resource = Find(c.name);
        ASSERT_NE(resource, nullptr) << c.name;
        // A failed load still hands out the resource with a counted reference, which the holder
        // has to release like any other.
        EXPECT_EQ(resource->GetRefCount(), 1) << c.name;
        EXPECT_EQ(resource->GetTexture() != nullptr, c.object) << c.name;
        // Null is the expected result for the JPEG kinds, so the object is looked into just when
        // there is one.
        if (resource->GetTexture() != nullptr) {
            EXPECT_TRUE(resource->GetTexture()->IsEmpty()) << c.name;
        }
        for (const char* line : c.lines)
            EXPECT_TRUE(Logged(line)) << c.name << ": " << line;
    }

    // Bytes that cannot be read: the load fails quietly and the reference still counts.
    Write("gone/vanished.png", Png(1, 1, {0xFFFFFFFFu}));
    Mount("gone");
    // Mounting has registered the name, but the bytes are read on the first find, so deleting the
    // file in between makes the read fail and not the lookup.
    std::filesystem::remove(m_dir.Path() + "/gone/vanished.png");
    ClearLog();
    cTextureResource* vanished = Find("vanished");
    ASSERT_NE(vanished, nullptr);
    EXPECT_EQ(vanished->GetRefCount(), 1);
    // Unlike junk bytes in a .png or .tga, a file that cannot be read leaves no texture object at
    // all.
    EXPECT_EQ(vanished->GetTexture(), nullptr);
    EXPECT_FALSE(Logged("loading failed"));
}

// Each aimg here ends the process, so every lookup runs in a child process whose exit code and
// error output are checked.
TEST_F(TextureResourceTest, AnAimgThatGivesNoTextureIsFatal)
{
    // In this style the child starts the test program again and runs this test from its beginning
    // up to the statement, so it writes and mounts its own files. That avoids forking a process
    // that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The colour length is stored lowest byte first, so byte 1 counts in steps of 256 and 0x10
    // more there adds 16 * 256.
    tBytes tooLong = Container(Png(1, 1, {0xFFFFFFFFu}), {});
    tooLong[1] = uint8_t(tooLong[1] + 0x10);  // the colour length 4096 past the container
    struct cCase {
        const char* file;
        tBytes bytes;
        const char* pattern;
    };
    const cCase cases[] = {
        // Empty: the error line, then the fatal one.
        {"empty.aimg", {},
         "Texture \\['empty' \\] empty\\.\n"
         ".*PROGRAM ABORTING! Texture \\['empty' \\] empty\\."},
        {"long.aimg", tooLong,
         "aimg colour length [0-9]+ runs past.*PROGRAM ABORTING! Texture \\['long' \\] empty\\."},
        {"nocolour.aimg", Container(tBytes(10, 0x21), Png(1, 1, {0xFFFFFFFFu})),
         "PROGRAM ABORTING! Texture \\['nocolour' \\] empty\\."},
    };
    for (const cCase& c : cases)
        Write(std::string("fatal/") + c.file, c.bytes);
    Mount("fatal");
    for (const cCase& c : cases) {
        // The resource name is the file name up to its dot, "empty" for "empty.aimg".
        const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        // The pattern is matched against the child's stderr, so the log is sent there first; the
        // switch happens in the child and leaves the parent's log as it was. The exit code must be
        // 3, which tells this abort from a crash.
        EXPECT_EXIT(
            {
                GetLog()->SetStderr(true);
                FindTextureResource(name);
            },
            ::testing::ExitedWithCode(3), c.pattern)
            << c.file;
    }
}

TEST_F(TextureResourceTest, AimgAlphaIsTheMeanOfTheAlphaImage)
{
    // 3 x 2 colour image; alpha means are multiples of 17, exact in DXT3's 4-bit alpha too.
    const std::vector<uint32_t> colour(6, 0x80FF0000u);
    // The colour image has alpha 0x80 everywhere, which is none of the means, so a texel whose
    // alpha was left alone would show.
    const std::vector<uint32_t> alpha = {0xFF000000u, 0xFFFFFFFFu, 0xFF110022u, 0xFF333333u, 0x00224400u, 0xFF998877u};
    // For example 0x998877 gives (153 + 136 + 119) / 3 = 136, and 0x00224400 gives (34 + 68 + 0) /
    // 3 = 34: the alpha image's own alpha of 0 does not count.
    const uint32_t means[6] = {0, 255, 17, 51, 34, 136};
    const tBytes aimg = Container(Png(3, 2, colour), Png(3, 2, alpha));

    struct cCase {
        int32_t defaultFormat;
        uint32_t format, width;
        // The part of the texture's width the image fills: 3 of 4 columns is 0.75. The height of 2
        // is a power of two already, so the vertical scale stays 1.
        float scaleU;
    };
    // High-quality textures: A8R8G8B8 of the image's own size. Otherwise DXT3 through an
    // in-memory DDS file, the size rounded up to powers of two.
    const cCase cases[] = {{2, GPUFMT_A8R8G8B8, 3, 1.0f}, {14, GPUFMT_DXT3, 4, 0.75f}};
    for (const cCase& c : cases) {
        // The default format is read while the texture is being made, so it has to be set before
        // the call.
        GetRenderGlobals().defaultTextureFormat = c.defaultFormat;
        std::unique_ptr<cDirectXTexture> texture = Aimg(aimg);
        ASSERT_NE(texture, nullptr) << c.defaultFormat;
        EXPECT_EQ(Format(texture.get()), c.format);
        EXPECT_EQ(texture->GetDescription().Width, c.width);
        EXPECT_EQ(texture->GetDescription().Height, 2u);
        EXPECT_EQ(texture->GetPool(), uint32_t(GPUPOOL_MANAGED));
        // The rectangle keeps the size of the image, also when the texture around it is wider.
        EXPECT_EQ(texture->m_rect.right, 3);
        EXPECT_EQ(texture->m_rect.bottom, 2);
        EXPECT_FLOAT_EQ(texture->m_scaleU, c.scaleU);
        EXPECT_FLOAT_EQ(texture->m_scaleV, 1.0f);
        const std::vector<uint32_t> t = Texels(texture.get());
        for (uint32_t i = 0; i < 6; ++i) {
            // Rows are c.width texels apart, not 3: pixel 4 (column 1, row 1) is texel 4 in the 3
            // wide texture and texel 5 in the 4 wide one.
            const uint32_t texel = t[(i / 3) * c.width + i % 3];
            EXPECT_EQ(texel >> 24, means[i]) << c.defaultFormat << " " << i;
            // Pure red has an exact 5:6:5 value, so the colour survives DXT3 unchanged and needs
            // no tolerance.
            EXPECT_EQ(texel & 0xFFFFFFu, 0xFF0000u) << c.defaultFormat << " " << i;
        }
    }
    // Back to the uncompressed format, because the checks below compare whole textures of the
    // image's own size.
    GetRenderGlobals().defaultTextureFormat = 2;

    // Without a readable alpha image the colour keeps its own alpha.
    const tBytes png = Png(3, 2, colour);
    // Built by hand to end right after the colour image, with nothing at all where the alpha image
    // would be.
    tBytes noAlpha;
    Put32(noAlpha, uint32_t(png.size()));
    Append(noAlpha, png);
    for (const tBytes& file : {Container(png, tBytes(16, 0x21)), Container(png, {}), noAlpha}) {
        std::unique_ptr<cDirectXTexture> texture = Aimg(file);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Texels(texture.get()), colour);
    }

    // The colour image may be a JPEG.
    std::unique_ptr<cDirectXTexture> jpeg =
        Aimg(Container(Jpeg(3, 2, std::vector<uint32_t>(6, 0x4080C0u)), Png(3, 2, alpha)));
    ASSERT_NE(jpeg, nullptr);
    // The alpha comes from a lossless PNG and the colour from a JPEG; the tolerance of 3 is there
    // for the latter.
    const std::vector<uint32_t> t = Texels(jpeg.get());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(NearColour(t[i], (means[i] << 24) | 0x4080C0u, 3)) << i << std::hex << " " << t[i];

    // Refused containers give no texture, with a line of their own.
    ClearLog();
    // Two bytes cannot hold the four-byte length, so this is refused before any length is read.
    EXPECT_EQ(Aimg({1, 2}), nullptr);
    EXPECT_TRUE(Logged("aimg of 2 bytes has no colour length"));
    tBytes past;
    // One byte more than there is, the smallest overrun that has to be refused.
    Put32(past, uint32_t(png.size()) + 1);
    Append(past, png);
    EXPECT_EQ(Aimg(past), nullptr);
    EXPECT_TRUE(Logged("runs past the container"));
}

TEST_F(TextureResourceTest, MergeImageAlphaNeedsFourByteTexelsInBoth)
{
    // Fills whole rows including their padding, so that the raw comparison below never meets bytes
    // nobody has set.
    auto make = [&](uint32_t width, uint32_t height, uint32_t format, uint8_t fill) {
        cGpuTexture* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, GPUPOOL_MANAGED, &texture), GPU_OK);
        cGpuLockedRect r{};
        texture->LockRect(0, &r, nullptr, 0);
        std::memset(r.pBits, fill, size_t(r.Pitch) * height);
        texture->UnlockRect(0);
        return texture;
    };
    // Copies the raw rows with their padding, so a stray write beyond the visible texels shows up
    // as well.
    auto bytes = [&](cGpuTexture* texture) {
        cGpuSurfaceDesc d{};
        texture->GetLevelDesc(0, &d);
        cGpuLockedRect r{};
        texture->LockRect(0, &r, nullptr, GPULOCK_READONLY);
        const uint8_t* p = static_cast<const uint8_t*>(r.pBits);
        std::vector<uint8_t> out(p, p + size_t(r.Pitch) * d.Height);
        texture->UnlockRect(0);
        return out;
    };
    cGpuTexture* alpha = make(4, 2, GPUFMT_A8R8G8B8, 0x30);
    // Formats with two or three bytes per texel. Each is tried as the colour and as the alpha
    // side, and its bytes must be the same after both refusals.
    for (uint32_t format : {uint32_t(GPUFMT_R5G6B5), uint32_t(GPUFMT_R8G8B8), uint32_t(GPUFMT_A4R4G4B4)}) {
        cGpuTexture* colour = make(4, 4, format, 0x11);
        const std::vector<uint8_t> before = bytes(colour);
        EXPECT_FALSE(MergeImageAlpha(colour, alpha, 4, 2)) << format;
        EXPECT_FALSE(MergeImageAlpha(alpha, colour, 2, 4)) << format;
        EXPECT_EQ(bytes(colour), before) << format;
        colour->Release();
    }
    // Both 32-bit: the rows both images have, the columns both textures' rows hold.
    cGpuTexture* colour = make(4, 4, GPUFMT_A8R8G8B8, 0x11);
    EXPECT_TRUE(MergeImageAlpha(colour, alpha, 4, 2));
    // The alpha texture has two rows, so rows 0 and 1 take 0x30, the mean of three equal bytes,
    // and rows 2 and 3 keep the 0x11 they were filled with.
    const std::vector<uint32_t> t = Texels(colour);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(t[y * 4 + x] >> 24, y < 2 ? 0x30u : 0x11u) << x << "," << y;
    EXPECT_TRUE(MergeImageAlpha(colour, alpha, 1, 2));
    // A missing colour texture is answered with false, not with a crash.
    EXPECT_FALSE(MergeImageAlpha(nullptr, alpha, 1, 1));
    colour->Release();
    alpha->Release();
}

// A reload must rebuild the loaded textures in the new default format without touching the
// references their users hold, and must leave textures that nobody has loaded alone.
TEST_F(TextureResourceTest, ReloadAllKeepsEveryCountAndTakesTheNewDefaultFormat)
{
    Write("reload/held.png", Png(4, 4, std::vector<uint32_t>(16, 0xFF804020u)));
    Write("reload/idle.png", Png(4, 4, std::vector<uint32_t>(16, 0xFF804020u)));
    Mount("reload");
    // Three finds give three references, so a reload that reset the count to 0 or 1 would be
    // noticed.
    cTextureResource* held = Find("held");
    Find("held");
    Find("held");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->GetRefCount(), 3);
    EXPECT_EQ(Format(held->GetTexture()), uint32_t(GPUFMT_A8R8G8B8));

    // Emptied so that the line checked below can come from the reload alone.
    ClearLog();
    GetRenderGlobals().defaultTextureFormat = 14;
    cTextureResource::ReloadAll();
    EXPECT_TRUE(Logged("res tex "));
    EXPECT_EQ(held->GetRefCount(), 3);
    EXPECT_EQ(Format(held->GetTexture()), uint32_t(GPUFMT_DXT3));
    // Taken straight from the registry, since Find would load the texture and count a reference,
    // the very things that must not have happened.
    cResource* idle = GetTextureResourceRegistry().Entries().at("idle");
    EXPECT_EQ(idle->GetRefCount(), 0);
    EXPECT_EQ(AsTexture(idle)->GetTexture(), nullptr);
}

namespace {

// The graphics device registers the kinds and reloads them when its default format changes.
class GraphicsTextureTest : public cGraphicsTest {
protected:
    // The shutdown check comes after the base SetUp, so that the base TearDown, which runs for a
    // skipped test too, finds its part set up.
    void SetUp() override
    {
        cGraphicsTest::SetUp();
        if (cResourceManager::IsShuttingDown())
            GTEST_SKIP() << "needs a process whose resource manager was never destroyed";
    }

    cTempDir m_dir;
};

} // namespace

// Opens a real graphics device object and checks that this alone makes the kinds available, then
// switches the texture quality down and up again with handles held all the while.
TEST_F(GraphicsTextureTest, TheDeviceRegistersTheKindsAndReloadsThemOnAFormatChange)
{
    cGraphics* graphics = Open();
    EXPECT_TRUE(cImageCodecInit::IsCreated());
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("png"), "texture");
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("aimg"), "alpha_texture");
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("jimg"), "jimg_texture");
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("jpg"), "jpg_texture");
    ASSERT_EQ(GetRenderGlobals().defaultTextureFormat, 2);

    m_dir.WriteFile("data/door.png", AsString(Png(4, 4, std::vector<uint32_t>(16, 0xFF804020u))));
    m_dir.WriteFile("data/glow.aimg", AsString(Container(Png(4, 4, std::vector<uint32_t>(16, 0xFF804020u)),
                                                         Png(4, 4, std::vector<uint32_t>(16, 0xFF888888u)))));
    const std::string folder = m_dir.EnginePath() + "\\data";
    GetResourceManager()->AddResourceFile(folder);
    {
        // These handles live in an inner block so that their references are gone before the folder
        // is removed at the end.
        cResourceHandle handles[3];
        for (cResourceHandle& h : handles)
            h.AssignTexture("door");
        cResourceHandle glow;
        glow.AssignTexture("glow");
        cResource* door = handles[0].Get();
        ASSERT_NE(door, nullptr);
        ASSERT_EQ(door->GetRefCount(), 3);
        // Materials reach the texture through the getter the kinds install.
        EXPECT_EQ(GetResourceTexture(door), AsTexture(door)->GetTexture());
        EXPECT_NE(GetResourceTexture(door), nullptr);
        // The getter accepts an empty handle's null and returns null for it.
        EXPECT_EQ(GetResourceTexture(nullptr), nullptr);
        EXPECT_EQ(AsTexture(glow.Get())->GetTexture()->GetDescription().Format, uint32_t(GPUFMT_A8R8G8B8));

        // The one call changes the default format and reloads before it returns, so the checks can
        // follow at once. The three handles must still be counted afterwards.
        graphics->SetHighQualityTextures(false);
        EXPECT_EQ(GetRenderGlobals().defaultTextureFormat, 14);
        EXPECT_EQ(door->GetRefCount(), 3);
        EXPECT_EQ(GetResourceTexture(door)->GetDescription().Format, uint32_t(GPUFMT_DXT3));
        EXPECT_EQ(AsTexture(glow.Get())->GetTexture()->GetDescription().Format, uint32_t(GPUFMT_DXT3));
        // The glow's alpha image is 0x888888 throughout, so the mean is 0x88 = 8 * 17, which 4-bit
        // alpha holds exactly. Any texel would do, and at() throws if the read gave none.
        const uint32_t texel = [&] {
            cGpuSurface* surface = nullptr;
            AsTexture(glow.Get())->GetTexture()->GetTexture()->GetSurfaceLevel(0, &surface);
            std::vector<uint32_t> pixels;
            Device()->ReadPixels(surface, &pixels, nullptr, nullptr);
            surface->Release();
            return pixels.at(5);
        }();
        EXPECT_EQ(texel >> 24, 0x88u);

        graphics->SetHighQualityTextures(true);
        EXPECT_EQ(door->GetRefCount(), 3);
        EXPECT_EQ(GetResourceTexture(door)->GetDescription().Format, uint32_t(GPUFMT_A8R8G8B8));
    }
    GetResourceManager()->RemoveResourceFile(folder);
}

// Loaders load and free textures while the main thread draws: the stages stay the main thread's,
// and a device texture a loader lets go of is released only at the next frame's start.
TEST_F(GraphicsTextureTest, TexturesALoaderRefillsOrFreesLeaveTheStagesAndTheReleaseToTheMainThread)
{
    cGraphics* graphics = Open();
    m_dir.WriteFile("data/door.png", AsString(Png(4, 4, std::vector<uint32_t>(16, 0xFF804020u))));
    m_dir.WriteFile("data/wood.png", AsString(Png(2, 2, std::vector<uint32_t>(4, 0xFF3C6E9Bu))));
    const std::string folder = m_dir.EnginePath() + "\\data";
    GetResourceManager()->AddResourceFile(folder);
    {
        // Held for the whole block, so `drawn` stays valid while the loader works on the other
        // texture.
        cResourceHandle wood;
        wood.AssignTexture("wood");
        cDirectXTexture* drawn = AsTexture(wood.Get())->GetTexture();
        ASSERT_NE(drawn, nullptr);

        cResourceHandle door;
        door.AssignTexture("door");
        ASSERT_NE(AsTexture(door.Get())->GetTexture(), nullptr);
        // The device texture is taken out of its wrapper so that its own reference count can be
        // followed after the wrapper has let it go.
        cGpuTexture* first = AsTexture(door.Get())->GetTexture()->GetTexture();
        ASSERT_NE(first, nullptr);
        // The test's own reference keeps the object alive, so that its count can still be read
        // after the unload.
        first->AddRef();
        // Joined at once, so the unload has finished on the other thread before the count is
        // looked at.
        std::thread([&] { ReleaseResourceHandle(&door); }).join();
        // AddRef returns the new count: the test's reference, the one kept for the main thread and
        // the one just added make 3. A direct release on the loader would give 2. The Release that
        // follows undoes this probe.
        EXPECT_EQ(first->AddRef(), 3u) << "the unload on the loader kept its reference for the main thread";
        first->Release();
        graphics->BeginFrame();
        graphics->EndFrame(nullptr);
        // The start of the frame has dropped the kept reference, so the test's is the last one and
        // the count falls to 0.
        EXPECT_EQ(first->Release(), 0u) << "released at the frame's start";

        // Reloads (the texture object is refilled) and unloads on the loader while frames bind.
        std::atomic<bool> done{false};
        // The door handle above has been released, so each turn takes the count from 0 to 1 and
        // back, which loads and unloads the texture 50 times.
        std::thread loader([&] {
            for (int i = 0; i < 50; ++i) {
                cResourceHandle again;
                again.AssignTexture("door");
            }
            done = true;
        });
        // Runs at least two frames even if the loader is done before the first, so that frames are
        // drawn in any timing.
        for (int frames = 0; !done || frames < 2; ++frames) {
            graphics->BeginFrame();
            drawn->Bind(0);
            graphics->SetTexture(1, drawn);
            graphics->EndFrame(nullptr);
        }
        // Joined before the block ends and the folder is removed, as the loader still looks names
        // up in it until then.
        loader.join();
    }
    GetResourceManager()->RemoveResourceFile(folder);
}

namespace {

// A model drawn over the whole back buffer with identity transforms: one part, texture "wood".
class ModelTextureTest : public cRegisteredSceneTest {
protected:
    // A skip in the base SetUp returns from that function alone, so it has to be asked for here
    // before the scene is built.
    void SetUp() override
    {
        cRegisteredSceneTest::SetUp();
        if (IsSkipped())
            return;
        cGSceneBytes g;
        g.Add(2, {g.AddString("wood")});
        g.AddPart(0, 2, 0, 0, 0, 1);
        // XYZ|TEX1 corners in clip space, clockwise on screen.
        g.AddVertexBuffer(0x102, 0, 0, 4,
                          {-1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f,
                           -1.0f, -1.0f, 0.5f, 0.0f, 1.0f, 1.0f, -1.0f, 0.5f, 1.0f, 1.0f});
        // The corners are top left, top right, bottom left and bottom right. The triangles 0 1 2
        // and 1 3 2 share the diagonal and both run clockwise.
        g.AddIndexBuffer({0, 1, 2, 1, 3, 2});
        g.AddMeshNode("quad", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 6);
        AddScene("board", g.Build());
        m_dir.WriteFile("data/wood.png", AsString(Png(4, 4, std::vector<uint32_t>(16, 0xFF3C6E9Bu))));
        m_folder = m_dir.EnginePath() + "\\data";
        GetResourceManager()->AddResourceFile(m_folder);
    }
    void TearDown() override
    {
        // Empty when SetUp stopped early, in which case no folder was added.
        if (!m_folder.empty())
            GetResourceManager()->RemoveResourceFile(m_folder);
        cRegisteredSceneTest::TearDown();
    }
    // Draws one frame and returns the pixel in the middle of the back buffer. The white colour is
    // meant to leave the texture's own colour as it is, and a failed read gives 0, which matches
    // none of the expected colours.
    uint32_t DrawCentre(cModelInstanceHolder& model)
    {
        GetGraphics()->BeginFrame();
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        model.Draw(white);
        GetGraphics()->EndFrame(nullptr);
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(Device()->ReadPixels(nullptr, &pixels, &width, &height));
        // The pixels lie row by row, so a 640 x 480 buffer would give 240 * 640 + 320.
        return pixels.empty() ? 0 : pixels[(height / 2) * width + width / 2];
    }

    cTempDir m_dir;
    std::string m_folder;
};

} // namespace

// A format change reloads the textures while materials still point at them: the model's next
// frame must draw the reloaded texture, not freed memory.
TEST_F(ModelTextureTest, AModelDrawsTheReloadedTextureAfterAFormatChange)
{
    cModelInstanceHolder model("board.quad");
    ASSERT_EQ(model.GetParts().size(), 1u);
    cDirectXTexture* before = model.GetParts()[0].GetStageTexture(0);
    ASSERT_NE(before, nullptr);
    // A first frame in the uncompressed format shows that the scene draws the texture at all,
    // before the reload is tested.
    EXPECT_EQ(DrawCentre(model), 0xFF3C6E9Bu);

    GetGraphics()->SetHighQualityTextures(false);
    // Read from the registry without taking a reference, so the model stays the one that keeps the
    // texture loaded.
    cResource* wood = GetTextureResourceRegistry().Entries().at("wood");
    cDirectXTexture* reloaded = AsTexture(wood)->GetTexture();
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(reloaded->GetDescription().Format, uint32_t(GPUFMT_DXT3));
    // The part must lead to the texture the resource has now, without the model being built again.
    EXPECT_EQ(model.GetParts()[0].GetStageTexture(0), reloaded);
    cGpuSurface* surface = nullptr;
    reloaded->GetTexture()->GetSurfaceLevel(0, &surface);
    std::vector<uint32_t> texels;
    Device()->ReadPixels(surface, &texels, nullptr, nullptr);
    surface->Release();
    ASSERT_FALSE(texels.empty());
    // DXT3 keeps 5:6:5 colour, so the reloaded colour differs from the 8-bit original.
    ASSERT_NE(texels[0], 0xFF3C6E9Bu) << std::hex << texels[0];
    // The red 0x3C has no 5-bit value, lying between 0x39 (7) and 0x42 (8), so the drawn colour is
    // compared with the texel read back and not with the file's colour.
    EXPECT_EQ(DrawCentre(model), texels[0]);
}
