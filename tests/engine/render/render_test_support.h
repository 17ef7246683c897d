/*
 * Gives a test control over what the renderer asks of its host and shows what it did in return.
 * SetUp installs the host, and Open copies a desktop into it, creates the device through it and
 * then attaches the recorder, so calls made during creation are not in the log. Settings on the
 * host, such as a missing adapter or failing creations, must therefore be made before Open.
 * TearDown detaches what points into the fixture and resets the shared globals for the next test.
 */
#pragma once
// Shared set-up for the renderer's tests: a host with injected desktop and work area over a
// headless, single-threaded software device, the log read back, and the call recorder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/singletone_base.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_host.h"
#include "engine/render/render_globals.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_recorder.h"

struct cWindowPlacement {
    int x, y, width, height;
    bool fullscreen;
};

class cTestGraphicsHost : public cGraphicsHost {
public:
    cTestGraphicsHost()
    {
        m_config.workerThreads = 0;
        m_config.deferred = false;
        // 64 MiB, written as a shift: 64 * 2^20 bytes.
        m_config.textureMemory = 64u << 20;
    }

    cDisplayMetrics GetDisplayMetrics() override { return m_metrics; }
    cGpuAdapter* CreateAdapter() override
    {
        if (m_noAdapter)
            return nullptr;
        // Works on a copy, so the desktop size follows the metrics at the time of the call and
        // m_config stays as the test set it.
        cGpuConfig config = m_config;
        config.desktopWidth = static_cast<uint32_t>(m_metrics.desktopWidth);
        config.desktopHeight = static_cast<uint32_t>(m_metrics.desktopHeight);
        m_adapter = cGpuAdapter::Create(GPU_SDK_VERSION, config);
        // Set before the adapter is handed over, so it already holds for the first device
        // creation.
        m_adapter->FailDeviceCreates(m_failCreates);
        return m_adapter;
    }
    cPresentTarget* GetPresentTarget() override { return nullptr; }
    void SetWindowMode(int x, int y, int width, int height, bool fullscreen) override
    {
        // Noted before the callback runs, so the callback finds its own placement at the back of
        // the list.
        m_placements.push_back({x, y, width, height, fullscreen});
        if (m_onPlacement)
            m_onPlacement();
    }
    void ActivateWindow() override { ++m_activations; }
    void AddActivationListener(const tActivationListener& listener) override
    {
        // Listeners are compared by what they refer to, not by address, so adding an equal one
        // twice still leads to one call.
        for (const tActivationListener& l : m_listeners)
            if (l.Get()->IsSameAs(*listener.Get()))
                return;
        m_listeners.push_back(listener);
    }
    void RemoveActivationListener(const tActivationListener& listener) override
    {
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
            if (it->Get()->IsSameAs(*listener.Get())) {
                // Returns straight after the erase, because the iterator is no longer valid.
                // Removing an unknown listener does nothing.
                m_listeners.erase(it);
                return;
            }
    }
    uint32_t GetViewStamp() override { return 0; }

    // Tells the listeners as the application does when the window's active state changes.
    void Activate(bool active)
    {
        // Loops over a copy, since a listener may add or remove listeners while it is called,
        // which would invalidate the iterators. One removed in that way is still called in this
        // round.
        std::vector<tActivationListener> listeners = m_listeners;
        for (const tActivationListener& l : listeners)
            l.Invoke(active);
    }

    cDisplayMetrics m_metrics;
    cGpuConfig m_config;
    int m_failCreates = 0;
    bool m_noAdapter = false;
    cGpuAdapter* m_adapter = nullptr;  // owned by the graphics device
    std::vector<cWindowPlacement> m_placements;
    // Called after each placement is noted (a test's own view of the moment of a reset).
    std::function<void()> m_onPlacement;
    int m_activations = 0;
    std::vector<tActivationListener> m_listeners;
};

inline cDisplayMetrics Desktop(int width, int height, cGpuRect workArea = {0, 0, 0, 0})
{
    cDisplayMetrics m;
    m.desktopWidth = width;
    m.desktopHeight = height;
    // A right edge of 0 stands for "not given" and yields the whole desktop: Desktop(1280, 720)
    // has the work area {0, 0, 1280, 720}.
    m.workArea = workArea.right == 0 ? cGpuRect{0, 0, width, height} : workArea;
    return m;
}

// With window false the mode is fullscreen.
inline cVideoMode Mode(int width, int height, bool window, bool widescreen = true, int bpp = 32)
{
    cVideoMode mode;
    mode.width = width;
    mode.height = height;
    mode.window = window;
    mode.widescreen = widescreen;
    mode.bpp = bpp;
    return mode;
}

class cGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetLog()->SetStderr(false);
        // The sink holds a pointer to this fixture, so TearDown must remove it before the fixture
        // is gone.
        GetLog()->SetDebugSink([this](int, const std::string& text) { m_log.push_back(text); });
        SetGraphicsHost(&m_host);
    }

    void TearDown() override
    {
        // The recorder points at m_calls, so it is detached while the device still exists; a test
        // that made no device has none to detach.
        if (GetGpuDevice() != nullptr)
            GetGpuDevice()->SetRecorder(nullptr);
        // The singletons go while the host is still installed, so their clean-up can reach it.
        SingletoneBase::DestroyAll();
        SetGraphicsHost(nullptr);
        GetRenderGlobals().textureReloader = nullptr;
        GetRenderGlobals().defaultTextureFormat = 2;
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
        // A second pass removes singletons that came into being since the first.
        SingletoneBase::DestroyAll();
    }

    // The device on the given desktop, created into `mode`, recording from then on.
    cGraphics* Open(const cDisplayMetrics& desktop, const cVideoMode& mode)
    {
        // The desktop must be in place before CreateDevice, because CreateAdapter reads its size.
        m_host.m_metrics = desktop;
        cGraphics* graphics = GetGraphics();
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value. After
        // a failed creation the code goes on, hence the null check below.
        EXPECT_TRUE(graphics->CreateDevice(mode));
        if (GetGpuDevice() != nullptr)
            GetGpuDevice()->SetRecorder(&m_calls);
        return graphics;
    }
    cGraphics* Open() { return Open(m_desktop, Mode(1024, 768, false)); }

    cGpuDevice* Device() const { return GetGpuDevice(); }

    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Counts by prefix, so arguments that vary, such as an id after "surf#", can be left off.
    // HasCall needs the whole text.
    int CountCalls(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : m_calls.Calls())
            if (c.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }
    bool HasCall(const std::string& call) const
    {
        for (const std::string& c : m_calls.Calls())
            if (c == call)
                return true;
        return false;
    }

    cTestGraphicsHost m_host;
    // The desktop Open() gives the device; a fixture may change it before its set-up opens one.
    cDisplayMetrics m_desktop = Desktop(1024, 768);
    cGpuCallLog m_calls;
    std::vector<std::string> m_log;
};
