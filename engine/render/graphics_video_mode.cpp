/*
 * Turns a requested video mode into the sizes and parameters a device is created with, and picks a
 * fullscreen mode from the adapter's list. ValidateVideoMode has to run first, because
 * ComputeModeGeometry divides by the mode's width and height; the adjusted mode it returns then
 * feeds BuildPresentParameters. On the selection side, ListDisplayModes replaces each format code
 * with its bits per pixel, and Narrow, SelectExact and SelectMode depend on that when they compare
 * depths. The only state outside the arguments is m_exact, which chooses between two selection
 * methods.
 */
#include "engine/render/graphics_video_mode.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "platform/gpu/gpu_device.h"

cAspectClass CalcAspectClass(float ratio)
{
    struct cClass {
        int32_t numerator, denominator;
        float ratio;
    };
    static const cClass kClasses[] = {
        {5, 4, 1.25f}, {4, 3, 1.3333334f}, {8, 5, 1.6f}, {5, 3, 1.6666666f}, {16, 9, 1.7777778f}};
    // The 4:3 start survives only when no distance compares below `best`, as with a NaN ratio.
    // Otherwise a class from the table replaces it: 1366 x 768 gives 1.7786, which is nearest to
    // 16:9.
    cAspectClass result{4, 3, ratio};
    float best = 1e20f;
    for (const cClass& c : kClasses) {
        const float distance = std::fabs(c.ratio - ratio);
        if (distance < best) {
            best = distance;
            result.numerator = c.numerator;
            result.denominator = c.denominator;
        }
    }
    return result;
}

cModeGeometry ComputeModeGeometry(const cVideoMode& mode, const cDisplayMetrics& display, const cGpuRect& designRect,
                                  float desktopRatio, bool stretch)
{
    cModeGeometry g;
    g.mode = mode;
    if (mode.window) {
        const int32_t workWidth = display.workArea.right - display.workArea.left;
        const int32_t workHeight = display.workArea.bottom - display.workArea.top;
        int32_t designWidth = designRect.right - designRect.left;
        int32_t designHeight = designRect.bottom - designRect.top;
        // An empty design keeps the requested mode's own proportions rather than divide by zero.
        if (designWidth <= 0 || designHeight <= 0) {
            designWidth = mode.width;
            designHeight = mode.height;
        }
        // A size below the work area on both axes is kept as asked. With a 1920 x 1040 work area
        // and a 1024 x 768 design, a width of 1920 becomes 1440 x 1080 here. That height is now
        // too tall, so the next test makes it 780 and the width 1040, which is why height is
        // tested second.
        if (g.mode.width >= workWidth) {
            g.mode.width = static_cast<int32_t>(workWidth * 0.75);
            g.mode.height = g.mode.width * designHeight / designWidth;
        }
        if (g.mode.height >= workHeight) {
            g.mode.height = static_cast<int32_t>(workHeight * 0.75);
            g.mode.width = g.mode.height * designWidth / designHeight;
        }
        // The work area's own origin is added so that a taskbar on the left or top shifts the
        // centre with it.
        g.mode.x = (workWidth - g.mode.width) / 2 + display.workArea.left;
        g.mode.y = (workHeight - g.mode.height) / 2 + display.workArea.top;
        g.viewport = {0, 0, static_cast<uint32_t>(g.mode.width), static_cast<uint32_t>(g.mode.height), 0.0f, 1.0f};
        return g;
    }
    const int32_t sw = display.desktopWidth;
    const int32_t sh = display.desktopHeight;
    // In fullscreen the requested size only supplies proportions; the back buffer has the
    // desktop's size.
    g.mode.width = sw;
    g.mode.height = sh;
    int32_t width = sw;
    int32_t height = sh;
    if (!stretch) {
        const float requested = static_cast<float>(mode.width) / static_cast<float>(mode.height);
        // A picture wider than the desktop fills the width and gets bars above and below; a
        // narrower one fills the height. 1024 x 768 on a 1920 x 1080 desktop gives 1440 x 1080
        // with letterboxX 240. The 0.01 lets equal ratios that differ by float rounding take the
        // first branch.
        if (requested + 0.01f > desktopRatio) {
            height = mode.height * sw / mode.width;
            g.letterboxY = (sh - height) / 2;
        } else {
            width = mode.width * sh / mode.height;
            g.letterboxX = (sw - width) / 2;
        }
    }
    // The viewport starts at the origin even with bars; the offsets travel separately in
    // letterboxX and letterboxY.
    g.viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
    return g;
}

