/*
 * Sets wallpapers on a headless window of a chosen screen size and checks the BMP file that
 * results. The textures are generated in code with one flat colour, so a sampled pixel tells
 * picture from black band. Set passes the size and the texture to the wallpaper manager, then
 * reads the file back into cBitmap, which decodes the header and pixels independently of the
 * writer. The fixture's starter records the desktop commands, so the real background is not
 * touched. UseFolder must come before Set, because it decides both where the manager writes and
 * where the helpers look.
 */
#include "engine/frontend/wallpaper_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/frontend/texture_repacker.h"
#include "platform/window/headless_window.h"
#include "tests/engine/frontend/frontend_test_support.h"
#include "tests/support/code_texture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kColour = 0xFF3366CCu;
constexpr uint32_t kOtherColour = 0xFF80FF10u;

// The colour is a template argument because cCodeTexture takes a plain function pointer, which can
// carry no state of its own.
template <uint32_t kArgb>
void FillWith(const cLockedTexture& locked)
{
    for (uint32_t y = 0; y < locked.height; ++y) {
        // Rows are stepped by the pitch in bytes, which may be larger than the 1024 * 4 bytes of
        // the pixels.
        auto* row = reinterpret_cast<uint32_t*>(locked.bits + static_cast<size_t>(y) * locked.pitch);
        for (uint32_t x = 0; x < 1024; ++x)
            row[x] = kArgb;
    }
}

using cPicture = cCodeTexture<1024, 768, &FillWith<kColour>>;
using cOtherPicture = cCodeTexture<1024, 768, &FillWith<kOtherColour>>;

// A texture resource whose texture could not be made.
class cEmptyTexture : public cTextureResource {
public:
    using cTextureResource::cTextureResource;
    // Loading reports success, so the null texture is met at the point where the picture is needed
    // and not as a load error.
    bool Load() override { return true; }
    bool Unload() override { return true; }
    cDirectXTexture* GetTexture() override { return nullptr; }
};

// A 24-bit bottom-up BMP file read back by its header.
struct cBitmap {
    explicit cBitmap(const std::string& bytes)
        : m_bytes(bytes)
    {
    }
    uint32_t U32(size_t at) const
    {
        // Little-endian, gathered from the highest byte down: 36 00 00 00 gives 0x36, that is 54.
        // The at() call throws on a file that is too short, so the test fails instead of reading
        // past the end.
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(m_bytes.at(at + i));
        return v;
    }
    uint16_t U16(size_t at) const
    {
        return static_cast<uint16_t>(static_cast<uint8_t>(m_bytes.at(at)) | static_cast<uint8_t>(m_bytes.at(at + 1)) << 8);
    }
    bool IsValid() const
    {
        // The size test stands first so that the header fields after it are known to exist. The
        // last term ties the size to the picture: 1024 x 768 needs 54 + 3072 * 768 = 2359350
        // bytes.
        return m_bytes.size() >= 54 && m_bytes.compare(0, 2, "BM") == 0 && U32(2) == m_bytes.size() && U32(10) == 54 &&
               U32(14) == 40 && U16(26) == 1 && U16(28) == 24 && U32(30) == 0 &&
               m_bytes.size() == 54 + static_cast<size_t>(Stride()) * Height();
    }
    uint32_t Width() const { return U32(18); }
    // Positive: the rows are stored bottom-up.
    uint32_t Height() const { return U32(22); }
    // Rows are padded to a multiple of 4 bytes: a width of 1366 gives 4098 bytes of pixels and a
    // stride of 4100.
    uint32_t Stride() const { return (Width() * 3 + 3) & ~3u; }
    // (x, y) from the top left, as 0xRRGGBB.
    uint32_t Pixel(uint32_t x, uint32_t y) const
    {
        // The top row is stored last, hence Height() - 1 - y. Each pixel is stored as blue, green,
        // red, so the first byte becomes the lowest one of the result.
        const size_t at = 54 + static_cast<size_t>(Height() - 1 - y) * Stride() + x * 3;
        return static_cast<uint8_t>(m_bytes.at(at)) | static_cast<uint8_t>(m_bytes.at(at + 1)) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(m_bytes.at(at + 2))) << 16;
    }

    std::string m_bytes;
};

class WallpaperTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        cFrontEndTest::SetUp();
        if (IsSkipped())
            return;
        m_window = OpenWindow();
        ASSERT_NE(m_window, nullptr);
        UseFolder(m_home.EnginePath());
        m_picture = Add<cPicture>("picture");
    }
    void TearDown() override
    {
        // The handle is given up while the base fixture, which holds the texture resources, is
        // still standing.
        ReleaseResourceHandle(&m_picture);
        cFrontEndTest::TearDown();
    }

    // Registered until the test ends.
    template <class T>
    cResourceHandle Add(const std::string& name)
    {
        // The handle looks the texture up by name, so the texture is registered first; m_resources
        // then keeps it beyond this call.
        auto* texture = new T(name, cResourceLocation());
        texture->Register();
        m_resources.emplace_back(texture);
        cResourceHandle handle;
        handle.AssignTexture(name);
        return handle;
    }
    void UseFolder(const std::string& enginePath)
    {
        // Kept beside the setting so that the reading helpers follow each change of folder.
        m_folder = enginePath;
        GetSettings()->SetValue("engine_directory", enginePath);
    }
    // The wallpaper set on a desktop of that size (0 x 0: unknown).
    std::optional<cBitmap> Set(int width, int height, const cResourceHandle& texture)
    {
        m_window->SetScreenSize(width, height);
        // An empty result therefore means that SetWallpaper refused, and the file is not read in
        // that case.
        if (!GetWallpaperManager()->SetWallpaper(texture))
            return std::nullopt;
        return cBitmap(ReadWallpaper());
    }
    std::string WallpaperPath() const { return ToSystemPath(m_folder + "\\wallpaper.bmp"); }
    std::string ReadWallpaper() const
    {
        cFileStream file(m_folder + "\\wallpaper.bmp", 3, 2, 2);
        std::string bytes(file.GetSize(), '\0');
        file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }

    cTempDir m_home;
    std::string m_folder;
    cHeadlessWindow* m_window = nullptr;
    cResourceHandle m_picture;
};

} // namespace

TEST_F(WallpaperTest, ThePictureIsFittedToTheDesktopBetweenBlackBands)
{
    constexpr uint32_t kRgb = kColour & 0xFFFFFF;
    struct cSample {
        uint32_t x, y, rgb;
    };
    struct cCase {
        int width, height;
        uint32_t stride;
        std::vector<cSample> samples;
    };
    // The picture is 4:3. On 1920 x 1080 it is scaled by 1080 / 768 to 1440 wide, leaving (1920 -
    // 1440) / 2 = 240 black columns on each side, so it covers 240 to 1679. On 1280 x 1024 it
    // becomes 960 high with bands of 32 rows. 1600 x 1200 has the same shape and gets no bands.
    // The samples sit on both sides of each edge.
    const cCase cases[] = {
        {1920, 1080, 5760, {{239, 540, 0}, {240, 540, kRgb}, {1679, 540, kRgb}, {1680, 540, 0}, {960, 0, kRgb}}},
        {1366, 768, 4100, {{170, 384, 0}, {171, 384, kRgb}, {1194, 384, kRgb}, {1195, 384, 0}, {1365, 767, 0}}},
        {1280, 1024, 3840, {{640, 31, 0}, {640, 32, kRgb}, {640, 991, kRgb}, {640, 992, 0}, {0, 500, kRgb}}},
        {1600, 1200, 4800, {{0, 0, kRgb}, {1599, 1199, kRgb}, {800, 600, kRgb}}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::optional<cBitmap> bitmap = Set(c.width, c.height, m_picture);
        ASSERT_TRUE(bitmap.has_value());
        ASSERT_TRUE(bitmap->IsValid());
        EXPECT_EQ(bitmap->Width(), static_cast<uint32_t>(c.width));
        EXPECT_EQ(bitmap->Height(), static_cast<uint32_t>(c.height));
        EXPECT_EQ(bitmap->Stride(), c.stride);
        for (const cSample& s : c.samples)
            EXPECT_EQ(bitmap->Pixel(s.x, s.y), s.rgb) << s.x << ", " << s.y;
    }
    EXPECT_FALSE(Logged("Can not determine desktop resolution"));
}

TEST_F(WallpaperTest, AnUnknownOrOversizedDesktopGivesThePicturesOwnSize)
{
    // One side that is too large is enough to have the whole size rejected, as the second and
    // third pairs show.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{20000, 1080}, std::pair{1920, 16385}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        // Cleared each round, so that a warning from an earlier size can't satisfy the check.
        m_log.clear();
        const std::optional<cBitmap> bitmap = Set(width, height, m_picture);
        ASSERT_TRUE(bitmap.has_value());
        ASSERT_TRUE(bitmap->IsValid());
        EXPECT_EQ(bitmap->Width(), 1024u);
        EXPECT_EQ(bitmap->Height(), 768u);
        EXPECT_EQ(bitmap->Pixel(0, 0), kColour & 0xFFFFFF);
        EXPECT_TRUE(Logged("Warning: Can not determine desktop resolution"));
    }
}

