// The game's own frames: the demo's places reached by playing them (tests/demo's step runner on
// the built demo, headless), then drawn frame after frame as the main loop draws them, at
// 1280x720, 1920x1080, 2560x1440 or 3840x2160, on the device's workers and on one thread; beside
// each, the place's frame as the device was asked to draw it (captured after vertex processing)
// drawn again by OpenGL (Mesa's llvmpipe without a GPU) with the same textures, filtering and
// blending, on as many threads. Each place and size plays in a child process of its own (the game
// starts once per process). The places and the ways to them: tests/demo/frame_routes.h.
//
// Every place is measured two ways at each thread count: "kept", tile keeping on, the frame a
// player meets while the place stands still (tiles whose draws did not change since the last
// frame are not drawn again); and "whole", tile keeping off, every tile drawn, as the first frame
// after a switch, a cross-fade or a zoom. llvmpipe always draws whole frames, so its ratios
// (llvmpipe / device) are taken on the whole frame. Printed per place and thread count: the
// median and 95th percentile of the draw (from the start of the frame's drawing to the finished
// picture) and the median processor time of all the process's threads in it ("cpu", less bent
// by other programs on the machine than the wall clock), kept and whole; the update's median;
// llvmpipe's median, p95 and cpu; the ratios of the medians and of the processor times; and the
// share of pixels where llvmpipe's picture differs. After each place, what the keeping did in its
// kept frames on the workers: tiles drawn whole, drawn on from a kept copy and not drawn, and the
// memory kept.
//
//   bench_frames [--frames N] [--places a,b] [--sizes 720,1080,1440,2160] [--no-gl] [--plain]
//                [--snow N]
// --plain filters bilinear texels one by one, as the device did before its vector path.
// --snow N: the snow rooms (the conservatory and what opens over it) with N snowfalls of the
// room's effect instead of one, added when the route reaches the conservatory and given four
// seconds to fill; their places print with "xN" after the name.
// OpenGL needs a display: xvfb-run -s "-screen 0 1024x768x24" bench_frames

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame_replay.h"
#include "engine/core/property_name_registry.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_particle_system.h"
#include "engine/objects/object_manager.h"
#include "engine/particles/emitter_instance.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/particle_workers.h"
#include "engine/render/graphics.h"
#include "engine/render/render_object.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_frame_capture.h"
#include "tests/demo/frame_routes.h"
#include "tests/demo/step_runner.h"
#include "tests/demo/step_script.h"

namespace {

struct cOptions {
    int frames = 120;  // per measurement on the workers; a third of it on one thread
    std::vector<std::string> places;
    std::vector<int> sizes = {1080, 2160};  // screen heights, 16:9
    bool gl = true;
    bool plain = false;  // bilinear filtering texel by texel (the device's earlier way), to compare
    int snow = 1;         // snowfalls in the snow rooms
    // A child's work.
    std::string route;
    int size = 0;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

struct cFigures {
    double median = 0, p95 = 0;
};

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

cFigures Figures(std::vector<double> ms)
{
    cFigures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * ms.size())) - 1)];
    return f;
}

// Share of pixels where some channel differs by more than 16: a check that the peer drew the
// same picture (filters round differently, so small differences are expected).
double Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 100.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255)) > 16) {
                ++n;
                break;
            }
    return 100.0 * static_cast<double>(n) / static_cast<double>(a.size());
}

struct cPeer {
    cFigures figures;
    double cpu = 0;  // processor milliseconds of every thread, median
    double differing = -1;
    std::string error;
};

cPeer Replay(const cGpuFrameCapture& capture, const std::vector<uint32_t>& picture, int lpThreads, int frames)
{
    cPeer peer;
    cFrameReplay replay;
    if (!replay.Open(lpThreads, peer.error) || !replay.Load(capture, peer.error))
        return peer;
    replay.Draw();
    int w = 0, h = 0;
    peer.differing = Differing(replay.ReadScreen(w, h), picture);
    std::vector<double> ms, cpu;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuAt = ProcessCpuSeconds();
        replay.Draw();
        cpu.push_back((ProcessCpuSeconds() - cpuAt) * 1000.0);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    peer.figures = Figures(ms);
    peer.cpu = Median(cpu);
    return peer;
}

struct cRun {
    cFigures draw;
    double update = 0;
    double cpu = 0;  // processor milliseconds of every thread in the draw, median
};

cRun Frames(cPlaythrough& game, int frames)
{
    std::vector<double> draw, update, cpu;
    for (int i = 0; i < frames && game.IsRunning(); ++i) {
        game.Frame();
        draw.push_back(game.GetDrawSeconds() * 1000.0);
        update.push_back(game.GetUpdateSeconds() * 1000.0);
        cpu.push_back(game.GetDrawCpuSeconds() * 1000.0);
    }
    return {Figures(draw), Median(update), Median(cpu)};
}

