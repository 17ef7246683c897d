#pragma once
// Shader resources and effect references. The renderer's shader pipeline switch is off and no
// resource type supplies effects, so every shader name resolves to nothing and every material
// draws through the fixed-function path; shader names in data are accepted and change nothing.

#include <string>

#include "engine/core/math.h"
#include "engine/resources/resource.h"

// The process-wide shader pipeline switch: false, and nothing in the system turns it on.
inline bool IsShaderPipelineOn() { return false; }

// A resource of type "fx", "glsl" or "ps3shader": loads and unloads without reading anything and
// never enters the effect registry.
class cShaderResource : public cResource {
public:
    cShaderResource(const char* typeName, const std::string& name, const cResourceLocation& location);

    bool Load() override { return true; }
    bool Unload() override { return true; }
    const char* GetTypeName() override { return m_typeName; }

private:
    const char* m_typeName;
};

// Registers "fx" (aliases "fx", "fxo"), then "glsl", then "ps3shader", each with its own alias.
void RegisterShaderResourceTypes();

// A handle on an effect resource: one reference or none.
class cShaderRef : public cResourceHandle {
public:
    // Looks the name up among the effects; the handle ends holding the found one or empty, and
    // releases what it held before either way.
    void SetByName(const std::string& name) { AssignEffect(name.c_str()); }
};

// An effect's parameters as scene objects set them. No resource type supplies effects yet; the
// one that does derives from cResource and this, and objects reach it from a model's shader
// resource with a dynamic_cast.
class cShader {
public:
    // Opaque; null stands for no parameter.
    using tParameter = const void*;

    virtual ~cShader() = default;
    // Null when the effect has no parameter of that name. Valid while the effect lives.
    virtual tParameter GetParameter(const char* name) = 0;
    virtual void SetMatrix(tParameter parameter, const cMatrix& value) = 0;
};
