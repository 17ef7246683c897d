// A 1024 x 768 page of accented Latin text (about 4,000 characters) in the font maker's 16 px
// DejaVu Sans (atlas in 32-bit ARGB), laid out and drawn by the text service on the headless
// device and read back, against SDL2_ttf rendering the same text from the same TrueType file at
// 16 px (TTF_RenderUTF8_Blended_Wrapped at width 1024, after one untimed call) and blitting it
// onto a 1024 x 768 ARGB surface. Counters: "pages_per_s"; "ratio" = SDL2_ttf's time over ours
// in the same iterations (goal at least 1 with one device worker: SDL2_ttf runs on one thread).
//
//   bench_text                       the device draws on the calling thread alone
//   bench_text --device_workers=-1   with a rasteriser worker per further core
//
// text_layout: BuildText alone. text_redraw: Draw of the unchanged mesh and the read-back. Rates
// are per second of wall-clock time. Every page is drawn whole: the device keeps no tile from the
// page before (it would skip this unchanged page's every tile), as SDL2_ttf renders every page;
// the runs that draw say so in their label.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/render/camera.h"
#include "engine/render/font_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/render_globals.h"
#include "engine/render/text_renderer.h"
#include "engine/resources/resource_manager.h"
#include "platform/gpu/gpu_device.h"
#include "tests/support/headless_graphics_host.h"
#include "tools/font_maker/font_maker.h"

namespace {

int g_deviceWorkers = 0;
constexpr const char* kWholeFrames = "whole frames (tile keeping off)";

// Words of plain and accented Latin letters in a fixed pseudo-random order, to about 4,000
// characters: what fits a 1024 x 768 page at 16 px.
std::wstring PageText()
{
    static const wchar_t* const kWords[] = {
        L"the",          L"lantern",      L"\u00e9t\u00e9",    L"ch\u00e2teau",        L"cl\u00e9",
        L"key",          L"mirror",       L"\u0141\u00f3d\u017a", L"\u0160koda",         L"na\u00efve",
        L"Stra\u00dfe",  L"garden",       L"r\u00e9sum\u00e9", L"\u00c5ngstr\u00f6m",  L"pi\u00f1ata",
        L"\u010cesk\u00fd", L"portrait",  L"\u0151sz",         L"\u00fcber",           L"clockwork",
        L"fa\u00e7ade",  L"curio",        L"\u0100\u012b\u016b", L"hidden",            L"\u0174ales",
    };
    std::wstring text;
    uint32_t state = 12345;
    while (text.size() < 4000) {
        state = state * 214013u + 2531011u;
        text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
        text += (state >> 12) % 11 == 0 ? L". " : L" ";
    }
    return text;
}

// The device, the tool-made font mounted and registered, the screen camera, one mesh.
struct cTextFixture {
    std::string folder;
    std::string mount;
    std::wstring text;
    std::string utf8;
    cHeadlessGraphicsHost host{g_deviceWorkers};
    cCamera camera;
    cDynamicMesh* mesh = nullptr;

    cTextFixture()
    {
        GetLog()->SetStderr(false);
        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-text-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        cFontMakerOptions options;
        options.ttf = CURIO_DEJAVU_SANS;
        options.size = 16;
        options.name = "page_16";
        options.out = folder;
        std::string error;
        if (!MakeFont(options, error))
            std::abort();
        SetGraphicsHost(&host);
        cVideoMode mode;
        mode.width = 1024;
        mode.height = 768;
        mode.window = true;
        if (!GetGraphics()->CreateDevice(mode) || GetRenderGlobals().defaultTextureFormat != 2)
            std::abort();
        GetGraphics()->GetDevice()->SetTileReuse(false);
        mount = FromSystemPath(folder);
        GetResourceManager()->AddResourceFile(mount);
        cTextRenderer* service = GetTextRenderer();
        if (service->AddFont(0, "page_16") != 0 || service->GetFont(0) == nullptr)
            std::abort();
        service->SetFontFilter(0, true);
        camera.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
        cMatrix placement;
        placement.MakeTranslation({0.0f, 0.0f, -1000.0f});
        placement.LookAt({0.0f, 0.0f, 0.0f});
        camera.SetWorldMatrix(placement);
        text = PageText();
        WideToUtf8(text, utf8);
        mesh = new cDynamicMesh();
        mesh->SetFont(service->GetFont(0));
        mesh->m_flags = cDynamicMesh::kAlignTop;
        service->m_box = {0, 0, 1024, 768};
    }
    ~cTextFixture() { std::filesystem::remove_all(folder); }

