#pragma once
// What every fuzz target shares. A target (fuzz/<name>.cpp) defines LLVMFuzzerTestOneInput and
// FuzzSeeds; it may define FuzzSetUp. The shared LLVMFuzzerInitialize silences the log's stderr,
// runs FuzzSetUp once and, given "-write_seeds=DIR", writes the seeds there and exits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct cFuzzSeed {
    std::string name; // file name in the corpus folder
    std::string bytes;
};

// A few valid inputs of the target's format, made in code (the engine's writers or the test
// byte builders), so mutation starts from files that pass the first checks.
std::vector<cFuzzSeed> FuzzSeeds();

// The fixture of a reader that bytes alone cannot reach (a device, a resource manager), made
// once per process before the first input. The default does nothing.
void FuzzSetUp();

// Splits the first byte off as option bits (the byte-swap switch and the like): 0 for empty input.
uint8_t TakeFuzzFlags(const uint8_t*& data, size_t& size);

// Prefixes seed bytes with the option byte TakeFuzzFlags reads.
std::string WithFuzzFlags(uint8_t flags, const std::string& bytes);

class cMemoryStream;

// Fills an empty memory stream with the bytes and rewinds it, as a reader finds a loaded file.
void FillFuzzStream(cMemoryStream& stream, const uint8_t* data, size_t size);
