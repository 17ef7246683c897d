// A press in a hidden-object close-up of 400 listed items that hits none of them, through the
// search manager (cIspyManager::OnObjectClicked with a press: the list's click test over every
// item), against its peer: a plain loop of the same 400 pointer-ray HitTests on the items' model
// shapes. The figure printed at the end comes from BM_PressRatio, which times both back to back.
// - The close-up: a location form "hog" built from a scene of 400 "geometry" items (20-unit
//   squares of one model, "ispy" "true") in a 20 x 20 grid 40 units apart; the pointer lies in a
//   gap, so every item's shape is asked and none is hit.
// - The search: a game profile's record of the 400 items, the manager's list laid out from the
//   location's descriptions, as the game has it after the close-up was shown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/search/ispy_control.h"
#include "game/search/ispy_manager.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/headless_graphics_host.h"

namespace {

constexpr int kSide = 20;
constexpr int kItems = kSide * kSide;

double g_ours = 0.0;
double g_peer = 0.0;

// The panel as the search sees it: a form with its "ispy_panel".
class cBenchPanel : public cGameForm, public cInGamePanel {
public:
    explicit cBenchPanel(cGameObject* parent) : cGameForm("game_panel", parent) { new cGameObject("ispy_panel", this); }
    cGameForm* GetForm() override { return this; }
};

// Bytes in memory; a path marks them as XML (the scene reads its description from them).
cResourceLocation MemoryOf(const std::string& bytes, const std::string& path = std::string())
{
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    return cResourceLocation(cSharedRef<cStream>(stream), path, "", false);
}

struct cContent {
    cHeadlessGraphicsHost host{0};
    std::unique_ptr<cGSceneResource> box;
    std::unique_ptr<cSceneResource> scene;
    cLocationForm* location = nullptr;
    std::unique_ptr<cBenchPanel> panel;
    std::unique_ptr<cIspyManager> manager;
    std::vector<cGameObject*> items;

    cContent()
    {
        SetGraphicsHost(&host);
        GetLog()->SetStderr(false);
        cVideoMode mode;
        mode.width = 1024;
        mode.height = 768;
        mode.window = true;
        GetGraphics()->CreateDevice(mode);
        cObjectManager* objects = GetObjectManager();
        objects->GetRoot();

        box = std::make_unique<cGSceneResource>("box", MemoryOf(SquareModelBytes({{"dummy", 20, 20}})));
        box->Register();
        std::string xml = "<m><object name=\"hog\">";
        for (int i = 0; i < kItems; ++i)
            xml += "<geometry name=\"item" + std::to_string(i) + "\" model=\"box\" ispy=\"true\" local=\"1 0 0 0 1 0 0 0 1 " +
                   std::to_string(100 + 40 * (i % kSide)) + " " + std::to_string(20 + 40 * (i / kSide)) + " -10\"/>";
        scene = std::make_unique<cSceneResource>("hog", MemoryOf(xml + "</object></m>", "hog.rscene"));
        scene->Register();

        cProfileManager* profiles = GetProfileManager();
        profiles->SetCurrentProfile(new cGameProfile(), false);
        location = new cLocationForm("hog", objects->GetRoot());
        location->SetVisible(true);
        IspyRecord& record = GetCurrentGameProfile()->IspyStarted("hog");
        for (const IspyItemQuery& item : location->GetIspyItems()) {
            SetClickEnabled(item.object.Get(), true);
            record.items[item.object->GetName()] = IspyItemState();
            items.push_back(item.object.Get());
        }
        panel = std::make_unique<cBenchPanel>(nullptr);
        manager = std::make_unique<cIspyManager>(panel.get());
        manager->OnFind(location, false);
        objects->RefreshFlags(objects->GetRoot());
        // A gap between four items.
        objects->SetPointerRay({{130.0f, 50.0f, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
        if (manager->GetControls().size() != 1 || manager->GetControls()[0]->GetItems().size() != kItems)
            std::fprintf(stderr, "search: the list holds the wrong items\n");
    }

    bool Ours() { return manager->OnObjectClicked(nullptr, true); }
    int Peer()
    {
        int hits = 0;
        for (cGameObject* item : items)
            hits += item->GetTransform().m_collisionShape.HitTest(item->GetPointerRay()) ? 1 : 0;
        return hits;
    }
};

cContent& Content()
{
    static cContent content;
    return content;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_Press(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.Ours());
}
BENCHMARK(BM_Press)->Unit(benchmark::kMicrosecond);

void BM_PlainHitTests(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.Peer());
}
BENCHMARK(BM_PlainHitTests)->Unit(benchmark::kMicrosecond);

// Each iteration times both sides back to back and the fastest of each counts, so a machine busy
// with other work slows both alike.
void BM_PressRatio(benchmark::State& state)
{
    using tClock = std::chrono::steady_clock;
    cContent& content = Content();
    double ours = 1e30;
    double peer = 1e30;
    for (auto _ : state) {
        const auto start = tClock::now();
        benchmark::DoNotOptimize(content.Ours());
        const auto middle = tClock::now();
        benchmark::DoNotOptimize(content.Peer());
        const auto end = tClock::now();
        ours = std::min(ours, Seconds(middle - start));
        peer = std::min(peer, Seconds(end - middle));
    }
    state.counters["ratio"] = ours / peer;
    g_ours = ours;
    g_peer = peer;
}
BENCHMARK(BM_PressRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_peer > 0.0)
        std::printf("a press missing %d listed items: %.2f us, %.2fx the plain hit tests' %.2f us (target 1.5x or less)\n",
                    kItems, g_ours * 1e6, g_ours / g_peer, g_peer * 1e6);
    return 0;
}
