#pragma once
// A headless software device installed as the renderer's device without the graphics
// singleton: enough to create, lock and read textures (movie tests, fuzz targets and
// benchmarks). Header-only; the includer links curio_engine_render (or curio_platform_gpu).

#include <cstdint>
#include <cstdlib>

#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"

class cBareGpuDevice {
public:
    // Single-threaded and immediate; aborts when no device can be made.
    explicit cBareGpuDevice(uint64_t textureMemory = 256u << 20)
    {
        cGpuConfig config;
        config.workerThreads = 0;
        config.deferred = false;
        config.textureMemory = textureMemory;
        config.desktopWidth = 1024;
        config.desktopHeight = 768;
        m_adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
        cGpuPresentParams p{};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = GPUFMT_A8R8G8B8;
        p.SwapEffect = GPUSWAPEFFECT_DISCARD;
        p.Windowed = true;
        p.PresentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
        const uint32_t flags = GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED;
        if (m_adapter == nullptr || GpuFailed(m_adapter->CreateDevice(0, GPUDEVTYPE_HAL, nullptr, flags, &p, &m_device)))
            std::abort();
        GetRenderGlobals().device = m_device;
        GetRenderGlobals().defaultTextureFormat = 2;
    }
    ~cBareGpuDevice()
    {
        GetRenderGlobals().device = nullptr;
        m_device->Release();
        m_adapter->Release();
    }
    cBareGpuDevice(const cBareGpuDevice&) = delete;
    cBareGpuDevice& operator=(const cBareGpuDevice&) = delete;

    cGpuDevice* GetDevice() const { return m_device; }

private:
    cGpuAdapter* m_adapter = nullptr;
    cGpuDevice* m_device = nullptr;
};
