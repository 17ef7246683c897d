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
#include "tests/support/headless_graphics_host.h"

namespace {

bool OpenFuzzGraphics()
{
    // A desktop of 1024 x 768 and no window: draws stay in the back buffer.
    static cHeadlessGraphicsHost host(0, true);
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