    void Build() { GetTextRenderer()->BuildText(cGpuRect{0, 0, 1024, 768}, *mesh, text.c_str(), 0); }
    // A frame: cleared, the page drawn white from the top-left, the back buffer read back.
    void Draw(std::vector<uint32_t>& pixels)
    {
        cGraphics* graphics = GetGraphics();
        graphics->BeginFrame();
        camera.Apply();
        graphics->SetWorldMatrix(kIdentityMatrix);
        const float white[4] = {1, 1, 1, 1};
        GetTextRenderer()->Draw(*mesh, white);
        uint32_t width = 0, height = 0;
        graphics->GetDevice()->ReadPixels(nullptr, &pixels, &width, &height);
    }
};

cTextFixture& Fixture()
{
    static cTextFixture* fixture = new cTextFixture();
    return *fixture;
}

// SDL2_ttf's page: rendered, wrapped at 1024, blitted onto the cleared ARGB surface.
struct cTtfPeer {
    TTF_Font* font = nullptr;
    SDL_Surface* target = nullptr;

    cTtfPeer()
    {
        if (TTF_Init() != 0 || (font = TTF_OpenFont(CURIO_DEJAVU_SANS, 16)) == nullptr)
            std::abort();
        target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        if (target == nullptr)
            std::abort();
        Page(Fixture().utf8); // the untimed first call fills the glyph cache
    }
    void Page(const std::string& utf8)
    {
        SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 0, 0, 0, 255));
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* page = TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white, 1024);
        if (page == nullptr)
            std::abort();
        SDL_BlitSurface(page, nullptr, target, nullptr);
        SDL_FreeSurface(page);
    }
};

cTtfPeer& Peer()
{
    static cTtfPeer* peer = new cTtfPeer();
    return *peer;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_TextPage(benchmark::State& state)
{
    cTextFixture& f = Fixture();
    cTtfPeer& peer = Peer();
    std::vector<uint32_t> pixels;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.Build();
        f.Draw(pixels);
        const auto middle = std::chrono::steady_clock::now();
        peer.Page(f.utf8);
        const auto end = std::chrono::steady_clock::now();
        ours += Seconds(middle - start);
        theirs += Seconds(end - middle);
        benchmark::DoNotOptimize(pixels.data());
        state.SetIterationTime(Seconds(middle - start));
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()) / ours);
    state.counters["sdl_ttf_pages_per_s"] = benchmark::Counter(double(state.iterations()) / theirs);
    state.counters["ratio"] = benchmark::Counter(theirs / ours);
    state.counters["characters"] = benchmark::Counter(double(f.text.size()));
    state.counters["device_workers"] = benchmark::Counter(double(GetGraphics()->GetDevice()->WorkerThreadCount()));
    state.SetLabel(kWholeFrames);
}
BENCHMARK(BM_TextPage)->Name("text_page_vs_sdl_ttf")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextLayout(benchmark::State& state)
{
    cTextFixture& f = Fixture();
    for (auto _ : state)
        f.Build();
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextLayout)->Name("text_layout")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TextRedraw(benchmark::State& state)
{
    cTextFixture& f = Fixture();
    f.Build();
    std::vector<uint32_t> pixels;
    for (auto _ : state)
        f.Draw(pixels);
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kWholeFrames);
}
BENCHMARK(BM_TextRedraw)->Name("text_redraw")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SdlTtfPage(benchmark::State& state)
{
    cTtfPeer& peer = Peer();
    const std::string& utf8 = Fixture().utf8;
    for (auto _ : state)
        peer.Page(utf8);
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SdlTtfPage)->Name("sdl_ttf_page")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Our own flag first: Google Benchmark refuses flags it does not know.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        static const char kFlag[] = "--device_workers=";
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            g_deviceWorkers = std::atoi(argv[i] + sizeof kFlag - 1);
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
