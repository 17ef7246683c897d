// The demo's XML sources as the engine reads them: no entity is left over after its reader has
// decoded a value. The engine's dialect decodes only its own entities ("&quot;", "&lt;", "&rt;",
// "&amp;" and, in attribute values, the line breaks); any other would reach the screen as written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/core/stream.h"
#include "engine/core/xml.h"

namespace fs = std::filesystem;

namespace {

void FindLeftovers(const cXmlNode& node, const std::string& file, std::string& found)
{
    static const std::regex entity("&[A-Za-z#][A-Za-z0-9]*;");
    for (const cXmlNode* a = node.m_firstAttribute; a != nullptr; a = a->m_next)
        if (std::regex_search(a->m_value.begin(), a->m_value.end(), entity))
            found += "\n" + file + ":" + std::to_string(node.m_line) + ": <" + node.m_name + "> " + a->m_name + "=\"" + a->m_value + "\"";
    if (std::regex_search(node.m_value.begin(), node.m_value.end(), entity))
        found += "\n" + file + ":" + std::to_string(node.m_line) + ": <" + node.m_name + "> text \"" + node.m_value + "\"";
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next)
        FindLeftovers(*child, file, found);
}

}  // namespace

TEST(DemoSourcesTest, NoEntityOutlivesTheReader)
{
    const fs::path demo(CURIO_DEMO_DIR);
    std::string found;
    int files = 0;
    for (const fs::path& folder : {demo / "data", demo / "data" / "scenes", demo / "data" / "scripts", demo / "localization.en"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".xml" && extension != ".rscene" && extension != ".resource")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string bytes = text.str();
            cMemoryStream stream;
            stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            stream.Seek(0, 0);
            cXmlDocument document;
            ASSERT_TRUE(document.Load(stream)) << entry.path() << ": " << document.GetLoadError();
            FindLeftovers(document.m_root, entry.path().lexically_relative(demo).string(), found);
            ++files;
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_EQ(found, "") << "values that show an entity as written:" << found;
}
