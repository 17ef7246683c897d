// Reading every entry of a 200 MB pack (compressed text-like entries and stored noise)
// through the resource manager, against zlib's uncompress (the peer) and libdeflate's own
// decompression (the ceiling) of the same blocks already in memory, with a copy for stored
// entries on both. Each iteration times all three, rotating which runs first; the "vs_zlib"
// and "vs_libdeflate" counters are the peer's time over the manager's, so above 1 the manager
// is faster. The manager's overhead is the file reads, the lock and the buffers.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/resources/archiver.h"
#include "engine/resources/data_resource.h"
#include "engine/resources/resource_manager.h"

namespace {

// Builds a pack from generated text and noise in a temporary folder, then times three readers of
// it. The fixture writes the sources, packs them, mounts the pack in their place and loads its
// bytes into memory, where its ReadBlocks records a pointer and size per entry. The manager's run
// finds entries by name through the registries; both peers walk the recorded blocks through one
// template and differ only in the inflate call. The loaded bytes must stay unchanged while the
// blocks point into them.
constexpr int kEntriesPerKind = 160;
constexpr uint32_t kEntryBytes = 1 << 20;

// Stored in packs as is, like the real sounds.
class cBenchSound : public cDataResource {
public:
    using cDataResource::cDataResource;
    void Register() override { GetSoundResourceRegistry().Add(this); }
    void Unregister() override { GetSoundResourceRegistry().Remove(this); }
    // Keeps these entries raw in the pack, so the peers copy them instead of inflating.
    bool IsCompressible() override { return false; }
    const char* GetTypeName() override { return "sound"; }
    static cResource* Create(const std::string& name, const cResourceLocation& location)
    {
        return new cBenchSound(name, location);
    }
};

std::string TextLike(std::mt19937& generator)
{
    static const char* const words[] = {"door ", "key ", "chest ", "lantern ", "the ", "opens ", "inventory ",
                                        "scene ", "hidden ", "object ", "click ", "mascot ", "hint ", "map "};
    std::string text;
    // The loop overshoots by at most 14 bytes, when a text one byte short gets the longest word
    // (10) and five digits, so this reserve avoids reallocation.
    text.reserve(kEntryBytes + 16);
    while (text.size() < kEntryBytes) {
        text += words[generator() % std::size(words)];
        if (generator() % 8 == 0)
            text += std::to_string(generator() % 100000);
    }
    text.resize(kEntryBytes);
    return text;
}

std::string Noise(std::mt19937& generator)
{
    std::string bytes(kEntryBytes, '\0');
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const uint32_t value = generator();
        std::memcpy(&bytes[i], &value, 4);
    }
    return bytes;
}

