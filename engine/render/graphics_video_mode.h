#pragma once
// Video modes: the requested mode, the desktop's aspect class, the geometry that turns a mode
// into back buffer, game viewport, letterbox and window placement, and the fullscreen mode
// selector (which the device never calls: fullscreen always takes the desktop size).

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"

class cGpuAdapter;
class cPresentTarget;

struct cVideoMode {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 1024;
    int32_t height = 768;
    int32_t bpp = 32;   // 16, 24 or 32
    int32_t vsync = 0;  // non-zero: present on the vertical retrace
    bool window = false;
    bool widescreen = false;
};

struct cAspectClass {
    int32_t numerator = 1;
    int32_t denominator = 1;
    float ratio = 1.0f;
};

// The nearest of 5:4, 4:3, 8:5, 5:3 and 16:9 (a tie keeps the earlier); ratio is `ratio` itself.
cAspectClass CalcAspectClass(float ratio);

// What the geometry reads of the desktop.
struct cDisplayMetrics {
    int32_t desktopWidth = 1024;
    int32_t desktopHeight = 768;
    cGpuRect workArea{0, 0, 1024, 768};
};

struct cModeGeometry {
    cVideoMode mode;  // x, y, width, height adjusted: window placement and back-buffer size
    cGpuViewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
};

// A window fits the work area keeping the design aspect and is centred on it; fullscreen takes
// the desktop size with the picture stretched, or kept in aspect between black bars. The mode
// must have a positive width and height (ValidateVideoMode) and the design rectangle a size.
cModeGeometry ComputeModeGeometry(const cVideoMode& mode, const cDisplayMetrics& display, const cGpuRect& designRect,
                                  float desktopRatio, bool stretch);

// The mode with a width or height outside 1..16384 replaced by 1024 x 768, and a colour depth
// other than 16, 24 or 32 by 32, each with a warning; otherwise unchanged.
cVideoMode ValidateVideoMode(const cVideoMode& mode);

// Back-buffer format of a fullscreen mode by colour depth; UNKNOWN for other depths.
uint32_t BackBufferFormatForBpp(int32_t bpp);

// Presentation parameters for an adjusted mode: windowed ones with the desktop's format,
// fullscreen by colour depth; always a D24S8 depth buffer and discard swapping.
cGpuPresentParams BuildPresentParameters(const cVideoMode& adjusted, cPresentTarget* window);

// The desktop's modes for X1R5G5B5, R5G6B5, R8G8B8 and X8R8G8B8 in that order, with the
// format field holding bits per pixel: what a selector works on.
std::vector<cGpuDisplayMode> ListDisplayModes(cGpuAdapter* adapter);

class GraphicsVideoMode {
public:
    virtual ~GraphicsVideoMode() = default;
    // Picks the mode nearest in aspect to `aspect`, as tall as asked for when one is, and writes
    // it into `mode`; with no modes logs an error and leaves `mode` alone. The format field of
    // the records is bits per pixel.
    virtual void SelectMode(const std::vector<cGpuDisplayMode>& modes, const cAspectClass& aspect, cVideoMode& mode);
    // Narrows by width, height, depth and refresh rate in turn (exact or else the largest) and
    // writes the first survivor; false only for an empty list.
    bool SelectExact(const std::vector<cGpuDisplayMode>& modes, cVideoMode& mode);

    bool m_exact = false;
};
