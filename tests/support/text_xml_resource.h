#pragma once
// An "xml" resource whose text is given in code, parsed as a loose file is (a syntax error leaves
// the document empty and still succeeds). Registered under its name while it lives; counts its
// loads. Header-only; the includer links curio_engine_resources.

#include <cstdint>
#include <string>

#include "engine/core/stream.h"
#include "engine/resources/xml_resource.h"

class cTextXmlResource : public cXmlResource {
public:
    cTextXmlResource(const std::string& name, const std::string& text)
        : cXmlResource(name, cResourceLocation())
        , m_text(text)
    {
        Register();
    }
    ~cTextXmlResource() override { Unregister(); }

    bool Load() override
    {
        ++m_loads;
        cMemoryStream stream;
        stream.Write(m_text.data(), static_cast<uint32_t>(m_text.size()));
        stream.Seek(0, 0);
        GetDocument().Load(stream);
        return true;
    }

    std::string m_text;
    int m_loads = 0;
};
