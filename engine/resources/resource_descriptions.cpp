// Resource description files: the parts of the manager and of the base that read XML.
#include "engine/core/files.h"
#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"

void cResourceManager::LoadDescriptions(const std::string& file, std::vector<cResource*>& output)
{
    // The handlers are passed only the element, so the output list and the path reach
    // HandleResourceElement through these members.
    m_descriptionOutput = &output;
    // Stored with the current directory in front, because LoadDescribed opens this path again at
    // the first reference, perhaps much later.
    m_descriptionPath = GetCurrentDir() + "\\" + file;
    {
        cFileStream stream(file, 3, 2, 2);
        cXmlDocument document(stream);
        WarnIfCutShort(document, m_descriptionPath);
        DispatchXmlChildren(m_descriptionHandlers, document);
    }
    // Elements handled outside this call have nowhere to go.
    m_descriptionOutput = nullptr;
}

void cResourceManager::HandleResourceElement(cXmlNode* element)
{
    if (m_descriptionOutput == nullptr || element == nullptr)
        return;
    const std::string name = GetXmlAttribute(element, "name");
    const std::string type = GetXmlAttribute(element, "type");
    // There is no source stream, and the final true marks the resource as described, which sends
    // its first Acquire to LoadDescribed instead of Load.
    const cResourceLocation location(cSharedRef<cStream>(), m_descriptionPath, std::string(), true);
    m_descriptionOutput->push_back(CreateResource(type, name, location));
}

void cResource::LoadDescribed()
{
    cFileStream stream(m_location.GetPath(), 3, 2, 2);
    if (!stream.IsOpen())
        return;
    cXmlDocument document(stream);
    // Searches only the root's direct children; the first with a matching name wins, whatever its
    // type attribute says.
    for (cXmlNode* child = document.m_root.m_firstChild; child != nullptr; child = child->m_next) {
        const cXmlNode* name = child->FindAttribute("name");
        if (name != nullptr && name->m_value == m_name) {
            LoadFromNode(*child);
            return;
        }
    }
}
