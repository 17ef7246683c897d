/*
 * Registers three shader type names with the resource manager, each with a factory that builds the
 * same do-nothing resource class and differs only in the name it passes.
 */
#include "engine/render/shader_resource.h"

#include "engine/resources/resource_manager.h"

namespace {

template <const char* kTypeName>
cResource* CreateShader(const std::string& name, const cResourceLocation& location)
{
    return new cShaderResource(kTypeName, name, location);
}

// These are named arrays because a string literal cannot be a template argument; their static
// storage also keeps the pointer held by each resource valid.
constexpr char kFx[] = "fx";
constexpr char kGlsl[] = "glsl";
constexpr char kPs3Shader[] = "ps3shader";

} // namespace

cShaderResource::cShaderResource(const char* typeName, const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
    , m_typeName(typeName)
{
}

void RegisterShaderResourceTypes()
{
    cResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return;
    manager->RegisterType(kFx, &CreateShader<kFx>);
    manager->RegisterAlias("fx", kFx);
    manager->RegisterAlias("fxo", kFx);
    manager->RegisterType(kGlsl, &CreateShader<kGlsl>);
    manager->RegisterAlias("glsl", kGlsl);
    manager->RegisterType(kPs3Shader, &CreateShader<kPs3Shader>);
    manager->RegisterAlias("ps3shader", kPs3Shader);
}
