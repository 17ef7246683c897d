// curio_particle_maker <description.xml> <output.emitter|output.psys>
// Writes the engine particle file the description gives; the output's extension must match the
// kind of file described. The output appears whole or not at all.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/common/file_output.h"
#include "tools/particle_maker/particle_description.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: curio_particle_maker <description.xml> <output.emitter|output.psys>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::string text, error, bytes;
    bool psys = false;
    bool made = ReadWholeFile(input, text, error) && MakeParticleFile(text, input, bytes, psys, error);
    if (made && output.extension() != (psys ? ".psys" : ".emitter")) {
        error = input + ": describes a " + (psys ? "psys" : "emitter") + " file, not a \"" +
                output.extension().string() + "\" one";
        made = false;
    }
    if (!made || !WriteWholeFile(output, bytes, error)) {
        std::fprintf(stderr, "curio_particle_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
