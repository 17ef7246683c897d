#pragma once
// "text_resource": a text table declared in a resource description file or stored in a
// pack in the packed text-table form.

#include "engine/resources/resource.h"
#include "engine/resources/text_table.h"

class cTextResource : public cResource {
public:
    cTextResource(const std::string& name, const cResourceLocation& location);

    // Reads the packed form once (a table already filled stays); true in every case.
    // A packed form that ends early keeps what was read whole and logs an error.
    bool Load() override;
    // Clears the table.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    // The packed form of the table. An unloaded resource that is not described hands on
    // its stored bytes instead, so repacking a pack keeps its texts.
    void ReadData(cStream& destination) override;
    // Adds the "chapter"/"section"/"phrase" children of the description element
    // (missing names "default", missing phrase name or text "def"); the table is not
    // cleared first. Other elements are skipped and counted in one warning.
    void LoadFromNode(cXmlNode& element) override;
    const char* GetTypeName() override { return "text_resource"; }

    const TextTable& GetTable() const { return m_table; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    TextTable m_table;
};

// Registry of "text_resource" names; nothing in the engine looks texts up through it.
ResourceRegistry& GetTextResourceRegistry();
