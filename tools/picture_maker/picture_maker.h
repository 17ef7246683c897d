#pragma once
// Pictures of the demo from SVG sources: librsvg renders the document with cairo into a
// picture of its own size (or a size asked for), written as PNG or, opaque, as JPEG.

#include <cstdint>
#include <string>
#include <vector>

struct cPicture {
    int width = 0;
    int height = 0;
    // Cairo's ARGB32: one native-endian 32-bit word per pixel, alpha premultiplied, rows packed.
    std::vector<uint32_t> pixels;
};

// Renders the SVG text; `file` names it in messages. `width` and `height` of 0 take the
// document's own size, which it must then state. False with "<file>[:<line>]: <why>" in `error`
// when the document does not parse, has no size or is larger than 8192 pixels a side.
bool RenderSvgPicture(const std::string& svg, const std::string& file, int width, int height, cPicture& picture,
                      std::string& error);

// The bytes of a PNG file (straight alpha, as the texture decoders read it).
bool EncodePngPicture(const cPicture& picture, std::string& bytes, std::string& error);
// The bytes of a baseline JPEG file at `quality` (1..100); the picture must be opaque, since the
// format keeps no alpha.
bool EncodeJpegPicture(const cPicture& picture, int quality, std::string& bytes, std::string& error);
