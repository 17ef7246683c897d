#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/stream.h"

__attribute__((weak)) void FuzzSetUp() {}

uint8_t TakeFuzzFlags(const uint8_t*& data, size_t& size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    return flags;
}

std::string WithFuzzFlags(uint8_t flags, const std::string& bytes)
{
    return std::string(1, char(flags)) + bytes;
}

void FillFuzzStream(cMemoryStream& stream, const uint8_t* data, size_t size)
{
    stream.Write(data, uint32_t(size));
    stream.Seek(0, 0);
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static const char kWriteSeeds[] = "-write_seeds=";
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], kWriteSeeds, sizeof kWriteSeeds - 1) == 0)
            std::exit(WriteSeeds((*argv)[i] + sizeof kWriteSeeds - 1));
    }
    // Readers log every refusal; millions of lines on stderr would only slow the run.
    GetLog()->SetStderr(false);
    FuzzSetUp();
    return 0;
}
