/*
 * Shows one emitter of an outside particle kit as an engine render object: it owns a private copy
 * of the emitter, steers it from the owner's transform and turns the kit's particle lists into
 * textured quads. SetEmitter makes the copy and loads its textures, Update places and advances it,
 * Render draws it while it is active and inside its interval, and SaveState and LoadState carry it
 * through a record. Kit calls are made under cMagicLockGuard, either taken in the method or held
 * by its caller. Times are seconds outside and milliseconds in the kit.
 */
#include "engine/particles/magic_emitter_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/particles/magic_emitter_resource.h"
#include "engine/particles/magic_lock.h"
#include "engine/particles/particle_types.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/transform_node.h"
#include "engine/resources/resource_manager.h"

namespace {

constexpr int32_t kParticleFormat = GPUFVF_XYZ | GPUFVF_DIFFUSE | GPUFVF_TEX1;
constexpr uint32_t kDiscard = 2;
constexpr double kMaxKitTime = 3600000.0;  // ms; the kit's own limit for one step
// Degrees per radian as the kit's users have always rounded it.
constexpr float kDegrees = 57.2957763671875f;

// Engine seconds as kit milliseconds: NaN and negative times are 0, others at most an hour.
double KitTime(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0))
        return 0.0;
    return std::min(ms, kMaxKitTime);
}

uint32_t ColourByte(float channel)
{
    // Truncated like the engine's other colour packing, but clamped: a channel past 1 or a NaN
    // must not wrap into another byte.
    if (!(channel > 0.0f))
        return 0;
    return channel >= 1.0f ? 255u : static_cast<uint32_t>(channel * 255.0f);
}

uint32_t PackArgb(const float rgba[4])
{
    return ColourByte(rgba[3]) << 24 | ColourByte(rgba[0]) << 16 | ColourByte(rgba[1]) << 8 | ColourByte(rgba[2]);
}

uint32_t ChannelMinimum(uint32_t a, uint32_t b)
{
    // Each byte is compared on its own: 0x80FF4020 and 0xFFC0C0C0 give 0x80C04020.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
    return out;
}

void WriteByte(cStream& stream, uint8_t value)
{
    stream.Write(&value, 1);
}

// The record's size word is written as it is, whatever the swap switch says.
void WriteUInt32Plain(cStream& stream, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.Write(bytes, 4);
}

bool ReadByte(cStream& stream, uint8_t& value)
{
    return stream.Read(&value, 1) == 1;
}

} // namespace

MagicEmitterRender::MagicEmitterRender()
{
    // No device buffer yet: objects are built on loader threads too. The first draw makes it.
    m_vertexBuffer.SetFormat(kParticleFormat, nullptr, 0);
    m_vertexBuffer.SetDynamic(true);
}

MagicEmitterRender::~MagicEmitterRender()
{
    {
        // The inner braces end the kit lock before the handles let go of their resources.
        // Elsewhere the manager's lock is taken first and the kit lock inside it; nesting them the
        // other way round could deadlock.
        cMagicLockGuard lock;
        if (m_emitter != 0)
            Magic_UnloadEmitter(m_emitter);
        m_emitter = 0;
    }
    // The handles release outside the lock.
    m_textures.clear();
    ReleaseResourceHandle(&m_effect);
}

// ---- Emitter and textures -----------------------------------------------------------------------

void MagicEmitterRender::SetEmitter(const std::string& name)
{
    // Acquired before the kit lock is entered: a first load enters it inside the manager's lock.
    MagicEmitterResource* resource = FindPtc(name);
    m_effect.AssignResource(resource);
    if (resource == nullptr)
        return;
    ReleaseResource(resource);
    std::vector<std::string> names;
    {
        cMagicLockGuard lock;
        if (m_emitter != 0)
            Magic_UnloadEmitter(m_emitter);
        m_emitter = 0;
        m_name.clear();
        const tMagicEmitter source = resource->FindEmitter("");
        // A duplicate gives this object its own position, loop mode and clock, apart from other
        // users of the resource. It is owned here and has to be unloaded, as is done above and in
        // the destructor.
        if (source != 0)
            m_emitter = Magic_DuplicateEmitter(source);
        if (m_emitter != 0) {
            Magic_SetEmitterPositionMode(m_emitter, 0);
            Magic_SetEmitterDirectionMode(m_emitter, 0);
            // Stored in lower case and compared exactly later, so callers have to ask for the name
            // in lower case.
            m_name = ToLower(Magic_GetEmitterName(m_emitter));
            // The names are copied under the kit lock but loaded after it ends, so that no
            // resource lock is taken inside it.
            names = CollectTextureNames();
        }
    }
    LoadTextures(names);
}

