// The game panel's effects table: the bytes are the text of "effects_desc", read as the panel
// reads it over three registered "psys" files ("plain", "rich", "crowd"); every effect it holds
// is then played in the middle of the screen, advanced and drawn on the shared headless device,
// under the game's screen camera (a unit a pixel) as the panel draws them. Without a camera a
// unit is half the screen, and every particle that comes into view fills it.
#include <memory>
#include <string>

#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "fuzz/fuzz_support.h"
#include "game/panel/panel_effects.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/particle_builders.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Registered for the whole run (reachable, so never reported as leaked).
void RegisterParticleFiles()
{
    using namespace particle_builders;
    cPsysBytes plain;
    plain.effects = {{"play", 1.0f, 0}};
    cPsysBytes rich;
    rich.burstCount = 20;
    rich.burstInterval = 0.05f;
    rich.lifeVariance = 0.5f;
    rich.spinTime = 2.0f;
    rich.fadeIn = 0.2f;
    rich.fadeOut = 0.3f;
    rich.texture = "white";
    rich.colorKeys = {{0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.2f, 0.0f, 0.0f, 1.0f}};
    rich.effects = {{"play", 2.0f, 1}};
    cPsysBytes crowd;
    crowd.burstCount = 300;
    crowd.burstInterval = 0.0f;
    crowd.life = 5.0f;
    crowd.effects = {{"play", 3.0f, 1}, {"other", 1.0f, 0}};
    (new cParticleResource("plain", MemoryLocation(PsysFile(plain))))->Register();
    (new cParticleResource("rich", MemoryLocation(PsysFile(rich))))->Register();
    (new cParticleResource("crowd", MemoryLocation(PsysFile(crowd))))->Register();
}

}  // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"plain.xml", "<effects><effect name=\"fly_effect\" particles=\"plain\"/></effects>"},
        {"placed.xml", "<effects><effect name=\"a\" particles=\"rich\" matrix=\"0 1 0 -1 0 0 0 0 1 10 20 30\" "
                       "length=\"0.4\"/><effect name=\"a\" particles=\"crowd\"/><other/>"
                       "<effect particles=\"missing\" length=\"2\"/></effects>"},
        {"odd.xml", "<effects><effect name=\"n\" particles=\"plain\" matrix=\"1 nan\"/><effect name=\"s\" "
                    "particles=\"crowd\" matrix=\"2 0\" length=\"-1\"/><effect name=\"i\" length=\"inf\"/></effects>"},
        // A singular placement, cut off: left out (drawing through it took seconds).
        {"singular.xml", "<f><effect particles=\"rich\"matrix=\"0 1 0 0-1\""},
        // Turned over, and sheared as well: the particles go down, not up.
        {"y_mirror.xml", "<f><effect particles=\"rich\" matrix=\"1 0 0 0 -1\"/>"},
        {"y_mirror_sheared.xml", "<f><effect particles=\"rich\"matrix=\"1 1 0 0-1\""},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterParticleFiles();
        GetGraphics()->BeginFrame();  // one frame stays open for every input
        static cCamera camera;        // current for the whole run: the frame never begins again
        camera.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
        cMatrix place;
        place.MakeTranslation({0.0f, 0.0f, -1800.0f});
        place.LookAt({0.0f, 0.0f, 0.0f});
        camera.SetWorldMatrix(place);
        camera.Apply();
        return true;
    }();
    (void)registered;
    auto description =
        std::make_unique<cTextXmlResource>("effects_desc", std::string(reinterpret_cast<const char*>(data), size));
    cPanelEffects effects;
    description.reset();
    for (const auto& [name, effect] : effects.GetEffects()) {
        cMatrix placement;
        effects.Play(name, {512.0f + float(name.size()), 384.0f, 0.0f}, &placement);
        effects.Update(0.2f);
        effects.Draw();
    }
    // The last one runs on to its end.
    for (int step = 0; step < 3; ++step) {
        effects.Update(0.4f);
        effects.Draw();
    }
    return 0;
}
