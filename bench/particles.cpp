// Engine emitters on a 1024x768 frame: 50 emitters of about 500 live particles each (emission,
// velocity, size and colour tracks, 4 x 4-pixel blended quads), each step against a peer:
//   particles_update         vs plain_update: the same closed-form maths and curves on one flat array
//   particles_sort_copy      vs plain_sort_copy: std::stable_sort of (depth, index) and a gather copy
//   particles_draw/workers:N vs sdl_software_draw: SDL2's software renderer, SDL_RenderGeometry of
//                            the same quads (workers: rasteriser threads beside the caller; 0 the
//                            caller alone, -1 every core)
//                            and sdl_opengl_draw/lp_threads:N: SDL2's OpenGL renderer on the same
//                            quads, llvmpipe under Mesa with N threads beside the caller (needs a
//                            display, e.g. xvfb-run -s "-screen 0 3840x2160x24"; skipped without)
//   particles_against_sdl_software/workers:N: particles_draw and sdl_software_draw in turns, frame
//                            for frame under the same load: their medians and "ratio" (SDL's /
//                            the engine's)
//   particles_frame/workers:N: update and draw of the whole frame ("fps")
//   particles_single_30000/workers:N: one emitter at the 30,000 limit (drawn in 16,384-quad
//                            batches); its quads a second against the 50-emitter frame's
// The device draws every frame whole: it keeps no tile from the frame before (particles_draw's
// unchanged frame would skip every tile, and the others every tile no particle reaches), as the
// peers draw every frame; the runs that draw say so in their label.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/sdl_opengl.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/particles/emitter_instance.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_types.h"
#include "engine/render/camera.h"
#include "engine/render/directx_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/texture_resource.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "tests/support/code_texture.h"
#include "tests/support/headless_graphics_host.h"
#include "tests/support/particle_builders.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kEmitters = 50;
constexpr float kFrame = 1.0f / 60.0f;
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kWholeFrames = "whole frames (tile keeping off)";

// A 4 x 4 soft dot.
void FillDot(const cLockedTexture& locked)
{
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t edge = (x == 0 || x == 3) + (y == 0 || y == 3);
            const uint32_t texel = (0xFFu - 0x50u * edge) << 24 | 0xFFFFFFu;
            std::memcpy(locked.bits + y * locked.pitch + 4 * x, &texel, 4);
        }
}
using cDotTexture = cCodeTexture<4, 4, &FillDot>;

// `rate` a second living 1 s: velocity picked per emitter and bent over each particle's age, size
// 4 (two curves), colour fading over the age.
particle_builders::cDefinitionBytes Definition(float rate)
{
    particle_builders::cDefinitionBytes d;
    d.emitterTracks = {
        {kParamEmissionRate, 0, 0, {{0.0f, rate}, {2.0f, rate}}},
        {kParamLife, 0, 0, {{0.0f, 1.0f}}},
        {kParamVelocity, 1, 0, {{0.0f, -40.0f, 20.0f, 0.0f}, {0.0f, 40.0f, 60.0f, 0.0f}}},
    };
    d.particleTracks = {
        {kParamVelocity, 6, 0, {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -50.0f, 0.0f}}},
        {kParamSize, 7, 0, {{0.0f, 4.0f}, {0.0f, 4.0f}, {1.0f, 4.0f}, {1.0f, 4.0f}}},
        {kParamColor, 6, 0, {{0.0f, 1.0f, 1.0f, 0.9f, 0.3f}, {0.5f, 0.8f, 1.0f, 0.5f, 0.1f}, {1.0f, 0.0f, 0.8f, 0.2f, 0.0f}}},
    };
    return d;
}

// The device, the camera, the resources and the emitters of one worker count. Rebuilt when a
// benchmark asks for another count: the device is a singleton.
struct cWorld {
    std::unique_ptr<cHeadlessGraphicsHost> host;
    cCamera camera;
    std::vector<std::unique_ptr<cResource>> resources;
    std::vector<cResourceHandle> handles;
    std::vector<std::unique_ptr<cEmitterInstance>> emitters;
    std::unique_ptr<cEmitterInstance> single;
    int workers = -2;

