/*
 * Writes a texture as a desktop-sized BMP into the engine folder and then sets it as the
 * wallpaper. SetWallpaper needs the folder first, asks GetDesktopSize for the dimensions, lets
 * TextureRepacker write the file, and tells the desktop only after that succeeded.
 */
#include "engine/frontend/wallpaper_manager.h"

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "engine/frontend/texture_repacker.h"
#include "engine/resources/resource.h"
#include "platform/gpu/gpu_types.h"

namespace {

// The desktop's size, false when it cannot be told (or is too large for any picture).
bool GetDesktopSize(int& width, int& height)
{
    cPlatformWindow* window = GetApplication()->GetPlatformWindow();
    if (window == nullptr || !window->GetDesktopSize(width, height))
        return false;
    constexpr int kLargest = static_cast<int>(GPU_MAX_SURFACE_SIZE);
    return width > 0 && height > 0 && width <= kLargest && height <= kLargest;
}

} // namespace

bool WallpaperManager::SetWallpaper(const cResourceHandle& texture)
{
    std::string folder;
    GetSettings()->GetValue("engine_directory", folder);
    // Without the per-user folder the path would name the data folder.
    if (folder.empty()) {
        ENGINE_LOG(LOG_ERROR, "No per-user folder to write the wallpaper to");
        return false;
    }
    const std::string path = folder + "\\wallpaper.bmp";
    int width = 0;
    int height = 0;
    if (!GetDesktopSize(width, height)) {
        ENGINE_LOG(LOG_WARNING, "Can not determine desktop resolution");
        // GetDesktopSize may have filled these before its range check failed, for example with a
        // width of 20000. Zeros make Repack fall back to the texture's own size.
        width = 0;
        height = 0;
    }
    cResourceHandle held = texture;
    const bool written =
        TextureRepacker().Repack(held, path, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // Placed before the result is tested, so success and failure both give the handle back.
    ReleaseResourceHandle(&held);
    if (!written)
        return false;
    SetDesktopWallpaper(path);
    return true;
}
