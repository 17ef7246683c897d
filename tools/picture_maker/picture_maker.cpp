/*
 * Renders SVG text into a cPicture and encodes such a picture as PNG or JPEG bytes in memory.
 * RenderSvgPicture settles the size, then lets cairo draw straight into the picture's own pixel
 * vector. The two encoders read those same premultiplied words: cairo converts them for PNG, while
 * the JPEG path copies the channels itself and therefore demands full opacity. The C libraries'
 * objects are released by hand or through cHandleRelease, so an added early return has to release
 * what is live at that point.
 */
#include "tools/picture_maker/picture_maker.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <regex>

namespace {

// Checked before the pixels are allocated. At the limit a picture takes 8192 x 8192 x 4 bytes,
// which is 256 MiB.
constexpr int kLargestSide = 8192;

// librsvg names the line of a syntax error inside its message ("... on line 3 column 7 ...").
std::string Located(const std::string& file, const std::string& message)
{
    std::smatch match;
    static const std::regex line(R"(line (\d+))");
    if (std::regex_search(message, match, line))
        return file + ":" + match[1].str() + ": " + message;
    return file + ": " + message;
}

// The handle is a GObject and is given up by dropping its reference, not by delete. unique_ptr
// does not call this for a null handle.
struct cHandleRelease {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

// Cairo's write callback for PNG output. It may be called many times for one picture, so it
// appends, and the caller has to clear the string first.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool RenderSvgPicture(const std::string& svg, const std::string& file, int width, int height, cPicture& picture,
                      std::string& error)
{
    GError* failure = nullptr;
    std::unique_ptr<RsvgHandle, cHandleRelease> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure));
    if (!handle) {
        error = Located(file, failure != nullptr ? failure->message : "does not parse as SVG");
        if (failure != nullptr)
            g_error_free(failure);
        return false;
    }
    // If either side is not positive, both come from the document: a request of 512 x 0 does not
    // keep the 512.
    if (width <= 0 || height <= 0) {
        double w = 0.0, h = 0.0;
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
            error = file + ": states no width and height in pixels, and no size was asked for";
            return false;
        }
        width = static_cast<int>(std::lround(w));
        height = static_cast<int>(std::lround(h));
    }
    // Tested after rounding, so a document 0.4 pixels wide, which rounds to 0, is refused here as
    // well.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
        error = file + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is not made (1 to " + std::to_string(kLargestSide) + " a side)";
        return false;
    }
    picture.width = width;
    picture.height = height;
    // Zero words are fully transparent, so whatever the document leaves unpainted stays
    // transparent. The vector must not be resized while the surface below points into it.
    picture.pixels.assign(static_cast<size_t>(width) * height, 0u);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(picture.pixels.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    // The document is scaled to fit the viewport. `failure` is still null here, as GLib requires,
    // because a failed parse has already returned.
    const bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &failure) != FALSE;
    cairo_destroy(cr);
    // Flushing makes cairo finish any pending drawing into the vector. Destroying the surface does
    // not free the pixels, which belong to the picture.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
        error = Located(file, failure != nullptr ? failure->message : "cannot be drawn");
        if (failure != nullptr)
            g_error_free(failure);
        return false;
    }
    return true;
}

bool EncodePngPicture(const cPicture& picture, std::string& bytes, std::string& error)
{
    bytes.clear();
    // Cairo reads the words and writes straight alpha; it never writes through this pointer.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())), CAIRO_FORMAT_ARGB32,
        picture.width, picture.height, picture.width * 4);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("PNG not written: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool EncodeJpegPicture(const cPicture& picture, int quality, std::string& bytes, std::string& error)
{
    // Opacity is checked over the whole picture before libjpeg is set up, so this return has
    // nothing to release. With alpha at 255 premultiplied and straight colours are equal, which
    // lets the loop below copy channels unchanged.
    for (uint32_t pixel : picture.pixels)
        if ((pixel >> 24) != 0xFF) {
            error = "a JPEG keeps no alpha: the picture must be opaque";
            return false;
        }
    jpeg_compress_struct compress;
    jpeg_error_mgr errors;
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and grows it as needed; the caller has to free
    // it.
    jpeg_mem_dest(&compress, &memory, &size);
    compress.image_width = static_cast<JDIMENSION>(picture.width);
    compress.image_height = static_cast<JDIMENSION>(picture.height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and they would
    // overwrite a quality set earlier.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    jpeg_start_compress(&compress, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            // The shifts work on the word's value, so byte order does not matter: 0xFF336699 gives
            // 0x33, 0x66, 0x99.
            row[x * 3 + 0] = static_cast<unsigned char>(source[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(source[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(source[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // `memory` and `size` are final only once jpeg_finish_compress has run. Destroying the
    // compressor leaves the buffer alone, hence the separate free.
    bytes.assign(reinterpret_cast<const char*>(memory), size);
    jpeg_destroy_compress(&compress);
    std::free(memory);
    return true;
}
