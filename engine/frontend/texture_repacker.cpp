/*
 * Draws a texture's top level, scaled to fit, onto a black picture in memory, encodes that as BMP
 * and replaces the target file with it. Repack settles the output size, FitRectangle says where
 * the texture lands, and the steps after it run only while the earlier ones succeed. Both surfaces
 * are released by hand, so an exit added after their creation has to release them too.
 */
#include "engine/frontend/texture_repacker.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/profiles/profile_file.h"
#include "engine/render/directx_texture.h"
#include "engine/render/render_globals.h"
#include "engine/render/texture_resource.h"
#include "engine/resources/resource.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image_file.h"
#include "platform/gpu/image_save.h"
#include "platform/gpu/surface_copy.h"

namespace {

// Where a picture of `width` x `height` lands, scaled to fit a target of `targetWidth` x
// `targetHeight` and centred: bands above and below a picture wider than the target, else left
// and right (none when the aspects agree).
cGpuRect FitRectangle(uint32_t width, uint32_t height, uint32_t targetWidth, uint32_t targetHeight)
{
    // Comparing width over height tells which side limits the scale. A 1600 x 900 picture in 1024
    // x 768 has 1.78 against 1.33, so the width is filled: 1024 / 1.78 gives 576 rows, top is (768
    // - 576) / 2 = 96, and the rectangle is {0, 96, 1024, 672}.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float targetAspect = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
    const auto w = static_cast<int32_t>(targetWidth);
    const auto h = static_cast<int32_t>(targetHeight);
    if (aspect - targetAspect > 0.0001f) {
        const auto fitted = static_cast<int32_t>(std::lround(static_cast<float>(targetWidth) / aspect));
        const int32_t top = (h - fitted) / 2;
        return {0, top, w, top + fitted};
    }
    // Narrower pictures and equal aspects come here, where the height is filled. For 600 x 800 in
    // 1024 x 768 the width is 0.75 * 768 = 576 and left is 224, giving {224, 0, 800, 768}.
    const auto fitted = static_cast<int32_t>(std::lround(aspect * static_cast<float>(targetHeight)));
    const int32_t left = (w - fitted) / 2;
    return {left, 0, left + fitted, h};
}

} // namespace

bool TextureRepacker::Repack(const cResourceHandle& texture, const std::string& path, uint32_t width, uint32_t height)
{
    auto* resource = dynamic_cast<cTextureResource*>(texture.Get());
    if (resource == nullptr) {
        ENGINE_LOG(LOG_ERROR, "Trying to set non-existing wallpaper");
        return false;
    }
    cDirectXTexture* object = resource->GetTexture();
    cGpuTexture* source = object != nullptr ? object->GetTexture() : nullptr;
    cGpuDevice* device = GetGpuDevice();
    cGpuSurfaceDesc description{};
    if (source == nullptr || device == nullptr || GpuFailed(source->GetLevelDesc(0, &description)))
        return false;
    // Its aspect divides by the height.
    if (description.Width == 0 || description.Height == 0)
        return false;
    // One zero discards both values: a request for 1920 x 0 with a 512 x 256 texture produces 512
    // x 256.
    if (width == 0 || height == 0) {
        width = description.Width;
        height = description.Height;
    }

    cGpuSurface* picture = nullptr;
    if (GpuFailed(device->CreateOffscreenPlainSurface(width, height, GPUFMT_R8G8B8, GPUPOOL_SCRATCH, &picture)))
        return false;
    cGpuLockedRect locked{};
    if (GpuFailed(picture->LockRect(&locked, nullptr, 0))) {
        picture->Release();
        return false;
    }
    // The copy below writes only inside the fitted rectangle, so the bands show whatever is put
    // here. Rows are stepped by Pitch, which can be larger than the pixels of a row need.
    for (uint32_t y = 0; y < height; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 0,
                    static_cast<size_t>(locked.Pitch));
    picture->UnlockRect();

    cGpuSurface* level = nullptr;
    const cGpuRect fit = FitRectangle(description.Width, description.Height, width, height);
    bool saved = false;
    if (!GpuFailed(source->GetSurfaceLevel(0, &level)) &&
        !GpuFailed(GpuLoadSurfaceFromSurface(picture, &fit, level, nullptr, GPUX_DEFAULT, 0))) {
        std::vector<uint8_t> bytes;
        if (!GpuFailed(GpuSaveSurfaceToFileInMemory(device, GPUIFF_BMP, picture, nullptr, &bytes))) {
            cMemoryStream file;
            file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            // The size check comes first, so a memory stream that took fewer bytes than were
            // encoded never replaces the file.
            saved = file.GetSize() == bytes.size() && ReplaceFileWith(path, file, false);
        }
    }
    // Still null when GetSurfaceLevel failed, while the picture exists on every path that gets
    // here.
    if (level != nullptr)
        level->Release();
    picture->Release();
    return saved;
}
