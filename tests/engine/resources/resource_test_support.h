#pragma once
// Shared pieces of the resource tests: stand-in resource types for the kinds other
// subsystems register, a log capture, pack bytes built from the format's tables, and a
// fixture that unmounts what a test mounted.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

// A resource that keeps its raw bytes, typed and registered like one of the real kinds.
template <const char* kTypeName, ResourceRegistry& (*kRegistry)(), bool kCompressible>
class cStandInResource : public cResource {
public:
    using cResource::cResource;
    bool Load() override { return GetLocation().Read(m_data); }
    bool Unload() override
    {
        m_data.SetCapacity(0);
        return true;
    }
    void Register() override { kRegistry().Add(this); }
    void Unregister() override { kRegistry().Remove(this); }
    bool IsCompressible() override { return kCompressible; }
    const char* GetTypeName() override { return kTypeName; }
    std::string Bytes() const
    {
        const auto bytes = m_data.ToVector();
        return std::string(bytes.begin(), bytes.end());
    }
    static cResource* Create(const std::string& name, const cResourceLocation& location)
    {
        return new cStandInResource(name, location);
    }

private:
    cMemoryStream m_data;
};

inline constexpr char kTextureType[] = "texture";
inline constexpr char kJpgTextureType[] = "jpg_texture";
inline constexpr char kSoundType[] = "sound";
inline constexpr char kSceneType[] = "scene_resource";
using cTestTexture = cStandInResource<kTextureType, GetTextureResourceRegistry, true>;
using cTestJpgTexture = cStandInResource<kJpgTextureType, GetTextureResourceRegistry, false>;
using cTestSound = cStandInResource<kSoundType, GetSoundResourceRegistry, false>;
using cTestScene = cStandInResource<kSceneType, GetSceneResourceRegistry, true>;

// Registers the stand-in types and the aliases of their real counterparts (idempotent).
void RegisterStandInTypes();

// The bytes of a resource: its loaded data for data and stand-in kinds.
std::string LoadedBytes(cResource* resource);

// Looks a name up and returns its loaded bytes (released again); "<missing>" when absent.
std::string FoundBytes(ResourceRegistry& registry, const std::string& name);

// Little-endian and big-endian byte helpers for building and reading format bytes.
void Append32(std::string& bytes, uint32_t value);
void AppendString(std::string& bytes, const std::string& text);
void AppendList(std::string& bytes, const std::vector<std::string>& list);
void Put32(std::string& bytes, size_t at, uint32_t value);
uint32_t Get32(const std::string& bytes, size_t at);
uint32_t Get32BigEndian(const std::string& bytes, size_t at);
// A "Zlib" block made with zlib directly: raw length, then compress()'s output.
std::string ZlibBlock(const std::string& raw);
// Inflates a zlib stream with zlib directly (for checking written blocks).
std::string Inflate(const std::string& stream, size_t rawLength);

// One entry of a hand-built pack.
struct cHandEntry {
    uint32_t type = 0;
    uint32_t name = 0;
    uint32_t method = 0;
    std::string block; // as stored
};

// A pack file assembled byte by byte from the format's tables (stored directory).
struct cHandPack {
    std::vector<std::string> methods{"", "Zlib"};
    std::vector<std::string> types;
    std::vector<std::string> names;
    std::vector<cHandEntry> entries;
    std::string directoryMethod;

    std::string Build();
    // Where Build put the entry count and the table.
    size_t countAt = 0;
    size_t TableAt(size_t entry, size_t field) const { return countAt + 4 + entry * 20 + field * 4; }
};

std::string ReadFileBytes(const std::string& systemPath);
void WriteFileBytes(const std::string& systemPath, const std::string& bytes);

// Unmounts every source the test mounted, and leaves the log capture on.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts an engine path (absolute) and remembers it for TearDown.
    void Mount(const std::string& enginePath);
    std::string EnginePath(const std::string& relative) const;
    std::string SystemPath(const std::string& relative) const;

    cTempDir m_dir;
    cLogCapture m_log;
    std::vector<std::string> m_mounts;
};
