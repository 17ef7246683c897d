// The picture maker's SVG sources through librsvg, drawn at a fixed small size (a document may ask
// for 8192 pixels a side), then written as PNG.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/picture_maker/picture_maker.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"shapes.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"8\"><defs><linearGradient "
                       "id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/>"
                       "</linearGradient></defs><rect width=\"16\" height=\"8\" fill=\"url(#g)\"/><circle cx=\"8\" "
                       "cy=\"4\" r=\"3\" fill=\"#fff\" fill-opacity=\"0.5\"/><path d=\"M0 0 L16 8\" stroke=\"#000\"/></svg>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cPicture picture;
    std::string error, bytes;
    const std::string svg(reinterpret_cast<const char*>(data), size);
    if (RenderSvgPicture(svg, "fuzz.svg", 32, 32, picture, error))
        EncodePngPicture(picture, bytes, error);
    return 0;
}
