// Scene models as loose XML files, converted into the packed layout in memory and read back.
#include "engine/render/scene_resource.h"
#include "fuzz/fuzz_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"door.xml",
         "<model>\n"
         "  <object name=\"door\" model=\"door_mdl\" motion=\"Open\" color=\"0.5 1 0 0\" shader_req=\"fx\"\n"
         "          local=\"1 0 0 0 1 0 0 0 1 10 20 0\" foo=\"bar\" visible=\"1\" enable=\"0\">\n"
         "    <animation name=\"open\" first=\"0\" last=\"10\" length=\"1.5\" loop=\"1\"/>\n"
         "    <speed name=\"open\" speed=\"2\"/>\n"
         "    <add_motion name=\"close\" must_be=\"open\" must_not_be=\"locked\"/>\n"
         "    <object name=\"handle\" visible=\"0\"/>\n"
         "  </object>\n"
         "  <object name=\"frame\" model=\"frame_mdl\"/>\n"
         "</model>\n"},
    };
}

// The whole input is XML, with no flag byte in front. It reaches the scene through a real file, so
// the path-based load and the conversion both run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // When the write fails the input is dropped, since the path could still hold an earlier
    // input's file.
    if (!WriteFuzzFile("fuzz.scene", data, size))
        return 0;
    // The stream reference is empty and a path is given instead, so the file just written is the
    // source of the scene.
    cSceneResource scene("fuzz", cResourceLocation(cSharedRef<cStream>(), FuzzEngineFolder() + "\\fuzz.scene",
                                                    std::string(), false));
    if (scene.Load()) {
        scene.FindNode("model/door/handle", nullptr);
        cMemoryStream packed;
        // Packs the tree only after a successful load; the bytes are discarded, as the write
        // itself is what is exercised.
        scene.WriteBinary(packed);
    }
    return 0;
}
