/*
 * Blinks a model by switching its own alpha between 0 and 1 on a single countdown, which Update
 * runs and ShowModel can restart at any time.
 */
#include "engine/objects/game_flash.h"

#include "engine/core/math.h"
#include "engine/objects/game_geometry.h"

cGameFlash::cGameFlash(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_model);
    m_properties.BindBoolVariable("manual", &m_manual);
    m_properties.BindFloat("visible_time", &m_visibleTime);
    m_properties.BindFloat("random_min", &m_randomMin);
    m_properties.BindFloat("random_max", &m_randomMax);
    m_properties.BindBool("show_model", this, nullptr, &cGameFlash::ShowModel);
}

cGameFlash::~cGameFlash()
{
    ReleaseModelShape(m_transform, m_model);
    m_renderObject = nullptr;
}

const char* cGameFlash::GetType() const
{
    return "flash";
}

void cGameFlash::SetAlpha(float alpha)
{
    float* own = m_transform.m_color;
    own[0] = own[1] = own[2] = 1.0f;
    own[3] = alpha;
    m_transform.m_colorDirty = true;
}

void cGameFlash::ShowModel(bool)
{
    // A call during a show starts the full time again.
    m_timer = m_visibleTime;
    m_shown = true;
    SetAlpha(1.0f);
}

void cGameFlash::Update(float dt)
{
    m_timer -= dt;
    if (m_timer < 0.0f) {
        m_shown = m_manual ? false : !m_shown;
        if (m_shown) {
            m_timer = m_visibleTime;
        } else {
            m_timer = m_randomMin;
            // With 5 and 10 and a RandomUnit() of 0.5 the wait is 5 + 0.5 * 5 = 7.5 seconds; with
            // the bounds equal or reversed it is "random_min".
            if (m_randomMin < m_randomMax)
                m_timer += RandomUnit() * (m_randomMax - m_randomMin);
        }
        SetAlpha(m_shown ? 1.0f : 0.0f);
    }
    cGameObject::Update(dt);
}
