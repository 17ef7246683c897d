/*
 * Offers files, emitters and streams to callers as integer handles, found again at each call in
 * one process-wide set of tables. Opening a file builds shared definitions, and loading by name
 * makes an emitter that runs on one of them. To draw, the caller asks for the first batch, reads
 * its particles' corners one at a time, then asks for the next batch until one comes back with
 * count 0. That walk and the locked type are single shared states, so starting another replaces
 * the former. No call takes a lock, so callers must not overlap them.
 */
#include "platform/particlekit/magic.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/particlekit/kit_emitter.h"
#include "platform/particlekit/ptc_file.h"

namespace {

struct cKitFile {
    std::vector<std::shared_ptr<const cKitDefinition>> m_definitions;   // file order
    std::vector<tMagicEmitter> m_loaded;   // emitters made by Magic_LoadEmitter; some may be stale
};

// m_position stays at or below m_bytes.size(). Reading and loading subtract the two and would wrap
// round if that were broken.
struct cKitStream {
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
    int m_mode = 0;   // 0 reading, 1 writing
};

// Handle bits: 30-31 kind, 20-29 the slot's generation, 0-19 the slot.
constexpr uint32_t kSlotBits = 20;
// Kind 2, generation 1 and slot 5 make 0x80100005.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0x3FF;

// Owns objects of one kind and gives out handles to them. The kinds used are 1 to 3, so a valid
// handle is not 0, and a handle from another table fails on its top bits.
template <typename tObject, uint32_t kKind>
class cHandleTable {
public:
    // 0 when every slot is taken or retired.
    uint32_t Add(std::unique_ptr<tObject> object)
    {
        uint32_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            // True once all 1,048,576 slots exist. The object passed in is then destroyed with the
            // parameter.
            if (m_slots.size() > kSlotMask)
                return 0;
            slot = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        m_slots[slot].m_object = std::move(object);
        return kKind << 30 | m_slots[slot].m_generation << kSlotBits | slot;
    }
    // Null for a stale or foreign handle.
    tObject* Find(uint32_t handle) const
    {
        const uint32_t slot = handle & kSlotMask;
        if (handle >> 30 != kKind || slot >= m_slots.size())
            return nullptr;
        const cSlot& s = m_slots[slot];
        // Both tests are needed. The generation tells an old handle from the slot's new object,
        // while a retired slot keeps its last generation, so there only the missing object refuses
        // the handle.
        if (!s.m_object || s.m_generation != ((handle >> kSlotBits) & kGenerationMask))
            return nullptr;
        return s.m_object.get();
    }
    // The object leaves the table (and the handle goes stale) before it is destroyed.
    std::unique_ptr<tObject> Remove(uint32_t handle)
    {
        // Find does the checking, so removing the same handle twice gives null the second time.
        if (!Find(handle))
            return nullptr;
        cSlot& s = m_slots[handle & kSlotMask];
        std::unique_ptr<tObject> object = std::move(s.m_object);
        // A slot whose generation would wrap is retired, so no stale handle comes back.
        if (s.m_generation < kGenerationMask) {
            // Generations run from 0 to 1023, so a slot serves 1024 objects before it is left out
            // of m_free for good.
            ++s.m_generation;
            m_free.push_back(handle & kSlotMask);
        }
        return object;
    }

private:
    struct cSlot {
        uint32_t m_generation = 0;
        std::unique_ptr<tObject> m_object;
    };
    // Growing this vector moves the pointers and not the objects, so a result of Find stays valid
    // while others are added.
    std::vector<cSlot> m_slots;
    std::vector<uint32_t> m_free;
};

struct cKitTables {
    cHandleTable<cKitFile, 1> m_files;
    cHandleTable<cKitEmitter, 2> m_emitters;
    cHandleTable<cKitStream, 3> m_streams;
    // Process-wide, as the interface has it: one locked type, one draw-list cursor.
    tMagicEmitter m_lockedEmitter = 0;
    int m_lockedType = -1;
    tMagicEmitter m_listEmitter = 0;
    size_t m_listType = 0;
    size_t m_listParticle = 0;
};

// Never destroyed: emitters owned by objects that outlive static destruction stay valid to free.
cKitTables& Kit()
{
    static cKitTables* tables = new cKitTables;
    return *tables;
}

cKitEmitter* FindEmitter(tMagicEmitter emitter)
{
    return Kit().m_emitters.Find(emitter);
}

int Status(bool ok)
{
    return ok ? MAGIC_SUCCESS : MAGIC_ERROR;
}

// Moves the cursor to the first type at or after `from` with live particles.
int FillBatch(cKitEmitter& emitter, size_t from, cMagicBatch& batch)
{
    cKitTables& kit = Kit();
    size_t t = from;
    while (t < emitter.GetTypeCount() && emitter.GetParticleCount(t) == 0)
        ++t;
    // When no type is left this equals the type count, which later calls take as the end. The
    // batch then has its default values and the status is still success.
    kit.m_listType = t;
    kit.m_listParticle = 0;
    batch = cMagicBatch();
    if (t < emitter.GetTypeCount()) {
        batch.m_count = static_cast<uint32_t>(emitter.GetParticleCount(t));
        batch.m_textureIndex = emitter.GetDefinition().m_textureIndex[t];
        batch.m_intense = emitter.GetModel().m_types[t].m_intense ? 1 : 0;
    }
    return MAGIC_SUCCESS;
}

const cPtcParticleType* LockedType()
{
    cKitTables& kit = Kit();
    const cKitEmitter* emitter = FindEmitter(kit.m_lockedEmitter);
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!emitter || kit.m_lockedType < 0 || size_t(kit.m_lockedType) >= emitter->GetTypeCount())
        return nullptr;
    return &emitter->GetModel().m_types[kit.m_lockedType];
}

} // namespace

