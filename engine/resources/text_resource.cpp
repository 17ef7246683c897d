/*
 * A resource that holds one table of texts, filled either from packed bytes by Load or from the
 * XML element that declares it by LoadFromNode. Both write to m_table, and ReadData turns it back
 * into the packed form for a pack. Register and Unregister use a registry kept for this type
 * alone.
 */
#include "engine/resources/text_resource.h"

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"

namespace {
std::string AttributeOr(const cXmlNode& node, const char* name, const char* fallback)
{
    return GetXmlAttribute(&node, name, fallback);
}
} // namespace

ResourceRegistry& GetTextResourceRegistry()
{
    static ResourceRegistry* registry = new ResourceRegistry(); // lives to the end of the process
    return *registry;
}

cTextResource::cTextResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

cResource* cTextResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cTextResource(name, location);
}

bool cTextResource::Load()
{
    // A table that already has content counts as loaded, which keeps texts taken from an XML
    // element from being read over.
    if (!m_table.empty())
        return true;
    cMemoryStream bytes;
    // Bytes that cannot be read leave the table empty without a message here, and the load still
    // succeeds.
    if (GetLocation().Read(bytes) && !ReadPackedTextTable(bytes, m_table))
        ENGINE_LOG(LOG_ERROR, "Packed text table \"%s\" is damaged; kept what was read whole", GetName().c_str());
    return true;
}

bool cTextResource::Unload()
{
    m_table.clear();
    return true;
}

void cTextResource::Register() { GetTextResourceRegistry().Add(this); }

void cTextResource::Unregister() { GetTextResourceRegistry().Remove(this); }

void cTextResource::ReadData(cStream& destination)
{
    // Prefers the packed bytes as stored. Without them the table is written out, so it must be
    // filled by then.
    if (!ReadStoredPackedForm(destination))
        WritePackedTextTable(destination, m_table);
}

void cTextResource::LoadFromNode(cXmlNode& element)
{
    int skipped = 0;
    for (const cXmlNode* chapter = element.m_firstChild; chapter != nullptr; chapter = chapter->m_next) {
        if (chapter->m_name != "chapter") {
            // An element out of place counts once, and whatever it contains is skipped with it.
            ++skipped;
            continue;
        }
        // Indexing merges chapters of the same name; sections below do the same, and a repeated
        // phrase takes the later text.
        tSectionMap& sections = m_table[AttributeOr(*chapter, "name", "default")];
        for (const cXmlNode* section = chapter->m_firstChild; section != nullptr; section = section->m_next) {
            if (section->m_name != "section") {
                ++skipped;
                continue;
            }
            tPhraseMap& phrases = sections[AttributeOr(*section, "name", "default")];
            for (const cXmlNode* phrase = section->m_firstChild; phrase != nullptr; phrase = phrase->m_next) {
                if (phrase->m_name != "phrase") {
                    ++skipped;
                    continue;
                }
                std::string text = AttributeOr(*phrase, "text", "def");
                // Two characters, a backslash and an n, become one line break. If they start at 1,
                // the break lands at 1 and the search goes on at 2.
                for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; ++at)
                    text.replace(at, 2, 1, '\n');
                Utf8ToWide(text, phrases[AttributeOr(*phrase, "name", "def")]);
            }
        }
    }
    if (skipped != 0)
        ENGINE_LOG(LOG_WARNING, "text_resource \"%s\": skipped %d elements out of place", GetName().c_str(),
                   skipped);
}
