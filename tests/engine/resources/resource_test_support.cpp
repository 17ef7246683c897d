#include "tests/engine/resources/resource_test_support.h"

#include <fstream>
#include <sstream>

#include "engine/resources/data_resource.h"

void RegisterStandInTypes()
{
    cResourceManager* manager = GetResourceManager();
    manager->RegisterType("texture", cTestTexture::Create);
    for (const char* alias : {"gim", "gtf", "bmp", "png", "dds", "tga", "pvr"})
        manager->RegisterAlias(alias, "texture");
    // A type of its own, since cTestJpgTexture shares the texture registry but answers false to
    // IsCompressible.
    manager->RegisterType("jpg_texture", cTestJpgTexture::Create);
    manager->RegisterAlias("jpg", "jpg_texture");
    manager->RegisterType("sound", cTestSound::Create);
    for (const char* alias : {"vag", "wav", "ogg"})
        manager->RegisterAlias(alias, "sound");
    manager->RegisterType("scene_resource", cTestScene::Create);
    manager->RegisterAlias("rscene", "scene_resource");
}

// Tries the known classes in turn. A type outside this list fails the test instead of passing as
// an empty resource. The pointer must not be null.
std::string LoadedBytes(cResource* resource)
{
    if (auto* data = dynamic_cast<cDataResource*>(resource)) {
        const auto bytes = data->GetData().ToVector();
        return std::string(bytes.begin(), bytes.end());
    }
    if (auto* texture = dynamic_cast<cTestTexture*>(resource))
        return texture->Bytes();
    if (auto* jpg = dynamic_cast<cTestJpgTexture*>(resource))
        return jpg->Bytes();
    if (auto* sound = dynamic_cast<cTestSound*>(resource))
        return sound->Bytes();
    if (auto* scene = dynamic_cast<cTestScene*>(resource))
        return scene->Bytes();
    ADD_FAILURE() << "no bytes for type " << resource->GetTypeName();
    return std::string();
}

std::string FoundBytes(ResourceRegistry& registry, const std::string& name)
{
    cResource* resource = registry.Find(name);
    if (resource == nullptr)
        return "<missing>";
    // The bytes are copied out before the release, because giving back the last reference unloads
    // the resource and drops its data.
    std::string bytes = LoadedBytes(resource);
    ReleaseResource(resource);
    return bytes;
}

void Append32(std::string& bytes, uint32_t value)
{
    // Shifts the low byte out first whatever the host's byte order: 0x102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendString(std::string& bytes, const std::string& text)
{
    Append32(bytes, static_cast<uint32_t>(text.size()));
    bytes += text;
}

// A count, then each string with its own length and no terminator. The list {"", "Zlib"} takes 4 +
// 4 + 8 = 16 bytes.
void AppendList(std::string& bytes, const std::vector<std::string>& list)
{
    Append32(bytes, static_cast<uint32_t>(list.size()));
    for (const std::string& text : list)
        AppendString(bytes, text);
}

// Overwrites in place and never grows the string, so all four bytes from at onward must already
// exist.
void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // Starts at the highest byte so that 02 01 00 00 reads back as 0x102. The cast to uint8_t
    // keeps bytes from 0x80 up from being sign-extended, and at() throws when reading past the
    // end.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

uint32_t Get32BigEndian(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

std::string ZlibBlock(const std::string& raw)
{
    // compressBound gives the worst-case size; compress then lowers size to what it really wrote,
    // and the resize cuts off the rest.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(size);
    std::string block;
    Append32(block, static_cast<uint32_t>(raw.size()));
    return block + out;
}

// Takes the bare zlib stream, without the length that ZlibBlock puts in front. A rawLength that is
// too small fails the Z_OK check.
std::string Inflate(const std::string& stream, size_t rawLength)
{
    std::string out(rawLength, '\0');
    uLongf size = rawLength;
    // Gives uncompress a valid address to point at when no output is expected.
    Bytef spare = 0;
    const int result = uncompress(rawLength > 0 ? reinterpret_cast<Bytef*>(out.data()) : &spare, &size,
                                  reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    EXPECT_EQ(result, Z_OK);
    out.resize(size);
    return out;
}

std::string cHandPack::Build()
{
    std::string bytes = "RDFZ";
    std::string directory;
    AppendList(directory, methods);
    AppendList(directory, types);
    AppendList(directory, names);
    // Only "Zlib" packs the directory; under any other method name it is written as it is. The
    // size written below is the stored size, so this has to come first.
    if (directoryMethod == "Zlib")
        directory = ZlibBlock(directory);
    AppendString(bytes, directoryMethod);
    Append32(bytes, static_cast<uint32_t>(directory.size()));
    bytes += directory;
    countAt = bytes.size();
    Append32(bytes, static_cast<uint32_t>(entries.size()));
    // The count is already written, so adding 20 bytes per entry gives the absolute offset of the
    // first block. If the count ends at byte 100 and there are two entries, the first block starts
    // at 140, and after a 10-byte block the second starts at 150.
    uint32_t offset = static_cast<uint32_t>(bytes.size() + 20 * entries.size());
    for (const cHandEntry& entry : entries) {
        Append32(bytes, offset);
        Append32(bytes, static_cast<uint32_t>(entry.block.size()));
        Append32(bytes, entry.type);
        Append32(bytes, entry.name);
        Append32(bytes, entry.method);
        offset += static_cast<uint32_t>(entry.block.size());
    }
    for (const cHandEntry& entry : entries)
        bytes += entry.block;
    return bytes;
}

// A file that can't be opened reads as an empty string.
std::string ReadFileBytes(const std::string& systemPath)
{
    std::ifstream in(systemPath, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFileBytes(const std::string& systemPath, const std::string& bytes)
{
    std::ofstream out(systemPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ResourceTest::SetUp()
{
    RegisterStandInTypes();
}

void ResourceTest::TearDown()
{
    for (const std::string& mount : m_mounts)
        GetResourceManager()->RemoveResourceFile(mount);
    // Byte swapping would otherwise stay on for the following tests if this one had enabled it.
    SetByteSwap(false);
}

void ResourceTest::Mount(const std::string& enginePath)
{
    // Remembered before the mount is attempted, so TearDown covers it however that goes.
    m_mounts.push_back(enginePath);
    GetResourceManager()->AddResourceFile(enginePath);
}

std::string ResourceTest::EnginePath(const std::string& relative) const
{
    std::string path = m_dir.EnginePath() + "\\" + relative;
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

std::string ResourceTest::SystemPath(const std::string& relative) const
{
    return m_dir.Path() + "/" + relative;
}
