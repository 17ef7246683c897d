#pragma once
// "xml": one parsed XML document; loose files hold XML text, pack entries the packed form.

#include "engine/core/xml.h"
#include "engine/resources/resource.h"

class cXmlResource : public cResource {
public:
    cXmlResource(const std::string& name, const cResourceLocation& location);

    // A loose file is parsed as text, a pack entry read in the packed form. A syntax error or
    // damage leaves the document empty, logs an error naming the file and fails; a location
    // that cannot be read fails too.
    bool Load() override;
    // Clears the root's children and attributes; its name and value stay.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    // Writes the root in the packed form.
    void ReadData(cStream& destination) override;
    bool CanWriteUnloaded() override { return false; }
    const char* GetTypeName() override { return "xml"; }

    cXmlDocument& GetDocument() { return m_document; }
    const cXmlDocument& GetDocument() const { return m_document; }
    // Why the last Load left the document empty: the location's data could not be read, the
    // parser's message and line, or the packed form's damage. "" after a good load.
    const std::string& GetDamage() const { return m_damage; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cXmlDocument m_document;
    std::string m_damage;
};

// The resource with one reference added, or null.
cXmlResource* FindXmlResource(const std::string& name);

// Packed form of one element: name, value, attribute count, (name, value) per attribute,
// child count, children in the same form. Strings are u32 length + bytes.
void WritePackedXmlNode(cStream& stream, const cXmlNode& element);
// Fills `element` (name, value, attributes appended, children appended). False, leaving
// what was read, when the data ends early, announces more than it holds, or nests
// deeper than kMaxPackedXmlDepth. Walks without recursion.
bool ReadPackedXmlNode(cStream& stream, cXmlNode& element);

constexpr uint32_t kMaxPackedXmlDepth = 4096;
