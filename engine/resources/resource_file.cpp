/*
 * Turns one path into a set of registered resources and writes such a set back out as a pack. Load
 * takes one of two routes, LoadPack for a file or AddFolder for a folder tree, and both end in
 * AddEntry, which takes ownership and registers. Mounting a pack reads its header, directory and
 * entry table but not the blocks: each resource gets a stream over its range of the shared
 * m_packStream, which must therefore outlive the resources. WritePack produces the same layout:
 * tag, directory method and size, encoded directory, entry table, then the blocks.
 */
#include "engine/resources/resource_file.h"

#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/resources/archiver.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_entry_stream.h"
#include "engine/resources/resource_manager.h"

namespace {
// Five fields of four bytes each. This is the size in the file, so it does not depend on how the
// compiler lays out cPackEntry.
constexpr uint32_t kEntryBytes = 20;

// Builds the value by shifts, lowest byte first, so neither the byte order of the machine nor the
// alignment of the pointer matters: 14 00 00 00 gives 20.
uint32_t GetLE32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Position of a string in a list built for the pack, appending it when new.
uint32_t IndexIn(std::vector<std::string>& list, std::unordered_map<std::string, uint32_t>& index,
                 const std::string& text)
{
    // The size before the append is the index a new string will get. For a known string emplace
    // changes nothing and returns the first index, so "a", "b", "a" give 0, 1, 0.
    auto [it, added] = index.emplace(text, static_cast<uint32_t>(list.size()));
    if (added)
        list.push_back(text);
    return it->second;
}
} // namespace

cResourceFile::cResourceFile(const std::string& path)
{
    Load(path);
}

cResourceFile::~cResourceFile()
{
    // The order is spelled out because members are destroyed in reverse order of declaration,
    // which would close the pack before the resources went. Their entry streams were given a raw
    // pointer to it.
    for (auto& resource : m_resources)
        resource->Unregister();
    m_resources.clear();
    m_packStream.reset();
}

void cResourceFile::Load(const std::string& path)
{
    const cDirectoryListing probe(path);
    if (!probe.m_files.empty()) {
        LoadPack(path);
    } else if (!probe.m_folders.empty()) {
        PushCurrentDir(path);
        // The empty name marks the root: AddFolder then neither enters nor leaves a folder, since
        // that is done here.
        AddFolder(std::string());
        PopCurrentDir();
    }
}

// Callers return at once, because their reference to the pack stream dangles after this. It is
// used before the first resource is created, so no entry stream can point at the closed pack.
void cResourceFile::RejectPack(const std::string& path, const char* reason)
{
    ENGINE_LOG(LOG_ERROR, "cResourceFile::Load: damaged pack %s: %s", path.c_str(), reason);
    m_damage = reason;
    m_packStream.reset();
}

void cResourceFile::LoadPack(const std::string& path)
{
    m_packStream = std::make_unique<cFileStream>(path, 3, 2, 2);
    // The member is held as a plain cStream, so the cast is needed to ask the file stream whether
    // it opened.
    if (!static_cast<cFileStream*>(m_packStream.get())->IsOpen()) {
        ENGINE_LOG(LOG_ERROR, "cResourceFile::Load: Failed to create cStream for the pack %s", path.c_str());
        m_damage = "it does not open";
        m_packStream.reset();
        return;
    }
    cStream& pack = *m_packStream;
    uint32_t tag = 0;
    if (!cStream::ReadUInt32(pack, tag) || tag != kResourcePackTag) {
        ENGINE_LOG(LOG_ERROR, "cResourceFile::Load MAKE_ID dont match: %s is no resource pack (it does not begin "
                              "with \"RDFZ\")",
                   path.c_str());
        m_damage = "it does not begin with \"RDFZ\"";
        m_packStream.reset();
        return;
    }

    std::string directoryMethod;
    uint32_t directorySize = 0;
    if (!cStream::ReadString(pack, directoryMethod) || !cStream::ReadUInt32(pack, directorySize))
        return RejectPack(path, "truncated header");
    // Checked before the buffer is sized, so a damaged size field cannot ask for more memory than
    // the file has bytes left.
    if (directorySize > pack.BytesLeft())
        return RejectPack(path, "truncated directory");
    cMemoryStream block;
    block.SetSize(directorySize);
    if (directorySize > 0 && pack.Read(block.GetBuffer(), directorySize) != directorySize)
        return RejectPack(path, "truncated directory");
    cMemoryStream directory;
    if (!GetArchiverRegistry().Uncompress(block, directory, directoryMethod, "the directory of pack " + path))
        return RejectPack(path, "directory does not decode");
    // Rewinds, so that reading the lists does not depend on where decoding left the position.
    directory.Seek(0, 0);
    std::vector<std::string> methods, types, names;
    // The order methods, types, names is part of the format and must match the one in WritePack.
    if (!ReadStringVector(directory, methods) || !ReadStringVector(directory, types) ||
        !ReadStringVector(directory, names))
        return RejectPack(path, "directory lacks its three lists");

    std::vector<cPackEntry> entries;
    // The table is not part of the encoded directory. It follows it in the pack itself, where the
    // stream stands now.
    if (!ReadEntryTable(entries))
        return RejectPack(path, "entry table larger than the file");
    m_resources.reserve(entries.size());
    const uint64_t fileSize = pack.GetSize();
    cResourceManager* manager = cResourceManager::GetInstance();
    for (size_t i = 0; i < entries.size(); ++i) {
        const cPackEntry& entry = entries[i];
        // A bad entry is skipped; the others of the pack stay usable.
        if (entry.typeIndex >= types.size() || entry.nameIndex >= names.size() ||
            entry.methodIndex >= methods.size()) {
            ENGINE_LOG(LOG_ERROR, "cResourceFile::Load: damaged pack %s: entry %u has an index outside its list",
                       path.c_str(), static_cast<unsigned>(i));
            continue;
        }
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and is refused,
        // where a 32-bit sum would wrap to 0x10 and pass. A block that ends exactly at the end of
        // the file is accepted.
        if (static_cast<uint64_t>(entry.offset) + entry.size > fileSize) {
            ENGINE_LOG(LOG_ERROR, "cResourceFile::Load: damaged pack %s: entry %u lies past the end of the file",
                       path.c_str(), static_cast<unsigned>(i));
            continue;
        }
        cSharedRef<cStream> source(new cResourceEntryStream(m_packStream.get(), entry.offset, entry.size));
        const std::string& name = names[entry.nameIndex];
        const std::string& type = types[entry.typeIndex];
        // A pack entry has a stream and an empty path; a loose file has it the other way round,
        // see AddLooseFile.
        const cResourceLocation location(source, std::string(), methods[entry.methodIndex], false,
                                         "entry \"" + LoggableName(name) + "\" (" + LoggableName(type) +
                                             ") of pack " + path);
        AddEntry(manager->CreateResource(type, name, location));
    }
}

