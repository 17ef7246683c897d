/*
 * Answers what a program asks before it creates a device: display modes, usable formats and
 * capabilities, for adapter 0 alone. The desktop size comes from the configuration or else from
 * SDL and is reported as the single mode of each listed format. Each answer is worked out from
 * m_config when it is asked for, so nothing is cached here.
 */
#include <SDL.h>

#include "platform/gpu/gpu_device.h"
#include "platform/gpu/pixel_format.h"

namespace {

// The refresh rate stays at 60 when the source used gives none. A configured size needs both
// numbers: a width of 1920 with a height of 0 is ignored and SDL is asked.
cGpuDisplayMode DesktopMode(const cGpuConfig& config) {
  cGpuDisplayMode mode{1024, 768, 60, GPUFMT_X8R8G8B8};
  if (config.desktopWidth && config.desktopHeight) {
    mode.Width = config.desktopWidth;
    mode.Height = config.desktopHeight;
    if (config.desktopRefresh) mode.RefreshRate = config.desktopRefresh;
    return mode;
  }
  SDL_DisplayMode sdl;
  // SDL can answer only once its video part is started; otherwise the 1024x768 default stands.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &sdl) == 0 && sdl.w > 0 && sdl.h > 0) {
    mode.Width = static_cast<uint32_t>(sdl.w);
    mode.Height = static_cast<uint32_t>(sdl.h);
    if (sdl.refresh_rate > 0) mode.RefreshRate = static_cast<uint32_t>(sdl.refresh_rate);
  }
  return mode;
}

bool ListsModes(uint32_t format) { return format == GPUFMT_X8R8G8B8 || format == GPUFMT_R5G6B5; }

}  // namespace

uint32_t cGpuAdapter::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
  return adapter == 0 && ListsModes(format) ? 1 : 0;
}

cGpuResult cGpuAdapter::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, cGpuDisplayMode* out) {
  if (adapter != 0 || !out || mode != 0 || !ListsModes(format)) return GPUERR_INVALIDCALL;
  *out = DesktopMode(m_config);
  // DesktopMode fills in X8R8G8B8, so the format asked for has to be written over it.
  out->Format = format;
  return GPU_OK;
}

cGpuResult cGpuAdapter::GetAdapterDisplayMode(uint32_t adapter, cGpuDisplayMode* out) {
  if (adapter != 0 || !out) return GPUERR_INVALIDCALL;
  *out = DesktopMode(m_config);
  return GPU_OK;
}

cGpuResult cGpuAdapter::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                          uint32_t usage, uint32_t resourceType, uint32_t format) {
  (void)adapterFormat;
  if (adapter != 0 || deviceType != GPUDEVTYPE_HAL) return GPUERR_INVALIDCALL;
  if (resourceType == GPURTYPE_TEXTURE) {
    if (format == GPUFMT_YUY2) return GPUERR_NOTAVAILABLE;  // not claimed: the movie player stays on RGB
    if (usage & GPUUSAGE_RENDERTARGET)
      return (format == GPUFMT_A8R8G8B8 || format == GPUFMT_X8R8G8B8) ? GPU_OK : GPUERR_NOTAVAILABLE;
    return GpuGetFormatInfo(format).texture ? GPU_OK : GPUERR_NOTAVAILABLE;
  }
  if (resourceType == GPURTYPE_SURFACE && (usage & GPUUSAGE_DEPTHSTENCIL))
    return format == GPUFMT_D24S8 ? GPU_OK : GPUERR_NOTAVAILABLE;
  return GPUERR_NOTAVAILABLE;
}

cGpuResult cGpuAdapter::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, cGpuCaps* caps) {
  if (adapter != 0 || deviceType != GPUDEVTYPE_HAL || !caps) return GPUERR_INVALIDCALL;
  *caps = GpuDefaultCaps(m_config);
  return GPU_OK;
}