    ~cWorld() { Clear(); }

    void Clear()
    {
        emitters.clear();
        single.reset();
        handles.clear();
        for (auto& r : resources)
            r->Unregister();
        resources.clear();
        if (cGraphics::IsCreated())
            SingletoneBase::Destroy(GetGraphics());
    }

    const cEmitterData* AddEmitter(const std::string& name, float rate)
    {
        const std::string bytes = particle_builders::EmitterFile({Definition(rate)}, "dot", name, 1);
        auto* stream = new cMemoryStream();
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        cResource* resource = GetResourceManager()->CreateResource(
            "emitter", name, cResourceLocation(cSharedRef<cStream>(stream), std::string(), std::string(), false));
        resource->Register();
        resources.emplace_back(resource);
        handles.emplace_back();
        handles.back().AssignEmitter(name);
        return dynamic_cast<cEmitterResource*>(resource)->GetData();
    }

    void Ensure(int wanted)
    {
        if (wanted == workers)
            return;
        Clear();
        workers = wanted;
        GetLog()->SetStderr(false);
        host = std::make_unique<cHeadlessGraphicsHost>(wanted);
        SetGraphicsHost(host.get());
        InstallParticleTypes();
        cVideoMode mode;
        mode.width = kWidth;
        mode.height = kHeight;
        mode.window = true;
        GetGraphics()->CreateDevice(mode);
        GetGraphics()->GetDevice()->SetTileReuse(false);
        camera.SetOrtho(0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f, 100.0f);
        camera.Apply();
        auto* dot = new cDotTexture("dot", cResourceLocation());
        dot->Register();
        resources.emplace_back(dot);
        const cEmitterData* busy = AddEmitter("busy", 500.0f);
        for (int i = 0; i < kEmitters; ++i) {
            auto instance = std::make_unique<cEmitterInstance>(busy);
            instance->m_position = {60.0f + 90.0f * (i % 10), 120.0f + 130.0f * (i / 10), 50.0f};
            instance->m_loop = true;
            instance->Play();
            emitters.push_back(std::move(instance));
        }
        single = std::make_unique<cEmitterInstance>(AddEmitter("full", 40000.0f));
        single->m_position = {512.0f, 300.0f, 50.0f};
        single->m_loop = true;
        single->Play();
        // Two seconds to reach the steady state.
        for (int frame = 0; frame < 120; ++frame) {
            UpdateAll();
            single->Update(kFrame, kWhite);
        }
    }

    void UpdateAll()
    {
        for (auto& e : emitters)
            e->Update(kFrame, kWhite);
    }
    void DrawAll()
    {
        GetGraphics()->SetWorldMatrix(cMatrix());
        for (auto& e : emitters)
            e->Draw();
    }
    uint32_t Quads() const
    {
        uint32_t n = 0;
        for (const auto& e : emitters)
            n += e->m_particleCount;
        return n;
    }
};

// Never destroyed: the singletons' exit sweep owns what it holds by then.
cWorld& World(int workers)
{
    static cWorld& world = *new cWorld;
    world.Ensure(workers);
    return world;
}

void ReportQuads(benchmark::State& state, uint32_t quads)
{
    state.counters["quads"] = quads;
    state.SetItemsProcessed(int64_t(state.iterations()) * quads);
}

// Quads, frames a second and the threads that drew them.
void ReportFrames(benchmark::State& state, cWorld& world)
{
    ReportQuads(state, world.Quads());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = GetGraphics()->GetDevice()->WorkerThreadCount() + 1;
    state.SetLabel(kWholeFrames);
}

void ParticlesUpdate(benchmark::State& state)
{
    cWorld& world = World(0);
    for (auto _ : state)
        world.UpdateAll();
    ReportQuads(state, world.Quads());
}

// ---- the flat peer ------------------------------------------------------------------------------