tMagicFile Magic_OpenFileInMemory(const void* bytes, size_t size)
{
    // A null pointer is accepted with size 0 and left for ReadPtcFile to judge.
    if (!bytes && size != 0)
        return 0;
    cPtcFile read;
    if (!ReadPtcFile(static_cast<const uint8_t*>(bytes), size, read, nullptr))
        return 0;
    auto file = std::make_unique<cKitFile>();
    for (cPtcEmitter& emitter : read.m_emitters)
        file->m_definitions.push_back(std::make_shared<const cKitDefinition>(std::move(emitter)));
    return Kit().m_files.Add(std::move(file));
}

int Magic_CloseFile(tMagicFile file)
{
    // Takes the file out first, then unloads the emitters loaded from it. Duplicates are not in
    // m_loaded, so they live on, holding their definition through the shared pointer.
    std::unique_ptr<cKitFile> closed = Kit().m_files.Remove(file);
    if (!closed)
        return MAGIC_ERROR;
    for (tMagicEmitter emitter : closed->m_loaded)
        Kit().m_emitters.Remove(emitter);
    return MAGIC_SUCCESS;
}

// The name returned belongs to the definition, so it must not be used after the file is closed
// unless an emitter still shares that definition.
const char* Magic_FindFirst(tMagicFile file, cMagicFindInfo* info, int mode)
{
    const cKitFile* found = Kit().m_files.Find(file);
    const char* name = "";
    if (found && (mode & MAGIC_FIND_EMITTERS) && !found->m_definitions.empty())
        name = found->m_definitions.front()->m_emitter.m_name.c_str();
    if (info) {
        info->m_kind = *name ? MAGIC_FIND_EMITTERS : 0;
        info->m_name = name;
    }
    return name;
}

tMagicEmitter Magic_LoadEmitter(tMagicFile file, const char* name)
{
    cKitFile* found = Kit().m_files.Find(file);
    if (!found || !name)
        return 0;
    // If several emitters share a name, the first in file order is taken.
    for (const std::shared_ptr<const cKitDefinition>& definition : found->m_definitions) {
        if (definition->m_emitter.m_name != name)
            continue;
        const tMagicEmitter emitter = Kit().m_emitters.Add(std::make_unique<cKitEmitter>(definition));
        if (emitter) {
            // Drops handles unloaded since, so repeated loading and unloading does not make the
            // list grow.
            std::erase_if(found->m_loaded, [](tMagicEmitter e) { return !FindEmitter(e); });
            found->m_loaded.push_back(emitter);
        }
        return emitter;
    }
    return 0;
}

