/*
 * Puts itself in place as the framework's game config target for as long as it lives. Cursor
 * models and hot spots go to the cursor set; text switches and fonts pass on to the target found
 * at construction, which is held by plain pointer and must outlive this object.
 */
#include "engine/objects/cursor_config_target.h"

#include "engine/objects/cursor_set.h"

cCursorConfigTarget::cCursorConfigTarget()
    : m_earlier(&cFrameworkUtils::GetGameConfigTarget())
{
    cFrameworkUtils::SetGameConfigTarget(this);
}

cCursorConfigTarget::~cCursorConfigTarget()
{
    // Restores the earlier target only while this one is current; otherwise a target set later
    // would be thrown out.
    if (&cFrameworkUtils::GetGameConfigTarget() == this)
        cFrameworkUtils::SetGameConfigTarget(m_earlier);
}

void cCursorConfigTarget::SetTextSwitches(bool invertHorizontal, bool skipWrap)
{
    m_earlier->SetTextSwitches(invertHorizontal, skipWrap);
}

void cCursorConfigTarget::AddFont(int id, const std::string& name, bool noFilter)
{
    m_earlier->AddFont(id, name, noFilter);
}

void cCursorConfigTarget::AddCursorModel(const std::string& cursor, const std::string& model)
{
    GetCursorSet()->AddCursorModel(cursor, model);
}

void cCursorConfigTarget::SetCursorHotSpot(const std::string& cursor, float x, float y, float z)
{
    GetCursorSet()->SetHotSpot(cursor, {x, y, z});
}