struct cFlatParticle {
    cVector3 spawn, offset, velocity, acceleration;
    float rotation, spin, spinAcceleration, size, accelerationScale;
    float age, life;
    uint32_t serial;
    float depth;
    cParticleVertex vertices[4];
};

inline float Lerp(float a, float b, float f) { return (1.0f - f) * a + f * b; }
inline float Unit(float c) { return c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f; }
inline float Quantise(float c) { return float(uint32_t(Unit(c) * 255.0f)) / 255.0f; }

// The benchmark emitters' particles, copied out of the engine's states, and one emitter record.
std::vector<cFlatParticle> FlatCopy(cWorld& world, cEmitterParticle& emitter)
{
    std::vector<cFlatParticle> flat;
    emitter = world.emitters[0]->m_states[0]->m_emitter;
    for (auto& e : world.emitters)
        for (const cEmitterParticle& p : e->m_states[0]->m_particles) {
            cFlatParticle f{};
            f.spawn = p.spawnPosition;
            f.age = p.age;
            f.life = p.life;
            f.serial = p.serial;
            flat.push_back(f);
        }
    return flat;
}

// The engine's closed form and the benchmark definition's three particle curves, written out for
// one flat array.
void PlainUpdate(benchmark::State& state)
{
    cWorld& world = World(0);
    cEmitterParticle e;
    const std::vector<cFlatParticle> seed = FlatCopy(world, e);
    std::vector<cFlatParticle> flat = seed;
    const float* table = ParticleRandomTable();
    cBillboardBasis basis;
    basis.FromView(world.camera.GetView());
    for (auto _ : state) {
        for (size_t i = 0; i < flat.size(); ++i) {
            cFlatParticle& p = flat[i];
            // The curves at the age before the step, as the tracks run before the simulation.
            const float t = p.age / p.life;
            const float u = t < 1.0f ? (t > 0.0f ? t : 0.0f) : 1.0f;
            p.velocity = {0.0f, Lerp(0.0f, -50.0f, u), 0.0f};
            const float c = table[(2u + p.serial) % 100];
            p.size = Lerp(Lerp(4.0f, 4.0f, u), Lerp(4.0f, 4.0f, u), c);
            cParticleColor colour;
            const float f = u < 0.5f ? u / 0.5f : (u - 0.5f) / 0.5f;
            if (u < 0.5f)
                colour = {Quantise(Lerp(1.0f, 1.0f, f)), Quantise(Lerp(0.9f, 0.5f, f)), Quantise(Lerp(0.3f, 0.1f, f)),
                          Quantise(Lerp(1.0f, 0.8f, f))};
            else
                colour = {Quantise(Lerp(1.0f, 0.8f, f)), Quantise(Lerp(0.5f, 0.2f, f)), Quantise(Lerp(0.1f, 0.0f, f)),
                          Quantise(Lerp(0.8f, 0.0f, f))};
            p.age += kFrame;
            const uint32_t packed = PackColorARGB(Unit(std::min(colour.alpha, e.color.alpha)),
                                                  Unit(std::min(colour.red, e.color.red)),
                                                  Unit(std::min(colour.green, e.color.green)),
                                                  Unit(std::min(colour.blue, e.color.blue)));
            const float h = p.age * p.age * 0.5f;
            const float hs = h * (e.accelerationScale + p.accelerationScale);
            const cVector3 position = p.spawn + ((e.offset + p.offset) + p.age * (e.velocity + p.velocity) +
                                                 hs * (e.acceleration + p.acceleration));
            p.depth = Dot(basis.forward, position - basis.origin);
            const float angle = p.age * (e.spin + p.spin) + (e.rotation + p.rotation) +
                                h * (e.spinAcceleration + p.spinAcceleration);
            const float r = (e.size + p.size) * 0.5f;
            const float cs = std::cos(angle), sn = std::sin(angle);
            for (int k = 0; k < 4; ++k) {
                const cVector3 corner = basis.corners[k] * r;
                p.vertices[k].x = position.x + (cs * corner.x - sn * corner.y);
                p.vertices[k].y = position.y + (cs * corner.y + sn * corner.x);
                p.vertices[k].z = position.z + corner.z;
                p.vertices[k].color = packed;
            }
            // A dead particle is born again in its place: the count stays that of the steady state.
            if (!(p.life > p.age))
                p.age = 0.0f;
        }
        benchmark::DoNotOptimize(flat.data());
    }
    ReportQuads(state, uint32_t(seed.size()));
}

