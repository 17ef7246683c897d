// The model maker's descriptions: read (every texture name known), then written as gscene bytes.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/model_maker/model_description.h"

// Runs arbitrary text through the model description parser and, when that accepts it, through the
// gscene writer. The seeds give the mutator valid quads, a cell and a keyed track to start from,
// and a refused input ends the run normally.
std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"quads.xml", "<model><quad name=\"room\" texture=\"room\" size=\"1024 768\"/>"
                      "<quad name=\"vase\" texture=\"vase\" size=\"96 150\" pivot=\"48 150\"/></model>"},
        {"cell.xml", "<model><quad name=\"button\" texture=\"button\" size=\"160 40\" cell=\"0.5 0.5\"/></model>"},
        {"track.xml", "<model><track name=\"move\"><key time=\"0\" translation=\"0 0 0\" rotation=\"0\" scale=\"0 0 0\" "
                      "color=\"1 1 1 1\"/><key time=\"1\" translation=\"0 8 0\" rotation=\"90\" scale=\"0.5 0.5 0\" "
                      "color=\"1 1 1 0\"/></track></model>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cModelDescription model;
    std::string error;
    // Built with an explicit size because the input has no terminator and may hold zero bytes,
    // which stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ReadModelDescription(text, "fuzz.xml", [](const std::string&) { return true; }, model, error))
        WriteModelGScene(model);
    return 0;
}
