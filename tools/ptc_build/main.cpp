// ptc_build <description.xml> <output.ptc>: writes the particle kit file the description gives.
// The output appears whole or not at all (written beside it, then renamed over it).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/particlekit/ptc_file.h"
#include "tools/ptc_build/ptc_description.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ptc_build <description.xml> <output.ptc>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ptc_build: %s: cannot be read\n", input.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cPtcFile file;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!ReadPtcDescription(text.data(), text.size(), file, error) || !WritePtcFile(file, bytes, &error)) {
        std::fprintf(stderr, "ptc_build: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    std::filesystem::path temporary = output;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "ptc_build: %s: cannot be written\n", temporary.c_str());
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return 1;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, output, failed);
    if (failed) {
        std::fprintf(stderr, "ptc_build: %s: %s\n", output.c_str(), failed.message().c_str());
        std::filesystem::remove(temporary, failed);
        return 1;
    }
    return 0;
}
