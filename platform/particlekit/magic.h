#pragma once
// The particle kit's interface: the functions the engine's kit emitters call. ptc_format.md
// beside this file fixes the model, the files, the state bytes and every rule below.
//
// Handles are non-zero 32-bit values carrying a generation: a freed handle is refused, never
// followed. Status results are MAGIC_SUCCESS (-1) or MAGIC_ERROR (-2). The kit takes no lock:
// the caller serialises every call (the locked type and the draw-list cursor are process-wide).

#include <cstddef>
#include <cstdint>

using tMagicFile = uint32_t;
using tMagicEmitter = uint32_t;
using tMagicStream = uint32_t;

constexpr int MAGIC_SUCCESS = -1;
constexpr int MAGIC_ERROR = -2;

// Bit of Magic_FindFirst's mode: emitters, the only kind of entry a ptc file holds.
constexpr int MAGIC_FIND_EMITTERS = 1;

struct cMagicFindInfo {
    int m_kind = 0;               // MAGIC_FIND_EMITTERS, or 0 when nothing was found
    const char* m_name = "";      // owned by the file
};

struct cMagicPoint {
    float m_x = 0.0f;
    float m_y = 0.0f;
};

// One draw list: the particles of one type.
struct cMagicBatch {
    uint32_t m_count = 0;          // 0 ends the lists
    int32_t m_textureIndex = -1;   // ordinal among the emitter's textured types; -1: none
    uint8_t m_intense = 0;
};

struct cMagicVertex {
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_u = 0.0f;
    float m_v = 0.0f;
};

// Corners clockwise on the screen from the top left (before turning); one ARGB colour.
struct cMagicParticleVertexes {
    cMagicVertex m_corners[4];
    uint32_t m_colour = 0;
};

struct cMagicTextureInfo {
    const char* m_fileName = "";   // owned by the emitter's definition
};

// Files and emitters.
// Reads a copy of the bytes (they may be freed at once); 0 when the file is refused.
tMagicFile Magic_OpenFileInMemory(const void* bytes, size_t size);
// Frees the file and every emitter loaded from it; duplicates live on.
int Magic_CloseFile(tMagicFile file);
// The first emitter's name (owned by the file), "" when none, the file is stale or `mode` lacks
// MAGIC_FIND_EMITTERS. `info` may be null.
const char* Magic_FindFirst(tMagicFile file, cMagicFindInfo* info, int mode);
// A new emitter of that exact name, playing from 0; 0 when absent.
tMagicEmitter Magic_LoadEmitter(tMagicFile file, const char* name);
// A new emitter with a copy of the whole state; it belongs to no file. 0 on a stale handle.
tMagicEmitter Magic_DuplicateEmitter(tMagicEmitter emitter);
int Magic_UnloadEmitter(tMagicEmitter emitter);
// Owned by the emitter's definition; "" for a stale handle.
const char* Magic_GetEmitterName(tMagicEmitter emitter);
// Only mode 0 exists: particles keep their own path, turning turns only new ones.
int Magic_SetEmitterPositionMode(tMagicEmitter emitter, int mode);
int Magic_SetEmitterDirectionMode(tMagicEmitter emitter, int mode);
// Kit coordinates (world x, -world y); refuses null and non-finite values.
int Magic_SetEmitterPosition(tMagicEmitter emitter, const cMagicPoint* position);
int Magic_SetEmitterDirection(tMagicEmitter emitter, const float* degrees);

// Playback; times in milliseconds.
// Non-zero while the emitter lives; 0 once it died, while stopped and for a stale handle.
int Magic_Update(tMagicEmitter emitter, double milliseconds);
int Magic_Restart(tMagicEmitter emitter);
int Magic_Stop(tMagicEmitter emitter);
// 1 from the visible-from time until stop or death, else 0.
int Magic_InInterval(tMagicEmitter emitter);
double Magic_GetDuration(tMagicEmitter emitter);
double Magic_GetPosition(tMagicEmitter emitter);
// Clamps to 0..duration and moves only the clock.
int Magic_SetPosition(tMagicEmitter emitter, double milliseconds);
int Magic_SetLoopMode(tMagicEmitter emitter, int mode);
int Magic_GetLoopMode(tMagicEmitter emitter);
int Magic_SetInterrupt(tMagicEmitter emitter, int interrupt);
int Magic_IsInterrupt(tMagicEmitter emitter);

// Drawing: one list per type with live particles, in draw order; each list's particles oldest
// first. A stale emitter gives a count of 0 and MAGIC_ERROR.
int Magic_CreateFirstRenderedParticlesList(tMagicEmitter emitter, cMagicBatch* batch);
int Magic_CreateNextRenderedParticlesList(cMagicBatch* batch);
// MAGIC_ERROR, filling nothing, past the current list's end.
int Magic_GetNextParticleVertexes(cMagicParticleVertexes* vertexes);
int Magic_GetParticlesTypeCount(tMagicEmitter emitter);
int Magic_LockParticlesType(tMagicEmitter emitter, int index);
// The locked type's textures: 0 or 1 (0 with nothing locked).
int Magic_GetTextureCount();
int Magic_GetTexture(int index, cMagicTextureInfo* info);
int Magic_UnlockParticlesType();

// State streams.
// Mode 0 reads a copy of the bytes; mode 1 with no bytes opens an empty growing stream for
// writing. 0 on anything else.
tMagicStream Magic_StreamOpenMemory(const void* bytes, uint32_t size, int mode);
int Magic_StreamClose(tMagicStream stream);
// Writes the emitter's state at the position of a writing stream.
int Magic_SaveArrayToStream(tMagicEmitter emitter, tMagicStream stream);
// All or nothing: on MAGIC_ERROR neither the emitter nor the stream's position changed.
int Magic_LoadArrayFromStream(tMagicEmitter emitter, tMagicStream stream);
// Bytes before the position (after writing: bytes written). 0 for a stale handle.
uint32_t Magic_StreamGetPosition(tMagicStream stream);
// 0 reading, 1 writing; the position stays.
int Magic_StreamSetMode(tMagicStream stream, int mode);
int Magic_StreamSetPosition(tMagicStream stream, uint32_t position);
// Copies `count` bytes from a reading stream, or none (MAGIC_ERROR) when fewer are left.
int Magic_StreamRead(tMagicStream stream, void* destination, uint32_t count);