std::vector<std::string> MagicEmitterRender::CollectTextureNames() const
{
    std::vector<std::string> names;
    const int types = Magic_GetParticlesTypeCount(m_emitter);
    for (int type = 0; type < types; ++type) {
        // The texture calls below work on the type locked here, so each successful lock needs its
        // unlock and a failed one is skipped without it. The caller holds the kit lock.
        if (Magic_LockParticlesType(m_emitter, type) != MAGIC_SUCCESS)
            continue;
        const int count = Magic_GetTextureCount();
        for (int index = 0; index < count; ++index) {
            cMagicTextureInfo info;
            // Order matters and repeats are kept, because Render picks from m_textures by the
            // kit's texture index.
            if (Magic_GetTexture(index, &info) == MAGIC_SUCCESS && info.m_fileName != nullptr)
                names.emplace_back(info.m_fileName);
        }
        Magic_UnlockParticlesType();
    }
    return names;
}

void MagicEmitterRender::LoadTextures(const std::vector<std::string>& names)
{
    // Released first, so that the batches of a second emitter never bind the first one's.
    m_textures.clear();
    m_material.reset();
    for (const std::string& file : names) {
        const size_t dot = file.rfind('.');
        const std::string name = ToLower(dot == std::string::npos ? file : file.substr(0, dot));
        // A texture that fails to load still keeps its entry, so the indices of the ones after it
        // do not shift.
        m_textures.emplace_back();
        m_textures.back().AssignTexture(name);
        if (!m_textures.back())
            ENGINE_LOG(LOG_ERROR, "magic texture loading failed %s", name.c_str());
    }
}

void MagicEmitterRender::SetAncestorMode(int32_t count)
{
    m_ancestorMode = true;
    m_ancestorCount = count;
}

// ---- Animation ----------------------------------------------------------------------------------

bool MagicEmitterRender::IsOwnName(const std::string& name) const
{
    return m_emitter != 0 && name == m_name;
}

void MagicEmitterRender::Restart()
{
    // The next Update is passed over, so the restarted effect is first drawn at its beginning
    // instead of one step in. The caller holds the kit lock and has checked m_emitter.
    m_skipNextUpdate = true;
    m_active = true;
    Magic_Restart(m_emitter);
}

float MagicEmitterRender::GetAnimationLength() const
{
    cMagicLockGuard lock;
    return m_emitter != 0 ? static_cast<float>(Magic_GetDuration(m_emitter) / 1000.0) : 0.0f;
}

float MagicEmitterRender::GetAnimationTime() const
{
    cMagicLockGuard lock;
    return m_emitter != 0 ? static_cast<float>(Magic_GetPosition(m_emitter) / 1000.0) : 0.0f;
}

void MagicEmitterRender::PlayAnimation(const std::string& name)
{
    cMagicLockGuard lock;
    if (m_emitter == 0)
        return;
    // The emitter's own name wins over the word "interrupt"; any other name is ignored.
    // Interrupting leaves m_active as it is, so a running effect goes on until Magic_Update
    // returns 0.
    if (name == m_name) {
        Magic_SetInterrupt(m_emitter, 0);
        Restart();
    } else if (name == "interrupt") {
        Magic_SetInterrupt(m_emitter, 1);
    }
}

void MagicEmitterRender::PlayAnimationToggle(const std::string& name, bool on)
{
    SetAnimationLoop(name, on);
}

