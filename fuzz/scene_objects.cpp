// Scene descriptions turned into object trees: the bytes are a model's XML (first byte's bit 0
// set) or its packed layout, read as the scene resource reads them, then built under the scene's
// root with the engine's types and run through an input pass, three updates and a drawn frame on
// the shared headless device. An "emitter" file "fx" and a "psys" file "sparks" are registered,
// and both are started over the whole tree.
#include <memory>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/particle_resource.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/particle_builders.h"

namespace {

const char* const kModels[] = {
    "<m><object name=\"a\" sort=\"2\" visible=\"false\"><geometry name=\"g\" model=\"quad\" alpha_blend=\"false\"/>"
    "</object><camera name=\"c\" znear=\"2\" offset=\"1 0 0 0 1 0 0 0 1 1 2 3\"><object name=\"in\"/></camera></m>",
    "<m><camera_ex name=\"e\" aspect=\"2\" ortho=\"true\"/><water2d name=\"w\" frames=\"16\" frames_per_line=\"4\" "
    "speed=\"0.5\"/><subscene name=\"s\" scene=\"fuzz/a\"/><posteffect shader_req=\"must_not_be\"/>"
    "<button name=\"b\" enable=\"false\"/></m>",
    "<m><object name=\"o\" motion=\"anim.move\" local=\"1 0 0 0 1 0 0 0 1 4 5 6\" color=\"1 0.5 0.5 0.5\">"
    "<add_motion name=\"appear\" first=\"0\" last=\"1\" length=\"1\"/><animation name=\"x\" speed=\"2\"/>"
    "<object name=\"p\" collision=\"shape\"/></object></m>",
    "<m><button name=\"b\" model=\"quad\" variants=\"3\" click_snd=\"x\"/><api_button name=\"rate\"/>"
    "<anim_button name=\"a\" variants=\"2\"/><button_text name=\"t\" color_s=\"ffff0000\" fontid_s=\"1\" "
    "alignment=\"rt\" text=\"hi\"/><text name=\"x\" font_id=\"7\" replaceMissingCharacters=\"true\"/>"
    "<flash name=\"f\" random_min=\"2\" random_max=\"1\" show_model=\"1\"/><checkbox name=\"c\" checked=\"true\"/>"
    "<radio name=\"r1\" radio=\"true\"/><radio name=\"r2\" checked=\"true\"/><menu_item name=\"play\" "
    "menu_select=\"true\"/><object name=\"play_selection\"/><focus_group name=\"g\" focus=\"k\" loop=\"true\" "
    "free_control=\"true\" max_dist=\"0\" vertical=\"true\"><object name=\"k\"/></focus_group>"
    "<slider name=\"s\" min=\"5\" max=\"5\" cur=\"9\" vertical=\"true\"><object name=\"k\" object=\"button\"/>"
    "</slider></m>",
    "<m><object name=\"h\"><emitter name=\"e\" shader=\"s\" emitter=\"fx\" sim_over_parent=\"2\"/>"
    "<psystem name=\"p\" particles=\"sparks\" mode=\"parent\" sort=\"1\"/></object></m>",
};

// Registered for the whole run (reachable, so never reported as leaked).
void RegisterParticleFiles()
{
    using namespace particle_builders;
    (new cEmitterResource("fx", MemoryLocation(EmitterFile({BusyDefinition(200.0f, 1.0f)}, "", "fx", 1))))
        ->Register();
    cPsysBytes sparks;
    sparks.effects = {{"burst", 2.0f, 0}, {"loop", 1.0f, 1}};
    (new cParticleResource("sparks", MemoryLocation(PsysFile(sparks))))->Register();
}

std::unique_ptr<cSceneData> ReadScene(const cSceneResource& scene, const uint8_t* data, size_t size, bool xml)
{
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    if (!xml)
        return scene.ReadBinary(stream);
    cXmlDocument document;
    document.Load(stream);
    cSceneResource converted("fuzz", cResourceLocation());
    converted.LoadFromXml(document.m_root);
    if (converted.GetData() == nullptr)
        return nullptr;
    cMemoryStream packed;
    converted.WriteBinary(packed);
    packed.Seek(0, 0);
    return scene.ReadBinary(packed);
}

}  // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    std::vector<cFuzzSeed> seeds;
    int index = 0;
    for (const char* model : kModels) {
        seeds.push_back({"xml_" + std::to_string(index), WithFuzzFlags(1, model)});
        cMemoryStream xml;
        xml.Write(model, static_cast<uint32_t>(std::string(model).size()));
        xml.Seek(0, 0);
        cXmlDocument document;
        document.Load(xml);
        cSceneResource scene("fuzz", cResourceLocation());
        scene.LoadFromXml(document.m_root);
        cMemoryStream packed;
        scene.WriteBinary(packed);
        const std::vector<uint8_t> bytes = packed.ToVector();
        seeds.push_back(
            {"packed_" + std::to_string(index++), WithFuzzFlags(0, std::string(bytes.begin(), bytes.end()))});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    cSceneResource scene("fuzz", cResourceLocation());
    std::unique_ptr<cSceneData> description = ReadScene(scene, data, size, (flags & 1) != 0);
    if (description == nullptr || description->GetRootNode() == nullptr)
        return 0;
    description->SetBackPointers();
    static const bool particleFiles = [] {
        RegisterParticleFiles();
        return true;
    }();
    (void)particleFiles;
    cObjectManager* manager = GetObjectManager();
    auto* holder = new cGameObject("holder", manager->GetRoot());
    holder->BuildChildrenFromNode(*description->GetRootNode());
    holder->PlayAnimation("fx");
    holder->PlayAnimation("loop");
    manager->DispatchInput();
    // The first update is skipped by the particle objects; the third spawns.
    manager->Update(0.05f);
    manager->Update(0.05f);
    manager->Update(0.05f);
    // One frame stays open for every input: the scene draws into it without clearing.
    static const bool frameOpen = [] {
        GetGraphics()->BeginFrame();
        return true;
    }();
    (void)frameOpen;
    manager->Render();
    holder->ScheduleDelete();
    manager->Update(0.0f);
    return 0;
}