TEST_F(WallpaperTest, UnderGnomeTheFileBecomesTheBackgroundElsewhereItIsNamed)
{
    const char* old = std::getenv("XDG_CURRENT_DESKTOP");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = old != nullptr ? old : "";
    // A folder whose name needs encoding in the URI.
    std::filesystem::create_directories(m_home.Path() + "/a b'\xC3\xA9");
    UseFolder(m_home.EnginePath() + "\\a b'\xC3\xA9");
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ASSERT_TRUE(Set(1024, 768, m_picture).has_value());
    // The blank, the quote and both UTF-8 bytes of the accented letter are percent-encoded, while
    // the slashes stay. An encoded quote also can't end the quoted value early.
    const std::string uri = "'file://" + m_home.Path() + "/a%20b%27%C3%A9/wallpaper.bmp'";
    const std::string schema = "org.gnome.desktop.background";
    EXPECT_EQ(m_starter.Calls(), (std::vector<std::vector<std::string>>{
                                     {"gsettings", "set", schema, "picture-options", "'stretched'"},
                                     {"gsettings", "set", schema, "picture-uri", uri},
                                     {"gsettings", "set", schema, "picture-uri-dark", uri}}));

    // What the desktop does with it changes nothing of the answer.
    m_starter.m_startError = 2;
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    EXPECT_TRUE(Set(1024, 768, m_picture).has_value());
    // Still the three calls made under GNOME: on this desktop nothing is started and the log names
    // the file instead.
    EXPECT_EQ(m_starter.Calls().size(), 3u);
    EXPECT_TRUE(Logged("not supported on this desktop; the picture is " + WallpaperPath()));
    EXPECT_TRUE(std::filesystem::exists(WallpaperPath()));
    if (old != nullptr)
        setenv("XDG_CURRENT_DESKTOP", saved.c_str(), 1);
    else
        unsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(WallpaperTest, ASecondWallpaperReplacesTheFirstAndAFailedWriteKeepsIt)
{
    ASSERT_TRUE(Set(1920, 1080, m_picture).has_value());
    const std::optional<cBitmap> second = Set(1280, 1024, Add<cOtherPicture>("other"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->Width(), 1280u);
    // The centre lies well inside the picture, away from the 32-row bands of this size.
    EXPECT_EQ(second->Pixel(640, 512), kOtherColour & 0xFFFFFF);

    // The replacement goes through "temp_file" in the folder: with that name taken, nothing moves.
    const std::string before = ReadWallpaper();
    // A directory of that name can't be opened as a file for writing, so the replacement fails
    // before the old wallpaper is touched.
    std::filesystem::create_directory(ToSystemPath(m_folder) + "/temp_file");
    EXPECT_FALSE(Set(1920, 1080, m_picture).has_value());
    EXPECT_EQ(ReadWallpaper(), before);
}

TEST_F(WallpaperTest, WithoutATextureOrAFolderNothingIsWritten)
{
    EXPECT_FALSE(Set(1920, 1080, cResourceHandle()).has_value());
    EXPECT_TRUE(Logged("Trying to set non-existing wallpaper"));
    // Here the handle does name a registered resource, but the resource has no texture behind it.
    EXPECT_FALSE(Set(1920, 1080, Add<cEmptyTexture>("empty")).has_value());
    EXPECT_FALSE(std::filesystem::exists(WallpaperPath()));

    // No per-user folder: never a file in the data folder instead.
    UseFolder("");
    m_log.clear();
    EXPECT_FALSE(Set(1920, 1080, m_picture).has_value());
    EXPECT_TRUE(Logged("Error: No per-user folder to write the wallpaper to"));
    // Both places are checked where an empty folder name could lead: the working directory and,
    // through the leading separator, the root.
    EXPECT_FALSE(std::filesystem::exists("wallpaper.bmp"));
    EXPECT_FALSE(std::filesystem::exists("/wallpaper.bmp"));
    EXPECT_TRUE(m_starter.Calls().empty());

    // The repacker alone: the texture's own size when no size is asked for.
    UseFolder(m_home.EnginePath());
    // A zero in one dimension is enough: the height of 600 is ignored too and the file is 1024
    // wide.
    EXPECT_TRUE(TextureRepacker().Repack(m_picture, m_folder + "\\own.bmp", 0, 600));
    EXPECT_EQ(cBitmap(m_home.ReadFile("own.bmp")).Width(), 1024u);
}