void MagicEmitterRender::ResumeAnimation()
{
    cMagicLockGuard lock;
    if (m_emitter == 0)
        return;
    Magic_SetInterrupt(m_emitter, 0);
    if (!m_active || Magic_InInterval(m_emitter) == 0)
        Restart();
}

void MagicEmitterRender::SetAnimationLoop(const std::string& name, bool loop)
{
    cMagicLockGuard lock;
    if (IsOwnName(name))
        Magic_SetLoopMode(m_emitter, loop ? 1 : 0);
}

void MagicEmitterRender::SetAnimationTime(float seconds)
{
    cMagicLockGuard lock;
    if (m_emitter != 0)
        Magic_SetPosition(m_emitter, KitTime(seconds));
}

void MagicEmitterRender::SetAnimationProgress(float fraction)
{
    cMagicLockGuard lock;
    // A quarter of a 4000 ms effect is 4 s * 0.25, so position 1000 ms. A negative fraction ends
    // up at 0 through KitTime.
    if (m_emitter != 0)
        Magic_SetPosition(m_emitter, KitTime(Magic_GetDuration(m_emitter) / 1000.0 * fraction));
}

void MagicEmitterRender::StopAnimation()
{
    cMagicLockGuard lock;
    m_active = false;
    if (m_emitter != 0)
        Magic_Stop(m_emitter);
}

bool MagicEmitterRender::IsPlaying() const
{
    cMagicLockGuard lock;
    return m_emitter != 0 && m_active && Magic_InInterval(m_emitter) != 0;
}

bool MagicEmitterRender::IsAnimationPlaying(const std::string& name) const
{
    // IsPlaying enters the guard a second time, so the kit lock must allow nesting on one thread.
    // SaveState and LoadState rely on that too.
    cMagicLockGuard lock;
    return IsPlaying() && name == m_name;
}

bool MagicEmitterRender::IsCurrentAnimation(const std::string& name) const
{
    cMagicLockGuard lock;
    return IsOwnName(name);
}

const std::string& MagicEmitterRender::GetAnimationName() const
{
    return m_emitter != 0 ? m_name : EmptyAnimationName();
}

bool MagicEmitterRender::IsAnimationLooped() const
{
    cMagicLockGuard lock;
    return m_emitter != 0 && Magic_GetLoopMode(m_emitter) == 1;
}

// ---- Update and drawing -------------------------------------------------------------------------

cRenderOwner* MagicEmitterRender::Ancestor() const
{
    cRenderOwner* ancestor = m_owner;
    if (!m_ancestorMode)
        return ancestor;
    // Stops at the topmost parent if the chain is shorter than the count; a count of 0 gives the
    // owner. m_owner must not be null.
    for (int32_t step = 0; step < m_ancestorCount && ancestor->GetParent() != nullptr; ++step)
        ancestor = ancestor->GetParent();
    return ancestor;
}

void MagicEmitterRender::Place()
{
    cMatrix matrix = m_owner->GetTransform().m_worldMatrix;
    // In ancestor mode the kit works in the ancestor's space and Render puts the ancestor's world
    // matrix back, so particles already out move along with the ancestor.
    if (m_ancestorMode)
        matrix = matrix * Ancestor()->GetTransform().GetInverseWorldMatrix();
    // The y axis is mirrored on the way in and Render's flip matrix mirrors it back: a world y of
    // 5 is -5 for the kit.
    const cMagicPoint position{matrix.m[12], -matrix.m[13]};
    Magic_SetEmitterPosition(m_emitter, &position);
    // Unrotated, m[1] is 0 and m[5] is 1, giving 0 degrees; a quarter turn with m[1] = 1 and m[5]
    // = 0 gives 90.
    const float direction = std::atan2(matrix.m[1], matrix.m[5]) * kDegrees;
    Magic_SetEmitterDirection(m_emitter, &direction);
}