// ---- sorting and copying ------------------------------------------------------------------------

void ParticlesSortCopy(benchmark::State& state)
{
    cWorld& world = World(0);
    std::vector<cParticleVertex> out(4 * kParticleQuadLimit);
    for (auto _ : state)
        for (auto& e : world.emitters)
            benchmark::DoNotOptimize(e->CopyVertices(out.data(), kParticleQuadLimit));
    ReportQuads(state, world.Quads());
}

void PlainSortCopy(benchmark::State& state)
{
    cWorld& world = World(0);
    std::vector<cParticleVertex> out(4 * kParticleQuadLimit);
    std::vector<std::pair<float, uint32_t>> order;
    for (auto _ : state)
        for (auto& e : world.emitters) {
            const std::vector<cEmitterParticle>& particles = e->m_states[0]->m_particles;
            order.clear();
            for (uint32_t i = 0; i < particles.size(); ++i)
                order.push_back({particles[i].depth, i});
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            cParticleVertex* to = out.data();
            for (const auto& [depth, index] : order) {
                std::memcpy(to, particles[index].vertices, sizeof particles[index].vertices);
                to += 4;
            }
            benchmark::DoNotOptimize(out.data());
        }
    ReportQuads(state, world.Quads());
}

// ---- drawing --------------------------------------------------------------------------------------

void ParticlesDraw(benchmark::State& state)
{
    cWorld& world = World(static_cast<int>(state.range(0)));
    cGraphics* graphics = GetGraphics();
    for (auto _ : state) {
        graphics->BeginFrame();
        world.DrawAll();
        graphics->EndFrame(nullptr);
    }
    ReportFrames(state, world);
}

// SDL2's renderers on the same quads as the engine draws them, in screen pixels: the software
// renderer on a memory surface, or (`opengl`) the OpenGL renderer with `lpThreads` threads (see
// cSdlOpenGl).
struct cSdlPeer {
    std::vector<std::vector<SDL_Vertex>> batches;
    std::vector<int> indices;
    cSdlOpenGl gl;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* dot = nullptr;
    uint32_t total = 0;

    // False (the state told why) when the OpenGL renderer cannot be had.
    bool Open(benchmark::State& state, cWorld& world, bool opengl, int lpThreads)
    {
        std::vector<cParticleVertex> out(4 * kParticleQuadLimit);
        for (auto& e : world.emitters) {
            const uint32_t quads = e->CopyVertices(out.data(), kParticleQuadLimit);
            total += quads;
            std::vector<SDL_Vertex> batch;
            for (uint32_t v = 0; v < 4 * quads; ++v) {
                const cParticleVertex& p = out[v];
                const uint32_t c = p.color;
                batch.push_back({{p.x, float(kHeight) - p.y},
                                 {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)},
                                 {p.u, p.v}});
            }
            batches.push_back(std::move(batch));
        }
        for (int q = 0; q < int(kParticleQuadLimit); ++q)
            for (int i : {0, 1, 2, 2, 3, 0})
                indices.push_back(4 * q + i);
        if (opengl) {
            if (!gl.Open(state, kWidth, kHeight, lpThreads))
                return false;
            renderer = gl.Renderer();
        } else {
            surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
            renderer = SDL_CreateSoftwareRenderer(surface);
        }
        dot = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 4, 4);
        uint32_t texels[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texels[4 * y + x] = (0xFFu - 0x50u * ((x == 0 || x == 3) + (y == 0 || y == 3))) << 24 | 0xFFFFFFu;
        SDL_UpdateTexture(dot, nullptr, texels, 16);
        SDL_SetTextureBlendMode(dot, SDL_BLENDMODE_BLEND);
        return true;
    }
    void Frame()
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const auto& batch : batches)
            SDL_RenderGeometry(renderer, dot, batch.data(), int(batch.size()), indices.data(), int(batch.size() / 4 * 6));
        SDL_RenderFlush(renderer);
        gl.Finish();
    }
    ~cSdlPeer()
    {
        if (dot != nullptr)
            SDL_DestroyTexture(dot);
        if (surface != nullptr) {
            SDL_DestroyRenderer(renderer);
            SDL_FreeSurface(surface);
        }
    }
};

