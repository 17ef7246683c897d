#pragma once
// "data": the raw bytes of any file whose kind has no registered type.

#include "engine/resources/resource.h"

class cDataResource : public cResource {
public:
    cDataResource(const std::string& name, const cResourceLocation& location);

    // False when the location cannot be read; the bytes stay empty then.
    bool Load() override;
    // Frees the bytes.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    const char* GetTypeName() override { return "data"; }

    // The loaded bytes (empty while unloaded).
    cMemoryStream& GetData() { return m_data; }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    cMemoryStream m_data;
};
