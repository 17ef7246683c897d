#pragma once
// Named block codecs for pack files: the "Zlib" archiver and the registry that picks
// codecs by method number when packing and finds them by name when reading.

#include <map>
#include <string>
#include <vector>

#include "engine/core/shared_ref.h"
#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"

class cArchiver {
public:
    virtual const char* GetName() = 0;
    virtual ~cArchiver() = default;
    // Both write into `destination`, which must be empty; false on failure. `what` names the
    // block in the failure's log line (a pack entry), empty for none.
    virtual bool Compress(cStream& source, cMemoryStream& destination) = 0;
    virtual bool Uncompress(cStream& source, cMemoryStream& destination, const std::string& what) = 0;
};

// Block: raw length (u32), then a zlib stream of the raw bytes. Both ways go through libdeflate;
// the stream stays one that zlib's own uncompress reads, and any zlib stream is read.
class cZlibArchiver : public cArchiver {
public:
    const char* GetName() override { return "Zlib"; }
    // False (logged) when the output does not fit in raw length + 996 bytes.
    bool Compress(cStream& source, cMemoryStream& destination) override;
    // False for an empty block without a log line; logged for a damaged block, a block
    // shorter than its length field, or a raw length that deflate cannot have produced.
    bool Uncompress(cStream& source, cMemoryStream& destination, const std::string& what) override;
};

class cArchiverRegistry : public cSingleton<cArchiverRegistry> {
public:
    // Method numbers of Compress.
    enum { kDefault = 0, kSmallest = 1, kStored = 2 };

    cArchiverRegistry();

    // Takes ownership; the first archiver registered becomes the default method.
    bool RegisterArchiver(cArchiver* archiver);
    // Appends the empty string (stored), then every archiver name in name order.
    void GetArchiverNames(std::vector<std::string>& names) const;
    // Appends the encoded source at the destination's position and names the method
    // used (empty for stored). Never fails: a failing codec falls back to storing.
    bool Compress(cStream& source, cStream& destination, int method, std::string& methodName);
    // Appends the decoded source; false (logged, naming `what` when given) for an unknown method
    // or damaged data.
    bool Uncompress(cStream& source, cStream& destination, const std::string& methodName,
                    const std::string& what = std::string());
    // Decodes straight into an empty memory stream.
    bool UncompressInto(cStream& source, cMemoryStream& destination, const std::string& methodName,
                        const std::string& what = std::string());

    const std::string& GetDefaultMethod() const { return m_defaultMethod; }

private:
    cArchiver* FindArchiver(const std::string& name) const;

    std::map<std::string, cSharedRef<cArchiver>> m_archivers;
    std::string m_defaultMethod;
};

inline cArchiverRegistry& GetArchiverRegistry() { return *cArchiverRegistry::GetInstance(); }
