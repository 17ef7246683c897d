#pragma once
// Shared set-up of the texture tests: a headless software device published as the renderer's
// device (no cGraphics, so the singletons survive between tests), the texture resource types
// registered, the log read back, and texels read from texture objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/directx_texture.h"
#include "engine/render/jpeg_texture.h"
#include "engine/render/render_globals.h"
#include "engine/render/texture_resource.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "tests/support/bare_gpu_device.h"
#include "tests/support/image_builders.h"
#include "tests/support/temp_dir.h"

// Engine picture kinds built from their byte tables: GIM pictures and legacy PVR files.
namespace texture_files {

using byte_builder::Put16;
using byte_builder::Put32;
using image_builders::Append;
using image_builders::tBytes;

// The fields of one GIM image or palette block that the tests vary, and its pixels.
struct cGimSpec {
    uint16_t format = 3;
    uint16_t order = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t bpp = 32;
    uint16_t rowAlignment = 16;
    uint16_t heightAlignment = 8;
    tBytes pixels;
    uint32_t levelTable = 48;
    uint32_t levelEntry = 64;  // offset of level 0's pixels
};

// The data of an image or palette block: the 48-byte header, the level table, the pixels at 64.
inline tBytes ImageData(const cGimSpec& s)
{
    tBytes b;
    Put16(b, 48);
    Put16(b, 1);
    Put16(b, s.format);
    Put16(b, s.order);
    Put16(b, s.width);
    Put16(b, s.height);
    Put16(b, s.bpp);
    Put16(b, s.rowAlignment);
    Put16(b, s.heightAlignment);
    Put16(b, 2);
    Put32(b, 0);
    Put32(b, s.levelTable);
    Put32(b, 64);
    Put32(b, 64 + uint32_t(s.pixels.size()));
    Put32(b, 0);
    Put16(b, 1);  // level type
    Put16(b, 1);  // level count
    Put16(b, 3);  // frame type
    Put16(b, 1);  // frame count
    Put32(b, s.levelEntry);
    b.resize(64, 0);
    Append(b, s.pixels);
    return b;
}

// A block: type, size with header, child offset (for a leaf the end of its data), data offset 16.
inline tBytes Block(uint16_t type, const tBytes& content, bool leaf)
{
    tBytes b;
    Put16(b, type);
    Put16(b, 0);
    Put32(b, 16 + uint32_t(content.size()));
    Put32(b, leaf ? 16 + uint32_t(content.size()) : 16);
    Put32(b, 16);
    Append(b, content);
    return b;
}

inline tBytes Gim(const cGimSpec& image, const cGimSpec* palette = nullptr)
{
    tBytes picture = Block(4, ImageData(image), true);
    if (palette != nullptr)
        Append(picture, Block(5, ImageData(*palette), true));
    tBytes file = {'M', 'I', 'G', '.', '0', '0', '.', '1', 'P', 'S', 'P', 0, 0, 0, 0, 0};
    Append(file, Block(2, Block(3, picture, false), false));
    return file;
}

inline tBytes Rgba(std::initializer_list<uint32_t> argb)
{
    tBytes b;
    for (uint32_t c : argb) {
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 24));
    }
    return b;
}

// The legacy header (44 or 52 bytes): height comes before width.
inline tBytes Pvr(uint32_t headerSize, uint32_t width, uint32_t height, uint32_t flags, uint32_t bpp,
                  const tBytes& data)
{
    tBytes b;
    Put32(b, headerSize);
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);  // mipmap levels
    Put32(b, flags);
    Put32(b, uint32_t(data.size()));
    Put32(b, bpp);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);  // masks
    if (headerSize == 52) {
        Put32(b, 0x21525650);  // "PVR!"
        Put32(b, 1);
    }
    Append(b, data);
    return b;
}

} // namespace texture_files

class cTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(text);
        });
        m_gpu = std::make_unique<cBareGpuDevice>();
        m_device = m_gpu->GetDevice();
        cImageCodecInit::GetInstance();
        cResourceTexture::RegisterType();
        if (GetResourceManager() != nullptr) {
            cResourceAlphaTexture::RegisterType();
            cResourceJIMGTexture::RegisterType();
            cResourceJpgTexture::RegisterType();
        }
    }

    void TearDown() override
    {
        if (GetResourceManager() != nullptr)
            for (const std::string& mount : m_mounts)
                GetResourceManager()->RemoveResourceFile(mount);
        m_gpu.reset();
        m_device = nullptr;
        GetRenderGlobals().defaultTextureFormat = 2;
        GetRenderGlobals().textureReloader = nullptr;
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }

    // The resource manager is never made again once destroyed; a process in which another
    // suite destroyed it cannot run the tests that mount (ctest runs each test alone).
    bool ManagerGone() const { return cResourceManager::IsShuttingDown(); }

    std::string Mount(const std::string& folder)
    {
        std::string path = m_dir.EnginePath() + "\\" + folder;
        m_mounts.push_back(path);
        GetResourceManager()->AddResourceFile(path);
        return path;
    }
    void Unmount(const std::string& path)
    {
        GetResourceManager()->RemoveResourceFile(path);
        m_mounts.erase(std::remove(m_mounts.begin(), m_mounts.end(), path), m_mounts.end());
    }

    // A memory stream holding the bytes, at position 0.
    static void Fill(cMemoryStream& stream, const image_builders::tBytes& bytes)
    {
        stream.SetSize(0);
        stream.Seek(0, 0);
        if (!bytes.empty())
            stream.Write(bytes.data(), uint32_t(bytes.size()));
        stream.Seek(0, 0);
    }

    // A texture through the texture object's generic loader (managed pool).
    static std::unique_ptr<cDirectXTexture> Load(const image_builders::tBytes& file)
    {
        cMemoryStream stream;
        Fill(stream, file);
        return cDirectXTexture::LoadFromStream(stream, 0, true);
    }

    // Level 0 as 0xAARRGGBB, rows tightly packed (formats without alpha read as opaque).
    std::vector<uint32_t> Texels(cGpuTexture* texture)
    {
        std::vector<uint32_t> pixels;
        if (texture == nullptr)
            return pixels;
        cGpuSurface* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        EXPECT_TRUE(m_device->ReadPixels(surface, &pixels, nullptr, nullptr));
        surface->Release();
        return pixels;
    }
    std::vector<uint32_t> Texels(const cDirectXTexture* texture)
    {
        return texture != nullptr ? Texels(texture->GetTexture()) : std::vector<uint32_t>{};
    }
    static uint32_t Format(const cDirectXTexture* texture)
    {
        cGpuSurfaceDesc d{};
        if (texture != nullptr && texture->GetTexture() != nullptr)
            texture->GetTexture()->GetLevelDesc(0, &d);
        return d.Format;
    }

    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t LogCount()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log.size();
    }
    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.clear();
    }

    std::unique_ptr<cBareGpuDevice> m_gpu;
    cGpuDevice* m_device = nullptr;
    cTempDir m_dir;
    std::vector<std::string> m_mounts;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// Every channel of two 0xAARRGGBB values within `tolerance`.
inline bool NearColour(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}
