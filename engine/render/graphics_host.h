#pragma once
// What the graphics device needs of the process around it: the desktop's size and work area,
// the adapter, the window it presents to and places, activation notices and the view stamp.
// The application's host serves the real program; tests inject their own.

#include <cstdint>
#include <memory>

#include "engine/core/application.h"
#include "engine/render/graphics_video_mode.h"

class cGpuAdapter;
class cPresentTarget;

class cGraphicsHost {
public:
    virtual ~cGraphicsHost() = default;
    // Read once, when the device object is constructed.
    virtual cDisplayMetrics GetDisplayMetrics() = 0;
    // The platform's API object; null when there is none. The caller owns the result.
    virtual cGpuAdapter* CreateAdapter() = 0;
    // The window the device presents to; null when there is none. Owned by the host.
    virtual cPresentTarget* GetPresentTarget() = 0;
    // Client area at x, y with the size, or the whole screen when fullscreen.
    virtual void SetWindowMode(int x, int y, int width, int height, bool fullscreen) = 0;
    // Brings the application window to the front.
    virtual void ActivateWindow() = 0;
    // Equal listeners are kept once.
    virtual void AddActivationListener(const tActivationListener& listener) = 0;
    virtual void RemoveActivationListener(const tActivationListener& listener) = 0;
    virtual uint32_t GetViewStamp() = 0;
};

// The host the next graphics device is built with (not owned; null: the application's).
void SetGraphicsHost(cGraphicsHost* host);
cGraphicsHost* GetInjectedGraphicsHost();

// The host over cWin32Application and its window. The desktop's work area is taken to be the
// whole screen: the window layer does not report the usable bounds.
std::unique_ptr<cGraphicsHost> CreateApplicationGraphicsHost();