uint32_t GetLE32(const uint8_t* bytes)
{
    // Assembled byte by byte, so neither alignment nor the host's byte order matters; the cast
    // keeps a top byte of 128 or more from overflowing int. The bytes 00 00 10 00 give 0x100000,
    // which is 1,048,576.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// One entry's stored bytes, which the fixture's vector owns. For a zlib entry, size includes the
// four-byte raw length in front of the stream.
struct cBlock {
    const uint8_t* data;
    uint32_t size;
    bool zlib;
};

// Built once: the pack on disk, mounted, and its bytes in memory for the peer.
struct cPackFixture {
    std::string folder;
    std::string packPath;
    std::vector<std::string> textNames;
    std::vector<std::string> soundNames;
    std::vector<uint8_t> bytes;
    std::vector<cBlock> blocks;
    uint64_t rawBytes = 0;

    cPackFixture()
    {
        GetLog()->SetStderr(false);
        cResourceManager* manager = GetResourceManager();
        manager->RegisterType("sound", cBenchSound::Create);
        manager->RegisterAlias("ogg", "sound");

        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-packs-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        const std::string source = folder + "/source";
        std::filesystem::create_directories(source);
        // A fixed seed and a fixed drawing order, text before noise for each i, give the same
        // contents in every run.
        std::mt19937 generator(2024);
        for (int i = 0; i < kEntriesPerKind; ++i) {
            const std::string text = "text" + std::to_string(i);
            const std::string sound = "sound" + std::to_string(i);
            std::ofstream(source + "/" + text + ".txt", std::ios::binary) << TextLike(generator);
            std::ofstream(source + "/" + sound + ".ogg", std::ios::binary) << Noise(generator);
            textNames.push_back(text);
            soundNames.push_back(sound);
        }
        rawBytes = 2ull * kEntriesPerKind * kEntryBytes;

        const std::string sourceMount = FromSystemPath(source);
        packPath = FromSystemPath(folder + "/bench.pak");
        manager->AddResourceFile(sourceMount);
        {
            // The braces close the stream, and the file with it, before the pack is mounted and
            // read back.
            cFileStream out(packPath, 0, 6, 2);
            manager->BuildResourceFile(sourceMount, out, cArchiverRegistry::kDefault);
        }
        // With the sources unmounted and deleted, the names can no longer be served from the loose
        // files.
        manager->RemoveResourceFile(sourceMount);
        std::filesystem::remove_all(source);
        manager->AddResourceFile(packPath);

        std::ifstream in(folder + "/bench.pak", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ReadBlocks();
    }

    ~cPackFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Walks the header and entry table as the format lays them out.
    void ReadBlocks()
    {
        // Skips four bytes, then two blocks that each carry their length in front, then the count.
        // With a method of 7 bytes and a directory of 12, at goes 4, 15, 31, 35, where the first
        // 20-byte record starts.
        size_t at = 4;
        const uint32_t methodLength = GetLE32(&bytes[at]);
        at += 4 + methodLength;
        const uint32_t directorySize = GetLE32(&bytes[at]);
        at += 4 + directorySize;
        const uint32_t count = GetLE32(&bytes[at]);
        at += 4;
        for (uint32_t i = 0; i < count; ++i, at += 20) {
            const uint32_t offset = GetLE32(&bytes[at]);
            const uint32_t size = GetLE32(&bytes[at + 4]);
            const uint32_t method = GetLE32(&bytes[at + 16]);
            // The offset counts from the start of the pack. The pointer leads into bytes, so
            // resizing that vector afterwards would leave it dangling.
            blocks.push_back({&bytes[offset], size, method != 0});
        }
    }
};

cPackFixture& Fixture()
{
    static cPackFixture fixture;
    return fixture;
}

void ReadThroughManager(const cPackFixture& fixture)
{
    for (const std::string& name : fixture.textNames) {
        cResource* resource = GetDataResourceRegistry().Find(name);
        benchmark::DoNotOptimize(static_cast<cDataResource*>(resource)->GetData().GetBuffer());
        ReleaseResource(resource);
    }
    for (const std::string& name : fixture.soundNames) {
        cResource* resource = FindSoundResource(name);
        benchmark::DoNotOptimize(static_cast<cDataResource*>(resource)->GetData().GetBuffer());
        ReleaseResource(resource);
    }
}

// Every block into a fresh buffer of its raw length, as the manager decodes it.
template <typename tInflate>
void ReadBlocks(const cPackFixture& fixture, tInflate inflate)
{
    for (const cBlock& block : fixture.blocks) {
        if (block.zlib) {
            // The block starts with its raw length, which sizes the output; the vector's zero fill
            // is part of the timed work.
            std::vector<uint8_t> out(GetLE32(block.data));
            if (!inflate(block, out))
                std::abort();
            benchmark::DoNotOptimize(out.data());
        } else {
            std::vector<uint8_t> out(block.data, block.data + block.size);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

bool ZlibInflate(const cBlock& block, std::vector<uint8_t>& out)
{
    uLongf length = out.size();
    // length goes in as the capacity and comes back as the bytes written, so a block that unpacks
    // short fails too.
    return uncompress(out.data(), &length, block.data + 4, block.size - 4) == Z_OK && length == out.size();
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PackRead(benchmark::State& state)
{
    cPackFixture& fixture = Fixture();
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    auto libdeflateInflate = [&](const cBlock& block, std::vector<uint8_t>& out) {
        // With a null size result, libdeflate succeeds only if the output is filled exactly, the
        // same test ZlibInflate makes.
        return libdeflate_zlib_decompress(decompressor, block.data + 4, block.size - 4, out.data(), out.size(),
                                          nullptr) == LIBDEFLATE_SUCCESS;
    };
    double seconds[3] = {};
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            // Rotating spreads the effect of running first or after a given reader, such as warm
            // caches: with first = 2 the order is libdeflate (2), manager (0), zlib (1).
            const int which = (first + k) % 3;
            const auto start = std::chrono::steady_clock::now();
            if (which == 0)
                ReadThroughManager(fixture);
            else if (which == 1)
                ReadBlocks(fixture, ZlibInflate);
            else
                ReadBlocks(fixture, libdeflateInflate);
            seconds[which] += Seconds(start);
        }
        first = (first + 1) % 3;
    }
    libdeflate_free_decompressor(decompressor);
    const double n = static_cast<double>(state.iterations());
    state.counters["manager_ms"] = seconds[0] / n * 1e3;
    state.counters["zlib_ms"] = seconds[1] / n * 1e3;
    state.counters["libdeflate_ms"] = seconds[2] / n * 1e3;
    // Without any recorded time the ratio is 0 instead of a division by zero; 0.6 s for zlib
    // against 0.5 s for the manager gives 1.2.
    state.counters["vs_zlib"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    state.counters["vs_libdeflate"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
    // Counts unpacked bytes in units of a million: 335,544,320 per iteration in 0.5 s is about
    // 671.
    state.counters["manager_MBps"] = seconds[0] > 0 ? static_cast<double>(fixture.rawBytes) * n / seconds[0] / 1e6 : 0;
    state.counters["pack_MB"] = static_cast<double>(fixture.bytes.size()) / 1e6;
}
BENCHMARK(BM_PackRead)->Unit(benchmark::kMillisecond);

} // namespace