cVideoMode ValidateVideoMode(const cVideoMode& mode)
{
    cVideoMode result = mode;
    const cVideoMode defaults;
    // Width and height are replaced as a pair, so 800 x 0 becomes 1024 x 768 and not a mix of the
    // two sizes.
    if (mode.width < 1 || mode.width > 16384 || mode.height < 1 || mode.height > 16384) {
        ENGINE_LOG(1, "video mode %i x %i is not usable, taking %i x %i", mode.width, mode.height, defaults.width,
                   defaults.height);
        result.width = defaults.width;
        result.height = defaults.height;
    }
    if (mode.bpp != 16 && mode.bpp != 24 && mode.bpp != 32) {
        ENGINE_LOG(1, "video mode colour depth %i is not usable, taking %i", mode.bpp, defaults.bpp);
        result.bpp = defaults.bpp;
    }
    return result;
}

uint32_t BackBufferFormatForBpp(int32_t bpp)
{
    switch (bpp) {
    case 16:
        return GPUFMT_R5G6B5;
    case 24:
        return GPUFMT_R8G8B8;
    case 32:
        return GPUFMT_A8R8G8B8;
    default:
        return GPUFMT_UNKNOWN;
    }
}

cGpuPresentParams BuildPresentParameters(const cVideoMode& adjusted, cPresentTarget* window)
{
    cGpuPresentParams p{};
    p.BackBufferWidth = static_cast<uint32_t>(adjusted.width);
    p.BackBufferHeight = static_cast<uint32_t>(adjusted.height);
    p.DeviceWindow = window;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = GPUFMT_D24S8;
    p.SwapEffect = GPUSWAPEFFECT_DISCARD;
    p.PresentationInterval = adjusted.vsync != 0 ? GPUPRESENT_INTERVAL_ONE : GPUPRESENT_INTERVAL_IMMEDIATE;
    p.Windowed = adjusted.window;
    // ValidateVideoMode limits the depth to the three values the switch knows, so a validated
    // fullscreen mode does not end up with UNKNOWN.
    p.BackBufferFormat = adjusted.window ? static_cast<uint32_t>(GPUFMT_UNKNOWN) : BackBufferFormatForBpp(adjusted.bpp);
    return p;
}

std::vector<cGpuDisplayMode> ListDisplayModes(cGpuAdapter* adapter)
{
    struct cFormat {
        uint32_t format, bits;
    };
    static const cFormat kFormats[] = {
        {GPUFMT_X1R5G5B5, 16}, {GPUFMT_R5G6B5, 16}, {GPUFMT_R8G8B8, 24}, {GPUFMT_X8R8G8B8, 32}};
    std::vector<cGpuDisplayMode> modes;
    if (adapter == nullptr)
        return modes;
    for (const cFormat& f : kFormats) {
        const uint32_t count = adapter->GetAdapterModeCount(0, f.format);
        for (uint32_t i = 0; i < count; ++i) {
            cGpuDisplayMode mode{};
            // An entry the adapter fails to report is skipped, so no zeroed mode enters the list.
            if (GpuSucceeded(adapter->EnumAdapterModes(0, f.format, i, &mode))) {
                // From here the two 16-bit formats look the same, and one size can appear twice
                // with depth 16.
                mode.Format = f.bits;
                modes.push_back(mode);
            }
        }
    }
    return modes;
}

namespace {

// The tolerance is relative to the larger value, so 1920/1080 equals 1280/720 while 1366/768 does
// not. Zero equals only zero.
bool NearlyEqual(double a, double b) { return std::fabs(a - b) <= 0.00001 * std::max(std::fabs(a), std::fabs(b)); }

// Keeps the modes whose field equals `wanted`, or else those with the largest value present.
template <class TField>
std::vector<cGpuDisplayMode> Narrow(const std::vector<cGpuDisplayMode>& modes, uint32_t wanted, TField field)
{
    std::vector<cGpuDisplayMode> kept;
    for (const cGpuDisplayMode& m : modes)
        if (field(m) == wanted)
            kept.push_back(m);
    if (!kept.empty())
        return kept;
    // The largest value is taken from the list itself, so a non-empty input always leaves at least
    // one mode.
    uint32_t largest = 0;
    for (const cGpuDisplayMode& m : modes)
        largest = std::max(largest, field(m));
    for (const cGpuDisplayMode& m : modes)
        if (field(m) == largest)
            kept.push_back(m);
    return kept;
}

} // namespace

