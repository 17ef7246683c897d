// A minigame's whole-picture fade: a fixed scene (a 1024 x 768 background and the chips' 36
// chips, each a 64 x 64 picture with soft edges) drawn through the object manager while the form
// fades in (its subtree captured into a render target, then shown as one quad) against the same
// form working (drawn directly), beside a peer on the same device of what the capture adds at its
// least: one screen-sized clear and one screen-sized textured blend. Target: the fade costs at most
// working + peer + 10 %; "ratio" is fade / (working + peer), of the three's median frames. Every
// frame is drawn whole: the device keeps no tile from the frame before (the working form's
// unchanged frame would skip every tile), and the runs say so in their label.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/render_target_render_object.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "game/minigames/minigame_l4_chips.h"
#include "tools/model_maker/model_description.h"
#include "tests/support/code_texture.h"
#include "tests/support/headless_graphics_host.h"

namespace {

constexpr float kWidth = 1024.0f;
constexpr float kHeight = 768.0f;
constexpr const char* kWholeFrames = "whole frames (tile keeping off)";

void FillBackground(const cLockedTexture& texture)
{
    for (uint32_t y = 0; y < 768; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(texture.bits + y * static_cast<uint32_t>(texture.pitch));
        for (uint32_t x = 0; x < 1024; ++x)
            row[x] = 0xFF000000u | ((x * 255 / 1023) << 16) | ((y * 255 / 767) << 8) | 0x40u;
    }
}

// Opaque in the middle, fading to transparent at the edges.
void FillChip(const cLockedTexture& texture)
{
    for (uint32_t y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(texture.bits + y * static_cast<uint32_t>(texture.pitch));
        for (uint32_t x = 0; x < 64; ++x) {
            const uint32_t edge = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
            const uint32_t alpha = std::min(255u, edge * 32u);
            row[x] = (alpha << 24) | 0x00C08020u;
        }
    }
}

using cBackgroundTexture = cCodeTexture<1024, 768, &FillBackground>;
using cChipTexture = cCodeTexture<64, 64, &FillChip>;

std::string Local(float width, float height, float x, float y, float z)
{
    return " local=\"" + std::to_string(width) + " 0 0 0 " + std::to_string(height) + " 0 0 0 1 " + std::to_string(x) +
           " " + std::to_string(y) + " " + std::to_string(z) + "\"";
}

// The pictures: the background from the screen's bottom left corner, a chip about its centre.
std::string PicturesGScene()
{
    cModelDescription model;
    model.quads.push_back({"back", "bench_back_texture", kWidth, kHeight, 0.0f, kHeight});
    model.quads.push_back({"chip", "bench_chip_texture", 64.0f, 64.0f, 32.0f, 32.0f});
    return WriteModelGScene(model);
}

// The chips' model: the background behind, the four templates and the board's two corners.
std::string ChipsScene()
{
    std::string xml = "<m><geometry name=\"back\" model=\"bench.back\"" + Local(1, 1, 0, 0, 10) + "/>";
    xml += "<object name=\"chips\">";
    for (int kind = 1; kind <= 4; ++kind)
        xml += "<geometry name=\"chip_" + std::to_string(kind) + "\" model=\"bench.chip\"/>";
    xml += "</object><object name=\"start\"" + Local(1, 1, 200, 600, -1) + "/><object name=\"end\"" +
           Local(1, 1, 700, 100, 0) + "/></m>";
    return xml;
}

struct cWorld {
    std::string folder;
    std::unique_ptr<cHeadlessGraphicsHost> host;
    MinigameL4Chips* chips = nullptr;
    cRenderTargetRenderObject peer;
    cResourceHandle backTexture;

    cWorld()
    {
        GetLog()->SetStderr(false);
        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-minigames-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        std::filesystem::create_directories(folder + "/scenes");
        std::filesystem::create_directories(folder + "/models");
        std::ofstream(folder + "/scenes/bench_chips.rscene", std::ios::binary) << ChipsScene();
        std::ofstream(folder + "/models/bench.gscene", std::ios::binary) << PicturesGScene();

        host = std::make_unique<cHeadlessGraphicsHost>(-1);
        SetGraphicsHost(host.get());
        cVideoMode mode;
        mode.width = static_cast<int>(kWidth);
        mode.height = static_cast<int>(kHeight);
        mode.window = true;
        GetGraphics()->SetDesignRect({0, 0, 1024, 768});
        if (!GetGraphics()->CreateDevice(mode))
            std::abort();
        GetGraphics()->GetDevice()->SetTileReuse(false);
        (new cBackgroundTexture("bench_back_texture", cResourceLocation()))->Register();
        (new cChipTexture("bench_chip_texture", cResourceLocation()))->Register();
        GetObjectManager();
        GetResourceManager()->AddResourceFile(FromSystemPath(folder));

        cCamera& camera = GetObjectManager()->GetDefaultCamera()->GetCamera();
        camera.SetOrtho(0.5f, -0.5f, kWidth, kHeight, 1.0f, 2000.0f);
        cMatrix place;
        place.MakeTranslation({0.0f, 0.0f, -1800.0f});
        place.LookAt({0.0f, 0.0f, 0.0f});
        camera.SetWorldMatrix(place);

        // As "-minigame" opens it; the fade never runs out, since nothing updates the form.
        chips = new MinigameL4Chips("bench_chips", GetObjectManager()->GetDefaultCamera());
        cMatrix at;
        at.MakeTranslation({0.0f, 0.0f, -500.0f});
        chips->GetTransform().SetObjectWorldMatrix(at);
        chips->m_fadeTime = 1.0e9f;
        chips->Show();
        if (chips->GetRow(0) != "333444")
            std::abort();
        backTexture.AssignTexture("bench_back_texture");
        // A render-target render object draws nothing without an owner: the form's stands in
        // (a quad without a model or viewport takes nothing from it).
        peer.Attach(chips);
        // One draw of each, so that every texture is uploaded before timing.
        Fade(true);
        Frame();
        Fade(false);
        Frame();
        Peer();
        // Before the statics the scene data registers in: the objects release their models.
        std::atexit(&SweepAtExit);
    }
    static void SweepAtExit();

