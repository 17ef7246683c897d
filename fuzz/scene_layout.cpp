// The packed scene layout ("scene_resource" pack entries): the header, the sections, the string
// offsets (byte-swapped in a big-endian pack: flag bit 0 sets the byte-swap switch) and the tree.
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/render/scene_resource.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"

// Builds the door scene from XML once and packs it twice, so both seeds hold the same tree and
// differ in byte order and flag byte.
std::vector<cFuzzSeed> FuzzSeeds()
{
    const char xml[] =
        "<model>\n"
        "  <object name=\"door\" model=\"door_mdl\" motion=\"Open\" color=\"0.5 1 0 0\"\n"
        "          local=\"1 0 0 0 1 0 0 0 1 10 20 0\" foo=\"bar\">\n"
        "    <object name=\"handle\" visible=\"0\"/>\n"
        "  </object>\n"
        "  <object name=\"frame\" model=\"frame_mdl\"/>\n"
        "</model>\n";
    cMemoryStream text;
    // The minus one leaves out the literal's terminating zero, which is not part of the XML.
    text.Write(xml, sizeof xml - 1);
    text.Seek(0, 0);
    cXmlDocument document;
    document.Load(text);
    cSceneResource scene("seed", cResourceLocation());
    scene.LoadFromXml(document.m_root);
    std::vector<cFuzzSeed> seeds;
    for (uint8_t swapped : {0, 1}) {
        // The switch is global, so it is on just for the write and put back at once; left on, it
        // would affect later stream work.
        SetByteSwap(swapped != 0);
        cMemoryStream packed;
        scene.WriteBinary(packed);
        SetByteSwap(false);
        // The flag byte put in front is the same 0 or 1 that picked the byte order, so the entry
        // point reads each seed back the way it was written.
        seeds.push_back({swapped ? "door_swapped" : "door", WithFuzzFlags(swapped, FuzzBytes(packed))});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    cSceneResource scene("fuzz", FuzzMemoryLocation(data, size));
    SetByteSwap((flags & 1) != 0);
    const bool loaded = scene.Load();
    // Put back whether or not the load succeeded, so the write below and the next input start
    // unswapped.
    SetByteSwap(false);
    if (loaded) {
        scene.FindNode("room/door/handle", nullptr);
        cMemoryStream packed;
        scene.WriteBinary(packed);
    }
    return 0;
}
