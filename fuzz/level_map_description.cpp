// The locations map's description: the bytes are the "xml" resource "locations_map", read by a
// map built over a fixed map scene (fills, a "background", pins at two depths), then the areas
// lit and an input pass of the tooltip. No profile and no game form exist, so nothing is
// replayed and no location's graph is asked.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "fuzz/fuzz_support.h"
#include "game/journal/level_map.h"
#include "tests/support/text_xml_resource.h"

namespace {

const char* const kMapScene =
    "<m><object name=\"background\"><object name=\"pin_1_1\"/></object><object name=\"fill_1_1\"/>"
    "<object name=\"fill\"/><object name=\"pins\"><object name=\"pin_1_2\"/><object name=\"pin_1_2\"/></object></m>";

// The map scene from the XML above, as a loose file is converted.
class cMapScene : public cSceneResource {
public:
    cMapScene() : cSceneResource("locations_map", cResourceLocation()) { Register(); }
    ~cMapScene() override { Unregister(); }
    bool Load() override
    {
        cMemoryStream stream;
        stream.Write(kMapScene, static_cast<uint32_t>(std::string(kMapScene).size()));
        stream.Seek(0, 0);
        cXmlDocument document;
        document.Load(stream);
        LoadFromXml(document.m_root);
        return true;
    }
};

}  // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"pins.xml", "<locations_map><pin object=\"pin_1_1\" text_id=\"map\\location_1_1\" offset=\"1 2 3\"/>"
                     "<pin object=\"pin_1_2\" text_id=\"map\\location_1_2\"/></locations_map>"},
        {"odd.xml", "<m><pin object=\"nowhere\"/><pin offset=\"nan inf -1e39\"/><pin object=\"\" offset=\"1\"/>"
                    "<pin object=\"pins\" text_id=\"\"><pin object=\"pin_1_1\"/></pin></m>"},
        {"empty.xml", "<m/>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StartFuzzRun();
    {
        cObjectManager* manager = GetObjectManager();
        cMapScene scene;
        cTextXmlResource description("locations_map", bytes);
        auto* map = new cLevelMap("locations_map", manager->GetRoot());
        ReportFuzzRead(map->GetPins().size());
        for (const cLevelMap::cPin& pin : map->GetPins())
            if (cGameObject* object = pin.object.Get())
                object->SetVisible(true);
        map->Show();
        manager->SetPointerRay({{0.0f, 0.0f, -10000.0f}, {0.0f, 0.0f, 20000.0f}});
        manager->DispatchInput();
        manager->Update(0.1f);
        map->Hide();
        map->ScheduleDelete();
        manager->Update(0.0f);
    }
    EndFuzzRun();
    return 0;
}
