/*
 * Keeps a point light's description in a record owned by the object manager and refreshes its
 * placement whenever the object is collected. Collecting only fills the record and flags it; the
 * device is reached through Enable and Disable, which claim and give up a light index.
 */
#include "engine/objects/game_scene_light.h"

#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"

// ---- the record -------------------------------------------------------------------------------

cSceneLight::cSceneLight()
{
    m_light.Type = GPULIGHT_POINT;
    m_light.Position = {512.0f, 384.0f, -600.0f};
    m_light.Direction = {0.0f, 0.0f, 1.0f};
    m_light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m_light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    m_light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    m_light.Range = 1000.0f;
    m_light.Attenuation0 = 1.0f;
}

cSceneLight::~cSceneLight()
{
    if (m_index >= 0)
        Disable();
}

bool cSceneLight::Enable(uint32_t& used)
{
    // A record that already has an index keeps it and leaves `used` alone, so the caller's mask
    // must already contain that bit. Otherwise the lowest clear bit wins: with used = 0b0101 the
    // loop stops at index 1 and the mask becomes 0b0111.
    if (m_index < 0) {
        for (int index = 0; index < kMaxLights && m_index < 0; ++index)
            if ((used & (1u << index)) == 0)
                m_index = index;
        if (m_index < 0)
            return false;
        used |= 1u << m_index;
    }
    cGraphics* graphics = GetGraphics();
    graphics->SetLight(static_cast<uint32_t>(m_index), m_light);
    graphics->LightEnable(static_cast<uint32_t>(m_index), true);
    return true;
}

// Needs a held index, since -1 would turn into a huge unsigned light number. The caller's mask is
// not updated here.
void cSceneLight::Disable()
{
    // At exit the device may be gone already: nothing is lit then.
    if (cGraphics::IsCreated())
        GetGraphics()->LightEnable(static_cast<uint32_t>(m_index), false);
    m_index = -1;
}

// ---- the object -------------------------------------------------------------------------------

cGameSceneLight::cGameSceneLight(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    m_properties.BindVec3Setter("diffuse", this, &cGameSceneLight::SetDiffuse);
    m_light = GetObjectManager()->AddSceneLight();
}

cGameSceneLight::~cGameSceneLight()
{
    // The record belongs to the manager, so the pointer may be used only while the manager exists.
    if (m_light != nullptr && cObjectManager::IsCreated())
        GetObjectManager()->RemoveSceneLight(m_light);
    m_light = nullptr;
}

const char* cGameSceneLight::GetType() const
{
    return "scene_light";
}

void cGameSceneLight::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // Elements 12 to 14 are the translation and 8 to 10 the z axis. The axis is not normalised, so
    // any scale carries into Direction.
    const float* world = m_transform.m_worldMatrix.m;
    m_light->m_light.Position = {world[12], world[13], world[14]};
    m_light->m_light.Direction = {world[8], world[9], world[10]};
    m_light->m_enabled = true;
    cGameObject::CollectDrawItems(items, camera);
}

void cGameSceneLight::SetDiffuse(const cVector3& rgb)
{
    m_light->m_light.Diffuse = {rgb.x, rgb.y, rgb.z, 1.0f};
}
