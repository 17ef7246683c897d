#pragma once
// One mounted resource source: a pack file, or a folder tree of loose files. Reads
// and writes the pack file format.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/stream.h"

class cResource;

// Tag of a pack file: the bytes "RDFZ", never byte-swapped.
constexpr uint32_t kResourcePackTag = 0x5A464452u;

// One 20-byte record of a pack's entry table.
struct cPackEntry {
    uint32_t offset = 0;      // absolute position of the block in the file
    uint32_t size = 0;        // bytes of the block as stored
    uint32_t typeIndex = 0;   // into the type-name list
    uint32_t nameIndex = 0;   // into the resource-name list
    uint32_t methodIndex = 0; // into the archiver-method list
};

class cResourceFile {
public:
    // Reads the source at once; see Load.
    explicit cResourceFile(const std::string& path);
    // Unregisters every resource (not while the manager shuts down), deletes them,
    // then closes the pack file.
    virtual ~cResourceFile();
    cResourceFile(const cResourceFile&) = delete;
    cResourceFile& operator=(const cResourceFile&) = delete;

    // Method 0 default archiver, 1 smallest, 2 stored. Truncates the destination first.
    void WritePack(cStream& destination, int method);

    const std::vector<std::unique_ptr<cResource>>& GetResources() const { return m_resources; }
    // Why the pack mounted nothing ("" for a pack read, a folder or nothing under the path).
    const std::string& GetDamage() const { return m_damage; }

private:
    // A file under the path is read as a pack, else a folder is walked, else nothing.
    // A damaged pack is reported and mounts what it can: bad entries are skipped, and
    // nothing at all when the header or directory cannot be read.
    void Load(const std::string& path);
    void LoadPack(const std::string& path);
    // Logs the damage, keeps its reason and closes the pack: nothing of it is mounted.
    void RejectPack(const std::string& path, const char* reason);
    // False when the stored count does not fit in the bytes left.
    bool ReadEntryTable(std::vector<cPackEntry>& entries);
    void AddFolder(const std::string& name);
    void AddLooseFile(const cPath& file);
    void AddEntry(cResource* resource);
    static void WriteEntryTable(cStream& destination, const std::vector<cPackEntry>& entries);

    std::vector<std::unique_ptr<cResource>> m_resources;
    std::unique_ptr<cStream> m_packStream;
    std::string m_damage;
};