void SdlDraw(benchmark::State& state, bool opengl, int lpThreads)
{
    cWorld& world = World(0);
    cSdlPeer peer;
    if (!peer.Open(state, world, opengl, lpThreads))
        return;
    for (auto _ : state)
        peer.Frame();
    ReportQuads(state, peer.total);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

double MedianMs(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The engine's draw on N workers and SDL2's software renderer in turns, frame for frame, so that
// both meet the same load: the medians of each and "ratio", SDL's / the engine's.
void ParticlesAgainstSdl(benchmark::State& state)
{
    cWorld& world = World(static_cast<int>(state.range(0)));
    cSdlPeer peer;
    peer.Open(state, world, false, 0);
    cGraphics* graphics = GetGraphics();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        graphics->BeginFrame();
        world.DrawAll();
        graphics->EndFrame(nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        peer.Frame();
        const auto t2 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double a = MedianMs(ours), b = MedianMs(theirs);
    state.counters["engine_ms"] = a;
    state.counters["sdl_ms"] = b;
    state.counters["ratio"] = a > 0 ? b / a : 0;
    state.counters["quads"] = world.Quads();
    state.counters["threads"] = graphics->GetDevice()->WorkerThreadCount() + 1;
    state.SetLabel(kWholeFrames);
}

void SdlSoftwareDraw(benchmark::State& state) { SdlDraw(state, false, 0); }
void SdlOpenGlDraw(benchmark::State& state) { SdlDraw(state, true, static_cast<int>(state.range(0))); }

void ParticlesFrame(benchmark::State& state)
{
    cWorld& world = World(static_cast<int>(state.range(0)));
    cGraphics* graphics = GetGraphics();
    for (auto _ : state) {
        world.UpdateAll();
        graphics->BeginFrame();
        world.DrawAll();
        graphics->EndFrame(nullptr);
    }
    ReportFrames(state, world);
}

void ParticlesSingle(benchmark::State& state)
{
    cWorld& world = World(static_cast<int>(state.range(0)));
    cGraphics* graphics = GetGraphics();
    for (auto _ : state) {
        world.single->Update(kFrame, kWhite);
        graphics->BeginFrame();
        graphics->SetWorldMatrix(cMatrix());
        world.single->Draw();
        graphics->EndFrame(nullptr);
    }
    const uint32_t quads = world.single->m_particleCount;
    ReportQuads(state, quads);
    state.SetLabel(kWholeFrames);
}

} // namespace

BENCHMARK(ParticlesUpdate)->Name("particles_update")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainUpdate)->Name("plain_update")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticlesSortCopy)->Name("particles_sort_copy")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSortCopy)->Name("plain_sort_copy")->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlSoftwareDraw)->Name("sdl_software_draw")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlOpenGlDraw)->Name("sdl_opengl_draw")->Arg(8)->Arg(-1)->Arg(0)->ArgName("lp_threads")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParticlesDraw)->Name("particles_draw")->Arg(0)->Arg(8)->Arg(-1)->ArgName("workers")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParticlesAgainstSdl)->Name("particles_against_sdl_software")->Arg(8)->Arg(-1)->ArgName("workers")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParticlesFrame)->Name("particles_frame")->Arg(0)->Arg(8)->Arg(-1)->ArgName("workers")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParticlesSingle)->Name("particles_single_30000")->Arg(0)->Arg(8)->ArgName("workers")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
