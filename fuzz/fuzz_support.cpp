/*
 * Shared support for the fuzz targets, plus the start-up hook that libFuzzer calls before the
 * first input. Targets use it to split off option bytes, fill streams, write input files into a
 * per-process folder and reset the engine's singletons around a run. The hook silences the log,
 * runs the target's fixture, and then may write or check the seeds and exit instead of fuzzing.
 * The seed check relies on the amounts targets report, kept in one global that is reset before
 * each seed.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/resources/resource_manager.h"

// Weak, so a target that defines its own FuzzSetUp replaces this empty one at link time without a
// duplicate symbol.
__attribute__((weak)) void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// The reports of the current input; -1 when it reported nothing.
long long g_read = -1;
// Whether StartFuzzRun ran in this process (in FuzzSetUp or for an input).
bool g_startedRun = false;
} // namespace

// Reports add up within one input. The first one replaces the -1, so reporting 0 still differs
// from not reporting: 3 and then 0 give 3, a lone 0 gives 0.
void ReportFuzzRead(size_t amount)
{
    g_read = (g_read < 0 ? 0 : g_read) + static_cast<long long>(amount);
}

// Takes the first byte off the input by moving the caller's pointer and size, so what remains is
// the payload. Empty input gives flags 0 and is left as it is.
uint8_t TakeFuzzFlags(const uint8_t*& data, size_t& size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    return flags;
}

// The inverse of TakeFuzzFlags: seeds built here come apart again into the same flags and bytes.
std::string WithFuzzFlags(uint8_t flags, const std::string& bytes)
{
    return std::string(1, char(flags)) + bytes;
}

void FillFuzzStream(cMemoryStream& stream, const uint8_t* data, size_t size)
{
    stream.Write(data, uint32_t(size));
    stream.Seek(0, 0);
}

std::string FuzzBytes(const cMemoryStream& stream)
{
    const std::vector<uint8_t> bytes = stream.ToVector();
    return std::string(bytes.begin(), bytes.end());
}

const std::string& FuzzFolder()
{
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    // In memory where the system offers it: readers that save call fsync, which costs a disk
    // write per input elsewhere.
    static const std::string* folder = [] {
        std::error_code error;
        // The error_code overload makes a missing directory read as false instead of throwing.
        const std::string base =
            std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                ? std::string("/dev/shm")
                : std::filesystem::temp_directory_path().string();
        auto* path = new std::string(base + "/curio-fuzz-XXXXXX");
        // mkdtemp overwrites the six X characters in place, hence the writable buffer of the
        // string.
        if (::mkdtemp(path->data()) == nullptr) {
            std::perror("fuzz: mkdtemp");
            std::exit(1);
        }
        // Registered only once the folder exists. The handler captures nothing, as atexit takes a
        // plain function pointer, and gets the path through FuzzFolder again.
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(FuzzFolder(), error);
        });
        return path;
    }();
    return *folder;
}

// The same folder with backslashes: /dev/shm/x becomes \dev\shm\x.
std::string FuzzEngineFolder()
{
    std::string path = FuzzFolder();
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return path;
}

bool WriteFuzzFile(const std::string& relative, const uint8_t* data, size_t size)
{
    const std::filesystem::path path = std::filesystem::path(FuzzFolder()) / relative;
    std::error_code error;
    // A failure here is not tested directly; the file then cannot be opened and the function
    // returns false.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

void StartFuzzRun()
{
    g_startedRun = true;
    SingletoneBase::DestroyAll();
    cResourceManager::EndShutDown();
    // Set again after DestroyAll, so that it applies to the log in use from here on.
    GetLog()->SetStderr(false);
}

void EndFuzzRun()
{
    SingletoneBase::DestroyAll();
    cResourceManager::EndShutDown();
}

static int WriteSeeds(const char* folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int written = 0;
    for (const cFuzzSeed& seed : FuzzSeeds()) {
        const std::filesystem::path path = std::filesystem::path(folder) / seed.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), std::streamsize(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write seed %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("wrote %d seeds to %s\n", written, folder);
    return 0;
}

// Runs the seeds twice in the same process and compares what each reported. In the second pass the
// first seed follows all the others, so state left over from one input shows up as a different
// amount, for example 4 and then 0.
static int CheckSeeds()
{
    const std::vector<cFuzzSeed> seeds = FuzzSeeds();
    std::vector<long long> first(seeds.size(), -1);
    bool reported = false;
    bool readSomething = false;
    int failed = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            g_read = -1;
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seeds[i].bytes.data()), seeds[i].bytes.size());
            // Zero counts as a report but not as something read; the two checks after the loops
            // depend on that difference.
            reported = reported || g_read >= 0;
            readSomething = readSomething || g_read > 0;
            if (pass == 0) {
                first[i] = g_read;
            } else if (g_read != first[i]) {
                std::fprintf(stderr, "seed %s read %lld the first time and %lld after the other seeds\n",
                             seeds[i].name.c_str(), first[i], g_read);
                failed = 1;
            }
        }
    }
    // Targets that never call StartFuzzRun may stay silent, but once there are reports at least
    // one must be above zero.
    if (g_startedRun && !reported) {
        std::fprintf(stderr, "the target reads through StartFuzzRun but reports nothing it read\n");
        failed = 1;
    } else if (reported && !readSomething) {
        std::fprintf(stderr, "no seed reads anything\n");
        failed = 1;
    }
    if (failed == 0)
        std::printf("checked %zu seeds\n", seeds.size());
    return failed;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Readers log every refusal; millions of lines on stderr would only slow the run.
    GetLog()->SetStderr(false);
    FuzzSetUp();
    // After the fixture: some seeds are made with the engine's own writers, which need it.
    static const char kWriteSeeds[] = "-write_seeds=";
    for (int i = 1; i < *argc; ++i) {
        // sizeof counts the terminating zero, so 14 - 1 = 13 characters are compared and the
        // folder name starts right after the equals sign.
        if (std::strncmp((*argv)[i], kWriteSeeds, sizeof kWriteSeeds - 1) == 0)
            std::exit(WriteSeeds((*argv)[i] + sizeof kWriteSeeds - 1));
        if (std::strcmp((*argv)[i], "-check_seeds") == 0)
            std::exit(CheckSeeds());
    }
    return 0;
}
