/*
 * Lends its own member to the base as render object and withdraws it on destruction.
 */
#include "engine/objects/game_clear_z.h"

cGameClearZ::cGameClearZ(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_clear);
}

cGameClearZ::~cGameClearZ()
{
    m_renderObject = nullptr;
}

const char* cGameClearZ::GetType() const
{
    return "clear_z";
}
