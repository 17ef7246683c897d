#include "engine/objects/object_manager.h"

#include <algorithm>

cObjectManager::cObjectManager() = default;

cObjectManager::~cObjectManager()
{
    // Objects destroyed from here on must not change the stack.
    m_destroying = true;
    m_modalStack.clear();
}

void cObjectManager::SetPointerRay(const cRay& ray)
{
    m_pointerOrigin = ray.m_origin;
    m_pointerDirection = ray.m_direction;
}

void cObjectManager::SetModal(cGameObject* object, bool on)
{
    if (m_destroying || object == nullptr)
        return;
    m_modalStack.erase(std::remove(m_modalStack.begin(), m_modalStack.end(), object), m_modalStack.end());
    if (on)
        m_modalStack.push_back(object);
}
