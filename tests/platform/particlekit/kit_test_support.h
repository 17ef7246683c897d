#pragma once
// Models, files and vertex captures shared by the particle kit's tests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/support/ptc_builders.h"

namespace kit_test {

using namespace ptc_builders;

inline std::vector<uint8_t> WriteFile(const std::vector<cPtcEmitter>& emitters)
{
    cPtcFile file;
    file.m_emitters = emitters;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(WritePtcFile(file, bytes, &error)) << error;
    return bytes;
}

inline tMagicFile OpenFile(const std::vector<cPtcEmitter>& emitters)
{
    const std::vector<uint8_t> bytes = WriteFile(emitters);
    return Magic_OpenFileInMemory(bytes.data(), bytes.size());
}

// Loads the file's first emitter.
inline tMagicEmitter LoadFirst(tMagicFile file)
{
    return Magic_LoadEmitter(file, Magic_FindFirst(file, nullptr, 3));
}

// One emitter in a file of its own; the file closes (and frees it) at the end.
struct cLoaded {
    explicit cLoaded(const cPtcEmitter& model)
        : m_file(OpenFile({model})), m_emitter(LoadFirst(m_file))
    {
        EXPECT_NE(m_emitter, 0u);
    }
    ~cLoaded() { Magic_CloseFile(m_file); }
    cLoaded(const cLoaded&) = delete;
    cLoaded& operator=(const cLoaded&) = delete;

    tMagicFile m_file;
    tMagicEmitter m_emitter;
};

// A damage to bytes built from a table: a little-endian word, or one byte, replaced.
struct cPatch {
    const char* m_what;
    size_t m_at;
    uint32_t m_value;
    bool m_isByte;
};

inline std::vector<uint8_t> Patched(const std::vector<uint8_t>& bytes, const cPatch& patch)
{
    std::vector<uint8_t> patched = bytes;
    if (patch.m_isByte)
        patched[patch.m_at] = static_cast<uint8_t>(patch.m_value);
    else
        for (int i = 0; i < 4; ++i)
            patched[patch.m_at + i] = static_cast<uint8_t>(patch.m_value >> (8 * i));
    return patched;
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

template <typename tRecord>
void Append(std::vector<uint8_t>& bytes, const tRecord& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), p, p + sizeof(record));
}

// Every batch record and every particle's vertices, as bytes, in the order the lists give them.
inline std::vector<uint8_t> CaptureVertices(tMagicEmitter emitter)
{
    std::vector<uint8_t> bytes;
    cMagicBatch batch;
    for (int result = Magic_CreateFirstRenderedParticlesList(emitter, &batch); result == MAGIC_SUCCESS && batch.m_count;
         result = Magic_CreateNextRenderedParticlesList(&batch)) {
        bytes.insert(bytes.end(), {uint8_t(batch.m_count), uint8_t(batch.m_count >> 8),
                                   uint8_t(batch.m_textureIndex), batch.m_intense});
        cMagicParticleVertexes vertexes;
        for (uint32_t i = 0; i < batch.m_count; ++i) {
            EXPECT_EQ(Magic_GetNextParticleVertexes(&vertexes), MAGIC_SUCCESS);
            Append(bytes, vertexes);
        }
        EXPECT_EQ(Magic_GetNextParticleVertexes(&vertexes), MAGIC_ERROR);
    }
    return bytes;
}

// The particles of every list, in list order.
inline std::vector<cMagicParticleVertexes> Particles(tMagicEmitter emitter)
{
    std::vector<cMagicParticleVertexes> particles;
    cMagicBatch batch;
    for (int result = Magic_CreateFirstRenderedParticlesList(emitter, &batch); result == MAGIC_SUCCESS && batch.m_count;
         result = Magic_CreateNextRenderedParticlesList(&batch))
        for (uint32_t i = 0; i < batch.m_count; ++i) {
            particles.emplace_back();
            Magic_GetNextParticleVertexes(&particles.back());
        }
    return particles;
}

inline size_t LiveCount(tMagicEmitter emitter)
{
    return Particles(emitter).size();
}

// The centre of a particle's corners.
inline void Centre(const cMagicParticleVertexes& p, float& x, float& y)
{
    x = (p.m_corners[0].m_x + p.m_corners[2].m_x) * 0.5f;
    y = (p.m_corners[0].m_y + p.m_corners[2].m_y) * 0.5f;
}

} // namespace kit_test
