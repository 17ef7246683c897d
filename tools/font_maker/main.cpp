// curio_font_maker --ttf FILE --size PX --name NAME --out DIR [--chars RANGES]: the engine's
// bitmap font (NAME.resource and its atlases) made from a TrueType font. Status 0 when written;
// 1 with one error line otherwise; 2 for a command line it does not take.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/font_maker/font_maker.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    cFontMakerOptions options;
    std::string error;
    if (!ParseFontMakerArguments(arguments, options, error)) {
        std::fprintf(stderr, "curio_font_maker: %s\n", error.c_str());
        return 2;
    }
    if (!MakeFont(options, error)) {
        std::fprintf(stderr, "curio_font_maker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