tMagicEmitter Magic_DuplicateEmitter(tMagicEmitter emitter)
{
    const cKitEmitter* source = FindEmitter(emitter);
    // Copies the whole running state: particles, clock, carries and generator. Given the same
    // calls, the copy goes on exactly like its source.
    return source ? Kit().m_emitters.Add(std::make_unique<cKitEmitter>(*source)) : 0;
}

int Magic_UnloadEmitter(tMagicEmitter emitter)
{
    return Status(Kit().m_emitters.Remove(emitter) != nullptr);
}

const char* Magic_GetEmitterName(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found ? found->GetModel().m_name.c_str() : "";
}

int Magic_SetEmitterPositionMode(tMagicEmitter emitter, int mode)
{
    // Mode 0 is the sole one accepted, so there is nothing to store.
    return Status(FindEmitter(emitter) && mode == 0);
}

int Magic_SetEmitterDirectionMode(tMagicEmitter emitter, int mode)
{
    return Status(FindEmitter(emitter) && mode == 0);
}

int Magic_SetEmitterPosition(tMagicEmitter emitter, const cMagicPoint* position)
{
    cKitEmitter* found = FindEmitter(emitter);
    // A NaN or infinity would pass into the particles born from here, and LoadState refuses a
    // state holding such values.
    if (!found || !position || !std::isfinite(position->m_x) || !std::isfinite(position->m_y))
        return MAGIC_ERROR;
    found->SetPlacement(position->m_x, position->m_y);
    return MAGIC_SUCCESS;
}

int Magic_SetEmitterDirection(tMagicEmitter emitter, const float* degrees)
{
    cKitEmitter* found = FindEmitter(emitter);
    if (!found || !degrees || !std::isfinite(*degrees))
        return MAGIC_ERROR;
    found->SetDirection(*degrees);
    return MAGIC_SUCCESS;
}

int Magic_Update(tMagicEmitter emitter, double milliseconds)
{
    cKitEmitter* found = FindEmitter(emitter);
    // 0 stands for a stale handle, a stopped emitter and one that died in this call alike.
    return found && found->Update(milliseconds) ? 1 : 0;
}

int Magic_Restart(tMagicEmitter emitter)
{
    cKitEmitter* found = FindEmitter(emitter);
    if (found)
        found->Restart();
    return Status(found);
}

int Magic_Stop(tMagicEmitter emitter)
{
    cKitEmitter* found = FindEmitter(emitter);
    if (found)
        found->Stop();
    return Status(found);
}

int Magic_InInterval(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found && found->InInterval() ? 1 : 0;
}

double Magic_GetDuration(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found ? double(found->GetModel().m_duration) : 0.0;
}

double Magic_GetPosition(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found ? found->GetPosition() : 0.0;
}

int Magic_SetPosition(tMagicEmitter emitter, double milliseconds)
{
    cKitEmitter* found = FindEmitter(emitter);
    if (found)
        found->SetPosition(milliseconds);
    return Status(found);
}

int Magic_SetLoopMode(tMagicEmitter emitter, int mode)
{
    cKitEmitter* found = FindEmitter(emitter);
    // Other values are refused and leave the mode as it was.
    if (!found || (mode != 0 && mode != 1))
        return MAGIC_ERROR;
    found->SetLoop(mode == 1);
    return MAGIC_SUCCESS;
}

int Magic_GetLoopMode(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found && found->IsLoop() ? 1 : 0;
}

int Magic_SetInterrupt(tMagicEmitter emitter, int interrupt)
{
    cKitEmitter* found = FindEmitter(emitter);
    if (!found || (interrupt != 0 && interrupt != 1))
        return MAGIC_ERROR;
    found->SetInterrupt(interrupt == 1);
    return MAGIC_SUCCESS;
}

