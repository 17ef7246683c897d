#include "engine/resources/archiver.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"

namespace {
// Deflate cannot expand a stream by more than about 1032:1; a raw length beyond that
// comes from a damaged block and would only make us allocate for nothing.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint32_t kCompressSlack = 1000;
// libdeflate's strongest level: on every kind of content measured it makes blocks no larger than
// zlib's default level did, so packs never grow. Packing is offline; only reading is hot.
constexpr int kCompressionLevel = 12;

// The codec states are reused, one per thread: entry reads come from several threads at once.
libdeflate_decompressor* Decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor{
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor};
    return decompressor.get();
}

libdeflate_compressor* Compressor()
{
    thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor{
        libdeflate_alloc_compressor(kCompressionLevel), libdeflate_free_compressor};
    return compressor.get();
}
// The codec's line, and what the block is when known.
void LogFailure(const char* failure, const std::string& what)
{
    if (what.empty())
        ENGINE_LOG(LOG_ERROR, "%s", failure);
    else
        ENGINE_LOG(LOG_ERROR, "%s: %s", failure, what.c_str());
}
} // namespace

// ---- cZlibArchiver ---------------------------------------------------------------------------

bool cZlibArchiver::Compress(cStream& source, cMemoryStream& destination)
{
    cMemoryStream raw(source);
    const uint32_t length = raw.GetSize();
    source.Seek(0, 0);
    if (length > 0xFFFFFFFFu - kCompressSlack) {
        ENGINE_LOG(LOG_ERROR, "zlib compression failed");
        return false;
    }
    libdeflate_compressor* compressor = Compressor();
    destination.SetSize(length + kCompressSlack);
    destination.Seek(0, 0);
    WriteUInt32Swapped(destination, length);
    const uint8_t empty = 0;
    // A plain zlib stream: zlib's own uncompress reads it, so older readers take newer packs.
    const size_t packed = compressor == nullptr ? 0
                                                : libdeflate_zlib_compress(compressor,
                                                                           raw.GetBuffer() != nullptr ? raw.GetBuffer()
                                                                                                      : &empty,
                                                                           length, destination.GetBuffer() + 4,
                                                                           length + kCompressSlack - 4);
    if (packed == 0) {
        ENGINE_LOG(LOG_ERROR, "zlib compression failed");
        destination.SetSize(0);
        return false;
    }
    destination.SetSize(static_cast<uint32_t>(4 + packed));
    destination.Seek(0, 2);
    return true;
}

bool cZlibArchiver::Uncompress(cStream& source, cMemoryStream& destination, const std::string& what)
{
    cMemoryStream block(source);
    source.Seek(0, 0);
    const uint32_t size = block.GetSize();
    if (size == 0)
        return false;
    uint32_t length = 0;
    if (size < 4 || !cStream::ReadUInt32(block, length) || length == 0xFFFFFFFFu ||
        length > static_cast<uint64_t>(size - 4) * kMaxInflateRatio) {
        LogFailure("zlib uncompression failed", what);
        return false;
    }
    libdeflate_decompressor* decompressor = Decompressor();
    destination.SetSize(length);
    uint8_t spare = 0;
    uint8_t* out = destination.GetBuffer() != nullptr ? destination.GetBuffer() : &spare;
    // Without an actual-length out parameter a stream that ends short of its stated length
    // fails too (LIBDEFLATE_SHORT_OUTPUT), as does one that would run past it.
    const libdeflate_result result =
        decompressor == nullptr ? LIBDEFLATE_BAD_DATA
                                : libdeflate_zlib_decompress(decompressor, block.GetBuffer() + 4, size - 4, out,
                                                             length, nullptr);
    if (result != LIBDEFLATE_SUCCESS) {
        LogFailure("zlib uncompression failed", what);
        // Nothing of a damaged block is handed on as if it were data.
        destination.SetSize(0);
        return false;
    }
    destination.Seek(0, 2);
    return true;
}

// ---- cArchiverRegistry -----------------------------------------------------------------------

cArchiverRegistry::cArchiverRegistry()
{
    RegisterArchiver(new cZlibArchiver());
}

bool cArchiverRegistry::RegisterArchiver(cArchiver* archiver)
{
    if (m_archivers.empty())
        m_defaultMethod = archiver->GetName();
    m_archivers[archiver->GetName()] = cSharedRef<cArchiver>(archiver);
    return true;
}

void cArchiverRegistry::GetArchiverNames(std::vector<std::string>& names) const
{
    names.emplace_back();
    for (const auto& [name, archiver] : m_archivers)
        names.push_back(name);
}

cArchiver* cArchiverRegistry::FindArchiver(const std::string& name) const
{
    auto it = m_archivers.find(name);
    return it != m_archivers.end() ? it->second.Get() : nullptr;
}

bool cArchiverRegistry::Compress(cStream& source, cStream& destination, int method, std::string& methodName)
{
    methodName.clear();
    if (method == kDefault) {
        cArchiver* archiver = FindArchiver(m_defaultMethod);
        cMemoryStream encoded;
        if (archiver != nullptr && archiver->Compress(source, encoded)) {
            destination.CopyFrom(encoded, cStream::kAll);
            methodName = m_defaultMethod;
        } else {
            destination.CopyFrom(source, cStream::kAll);
        }
    } else if (method == kSmallest) {
        cMemoryStream best(source);
        for (const auto& [name, archiver] : m_archivers) {
            cMemoryStream encoded;
            if (archiver->Compress(source, encoded) && encoded.GetSize() < best.GetSize()) {
                best.SetSize(0);
                best.CopyFrom(encoded, cStream::kAll);
                methodName = name;
            }
        }
        destination.CopyFrom(best, cStream::kAll);
    } else {
        destination.CopyFrom(source, cStream::kAll);
    }
    return true;
}

bool cArchiverRegistry::Uncompress(cStream& source, cStream& destination, const std::string& methodName,
                                   const std::string& what)
{
    if (methodName.empty()) {
        destination.CopyFrom(source, cStream::kAll);
        return true;
    }
    cMemoryStream decoded;
    if (!UncompressInto(source, decoded, methodName, what))
        return false;
    destination.CopyFrom(decoded, cStream::kAll);
    return true;
}

bool cArchiverRegistry::UncompressInto(cStream& source, cMemoryStream& destination, const std::string& methodName,
                                       const std::string& what)
{
    if (methodName.empty()) {
        destination.CopyFrom(source, cStream::kAll);
        return true;
    }
    cArchiver* archiver = FindArchiver(methodName);
    if (archiver == nullptr) {
        if (what.empty())
            ENGINE_LOG(LOG_ERROR, "archiver method not found ");
        else
            ENGINE_LOG(LOG_ERROR, "archiver method not found for %s: \"%s\"", what.c_str(),
                       LoggableName(methodName).c_str());
        return false;
    }
    return archiver->Uncompress(source, destination, what);
}