void MagicEmitterRender::Update(float dt)
{
    if (!m_skipNextUpdate && m_owner != nullptr) {
        cMagicLockGuard lock;
        if (m_emitter != 0) {
            Place();
            if (m_active)
                m_active = Magic_Update(m_emitter, KitTime(dt)) != 0;
        }
    }
    // Cleared on each call, so Restart holds back a single update and its dt is lost.
    m_skipNextUpdate = false;
}

void MagicEmitterRender::DrawVertices(uint32_t count, bool textured)
{
    cGraphics* graphics = GetGraphics();
    m_material->Apply();
    // The material binds only a texture it has.
    if (!textured)
        graphics->SetTexture(0, nullptr);
    // Four vertices make a quad of two triangles, hence half as many triangles as vertices: 400
    // vertices are 200 triangles.
    graphics->DrawIndexed(count, count / 2, 0);
    m_material->AfterDraw();
}

void MagicEmitterRender::Render()
{
    if (m_owner == nullptr || !cGraphics::IsCreated())
        return;
    cGraphics* graphics = GetGraphics();
    cMagicLockGuard lock;
    if (m_emitter == 0 || !m_active || Magic_InInterval(m_emitter) == 0)
        return;
    if (!m_material) {
        m_material = std::make_unique<cMaterial>();
        m_material->m_stages.resize(1);
        m_material->m_stageStates.assign(1, ModulateTexture(GPUTA_DIFFUSE));
    }
    const bool zWrite = graphics->m_zWrite;
    graphics->SetZWriteCached(false);
    cMatrix world;
    if (m_ancestorMode)
        world = Ancestor()->GetTransform().m_worldMatrix;
    // The vertices are written with z 0, so depth comes from the owner in both modes.
    world.m[14] = m_owner->GetTransform().m_worldMatrix.m[14];
    cMatrix flip;
    flip.m[5] = -1.0f;
    graphics->SetWorldMatrix(flip * world);
    const uint32_t limit = PackArgb(m_owner->GetTransform().m_worldColor);

    cMagicBatch batch;
    for (int listed = Magic_CreateFirstRenderedParticlesList(m_emitter, &batch);
         listed == MAGIC_SUCCESS && batch.m_count != 0; listed = Magic_CreateNextRenderedParticlesList(&batch)) {
        m_vertexBuffer.SetCount(kBatchVertices);
        m_vertexBuffer.Bind();
        graphics->GetQuadIndexBuffer().Bind();
        // An index outside the list (a texture without a file name) draws untextured.
        const int32_t index = batch.m_textureIndex;
        cTextureStage& stage = m_material->m_stages[0];
        stage.m_texture = index >= 0 && static_cast<size_t>(index) < m_textures.size()
                              ? GetResourceTexture(m_textures[index].Get())
                              : nullptr;
        const bool textured = stage.m_texture != nullptr;
        m_material->SetBlendMode(batch.m_intense ? 2 : 1);
        auto* out = static_cast<cParticleVertex*>(m_vertexBuffer.Lock(0, kBatchVertices, kDiscard));
        uint32_t filled = 0;
        cMagicParticleVertexes particle;
        for (uint32_t i = 0; out != nullptr && i < batch.m_count; ++i) {
            if (Magic_GetNextParticleVertexes(&particle) != MAGIC_SUCCESS)
                break;
            // Tested once per particle before four vertices are written, so kBatchVertices has to
            // be a multiple of 4. A buffer filled exactly by the last particle is left for the
            // draw after the loop.
            if (filled == kBatchVertices) {
                m_vertexBuffer.Unlock();
                DrawVertices(filled, textured);
                filled = 0;
                out = static_cast<cParticleVertex*>(m_vertexBuffer.Lock(0, kBatchVertices, kDiscard));
                if (out == nullptr)
                    break;
            }
            const uint32_t colour = ChannelMinimum(particle.m_colour, limit);
            for (const cMagicVertex& corner : particle.m_corners) {
                cParticleVertex& vertex = out[filled++];
                vertex.x = corner.m_x;
                vertex.y = corner.m_y;
                vertex.z = 0.0f;
                vertex.color = colour;
                vertex.u = corner.m_u;
                vertex.v = corner.m_v;
            }
        }
        if (out != nullptr) {
            m_vertexBuffer.Unlock();
            if (filled != 0)
                DrawVertices(filled, textured);
        }
    }
    m_material->m_stages[0].m_texture = nullptr;
    graphics->SetZWriteCached(zWrite);
}

