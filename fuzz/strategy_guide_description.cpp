// The strategy guide's description: the bytes are the "xml" resource "strategy_guide", read by a
// guide built over fixed scenes (the book, the contents with two links, both text layouts and a
// thumbnail strip of each size), then every page it accepts turned to, the links pressed, and the
// page forms run out.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "fuzz/fuzz_support.h"
#include "game/core/fading_form.h"
#include "game/menus/strategy_guide_form.h"
#include "tests/support/text_xml_resource.h"

namespace {

// A scene from XML, as a loose file is converted.
class cFixedScene : public cSceneResource {
public:
    cFixedScene(const std::string& name, std::string xml)
        : cSceneResource(name, cResourceLocation())
        , m_xml(std::move(xml))
    {
        // Registration makes the scene available under its name, so each one has to be constructed
        // before the guide that uses it.
        Register();
    }
    // The scenes live for one input only; unregistering keeps the registry from pointing at a
    // destroyed one.
    ~cFixedScene() override { Unregister(); }
    // Parses the stored text in place of the base's location, which is empty. The text never
    // changes, so a repeated load starts from the same XML.
    bool Load() override
    {
        cMemoryStream stream;
        stream.Write(m_xml.data(), static_cast<uint32_t>(m_xml.size()));
        stream.Seek(0, 0);
        cXmlDocument document;
        document.Load(stream);
        LoadFromXml(document.m_root);
        return true;
    }

private:
    std::string m_xml;
};

// Makes a scene of numbered thumbnails counted from zero: Strip(2) gives objects t0 and t1 under
// the root.
std::string Strip(int count)
{
    std::string xml = "<m>";
    for (int i = 0; i < count; ++i)
        xml += "<object name=\"t" + std::to_string(i) + "\"/>";
    return xml + "</m>";
}

}  // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    // The first seed has pages with three, zero and five entries, one with an empty id. The second
    // has ids that are negative, too large for 64 bits, hexadecimal or absent, and a nested entry.
    return {
        {"guide.xml", "<strategy_guide picprefix=\"pp_\"><page id=\"1\"><p id=\"x\"/><p id=\"\"/><p id=\"y\"/></page>"
                      "<page id=\"2\"/><page id=\"3\"><p id=\"a\"/><p id=\"b\"/><p id=\"c\"/><p id=\"d\"/><p id=\"e\"/>"
                      "</page></strategy_guide>"},
        {"odd.xml", "<g><page id=\"-1\"/><page id=\"1000\"/><page id=\"99999999999999999999\"/><page id=\"0x10\">"
                    "<p/><p id=\"q\"><p id=\"r\"/></p></page><page/></g>"},
        {"empty.xml", "<g/>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copied with its length, so zero bytes inside the input do not cut it short.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StartFuzzRun();
    {
        cObjectManager* manager = GetObjectManager();
        // Declared before the description and the guide, and inside the inner block, so the scenes
        // are destroyed and unregistered before the run is ended.
        std::vector<std::unique_ptr<cFixedScene>> scenes;
        scenes.push_back(std::make_unique<cFixedScene>(
            "extracontent_strategy", "<m><object name=\"next\"/><object name=\"prev\"/><object name=\"home\"/>"
                                     "<object name=\"page_left\"/><object name=\"page_right\"/>"
                                     "<object name=\"current_page_num\"/></m>"));
        scenes.push_back(std::make_unique<cFixedScene>(
            "strategy_guide_page_home", "<m><object name=\"chapter_1\" page=\"2\"/><object name=\"chapter_2\" page=\"3\"/></m>"));
        scenes.push_back(std::make_unique<cFixedScene>("strategy_guide_page_text", "<m><object name=\"text\"/></m>"));
        scenes.push_back(std::make_unique<cFixedScene>("strategy_guide_page_text_0", "<m><object name=\"text\"/></m>"));
        // Gives strips of one to four thumbnails, each name carrying its count:
        // "strategy_guide_page_picture_3_small" holds t0 to t2.
        for (int count = 1; count <= 4; ++count)
            scenes.push_back(std::make_unique<cFixedScene>(
                "strategy_guide_page_picture_" + std::to_string(count) + "_small", Strip(count)));
        cTextXmlResource description("strategy_guide", bytes);
        // Held by a raw pointer under the manager's root; it goes away through the scheduled
        // delete below, not a delete here.
        auto* guide = new StrategyGuideForm("strategy_guide", manager->GetRoot());
        // The shown page is fetched again for each link because a click may have changed it; a
        // missing page or button is passed over.
        for (const char* link : {"chapter_1", "chapter_2"})
            if (cFadingForm* page = guide->GetShownPage())
                if (cGameObject* button = page->FindDescendant(link))
                    button->FireEvent("on_click");
        const auto pages = static_cast<int32_t>(guide->GetTextPages().size());
        ReportFuzzRead(guide->GetTextPages().size());
        // Starts one before the first page and runs past half the text page count: with 5 text
        // pages the bound is 5 / 2 + 2 = 4, so -1 to 4 are shown. The limit of 40 keeps an input
        // with many pages short. The second argument is true for odd numbers, -1 included.
        for (int32_t page = -1; page <= pages / 2 + 2 && page < 40; ++page) {
            guide->ShowPage(page, (page & 1) != 0);
            manager->Update(0.3f);
        }
        guide->ScheduleDelete();
        // The zero-length update lets the manager carry out the scheduled delete while the scenes
        // and the description still exist.
        manager->Update(0.0f);
    }
    EndFuzzRun();
    return 0;
}