bool cResourceFile::ReadEntryTable(std::vector<cPackEntry>& entries)
{
    entries.clear();
    cStream& pack = *m_packStream;
    uint32_t count = 0;
    // Dividing the bytes left avoids an overflow that multiplying the count could cause: 214748365
    // entries times 20 would wrap to 4 in 32 bits. With 100 bytes left, 5 entries pass and 6 are
    // refused.
    if (!cStream::ReadUInt32(pack, count) || count > pack.BytesLeft() / kEntryBytes)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kEntryBytes);
    if (count > 0 && pack.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        return false;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + static_cast<size_t>(i) * kEntryBytes;
        // The offsets 0 to 16 follow the field order of cPackEntry, which is also the order
        // WriteEntryTable writes.
        entries[i] = cPackEntry{GetLE32(record), GetLE32(record + 4), GetLE32(record + 8), GetLE32(record + 12),
                                GetLE32(record + 16)};
    }
    return true;
}

// Works relative to the process's current folder, which the listing and AddLooseFile both use, so
// each push needs its pop. The skipped folder returns before the push and keeps that balance.
void cResourceFile::AddFolder(const std::string& name)
{
    if (name == ".svn")
        return;
    if (!name.empty())
        PushCurrentDir(name);
    const cDirectoryListing listing("*.*");
    // Sub-folders first, so that a folder's own files replace same-named ones below it.
    for (const std::string& folder : listing.m_folders)
        AddFolder(folder);
    for (const cPath& file : listing.m_files)
        AddLooseFile(file);
    if (!name.empty())
        PopCurrentDir();
}

void cResourceFile::AddLooseFile(const cPath& file)
{
    cResourceManager* manager = cResourceManager::GetInstance();
    const std::string name = ToLower(file.m_name);
    // The folder is made part of the path now, because the current folder changes again as the
    // walk goes on, while the resource may be loaded much later.
    const cResourceLocation location(cSharedRef<cStream>(), GetCurrentDir() + "\\" + file.m_fullPath, std::string(),
                                     false);
    std::vector<cResource*> resources;
    if (file.m_extension == "resource") {
        manager->LoadDescriptions(file.m_fullPath, resources);
        // A description file that declares nothing is still mounted, as a plain "data" resource of
        // its own.
        if (resources.empty())
            resources.push_back(manager->CreateResource("data", name, location));
    } else {
        // An extension without an alias gives an empty type name, which the manager turns into a
        // "data" resource.
        resources.push_back(manager->CreateResourceForAlias(file.m_extension, name, location));
    }
    for (cResource* resource : resources)
        AddEntry(resource);
}

// Takes ownership of the resource. The order in which entries arrive here is also their order in a
// pack written by WritePack.
void cResourceFile::AddEntry(cResource* resource)
{
    m_resources.emplace_back(resource);
    resource->Register();
}

