#pragma once
// The software device as tests, benchmarks and fuzz targets open it: headless (no present
// target, draws stay in a 16 x 16 back buffer), multithreaded as the game opens it.

#include "platform/gpu/gpu_device.h"

// The adapter and device for `config`; false (both left null) when either cannot be made.
inline bool OpenHeadlessDevice(const cGpuConfig& config, cGpuAdapter** adapter, cGpuDevice** device)
{
    *device = nullptr;
    *adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
    if (*adapter == nullptr)
        return false;
    cGpuPresentParams p{};
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = GPUFMT_A8R8G8B8;
    p.SwapEffect = GPUSWAPEFFECT_DISCARD;
    p.Windowed = true;
    p.PresentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
    if (GpuSucceeded((*adapter)->CreateDevice(0, GPUDEVTYPE_HAL, nullptr,
                                              GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED, &p,
                                              device)))
        return true;
    (*adapter)->Release();
    *adapter = nullptr;
    *device = nullptr;
    return false;
}
