/*
 * Advances one group of particles per emitter definition and streams their quads into a dynamic
 * vertex buffer for a single indexed draw. Update derives a billboard basis from the current
 * camera, passes it to each state and leaves the live count in m_particleCount. Draw sizes the
 * buffer from that count and lets CopyVertices fill it, so the picture shows the particles as the
 * last update left them. The sort scratch is shared between instances, so two of them must not
 * copy vertices at once.
 */
#include "engine/particles/emitter_instance.h"

#include <algorithm>
#include <cstring>

#include "engine/particles/emitter_resource.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/shader_resource.h"
#include "engine/resources/resource_manager.h"

namespace {

// Has to match the layout of cParticleVertex, because CopyVertices copies the vertices into the
// buffer as raw bytes.
constexpr int32_t kParticleFormat = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1;
constexpr uint32_t kDiscard = 2;

// Sort keys of one state's particles, (depth order, index) in one word: sorting them gives the
// stable depth order without allocating. Shared by every instance; main thread only.
std::vector<uint64_t>& SortScratch()
{
    static std::vector<uint64_t> scratch;
    return scratch;
}

} // namespace

cEmitterInstance::cEmitterInstance(const cEmitterData* data)
    : m_material(new cMaterial())
{
    m_vertexBuffer.SetFormat(kParticleFormat, nullptr, 0);
    m_vertexBuffer.SetDynamic(true);
    if (SortScratch().capacity() < 1000)
        SortScratch().reserve(1000);
    SetEmitterData(data);
}

cEmitterInstance::~cEmitterInstance() = default;

void cEmitterInstance::SetEmitterData(const cEmitterData* data)
{
    m_data = data;
    // The data hands its texture over with a reference of its own.
    cResource* texture = data != nullptr ? data->GetTexture() : nullptr;
    SetTexture(texture);
    // Released only after SetTexture has taken its own reference; the other way round the texture
    // could go while it is being assigned.
    if (texture != nullptr)
        ReleaseResource(texture);
    // Starts from zero so that a longer duration from the previous data does not survive the
    // maximum below.
    m_duration = 0.0f;
    const size_t count = data != nullptr ? data->m_definitions.size() : 0;
    for (size_t i = 0; i < count; ++i) {
        const cEmitterDefinition* definition = data->m_definitions[i].get();
        if (i < m_states.size())
            m_states[i]->Bind(definition);
        else
            m_states.push_back(std::make_unique<cEmitterState>(definition));
        m_duration = std::max(m_duration, definition->m_duration);
    }
    // The loop has made at least `count` states, so this only shrinks: with 3 states and 2
    // definitions the third is destroyed.
    m_states.resize(count);
}

void cEmitterInstance::SetTexture(cResource* texture)
{
    cMaterial& material = *m_material;
    material.m_stages.resize(1);
    material.m_stageStates.assign(1, ModulateTexture(GPUTA_DIFFUSE));
    cResourceHandle handle;
    handle.AssignResource(texture);
    material.m_stages[0].SetResource(handle);
}

void cEmitterInstance::SetShader(const std::string& name)
{
    cShaderRef shader;
    shader.SetByName(name);
    m_material->m_shader = shader;
}

void cEmitterInstance::Play()
{
    m_playing = true;
    for (std::unique_ptr<cEmitterState>& state : m_states)
        state->m_time = 0.0f;
}

void cEmitterInstance::Update(float dt, const float ownerColor[4])
{
    if (!m_playing)
        return;
    // Scaled before both uses, so the clock and the states run at the same speed.
    dt *= m_speed;
    m_elapsed += dt;
    cCamera* camera = cGraphics::IsCreated() ? GetGraphics()->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    cBillboardBasis basis;
    basis.FromView(camera->GetView());
    m_particleCount = 0;
    m_alive = false;
    bool finished = true;
    for (std::unique_ptr<cEmitterState>& state : m_states) {
        state->Update(m_position, basis, dt, m_particleCount, m_loop, ownerColor);
        finished = finished && state->m_time >= state->m_duration;
        m_alive = m_alive || !state->m_particles.empty();
    }
    m_alive = m_alive || !finished;
    // A looping emitter restarts once every state has reached its duration, even with particles
    // still in the air. One that does not loop waits until the last particle is gone. With
    // durations 1 and 3, nothing ends at time 2.
    if (!finished || (!m_loop && m_alive))
        return;
    for (std::unique_ptr<cEmitterState>& state : m_states)
        state->m_time = 0.0f;
    m_elapsed = 0.0f;
    if (!m_loop)
        m_playing = false;
}

uint32_t cEmitterInstance::CopyVertices(cParticleVertex* out, uint32_t maxQuads) const
{
    std::vector<uint64_t>& keys = SortScratch();
    uint32_t written = 0;
    for (const std::unique_ptr<cEmitterState>& state : m_states) {
        const std::vector<cEmitterParticle>& particles = state->m_particles;
        keys.clear();
        bool sorted = true;
        for (size_t i = 0; i < particles.size(); ++i) {
            // The depth key fills the high 32 bits and the index the low 32, so equal depths fall
            // back to index order and no two keys are equal.
            keys.push_back(uint64_t(ParticleDepthKey(particles[i].depth)) << 32 | i);
            sorted = sorted && (i == 0 || keys[i - 1] < keys[i]);
        }
        // In order already (one depth: a flat effect) they are copied as they are.
        if (!sorted)
            std::sort(keys.begin(), keys.end());
        for (uint64_t key : keys) {
            // The limit spans the states: with room for 10 quads and states of 8 and 5 particles,
            // the second state gets only its first 2 in depth order.
            if (written == maxQuads)
                return written;
            // The low half of the key is the particle's index. Each particle takes four vertices,
            // so the fifth one written starts at out + 16.
            std::memcpy(out + 4 * size_t(written), particles[key & 0xFFFFFFFFu].vertices, 4 * sizeof(cParticleVertex));
            ++written;
        }
    }
    return written;
}

void cEmitterInstance::Draw()
{
    // Clamped before the buffer is sized and locked; the same number then bounds CopyVertices,
    // which keeps it inside the locked range.
    const uint32_t quads = std::min(m_particleCount, kParticleQuadLimit);
    if (quads == 0)
        return;
    m_vertexBuffer.SetCount(quads * 4);
    auto* vertices = static_cast<cParticleVertex*>(m_vertexBuffer.Lock(0, quads * 4, kDiscard));
    if (vertices == nullptr)
        return;
    const uint32_t drawn = CopyVertices(vertices, quads);
    m_vertexBuffer.Unlock();
    if (drawn == 0)
        return;
    cGraphics* graphics = GetGraphics();
    m_vertexBuffer.Bind();
    graphics->GetQuadIndexBuffer().Bind();
    // Read before depth is switched off, so the caller's setting can be put back after the draw.
    const bool depth = graphics->IsDepthOn();
    for (float& channel : graphics->m_materialColor)
        channel = 1.0f;
    graphics->EnableDepth(false);
    m_material->Apply();
    // The material binds only a texture it has.
    if (m_material->m_stages[0].m_texture == nullptr)
        graphics->SetTexture(0, nullptr);
    // Uses the number actually copied, which may be below the count; 10 quads make 40 vertices and
    // 20 triangles.
    graphics->DrawIndexed(drawn * 4, drawn * 2, 0);
    m_material->AfterDraw();
    graphics->EnableDepth(depth);
}
