/*
 * Holds a resource's bytes unparsed: its location's Read fills one memory stream on load, unload
 * shrinks that stream to nothing, and the name is entered in and removed from the data registry.
 */
#include "engine/resources/data_resource.h"

cDataResource::cDataResource(const std::string& name, const cResourceLocation& location)
    : cResource(name, location)
{
}

bool cDataResource::Load()
{
    if (!GetLocation().Read(m_data))
        return false;
    m_data.Seek(0, 0);
    return true;
}

bool cDataResource::Unload()
{
    m_data.SetCapacity(0);
    return true;
}

void cDataResource::Register()
{
    GetDataResourceRegistry().Add(this);
}

void cDataResource::Unregister()
{
    GetDataResourceRegistry().Remove(this);
}

cResource* cDataResource::Create(const std::string& name, const cResourceLocation& location)
{
    return new cDataResource(name, location);
}
