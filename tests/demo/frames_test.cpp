// The frames bench's places (tests/demo/frame_routes.h) draw the same, pixel for pixel, with the
// device's vector paths as with its texel-by-texel ones, drawn on from the frame before (tiles
// kept) as drawn whole, and drawn whole leaving out what opaque rectangles cover as drawing it
// all: one game over the main chapter's places (the bonus chapter's busiest room alone under
// ThreadSanitizer).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/render/graphics.h"
#include "platform/gpu/gpu_device.h"
#include "tests/demo/frame_routes.h"
#include "tests/demo/step_runner.h"
#include "tests/demo/step_script.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// The pixels are the same in every build; what ThreadSanitizer adds is the workers' share of the
// fast paths, which one small place shows as well as the whole chapter.
constexpr size_t kRoute = 1;
constexpr int kWidth = 640, kHeight = 360;
#else
constexpr size_t kRoute = 0;
constexpr int kWidth = 1920, kHeight = 1080;
#endif

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(FramesTest, ThePlacesDrawTheSameWithTheFastPathsAsWithout)
{
    const cFrameRoute& route = kFrameRoutes[kRoute];
    std::map<int, std::string> places;
    const std::string text = FrameRouteSection(route, kWidth, kHeight, places);
    std::vector<cSection> sections;
    std::string error;
    ASSERT_TRUE(ParseStepScript(text, "frame route", sections, error)) << error;
    ASSERT_EQ(sections.size(), 1u);
    cPlaythroughPlaces where;
    where.demo = CURIO_DEMO_DIR;
    where.pack = CURIO_DEMO_PACK_DIR;
    where.repository = CURIO_SOURCE_DIR;
    cStepRunner runner(where);
    std::vector<std::string> compared;
    runner.SetAfterStep([&](const cStep& step, cPlaythrough& game, std::string& why) {
        const auto place = places.find(step.line);
        if (place == places.end())
            return true;
        cGpuDevice* device = GetGraphics()->GetDevice();
        uint32_t width = 0, height = 0;
        const std::vector<uint32_t> fast = game.DrawAndRead(width, height);
        device->SetVectorFiltering(false);
        const std::vector<uint32_t> plain = game.DrawAndRead(width, height);
        device->SetVectorFiltering(true);
        if (fast.empty() || fast.size() != plain.size()) {
            why = place->second + ": the frame could not be read";
            return false;
        }
        EXPECT_EQ(Differing(fast, plain), 0u) << place->second << " (" << width << "x" << height << ")";
        // Frames played on (what moves has moved), each drawn on from the one before, against
        // the last of them drawn whole.
        game.SetScreenDrawing(true);
        for (int i = 0; i < 3; ++i)
            game.Frame();
        game.SetScreenDrawing(false);
        std::vector<uint32_t> kept;
        device->ReadPixels(nullptr, &kept, &width, &height);
        device->SetTileReuse(false);
        const std::vector<uint32_t> whole = game.DrawAndRead(width, height);
        // And with nothing left out under an opaque close-up or window.
        device->SetHiding(false);
        const std::vector<uint32_t> everything = game.DrawAndRead(width, height);
        device->SetHiding(true);
        device->SetTileReuse(true);
        EXPECT_FALSE(kept.empty());
        EXPECT_EQ(Differing(kept, whole), 0u) << place->second << " kept from frame to frame";
        EXPECT_EQ(Differing(whole, everything), 0u) << place->second << " drawn whole, hiding what covers hide";
        compared.push_back(place->second);
        return true;
    });
    EXPECT_TRUE(runner.Play(sections[0], "frame route", error)) << error;
    EXPECT_EQ(compared.size(), places.size());
}