// Writes 4 bytes of count and 20 per entry, whatever the values are; 3 entries take 64 bytes.
// WritePack relies on this fixed length to write the table twice in the same place.
void cResourceFile::WriteEntryTable(cStream& destination, const std::vector<cPackEntry>& entries)
{
    WriteUInt32Swapped(destination, static_cast<uint32_t>(entries.size()));
    for (const cPackEntry& entry : entries) {
        WriteUInt32Swapped(destination, entry.offset);
        WriteUInt32Swapped(destination, entry.size);
        WriteUInt32Swapped(destination, entry.typeIndex);
        WriteUInt32Swapped(destination, entry.nameIndex);
        WriteUInt32Swapped(destination, entry.methodIndex);
    }
}

void cResourceFile::WritePack(cStream& destination, int method)
{
    destination.SetSize(0);
    destination.Seek(0, 0);
    cArchiverRegistry& archivers = GetArchiverRegistry();

    std::vector<std::string> methods, types, names;
    // The full list of archivers goes into the pack, since the methods the entries will use are
    // not known until each has been compressed.
    archivers.GetArchiverNames(methods);
    std::unordered_map<std::string, uint32_t> methodIndex, typeIndex, nameIndex;
    for (uint32_t i = 0; i < methods.size(); ++i)
        methodIndex.emplace(methods[i], i);
    // A pass of its own, because the directory precedes the blocks and needs all names and types
    // first. Resources that share a name or type share one index.
    for (const auto& resource : m_resources) {
        IndexIn(names, nameIndex, resource->GetName());
        IndexIn(types, typeIndex, resource->GetTypeName());
    }

    // Written lowest byte first, so 0x5A464452 becomes 52 44 46 5A, the letters "RDFZ".
    const uint8_t tag[4] = {static_cast<uint8_t>(kResourcePackTag), static_cast<uint8_t>(kResourcePackTag >> 8),
                            static_cast<uint8_t>(kResourcePackTag >> 16), static_cast<uint8_t>(kResourcePackTag >> 24)};
    destination.Write(tag, 4);

    cMemoryStream directory;
    WriteStringVector(directory, methods);
    WriteStringVector(directory, types);
    WriteStringVector(directory, names);
    cMemoryStream encodedDirectory;
    std::string directoryMethod;
    // Of the requested methods only "stored" carries over to the directory; "smallest" applies to
    // the entries, and the directory then uses the default.
    archivers.Compress(directory, encodedDirectory, method == cArchiverRegistry::kStored ? cArchiverRegistry::kStored
                                                                                          : cArchiverRegistry::kDefault,
                       directoryMethod);
    cStream::WriteString(destination, directoryMethod);
    WriteUInt32Swapped(destination, encodedDirectory.GetSize());
    if (encodedDirectory.GetSize() > 0)
        destination.Write(encodedDirectory.GetBuffer(), encodedDirectory.GetSize());

    const uint32_t tablePosition = destination.GetPosition();
    std::vector<cPackEntry> entries(m_resources.size());
    // Reserves the space with zeroed records, as offsets and sizes are known only once the blocks
    // are written.
    WriteEntryTable(destination, entries);

    cMemoryStream raw;
    cMemoryStream encoded;
    for (size_t i = 0; i < m_resources.size(); ++i) {
        cResource& resource = *m_resources[i];
        // Both buffers are reused for each entry and must be emptied, or the tail of a longer
        // earlier one could remain.
        raw.SetSize(0);
        encoded.SetSize(0);
        // This branch spares loading the resource and leaves its reference count alone.
        if (!resource.GetLocation().IsDescribed() && resource.CanWriteUnloaded()) {
            resource.ReadData(raw);
        } else {
            // The loaded object writes its packed form; it unloads again unless held elsewhere.
            resource.Acquire();
            resource.ReadData(raw);
            ReleaseResource(&resource);
        }
        const int entryMethod = resource.IsCompressible() ? method : cArchiverRegistry::kStored;
        std::string usedMethod;
        // Reports the method really used, which is the one the entry must name for the block to be
        // decoded again.
        archivers.Compress(raw, encoded, entryMethod, usedMethod);
        cPackEntry& entry = entries[i];
        // Taken before the block is written. It is an absolute file position because the pack
        // starts at 0 of the destination.
        entry.offset = destination.GetPosition();
        entry.size = encoded.GetSize();
        entry.typeIndex = typeIndex[resource.GetTypeName()];
        entry.nameIndex = nameIndex[resource.GetName()];
        entry.methodIndex = methodIndex[usedMethod];
        if (encoded.GetSize() > 0)
            destination.Write(encoded.GetBuffer(), encoded.GetSize());
    }
    // Goes back over the zeroed table. The count is unchanged, so the new one has the same length
    // and does not touch the first block.
    destination.Seek(static_cast<int32_t>(tablePosition), 0);
    WriteEntryTable(destination, entries);
    destination.Seek(0, 2);
}