// ---- The record ---------------------------------------------------------------------------------

void MagicEmitterRender::SaveState(cStream& stream)
{
    cMagicLockGuard lock;
    // The order written here is the order LoadState reads: format, active byte, position in
    // seconds, loop, interrupt, then size and kit bytes. An idle emitter ends after the active
    // byte.
    WriteUInt32Swapped(stream, kRecordFormat);
    const bool active = IsPlaying();
    WriteByte(stream, active ? 1 : 0);
    if (!active)
        return;
    const float position = static_cast<float>(Magic_GetPosition(m_emitter) / 1000.0);
    uint32_t bits = 0;
    std::memcpy(&bits, &position, 4);
    WriteUInt32Swapped(stream, bits);
    WriteByte(stream, Magic_GetLoopMode(m_emitter) == 1 ? 1 : 0);
    WriteByte(stream, Magic_IsInterrupt(m_emitter) == 1 ? 1 : 0);
    const tMagicStream kit = Magic_StreamOpenMemory(nullptr, 0, 1);
    Magic_SaveArrayToStream(m_emitter, kit);
    // The position after saving is the number of bytes written; the stream is then switched to
    // reading and rewound to fetch them.
    const uint32_t size = Magic_StreamGetPosition(kit);
    if (size != 0) {
        std::vector<uint8_t> bytes(size);
        Magic_StreamSetMode(kit, 0);
        Magic_StreamSetPosition(kit, 0);
        if (Magic_StreamRead(kit, bytes.data(), size) == MAGIC_SUCCESS) {
            WriteUInt32Plain(stream, size);
            stream.Write(bytes.data(), size);
        }
    }
    Magic_StreamClose(kit);
}

bool MagicEmitterRender::LoadState(cStream& stream)
{
    cMagicLockGuard lock;
    uint32_t format = 0;
    uint8_t active = 0;
    if (!cStream::ReadUInt32(stream, format) || !ReadByte(stream, active))
        return false;
    if (active == 0) {
        m_active = false;
        if (m_emitter != 0)
            Magic_Stop(m_emitter);
        return true;
    }
    float position = 0.0f;
    uint8_t loop = 0;
    uint8_t interrupt = 0;
    if (!cStream::ReadFloat(stream, position) || !ReadByte(stream, loop) || !ReadByte(stream, interrupt))
        return false;
    // Without an emitter the fields are still read, so the stream ends up where it would have with
    // one.
    if (m_emitter != 0) {
        Magic_SetPosition(m_emitter, KitTime(position));
        Magic_SetLoopMode(m_emitter, loop != 0 ? 1 : 0);
        Magic_SetInterrupt(m_emitter, interrupt != 0 ? 1 : 0);
    }
    // Clears the skip left by an earlier Restart, or the Update below would do nothing; that call
    // places the emitter and passes no time.
    m_skipNextUpdate = false;
    Update(0.0f);
    uint32_t size = 0;
    if (!cStream::ReadUInt32(stream, size) || size == 0)
        return true;
    // Checked before the buffer is made, so a damaged size cannot ask for more than the record
    // could hold.
    if (size > stream.BytesLeft()) {
        ENGINE_LOG(LOG_ERROR, "magic emitter record: a kit state of %u bytes runs past the record's end", size);
        return false;
    }
    std::vector<uint8_t> bytes(size);
    stream.Read(bytes.data(), size);
    if (m_emitter == 0)
        return true;
    const tMagicStream kit = Magic_StreamOpenMemory(bytes.data(), size, 0);
    Magic_StreamSetPosition(kit, 0);
    const int ret = Magic_LoadArrayFromStream(m_emitter, kit);
    Magic_StreamClose(kit);
    ENGINE_VERIFY(ret != MAGIC_ERROR);
    return ret != MAGIC_ERROR;
}
