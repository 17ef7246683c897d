// The fixture of the targets whose readers make device objects: the graphics device opened
// headless (single-threaded, no present target) once per process, as the game opens it, with
// every renderer resource type registered. Linking curio_fuzz_render makes it the target's
// FuzzSetUp; the process ends when no device can be made.
#include <cstdio>
#include <cstdlib>

#include "engine/render/graphics.h"
#include "engine/render/graphics_host.h"
#include "fuzz/fuzz_support.h"
#include "platform/gpu/gpu_device.h"

namespace {

// A desktop of 1024 x 768 and no window: draws stay in the back buffer.
class cFuzzGraphicsHost : public cGraphicsHost {
public:
    cDisplayMetrics GetDisplayMetrics() override { return cDisplayMetrics(); }
    cGpuAdapter* CreateAdapter() override
    {
        cGpuConfig config;
        config.workerThreads = 0;
        config.deferred = false;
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
};

bool OpenFuzzGraphics()
{
    static cFuzzGraphicsHost host;
    SetGraphicsHost(&host);
    cVideoMode mode;
    mode.width = 1024;
    mode.height = 768;
    mode.window = true;
    mode.bpp = 32;
    if (!GetGraphics()->CreateDevice(mode)) {
        std::fprintf(stderr, "fuzz: the headless graphics device could not be made\n");
        return false;
    }
    return true;
}

} // namespace

void FuzzSetUp()
{
    if (!OpenFuzzGraphics())
        std::exit(1);
}
