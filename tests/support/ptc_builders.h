#pragma once
// Particle-kit models built in code, for the kit's tests and the fuzz targets' seeds.
// Header-only, standard library and the kit only.

#include <string>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"

namespace ptc_builders {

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

// The emitter's state bytes as Magic_SaveArrayToStream writes them. The caller serialises kit
// calls (the engine's tests hold the kit lock).
inline std::string KitStateBytes(tMagicEmitter emitter)
{
    const tMagicStream stream = Magic_StreamOpenMemory(nullptr, 0, 1);
    Magic_SaveArrayToStream(emitter, stream);
    std::string bytes(Magic_StreamGetPosition(stream), '\0');
    Magic_StreamSetMode(stream, 0);
    Magic_StreamSetPosition(stream, 0);
    Magic_StreamRead(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
    Magic_StreamClose(stream);
    return bytes;
}

} // namespace ptc_builders
