#pragma once
// "scene_light": a point light placed by the object's transform and lit on the device in the
// frames in which the object is collected for drawing; and its record in the object manager's
// light list, which the draw list switches on and off around each collection.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"
#include "platform/gpu/gpu_types.h"

// One light of the object manager's list. Records never move while they live.
struct cSceneLight {
    // Lights the device can hold for the scene.
    static constexpr int kMaxLights = 4;

    // A point light at (512, 384, -600) (in front of the 1024 x 768 virtual screen's centre)
    // along +z; diffuse and specular white with alpha 0, ambient 0.1 with alpha 0, range 1000,
    // attenuation 1, 0, 0.
    cSceneLight();
    // Switches the light off when it holds a device light.
    ~cSceneLight();
    cSceneLight(const cSceneLight&) = delete;
    cSceneLight& operator=(const cSceneLight&) = delete;

    // Sets and enables the device light, taking the lowest of the kMaxLights indexes not in
    // `used` (a bit per index, updated) when it holds none. False, nothing done, when all are taken.
    bool Enable(uint32_t& used);
    // Disables the device light (when there is a device) and gives the index up.
    void Disable();

    int32_t m_index = -1;  // device light, -1 for none
    cGpuLight m_light{};
    bool m_enabled = false;  // collected in this frame
};

class cGameSceneLight : public cGameObject {
public:
    // Puts a record at the end of the object manager's light list. Property "diffuse" (write-only):
    // three numbers "r g b", the diffuse colour with alpha 1.
    cGameSceneLight(const std::string& name, cGameObject* parent);
    // Takes the record out of the list, which switches it off.
    ~cGameSceneLight() override;

    const char* GetType() const override;
    // Places the light at the world translation, pointing along the world matrix's third row,
    // flags it for this frame, then collects as the base does.
    void CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera) override;

    void SetDiffuse(const cVector3& rgb);
    // Null only while the manager is gone.
    cSceneLight* GetLight() const { return m_light; }

private:
    cSceneLight* m_light = nullptr;  // owned by the manager's list
};