int Magic_IsInterrupt(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found && found->IsInterrupt() ? 1 : 0;
}

int Magic_CreateFirstRenderedParticlesList(tMagicEmitter emitter, cMagicBatch* batch)
{
    cKitTables& kit = Kit();
    cKitEmitter* found = FindEmitter(emitter);
    // A stale emitter clears the cursor, so later calls fail instead of going on with the previous
    // list. Handle 0 has no kind bits and finds nothing.
    kit.m_listEmitter = found ? emitter : 0;
    if (!batch)
        return MAGIC_ERROR;
    if (!found) {
        *batch = cMagicBatch();
        return MAGIC_ERROR;
    }
    return FillBatch(*found, 0, *batch);
}

int Magic_CreateNextRenderedParticlesList(cMagicBatch* batch)
{
    cKitTables& kit = Kit();
    cKitEmitter* found = FindEmitter(kit.m_listEmitter);
    if (!batch)
        return MAGIC_ERROR;
    // At the end this gives an empty batch with success, however often it is called. Error is kept
    // for a missing emitter or batch.
    if (!found || kit.m_listType >= found->GetTypeCount()) {
        *batch = cMagicBatch();
        return found ? MAGIC_SUCCESS : MAGIC_ERROR;
    }
    // Particles not yet read from the current type are skipped. With 3, 0 and 2 live particles,
    // the first list gives type 0, this call gives type 2, and the next gives count 0.
    return FillBatch(*found, kit.m_listType + 1, *batch);
}

int Magic_GetNextParticleVertexes(cMagicParticleVertexes* vertexes)
{
    cKitTables& kit = Kit();
    const cKitEmitter* found = FindEmitter(kit.m_listEmitter);
    // The type is checked before GetParticleCount uses it as an index. The count is the present
    // one, so an update that removed particles during the walk cannot lead past the end.
    if (!vertexes || !found || kit.m_listType >= found->GetTypeCount() ||
        kit.m_listParticle >= found->GetParticleCount(kit.m_listType))
        return MAGIC_ERROR;
    found->GetVertexes(kit.m_listType, kit.m_listParticle++, *vertexes);
    return MAGIC_SUCCESS;
}

int Magic_GetParticlesTypeCount(tMagicEmitter emitter)
{
    const cKitEmitter* found = FindEmitter(emitter);
    return found ? static_cast<int>(found->GetTypeCount()) : 0;
}

int Magic_LockParticlesType(tMagicEmitter emitter, int index)
{
    cKitTables& kit = Kit();
    const cKitEmitter* found = FindEmitter(emitter);
    if (!found || index < 0 || size_t(index) >= found->GetTypeCount())
        return MAGIC_ERROR;
    // Replaces an earlier lock without an unlock; a refused call leaves the earlier one in place.
    kit.m_lockedEmitter = emitter;
    kit.m_lockedType = index;
    return MAGIC_SUCCESS;
}

int Magic_GetTextureCount()
{
    const cPtcParticleType* type = LockedType();
    // A type has one texture name at most, so the count is 0 or 1 and the valid index in
    // Magic_GetTexture is 0.
    return type && !type->m_texture.empty() ? 1 : 0;
}

int Magic_GetTexture(int index, cMagicTextureInfo* info)
{
    const cPtcParticleType* type = LockedType();
    if (!type || type->m_texture.empty() || index != 0 || !info)
        return MAGIC_ERROR;
    // Points into the emitter's definition, so it lasts no longer than that does.
    info->m_fileName = type->m_texture.c_str();
    return MAGIC_SUCCESS;
}

int Magic_UnlockParticlesType()
{
    cKitTables& kit = Kit();
    // Asked before the fields are cleared. It is false, and the status an error, if nothing was
    // locked or the locked emitter is gone.
    const bool locked = LockedType() != nullptr;
    kit.m_lockedEmitter = 0;
    kit.m_lockedType = -1;
    return Status(locked);
}

