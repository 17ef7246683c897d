#pragma once
// The desktop wallpaper: a picture of the game repacked to the desktop's size as
// "wallpaper.bmp" in the per-user engine folder, then handed to the desktop. Main thread.

#include "engine/core/singletone_base.h"

class cResourceHandle;

class WallpaperManager : public cSingleton<WallpaperManager> {
public:
    // Writes the texture, fitted to the desktop's size, over "wallpaper.bmp" and makes it the
    // desktop's wallpaper (SetDesktopWallpaper). A desktop whose size cannot be told, or with a
    // side over 16384, gives a warning and the picture's own size. True whenever the file was
    // written, whatever the desktop then does; false without a per-user folder (logged) or when
    // the repack fails, the old file kept then. The call holds its own reference on the texture.
    bool SetWallpaper(const cResourceHandle& texture);
};

inline WallpaperManager* GetWallpaperManager() { return WallpaperManager::GetInstance(); }
