// curio_model_maker <model.xml> <output.gscene> [--textures <folder>]...
// Writes the gscene file the description gives. A texture is known when one of the folders holds
// a picture of that name (its SVG source, or a PNG or JPEG). The output appears whole or not at all.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/file_output.h"
#include "tools/model_maker/model_description.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: curio_model_maker <model.xml> <output.gscene> [--textures <folder>]...\n");
        return 2;
    }
    std::vector<std::filesystem::path> folders;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--textures" && i + 1 < argc) {
            folders.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "curio_model_maker: unknown option \"%s\"\n", argv[i]);
            return 2;
        }
    }
    const auto known = [&folders](const std::string& name) {
        for (const std::filesystem::path& folder : folders)
            for (const char* extension : {".svg", ".png", ".jpg"})
                if (std::filesystem::is_regular_file(folder / (name + extension)))
                    return true;
        return false;
    };
    const std::string input = argv[1];
    std::string text, error;
    cModelDescription model;
    if (!ReadWholeFile(input, text, error) || !ReadModelDescription(text, input, known, model, error) ||
        !WriteWholeFile(argv[2], WriteModelGScene(model), error)) {
        std::fprintf(stderr, "curio_model_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
