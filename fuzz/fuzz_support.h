#pragma once
// What every fuzz target shares. A target (fuzz/<name>.cpp) defines LLVMFuzzerTestOneInput and
// FuzzSeeds; it may define FuzzSetUp. The shared LLVMFuzzerInitialize silences the log's stderr,
// runs FuzzSetUp once and then, given "-write_seeds=DIR", writes the seeds there and exits;
// given "-check_seeds", runs every seed twice in turn and exits 1 when one reads differently
// the second time (see ReportFuzzRead).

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
// The stream's content, for seeds made with the engine's writers.
std::string FuzzBytes(const cMemoryStream& stream);

// A folder of this process's own below the system's temporary folder, removed at exit: its
// system path (with "/") and its engine path (with "\").
const std::string& FuzzFolder();
std::string FuzzEngineFolder();

// Replaces the file below FuzzFolder (`relative` uses "/") with the bytes; false when it could
// not be written.
bool WriteFuzzFile(const std::string& relative, const uint8_t* data, size_t size);

// For readers whose state lives in singletons: StartFuzzRun destroys every singleton (as at the
// end of a run), ends the resource manager's shut-down and silences the new log, so the input
// starts a new run; EndFuzzRun destroys them again, so an input frees what it made and
// libFuzzer's per-input leak check stays quiet.
void StartFuzzRun();
void EndFuzzRun();

// What the reader made of the input (pins, pages, definitions, bytes saved back), added up per
// input. A target that reads through singletons StartFuzzRun made (per input or once, in
// FuzzSetUp) must report: under "-check_seeds" it fails when it never reports, when no seed
// reads anything, or when a seed's second pass reads other than its first (state of one input
// lost to the next, a manager that reads only the first input of a process).
void ReportFuzzRead(size_t amount);
