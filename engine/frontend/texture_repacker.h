#pragma once
// Turns a loaded texture into a picture file of a given size: the texture scaled to fit and
// centred on black, saved as a 24-bit BMP (the desktop wallpaper). Short-lived; main thread.

#include <cstdint>
#include <string>

#include "engine/render/graphics_resource.h"

class cResourceHandle;

class TextureRepacker : public cGraphicsResource {
public:
    // `width` x `height` pixels (0 for either: the texture's own size), the texture's aspect kept
    // between black bands, written to "temp_file" beside `path` and renamed onto it, so a failed
    // write keeps the old file. True when the file was saved. False for a handle that holds no
    // texture ("Trying to set non-existing wallpaper"), a texture without texels or size, or a
    // surface, copy or save that fails.
    bool Repack(const cResourceHandle& texture, const std::string& path, uint32_t width, uint32_t height);
};
