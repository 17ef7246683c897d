/*
 * Turns a table of effects into at most one live particle system. The constructor fills m_effects;
 * Play looks an entry up, builds a system on the particle data behind that entry's handle and puts
 * it in m_current; Update and Draw then work on m_current alone. The system is built from a bare
 * pointer to that data, so an entry has to outlive the system playing from it.
 */
#include "game/panel/panel_effects.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/xml_resource.h"

cPanelEffects::cPanelEffects()
{
    cResourceHandle description;
    description.AssignXml("effects_desc");
    auto* document = dynamic_cast<cXmlResource*>(description.Get());
    if (document == nullptr)
        return;
    const cXmlNode& root = document->GetDocument().m_root;
    for (const cXmlNode* element = root.m_firstChild; element != nullptr; element = element->m_next) {
        if (element->m_name != "effect")
            continue;
        const std::string name = GetXmlAttribute(element, "name");
        cEffect effect;
        bool finite = true;
        if (const cXmlNode* length = element->FindAttribute("length")) {
            // Text without a number gives 0 here, which passes the finite test; "inf" and "nan"
            // are parsed as such and fail it.
            effect.m_length = static_cast<float>(std::atof(length->m_value.c_str()));
            finite = std::isfinite(effect.m_length);
        }
        if (const cXmlNode* matrix = element->FindAttribute("matrix"))
            finite = ParseMatrix12(matrix->m_value, effect.m_matrix) && finite;
        // A particle system placed or timed by a non-number would draw nothing sensible, or
        // never end; one placed flat takes seconds to draw.
        if (!finite) {
            ENGINE_LOG(LOG_WARNING, "effects_desc: effect \"%s\" has a number that is not finite in \"matrix\" or "
                                    "\"length\", or a singular \"matrix\"; it is left out", name.c_str());
            continue;
        }
        effect.m_particles.AssignParticle(GetXmlAttribute(element, "particles"));
        m_effects[name] = std::move(effect);
    }
    // The nodes walked above belong to the document, so the handle is given back only after the
    // loop.
    ReleaseResourceHandle(&description);
}

cPanelEffects::~cPanelEffects()
{
    m_current.reset();
    m_effects.clear();
}

cParticleSystem* cPanelEffects::Play(const std::string& name, const cVector3& position, cMatrix* matrixOut)
{
    auto found = m_effects.find(name);
    if (found == m_effects.end())
        return nullptr;
    const cEffect& effect = found->second;
    if (matrixOut != nullptr)
        *matrixOut = effect.m_matrix;
    const auto* resource = dynamic_cast<const cParticleResource*>(effect.m_particles.Get());
    const cParticleData* data = resource != nullptr ? resource->GetData() : nullptr;
    if (data == nullptr)
        return nullptr;
    auto system = std::make_unique<cParticleSystem>(data);
    // A copy, so the table's entry stays as it was read; elements 12 to 14 are the translation.
    cMatrix world = effect.m_matrix;
    world.m[12] = position.x;
    world.m[13] = position.y;
    world.m[14] = position.z;
    system->SetWorldMatrix(world);
    // Start sets the resource's own length; the table's length wins, so it comes after.
    system->Start("play");
    system->m_length = effect.m_length;
    system->m_remaining = effect.m_length;
    // The effect that was current is deleted here, so a pointer to it from an earlier Play or
    // GetCurrent must not be used any more.
    m_current = std::move(system);
    m_currentLeft = effect.m_length;
    return m_current.get();
}

void cPanelEffects::Update(float dt)
{
    if (!m_current)
        return;
    m_current->Update(dt);
    // The end test is strictly below 0: a length of 1.0 with steps of 0.25 is at 0.0 after the
    // fourth call and ends on the fifth, unless the system stops playing sooner.
    m_currentLeft -= dt;
    if (m_currentLeft < 0.0f || !m_current->m_playing)
        m_current.reset();
}

void cPanelEffects::Draw()
{
    if (m_current)
        m_current->Render();
}

const cPanelEffects::cEffect* cPanelEffects::Find(const std::string& name) const
{
    auto found = m_effects.find(name);
    return found != m_effects.end() ? &found->second : nullptr;
}
