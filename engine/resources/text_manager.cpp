/*
 * Fills a table of chapter, section and phrase from XML documents and looks texts up in it. Load
 * unwraps the handle and LoadDocument picks the groups that apply; LoadGroupList, LoadChapter and
 * ReadPhrases then each go one level deeper, and the last writes the phrases. Everything merges
 * into m_table, so the order of loading decides which text wins. GetText splits a key into the
 * three names and leaves the search to FindPhrase.
 */
#include "engine/resources/text_manager.h"

#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_resource.h"
#include "engine/resources/xml_resource.h"

namespace {
// Lives outside the functions because lookups return a reference to it.
const std::wstring kEmptyText;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind each replacement, so inserted text is not examined again. The
    // searched string must not be empty, since it would match everywhere and the loop would not
    // end.
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string NameOr(const cXmlNode& node, const char* fallback)
{
    return GetXmlAttribute(&node, "name", fallback);
}
} // namespace

TextManager::TextManager()
{
    // Null once the manager is gone at exit: nothing is registered then.
    if (cResourceManager* manager = GetResourceManager())
        manager->RegisterType("text_resource", &cTextResource::Create);
}

TextManager::~TextManager() = default;

bool TextManager::Load(cResourceHandle& handle, const std::string& platforms)
{
    // An empty handle and a resource of another type both end up as null here.
    auto* resource = dynamic_cast<cXmlResource*>(handle.Get());
    if (resource == nullptr)
        return false;
    // Counts afresh for each Load. LoadDocument called directly adds to the count but logs
    // nothing.
    m_skipped = 0;
    const bool loaded = LoadDocument(resource->GetDocument().m_root, platforms);
    if (m_skipped != 0)
        ENGINE_LOG(LOG_WARNING, "Texts \"%s\": skipped %d elements that are neither groups nor phrases",
                   resource->GetName().c_str(), m_skipped);
    return loaded;
}

bool TextManager::LoadDocument(const cXmlNode& root, const std::string& platforms)
{
    const cXmlNode* top = root.FindChild("group");
    if (top == nullptr)
        return false;

    std::vector<std::string> names;
    std::string name;
    // The added comma ends the last name, so it needs no code after the loop. In "a, b" the blank
    // after the comma ends an empty name, which is dropped, leaving "a" and "b".
    for (char c : platforms + ",") {
        if (c == ',' || c == ' ') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name.push_back(c);
        }
    }

    for (const cXmlNode* texts = top->m_firstChild; texts != nullptr; texts = texts->m_next) {
        if (GetXmlAttribute(texts, "name") != "texts")
            continue;
        // Without platforms the document has no platform level: the children of "texts" are the
        // chapters themselves.
        if (platforms.empty()) {
            LoadGroupList(*texts);
            continue;
        }
        // When two groups have the same name the later one takes the place of the earlier, which
        // is then not loaded at all.
        std::map<std::string, const cXmlNode*> groups;
        for (const cXmlNode* group = texts->m_firstChild; group != nullptr; group = group->m_next)
            groups[GetXmlAttribute(group, "name")] = group;
        if (const auto common = groups.find("common"); common != groups.end())
            LoadGroupList(*common->second);
        // Follows the caller's list and not the document, so the last platform listed wins. One
        // without a group is passed over.
        for (const std::string& platform : names)
            if (const auto found = groups.find(platform); found != groups.end())
                LoadGroupList(*found->second);
    }
    return true;
}

void TextManager::LoadGroupList(const cXmlNode& group)
{
    for (const cXmlNode* chapter = group.m_firstChild; chapter != nullptr; chapter = chapter->m_next) {
        if (chapter->m_name == "group")
            LoadChapter(*chapter, NameOr(*chapter, "default"));
        else
            ++m_skipped;
    }
}

void TextManager::LoadChapter(const cXmlNode& chapter, const std::string& name)
{
    for (const cXmlNode* section = chapter.m_firstChild; section != nullptr; section = section->m_next) {
        // Indexing creates the chapter and section even if the group turns out to hold no phrases.
        if (section->m_name == "group")
            ReadPhrases(*section, m_table[name][NameOr(*section, "default")]);
        else
            ++m_skipped;
    }
}

// Nested groups add their phrases to the same section, in document order. Walked with an
// explicit stack so that no nesting depth of a damaged document can exhaust the real one.
void TextManager::ReadPhrases(const cXmlNode& element, tPhraseMap& section)
{
    std::vector<const cXmlNode*> resume;
    const cXmlNode* node = element.m_firstChild;
    while (node != nullptr) {
        if (node->m_name == "phrase") {
            std::string text = GetXmlAttribute(node, "text", "def");
            ReplaceAll(text, "\\n", "\n");
            // A carriage return and line feed pair, spelled as character references, is first
            // reduced to the line feed alone, so the next step makes one line break of it and
            // leaves no stray carriage return reference.
            ReplaceAll(text, "&#xD;&#xA;", "&#xA;");
            ReplaceAll(text, "&#xA;", "\n");
            Utf8ToWide(text, section[GetXmlAttribute(node, "name", "def")]);
        } else if (node->m_name == "group" && node->m_firstChild != nullptr) {
            // Remembers where to go on after the nested group. This may be null, when the group is
            // the last child.
            resume.push_back(node->m_next);
            node = node->m_firstChild;
            continue;
        } else if (node->m_name != "group") {
            ++m_skipped;
        }
        node = node->m_next;
        // Several levels can end at the same node, so this climbs until a level has a node left or
        // the stack is empty.
        while (node == nullptr && !resume.empty()) {
            node = resume.back();
            resume.pop_back();
        }
    }
}

const std::wstring& TextManager::GetText(const std::string& key) const
{
    std::string chapter = "default";
    std::string section = "default";
    std::string phrase = key;
    // Splits from the right: "a/b/c/d" first gives phrase "d" and section "a/b/c", which then
    // splits into chapter "a/b" and section "c".
    const size_t last = key.find_last_of("\\/");
    if (last != std::string::npos) {
        section = key.substr(0, last);
        phrase = key.substr(last + 1);
        const size_t before = section.find_last_of("\\/");
        if (before != std::string::npos) {
            chapter = section.substr(0, before);
            section = section.substr(before + 1);
        }
    }
    return FindPhrase(chapter, section, phrase);
}

const std::wstring& TextManager::FindPhrase(const std::string& chapter, const std::string& section,
                                            const std::string& phrase) const
{
    // Uses find at each level, as indexing would insert missing names and change a table that
    // other threads may be reading.
    const auto c = m_table.find(chapter);
    if (c == m_table.end())
        return kEmptyText;
    const auto s = c->second.find(section);
    if (s == c->second.end())
        return kEmptyText;
    const auto p = s->second.find(phrase);
    return p == s->second.end() ? kEmptyText : p->second;
}