// The four measurements of a place at one thread count and llvmpipe's at the same count.
void PrintRow(const std::string& place, int width, int height, const char* threads, const cRun& kept,
              const cRun& whole, const cPeer& peer)
{
    std::printf("%-18s %4dx%-4d %-7s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f", place.c_str(), width, height, threads,
                kept.draw.median, kept.draw.p95, kept.cpu, whole.draw.median, whole.draw.p95, whole.cpu, whole.update);
    if (peer.error.empty() && peer.figures.median > 0)
        std::printf(" %8.2f %7.2f %7.2f %6.2fx %6.2fx %5.1f%%\n", peer.figures.median, peer.figures.p95, peer.cpu,
                    peer.figures.median / std::max(whole.draw.median, 1e-6), peer.cpu / std::max(whole.cpu, 1e-6),
                    peer.differing);
    else
        std::printf("  (no peer: %s)\n", peer.error.empty() ? "skipped" : peer.error.c_str());
    std::fflush(stdout);
}

// The place's particle update and sort alone, as the game's update runs them once a frame: the
// engine's particle systems and emitters in the scene, stepped by 1/60 s, on the helpers and on
// the caller alone (median wall milliseconds of a frame's steps, and of the main thread's own
// processor time in them, which leaves out waiting for a helper). Nothing printed without any.
void MeasureParticles(const std::string& place, int frames)
{
    std::vector<cParticleSystem*> systems;
    std::vector<cEmitterInstance*> emitters;
    std::vector<const cGameObject*> open = {GetObjectManager()->GetRoot()};
    while (!open.empty()) {
        const cGameObject* object = open.back();
        open.pop_back();
        if (object == nullptr)
            continue;
        if (const cRenderObject* render = object->GetRenderObject()) {
            if (cParticleSystem* system = render->GetParticleSystem())
                systems.push_back(system);
            if (cEmitterInstance* emitter = render->GetEmitter())
                emitters.push_back(emitter);
        }
        for (const auto& child : object->GetChildren())
            open.push_back(child.get());
    }
    if (systems.empty() && emitters.empty())
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    size_t particles = 0;
    std::vector<double> cpu;  // the main thread's own processor milliseconds
    auto run = [&](int workers) {
        SetParticleWorkers(workers);
        std::vector<double> ms;
        cpu.clear();
        for (int i = 0; i < frames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuAt = ThreadCpuSeconds();
            for (cParticleSystem* system : systems)
                system->Update(1.0f / 60.0f);
            for (cEmitterInstance* emitter : emitters)
                emitter->Update(1.0f / 60.0f, white);
            cpu.push_back((ThreadCpuSeconds() - cpuAt) * 1000.0);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        SetParticleWorkers(-1);
        particles = 0;
        for (cParticleSystem* system : systems)
            particles += system->m_particles.size();
        for (cEmitterInstance* emitter : emitters)
            particles += emitter->m_particleCount;
        return Figures(ms);
    };
    const cFigures helpers = run(-1);
    const double helpersCpu = Median(cpu);
    const int workers = ParticleWorkerCount();
    const cFigures alone = run(0);
    std::printf("%-18s particles: %zu in %zu systems and %zu emitters; update and sort median %.2f ms, p95 %.2f, "
                "main thread's processor %.2f (%d helpers); %.2f ms alone\n",
                place.c_str(), particles, systems.size(), emitters.size(), helpers.median, helpers.p95, helpersCpu,
                workers, alone.median);
    std::fflush(stdout);
}

// Frames drawn after the tile keeping was turned on or off, before any is measured: the kept
// copies fill, caches warm.
constexpr int kSettleFrames = 10;

// The conservatory's snowfall and `systems` - 1 more of its effect over the same room (each
// its own random flakes), run four seconds to fill.
bool AddSnow(cPlaythrough& game, int systems, std::string& why)
{
    cGameObject* snow = game.FindObject("location_1_2/snowfall", &why);
    if (snow == nullptr || snow->GetParent() == nullptr)
        return false;
    for (int k = 1; k < systems; ++k) {
        auto* extra = new cGameParticleSystem(snow->GetName() + "_" + std::to_string(k), snow->GetParent());
        extra->GetTransform().m_localMatrix = snow->GetTransform().m_localMatrix;
        extra->GetProperties().Set(GetPropertyId("mode"), "parent");
        extra->GetProperties().Set(GetPropertyId("particles"), "snowfall");
        extra->OnParentChanged();
        extra->GetRenderObject()->PlayAnimationToggle("snow", true);
    }
    const float step = game.GetFrameTime() > 0.0f ? game.GetFrameTime() : 1.0f / 60.0f;
    game.FramesUntil([] { return false; }, static_cast<int>(4.0f / step));
    return game.IsRunning();
}

bool Measure(const std::string& place, cPlaythrough& game, const cOptions& options, std::string& why)
{
    cGpuDevice* device = GetGraphics()->GetDevice();
    device->SetVectorFiltering(!options.plain);
    game.SetScreenDrawing(true);
    const int singleFrames = std::max(options.frames / 3, 5);
    auto measure = [&](bool keep, int frames) {
        device->SetTileReuse(keep);
        Frames(game, kSettleFrames);
        return Frames(game, frames);
    };
    uint64_t drawn0 = 0, resumed0 = 0, skipped0 = 0, partial0 = 0, bytes = 0;
    device->SetTileReuse(true);
    Frames(game, kSettleFrames);
    device->TileReuseStats(&drawn0, &resumed0, &skipped0, &bytes, &partial0);
    const cRun keptWorkers = Frames(game, options.frames);
    uint64_t drawn = 0, resumed = 0, skipped = 0, partial = 0;
    device->TileReuseStats(&drawn, &resumed, &skipped, &bytes, &partial);
    const cRun wholeWorkers = measure(false, options.frames);
    // The frame the peer draws: this one as the device was asked to draw it, and its picture.
    cGpuFrameCapture capture;
    device->SetCapture(&capture);
    game.Frame();
    device->SetCapture(nullptr);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> picture;
    device->ReadPixels(nullptr, &picture, &width, &height);
    device->SetWorkerThreads(0);
    const cRun wholeSingle = measure(false, singleFrames);
    const cRun keptSingle = measure(true, singleFrames);
    device->SetWorkerThreads(-1);
    game.SetScreenDrawing(false);
    if (picture.empty()) {
        why = "the back buffer could not be read";
        return false;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    cPeer peerWorkers, peerSingle;
    if (options.gl) {
        peerWorkers = Replay(capture, picture, cores - 1, options.frames);
        peerSingle = Replay(capture, picture, 0, singleFrames);
    }
    const bool snowRoom = place == "conservatory" || place == "close_up" || place == "tiles";
    const std::string name = options.snow > 1 && snowRoom ? place + " x" + std::to_string(options.snow) : place;
    PrintRow(name, static_cast<int>(width), static_cast<int>(height), "workers", keptWorkers, wholeWorkers, peerWorkers);
    PrintRow(name, static_cast<int>(width), static_cast<int>(height), "one", keptSingle, wholeSingle, peerSingle);
    const double frames = static_cast<double>(options.frames);
    std::printf("%-18s   kept on the workers, a frame: %.0f tiles drawn, %.0f drawn on from a copy, %.0f not drawn "
                "(%.0f of those only where they changed); %.1f MB kept\n",
                "", static_cast<double>(drawn - drawn0) / frames, static_cast<double>(resumed - resumed0) / frames,
                static_cast<double>(skipped - skipped0) / frames, static_cast<double>(partial - partial0) / frames,
                static_cast<double>(bytes) / 1048576.0);
    std::fflush(stdout);
    MeasureParticles(name, options.frames);
    return true;
}

// A 16:9 screen's width from its height (720, 1080, 1440, 2160); 0 for a height it has none for.
int ScreenWidth(int height)
{
    return height > 0 && height % 9 == 0 ? height / 9 * 16 : 0;
}

std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

int PlayRoute(const cOptions& options)
{
    const cFrameRoute* route = nullptr;
    for (const cFrameRoute& r : kFrameRoutes)
        if (options.route == r.name)
            route = &r;
    if (route == nullptr) {
        std::fprintf(stderr, "no route %s\n", options.route.c_str());
        return 2;
    }
    std::map<int, std::string> measures;
    const std::string text = FrameRouteSection(*route, ScreenWidth(options.size), options.size, measures);
    std::vector<cSection> sections;
    std::string error;
    if (!ParseStepScript(text, "route", sections, error) || sections.size() != 1) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    cPlaythroughPlaces places;
    places.demo = FromEnvironment("CURIO_DEMO", CURIO_DEMO_DIR);
    places.pack = FromEnvironment("CURIO_DEMO_PACK", CURIO_DEMO_PACK_DIR);
    places.repository = CURIO_SOURCE_DIR;
    cStepRunner runner(places);
    const std::vector<std::string>& wanted = options.places;
    runner.SetAfterStep([&](const cStep& step, cPlaythrough& game, std::string& why) {
        const auto m = measures.find(step.line);
        if (m == measures.end())
            return true;
        if (options.snow > 1 && m->second == "conservatory" && !AddSnow(game, options.snow, why))
            return false;
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), m->second) == wanted.end())
            return true;
        return Measure(m->second, game, options, why);
    });
    if (!runner.Play(sections[0], "route " + options.route, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

bool RouteWanted(const cFrameRoute& route, const std::vector<std::string>& places)
{
    if (places.empty())
        return true;
    for (const std::string& p : places)
        if (std::strstr(route.steps, ("measure " + p + "\n").c_str()) != nullptr)
            return true;
    return false;
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv)
{
    cOptions options;
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--frames" && more)
            options.frames = std::max(5, std::atoi(argv[++i]));
        else if (a == "--places" && more)
            options.places = Split(argv[++i]);
        else if (a == "--sizes" && more) {
            options.sizes.clear();
            for (const std::string& s : Split(argv[++i]))
                options.sizes.push_back(std::atoi(s.c_str()));
            if (options.sizes.empty())
                bad = true;
            for (int size : options.sizes)
                if (ScreenWidth(size) == 0) {
                    std::fprintf(stderr, "no 16:9 screen is %d pixels high (720, 1080, 1440, 2160)\n", size);
                    bad = true;
                }
        } else if (a == "--no-gl")
            options.gl = false;
        else if (a == "--plain")
            options.plain = true;
        else if (a == "--snow" && more)
            options.snow = std::max(1, std::atoi(argv[++i]));
        else if (a == "--route" && more)
            options.route = argv[++i];
        else if (a == "--size" && more)
            options.size = std::atoi(argv[++i]);
        else
            bad = true;
    }
    if (bad || (!options.route.empty() && ScreenWidth(options.size) == 0)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--places a,b] [--sizes 720,1080,1440,2160] [--no-gl] [--plain] [--snow N]\n",
                     argv[0]);
        return 2;
    }
    if (!options.route.empty())
        return PlayRoute(options);

    std::printf("frames bench: %d frames a place and way on the workers, %d on one thread; %u hardware threads; "
                "load %s%s\n",
                options.frames, std::max(options.frames / 3, 5), std::thread::hardware_concurrency(), Load().c_str(),
                options.plain ? "; bilinear texel by texel" : "");
    std::printf("kept: tile keeping on (a place standing still); whole: tile keeping off, every tile drawn (the first "
                "frame after a switch, a cross-fade, a zoom); llvmpipe draws whole frames and its ratios are to the "
                "whole frame's; milliseconds, cpu: processor time of all threads\n");
    std::printf("%-18s %-9s %-7s %23s %23s %7s %24s %15s %6s\n", "", "", "", "---------- kept -------",
                "--------- whole -------", "", "------- llvmpipe -------", "llvmpipe/whole", "");
    std::printf("%-18s %-9s %-7s %7s %7s %7s %7s %7s %7s %7s %8s %7s %7s %7s %7s %6s\n", "place", "size", "threads",
                "median", "p95", "cpu", "median", "p95", "cpu", "update", "median", "p95", "cpu", "ratio", "cpu",
                "differ");
    std::fflush(stdout);
    int failures = 0;
    for (int size : options.sizes)
        for (const cFrameRoute& route : kFrameRoutes) {
            if (!RouteWanted(route, options.places))
                continue;
            const pid_t child = fork();
            if (child == 0) {
                // The game's log out of the table's way, kept for a failed route.
                const std::string log = "/tmp/bench_frames_" + std::string(route.name) + "_" + std::to_string(size) + ".log";
                if (FILE* f = std::fopen(log.c_str(), "w")) {
                    dup2(fileno(f), 2);
                    std::fclose(f);
                }
                std::vector<std::string> args = {argv[0], "--route", route.name, "--size", std::to_string(size),
                                                 "--frames", std::to_string(options.frames)};
                if (!options.places.empty()) {
                    std::string joined;
                    for (const std::string& p : options.places)
                        joined += (joined.empty() ? "" : ",") + p;
                    args.insert(args.end(), {"--places", joined});
                }
                if (!options.gl)
                    args.push_back("--no-gl");
                if (options.plain)
                    args.push_back("--plain");
                if (options.snow > 1)
                    args.insert(args.end(), {"--snow", std::to_string(options.snow)});
                std::vector<char*> raw;
                for (std::string& s : args)
                    raw.push_back(s.data());
                raw.push_back(nullptr);
                execv("/proc/self/exe", raw.data());
                _exit(127);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("%-18s %dx%d: the route failed (status %d), see /tmp/bench_frames_%s_%d.log\n",
                            route.name, ScreenWidth(size), size, status, route.name, size);
                ++failures;
            }
        }
    std::printf("load after: %s\n", Load().c_str());
    return failures == 0 ? 0 : 1;
}
