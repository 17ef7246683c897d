// curio_picture_maker <picture.svg> <output.png|output.jpg> [--size W H] [--quality Q]
// Renders the SVG and writes it as PNG, or as JPEG (opaque pictures only) for a ".jpg" output.
// The output appears whole or not at all.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/common/file_output.h"
#include "tools/picture_maker/picture_maker.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: curio_picture_maker <picture.svg> <output.png|.jpg> [--size W H] [--quality Q]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    int width = 0, height = 0, quality = 90;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (option == "--quality" && i + 1 < argc) {
            quality = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "curio_picture_maker: unknown option \"%s\"\n", option.c_str());
            return 2;
        }
    }
    std::string svg, error, bytes;
    cPicture picture;
    const bool jpeg = output.extension() == ".jpg";
    const bool made = ReadWholeFile(input, svg, error) && RenderSvgPicture(svg, input, width, height, picture, error) &&
                      (jpeg ? EncodeJpegPicture(picture, quality, bytes, error) : EncodePngPicture(picture, bytes, error));
    if (!made || !WriteWholeFile(output, bytes, error)) {
        std::fprintf(stderr, "curio_picture_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