bool GraphicsVideoMode::SelectExact(const std::vector<cGpuDisplayMode>& modes, cVideoMode& mode)
{
    if (modes.empty())
        return false;
    // Each pass sees only the survivors of the one before, so width outranks height and height
    // outranks depth. Asking for 1280 x 1024 from 1280 x 720 and 1920 x 1080 keeps width 1280 and
    // then falls back to height 720.
    std::vector<cGpuDisplayMode> kept = Narrow(modes, static_cast<uint32_t>(mode.width), [](const cGpuDisplayMode& m) { return m.Width; });
    kept = Narrow(kept, static_cast<uint32_t>(mode.height), [](const cGpuDisplayMode& m) { return m.Height; });
    kept = Narrow(kept, static_cast<uint32_t>(mode.bpp), [](const cGpuDisplayMode& m) { return m.Format; });
    kept = Narrow(kept, 0, [](const cGpuDisplayMode& m) { return m.RefreshRate; });
    mode.width = static_cast<int32_t>(kept.front().Width);
    mode.height = static_cast<int32_t>(kept.front().Height);
    mode.bpp = static_cast<int32_t>(kept.front().Format);
    return true;
}

void GraphicsVideoMode::SelectMode(const std::vector<cGpuDisplayMode>& modes, const cAspectClass& aspect,
                                   cVideoMode& mode)
{
    if (modes.empty()) {
        ENGINE_LOG(2, "can't found any fullscreen mode");
        return;
    }
    // With m_exact clear, SelectExact alone decides and `aspect` is not read; the sort by aspect
    // runs only when it is set.
    if (!m_exact) {
        SelectExact(modes, mode);
        return;
    }
    struct cRecord {
        cGpuDisplayMode mode;
        double ratio, difference, distance;
    };
    std::vector<cRecord> records;
    for (const cGpuDisplayMode& m : modes) {
        const double ratio = m.Height != 0 ? static_cast<double>(m.Width) / m.Height : 0.0;
        const double difference = aspect.ratio - ratio;
        records.push_back({m, ratio, difference, std::fabs(difference)});
    }
    // Near-equal distances are not a strict order, so an insertion sort keeps this well defined.
    auto before = [](const cRecord& a, const cRecord& b) {
        // Nearest aspect comes first, then the taller, deeper and faster mode.
        if (!NearlyEqual(a.distance, b.distance))
            return a.distance < b.distance;
        if (a.mode.Height != b.mode.Height)
            return a.mode.Height > b.mode.Height;
        if (a.mode.Format != b.mode.Format)
            return a.mode.Format > b.mode.Format;
        return a.mode.RefreshRate > b.mode.RefreshRate;
    };
    for (size_t i = 1; i < records.size(); ++i)
        for (size_t j = i; j > 0 && before(records[j], records[j - 1]); --j)
            std::swap(records[j], records[j - 1]);

    size_t choice = 0;
    const uint32_t wantedHeight = static_cast<uint32_t>(mode.height);
    // Walks down from the tallest mode of the nearest aspect while the next is still tall enough
    // and within 0.01 of the best distance. For height 768 and sorted heights 1200, 960, 768, 768,
    // 600 it stops at the first 768, which is the deepest and fastest of that height.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        const cRecord& next = records[i + 1];
        if (next.mode.Height < wantedHeight || next.distance > records[0].distance + 0.01)
            break;
        if (next.mode.Height != records[i].mode.Height)
            choice = i + 1;
    }
    cGpuDisplayMode chosen = records[choice].mode;
    const double wantedRatio = mode.height != 0 ? static_cast<double>(mode.width) / mode.height : 0.0;
    // When the nearest aspect has nothing tall enough and the request has that same aspect,
    // SelectExact is tried on a copy, and its answer counts only if it is taller.
    if (chosen.Height < wantedHeight && NearlyEqual(records[choice].ratio, wantedRatio)) {
        cVideoMode exact = mode;
        if (SelectExact(modes, exact) && static_cast<uint32_t>(exact.height) > chosen.Height) {
            chosen.Width = static_cast<uint32_t>(exact.width);
            chosen.Height = static_cast<uint32_t>(exact.height);
            chosen.Format = static_cast<uint32_t>(exact.bpp);
        }
    }
    mode.width = static_cast<int32_t>(chosen.Width);
    mode.height = static_cast<int32_t>(chosen.Height);
    mode.bpp = static_cast<int32_t>(chosen.Format);
}