tMagicStream Magic_StreamOpenMemory(const void* bytes, uint32_t size, int mode)
{
    auto stream = std::make_unique<cKitStream>();
    if (mode == 0) {
        if (!bytes && size != 0)
            return 0;
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        // The bytes are copied, so the caller may free its buffer after this call.
        stream->m_bytes.assign(from, from + size);
    } else if (mode != 1 || bytes || size != 0) {
        return 0;
    }
    stream->m_mode = mode;
    return Kit().m_streams.Add(std::move(stream));
}

int Magic_StreamClose(tMagicStream stream)
{
    return Status(Kit().m_streams.Remove(stream) != nullptr);
}

int Magic_SaveArrayToStream(tMagicEmitter emitter, tMagicStream stream)
{
    const cKitEmitter* found = FindEmitter(emitter);
    cKitStream* to = Kit().m_streams.Find(stream);
    if (!found || !to || to->m_mode != 1)
        return MAGIC_ERROR;
    // SaveState appends at the end of its vector, but the stream writes at its position, so the
    // state is built apart first.
    std::vector<uint8_t> state;
    found->SaveState(state);
    // Subtracting keeps the test from overflowing and makes sure the new position fits 32 bits.
    if (state.size() > UINT32_MAX - to->m_position)
        return MAGIC_ERROR;
    const size_t end = to->m_position + state.size();
    // Grows the stream but does not shorten it: writing 129 bytes at 50 into 100 bytes gives 179,
    // while at 0 in a stream of 200 the last 71 stay.
    if (to->m_bytes.size() < end)
        to->m_bytes.resize(end);
    std::memcpy(to->m_bytes.data() + to->m_position, state.data(), state.size());
    to->m_position = static_cast<uint32_t>(end);
    return MAGIC_SUCCESS;
}

int Magic_LoadArrayFromStream(tMagicEmitter emitter, tMagicStream stream)
{
    cKitEmitter* found = FindEmitter(emitter);
    cKitStream* from = Kit().m_streams.Find(stream);
    if (!found || !from || from->m_mode != 0)
        return MAGIC_ERROR;
    size_t used = 0;
    // On failure both the emitter and the stream position stay as they were. On success the
    // position moves past this state, so states saved one after another load in the same order.
    if (!found->LoadState(from->m_bytes.data() + from->m_position, from->m_bytes.size() - from->m_position, used))
        return MAGIC_ERROR;
    from->m_position += static_cast<uint32_t>(used);
    return MAGIC_SUCCESS;
}

uint32_t Magic_StreamGetPosition(tMagicStream stream)
{
    const cKitStream* found = Kit().m_streams.Find(stream);
    return found ? found->m_position : 0;
}

int Magic_StreamSetMode(tMagicStream stream, int mode)
{
    cKitStream* found = Kit().m_streams.Find(stream);
    if (!found || (mode != 0 && mode != 1))
        return MAGIC_ERROR;
    // Bytes and position are kept. To read back what was written, the caller also sets the
    // position to 0.
    found->m_mode = mode;
    return MAGIC_SUCCESS;
}

int Magic_StreamSetPosition(tMagicStream stream, uint32_t position)
{
    cKitStream* found = Kit().m_streams.Find(stream);
    // The size itself is allowed: it is the end, where a writing stream appends.
    if (!found || position > found->m_bytes.size())
        return MAGIC_ERROR;
    found->m_position = position;
    return MAGIC_SUCCESS;
}

int Magic_StreamRead(tMagicStream stream, void* destination, uint32_t count)
{
    cKitStream* found = Kit().m_streams.Find(stream);
    if (!found || found->m_mode != 0 || (!destination && count != 0) ||
        count > found->m_bytes.size() - found->m_position)
        return MAGIC_ERROR;
    // A count of 0 may come with a null destination, which memcpy must not be given.
    if (count)
        std::memcpy(destination, found->m_bytes.data() + found->m_position, count);
    found->m_position += count;
    return MAGIC_SUCCESS;
}
