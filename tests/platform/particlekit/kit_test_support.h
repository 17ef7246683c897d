#pragma once
// Models, files and vertex captures shared by the particle kit's tests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"

namespace kit_test {

// One untextured type: `rate` per second from time 0, a fixed life, nothing moving, size 2,
// opaque white.
inline cPtcParticleType StillType(float rate, float life, uint32_t liveMax = 30000)
{
    cPtcParticleType type;
    type.m_rate = {{0.0f, rate}};
    type.m_liveMax = liveMax;
    type.m_life = {life, 0.0f};
    type.m_size = {{0.0f, 2.0f}};
    type.m_colour = {{0.0f, 0xFFFFFFFF}};
    return type;
}

inline cPtcEmitter StillEmitter(const std::string& name, uint32_t duration, float rate, float life)
{
    cPtcEmitter emitter;
    emitter.m_name = name;
    emitter.m_duration = duration;
    emitter.m_seed = 7;
    emitter.m_types = {StillType(rate, life)};
    return emitter;
}

// Every field in use: an ellipse, variances, acceleration, spin, a frame grid, keyed size and
// colour, and an untextured type between two textured ones.
inline cPtcEmitter RichEmitter(const std::string& name = "Fountain")
{
    cPtcEmitter emitter;
    emitter.m_name = name;
    emitter.m_duration = 2000;
    emitter.m_visibleFrom = 0;
    emitter.m_loop = true;
    emitter.m_seed = 12345;
    emitter.m_shape = PTC_SHAPE_ELLIPSE;
    emitter.m_shapeWidth = 40.0f;
    emitter.m_shapeHeight = 20.0f;
    cPtcParticleType spark;
    spark.m_texture = "Spark.PNG";
    spark.m_columns = 2;
    spark.m_rows = 2;
    spark.m_intense = true;
    spark.m_rate = {{0.0f, 50.0f}, {1000.0f, 400.0f}, {2000.0f, 30.0f}};
    spark.m_liveMax = 300;
    spark.m_life = {700.0f, 300.0f};
    spark.m_direction = {90.0f, 40.0f};
    spark.m_speed = {120.0f, 60.0f};
    spark.m_accelerationX = {5.0f, 5.0f};
    spark.m_accelerationY = {150.0f, 20.0f};
    spark.m_spin = {45.0f, 90.0f};
    spark.m_startAngle = {0.0f, 180.0f};
    spark.m_size = {{0.0f, 4.0f}, {0.3f, 12.0f}, {1.0f, 1.0f}};
    spark.m_colour = {{0.0f, 0xFFFFE080}, {0.6f, 0xC0FF4000}, {1.0f, 0x00400000}};
    cPtcParticleType smoke = StillType(25.0f, 1500.0f, 100);
    smoke.m_life = {1500.0f, 400.0f};
    smoke.m_speed = {20.0f, 10.0f};
    smoke.m_direction = {90.0f, 10.0f};
    smoke.m_size = {{0.0f, 8.0f}, {1.0f, 30.0f}};
    smoke.m_colour = {{0.0f, 0x80808080}, {1.0f, 0x00808080}};
    cPtcParticleType glow = StillType(10.0f, 400.0f, 20);
    glow.m_texture = "glow";
    glow.m_spin = {0.0f, 360.0f};
    emitter.m_types = {spark, smoke, glow};
    return emitter;
}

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
