/*
 * Connects the graphics device to the running application: each host call is forwarded to the
 * application object or to its platform window. The present target is built on first request and
 * then kept by the host, so a frame goes from the device through the window wrapper to an SDL
 * target. Separately, one pointer remembers a host injected from outside; it is only stored and
 * handed back here, and picking between it and an application host is left to the caller.
 */
#include "engine/render/graphics_host.h"

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/present_target.h"

namespace {

cGraphicsHost* g_injectedHost = nullptr;

// The device's own diagnostics (a refused reset names what is still held) go to the engine log.
void ForwardDeviceMessage(int level, const char* message)
{
    // Levels above 2 are folded into 2: a device level of 4 is logged as 2, while 0 and 1 pass
    // unchanged. The message is passed as an argument to "%s", so a percent sign in it is not read
    // as a format.
    ENGINE_LOG(level < 2 ? level : 2, "%s", message);
}

// The application's window: frames go to its SDL window (nowhere when headless), and the window
// layer says when the device counts as lost.
class cWindowPresentTarget : public cPresentTarget {
public:
    explicit cWindowPresentTarget(cPlatformWindow* window)
        : m_window(window)
    {
        // The SDL window is looked up only here. A target built while there is none stays headless
        // for its whole life.
        if (window->GetSdlWindow() != nullptr)
            m_sdl = std::make_unique<cSdlPresentTarget>(window->GetSdlWindow());
    }

    bool Present(const uint32_t* pixels, int width, int height, int pitchBytes) override
    {
        // Headless presentation reports false, the same result as a failed present.
        return m_sdl && m_sdl->Present(pixels, width, height, pitchBytes);
    }
    bool IsOccluded() const override { return m_window->IsFullscreenInactive(); }
    void SetVSync(bool on) override
    {
        if (m_sdl)
            m_sdl->SetVSync(on);
    }

private:
    // Borrowed; the window must outlive this target, since IsOccluded reads through it on each
    // call.
    cPlatformWindow* m_window;
    std::unique_ptr<cSdlPresentTarget> m_sdl;
};

class cApplicationGraphicsHost : public cGraphicsHost {
public:
    cDisplayMetrics GetDisplayMetrics() override
    {
        cDisplayMetrics metrics;
        if (cPlatformWindow* window = GetApplication()->GetPlatformWindow()) {
            int width = 0, height = 0;
            window->GetScreenSize(width, height);
            // Both sizes must be positive before either is taken; otherwise the defaults of
            // cDisplayMetrics stay, as they do without a window.
            if (width > 0 && height > 0) {
                metrics.desktopWidth = width;
                metrics.desktopHeight = height;
            }
        }
        metrics.workArea = {0, 0, metrics.desktopWidth, metrics.desktopHeight};
        return metrics;
    }

    cGpuAdapter* CreateAdapter() override
    {
        cGpuConfig config;
        const cDisplayMetrics metrics = GetDisplayMetrics();
        config.desktopWidth = static_cast<uint32_t>(metrics.desktopWidth);
        config.desktopHeight = static_cast<uint32_t>(metrics.desktopHeight);
        config.log = &ForwardDeviceMessage;
        return cGpuAdapter::Create(GPU_SDK_VERSION, config);
    }

    cPresentTarget* GetPresentTarget() override
    {
        // A null result is not remembered: until the window is created each call tries again, and
        // the first one after that builds the target.
        if (!m_target) {
            cPlatformWindow* window = GetApplication()->GetPlatformWindow();
            if (window == nullptr || !window->IsCreated())
                return nullptr;
            m_target = std::make_unique<cWindowPresentTarget>(window);
        }
        return m_target.get();
    }

    void SetWindowMode(int x, int y, int width, int height, bool fullscreen) override
    {
        GetApplication()->SetWindowMode(x, y, width, height, fullscreen);
    }

    void ActivateWindow() override
    {
        if (cPlatformWindow* window = GetApplication()->GetPlatformWindow())
            window->Raise();
    }

    void AddActivationListener(const tActivationListener& listener) override
    {
        GetApplication()->AddActivationListener(listener);
    }

    void RemoveActivationListener(const tActivationListener& listener) override
    {
        // Unlike adding, removing checks that the application exists, so a listener that outlives
        // it can still be taken off without effect.
        if (cWin32Application::IsCreated())
            GetApplication()->RemoveActivationListener(listener);
    }

    uint32_t GetViewStamp() override { return GetApplication()->GetViewStamp(); }

private:
    std::unique_ptr<cPresentTarget> m_target;
};

} // namespace

void SetGraphicsHost(cGraphicsHost* host)
{
    g_injectedHost = host;
}

cGraphicsHost* GetInjectedGraphicsHost()
{
    return g_injectedHost;
}

std::unique_ptr<cGraphicsHost> CreateApplicationGraphicsHost()
{
    return std::make_unique<cApplicationGraphicsHost>();
}
