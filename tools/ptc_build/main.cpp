// ptc_build <description.xml> <output.ptc>: writes the particle kit file the description gives.
// The output appears whole or not at all (written beside it, then renamed over it).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/particlekit/ptc_file.h"
#include "tools/common/file_output.h"
#include "tools/ptc_build/ptc_description.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ptc_build <description.xml> <output.ptc>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::string text, error;
    if (!ReadWholeFile(input, text, error)) {
        std::fprintf(stderr, "ptc_build: %s\n", error.c_str());
        return 1;
    }
    cPtcFile file;
    std::vector<uint8_t> bytes;
    if (!ReadPtcDescription(text.data(), text.size(), file, error) || !WritePtcFile(file, bytes, &error)) {
        std::fprintf(stderr, "ptc_build: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (!WriteWholeFile(output, bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "ptc_build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