    // The form fading in (half way) or working.
    void Fade(bool fading)
    {
        chips->SelectState(fading ? cGameForm::kAppear : cGameForm::kWorking);
        if (fading)
            chips->GetTargetRenderObject().SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    }
    void Frame()
    {
        GetGraphics()->BeginFrame();
        GetObjectManager()->Render();
        GetGraphics()->EndFrame(nullptr);
    }
    // The frame's clear and one half-transparent screen-sized quad of the background texture.
    void Peer()
    {
        GetGraphics()->BeginFrame();
        GetObjectManager()->GetDefaultCamera()->GetCamera().Apply();
        peer.SetColor(1.0f, 1.0f, 1.0f, 0.5f);
        peer.DrawTexture(static_cast<cTextureResource*>(backTexture.Get())->GetTexture());
        GetGraphics()->EndFrame(nullptr);
    }
};

// Never destroyed: the exit sweep frees what it holds.
cWorld& World()
{
    static cWorld& world = *new cWorld;
    return world;
}

void cWorld::SweepAtExit()
{
    SingletoneBase::DestroyAll();
    std::filesystem::remove_all(World().folder);
}

void BM_MinigameWorking(benchmark::State& state)
{
    cWorld& world = World();
    world.Fade(false);
    for (auto _ : state)
        world.Frame();
    state.SetLabel(kWholeFrames);
}
BENCHMARK(BM_MinigameWorking)->Unit(benchmark::kMillisecond);

void BM_MinigameFading(benchmark::State& state)
{
    cWorld& world = World();
    world.Fade(true);
    for (auto _ : state)
        world.Frame();
    world.Fade(false);
    state.SetLabel(kWholeFrames);
}
BENCHMARK(BM_MinigameFading)->Unit(benchmark::kMillisecond);

void BM_PeerClearAndBlend(benchmark::State& state)
{
    cWorld& world = World();
    for (auto _ : state)
        world.Peer();
    state.SetLabel(kWholeFrames);
}
BENCHMARK(BM_PeerClearAndBlend)->Unit(benchmark::kMillisecond);

// The three in each iteration, timed apart, so that the ratio comes from one run: medians, which
// a frame cut short by another program on a busy machine does not move.
double Median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_FadeAgainstWorkingAndPeer(benchmark::State& state)
{
    cWorld& world = World();
    cGpuDevice* device = GetGraphics()->GetDevice();
    device->SetWorkerThreads(static_cast<int>(state.range(0)));
    std::vector<double> fade, working, peer;
    for (auto _ : state) {
        world.Fade(true);
        const auto t0 = std::chrono::steady_clock::now();
        world.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        world.Fade(false);
        const auto t2 = std::chrono::steady_clock::now();
        world.Frame();
        const auto t3 = std::chrono::steady_clock::now();
        world.Peer();
        const auto t4 = std::chrono::steady_clock::now();
        fade.push_back(std::chrono::duration<double>(t1 - t0).count());
        working.push_back(std::chrono::duration<double>(t3 - t2).count());
        peer.push_back(std::chrono::duration<double>(t4 - t3).count());
    }
    device->SetWorkerThreads(-1);
    const double f = Median(fade), w = Median(working), p = Median(peer);
    state.counters["fade_ms"] = 1000 * f;
    state.counters["working_ms"] = 1000 * w;
    state.counters["peer_ms"] = 1000 * p;
    state.counters["ratio"] = w + p > 0 ? f / (w + p) : 0;
    state.SetLabel(kWholeFrames);
}
// On every core, and on the caller alone (the work without the workers' hand-offs).
BENCHMARK(BM_FadeAgainstWorkingAndPeer)->ArgName("workers")->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
