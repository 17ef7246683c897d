#pragma once
// A graphics host for programs without the application's window (fuzz targets, benchmarks): a
// 1024 x 768 desktop and a headless software adapter with the given rasteriser workers.
// Header-only; the program links the renderer.

#include "engine/render/graphics_host.h"
#include "platform/gpu/gpu_device.h"

class cHeadlessGraphicsHost : public cGraphicsHost {
public:
    // Workers beside the drawing thread (-1: one per further core); deferred drawing as the
    // game has it unless `immediate`.
    explicit cHeadlessGraphicsHost(int workers, bool immediate = false)
        : m_workers(workers)
        , m_immediate(immediate)
    {
    }

    cDisplayMetrics GetDisplayMetrics() override
    {
        cDisplayMetrics metrics;
        metrics.desktopWidth = 1024;
        metrics.desktopHeight = 768;
        metrics.workArea = {0, 0, 1024, 768};
        return metrics;
    }
    cGpuAdapter* CreateAdapter() override
    {
        cGpuConfig config;
        config.workerThreads = m_workers;
        config.deferred = !m_immediate;
        config.textureMemory = 256u << 20;
        config.desktopWidth = 1024;
        config.desktopHeight = 768;
        return cGpuAdapter::Create(GPU_SDK_VERSION, config);
    }
    cPresentTarget* GetPresentTarget() override { return nullptr; }
    void SetWindowMode(int, int, int, int, bool) override {}
    void ActivateWindow() override {}
    void AddActivationListener(const tActivationListener&) override {}
    void RemoveActivationListener(const tActivationListener&) override {}
    uint32_t GetViewStamp() override { return 0; }

private:
    int m_workers;
    bool m_immediate;
};
